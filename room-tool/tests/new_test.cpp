// new on the small models of model_fixtures.h: the folder it writes (the
// room's size and place in the start view, each material's slot, the
// pictures read back with the program's own loadJPG), its report, and that a
// failed new leaves nothing behind.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Init_images.h"
#include "model_fixtures.h"
#include "projection.h"
#include "room_compare.h"
#include "texture_slots.h"
#include "tool_run.h"

using room_tool_test::Outcome;
using room_tool_test::read_room;
using room_tool_test::Rgb;
using room_tool_test::RoomRows;
using room_tool_test::run_in;
using room_tool_test::Scratch;
using room_tool_test::snapshot;

namespace {

constexpr double kUnitsPerMetre = 3 / 1.6;  // the eye, 3 units up, at 1.6 m

// The program's start eye and the point it looks at.
constexpr double kEye[3] = {0, 3, 50}, kLookAt[3] = {2, 4, 0};

struct Bounds {
  double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
  double size(int axis) const { return high[axis] - low[axis]; }
};

Bounds bounds_of(const RoomRows& room) {
  Bounds box;
  for (const std::vector<float>& row : room.rows) {
    for (int a = 0; a < 3; ++a) {
      box.low[a] = std::min(box.low[a], double{row[a]});
      box.high[a] = std::max(box.high[a], double{row[a]});
    }
  }
  return box;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise(double* v) {
  const double length = std::sqrt(dot(v, v));
  for (int a = 0; a < 3; ++a) v[a] /= length;
}

// Every corner of the box inside the start view's frustum, as gluLookAt and
// gluPerspective make it.
void expect_in_start_view(const Bounds& box) {
  double forward[3] = {kLookAt[0] - kEye[0], kLookAt[1] - kEye[1], kLookAt[2] - kEye[2]};
  normalise(forward);
  const double up[3] = {0, 1, 0};
  double side[3] = {forward[1] * up[2] - forward[2] * up[1], forward[2] * up[0] - forward[0] * up[2],
                    forward[0] * up[1] - forward[1] * up[0]};
  normalise(side);
  const double true_up[3] = {side[1] * forward[2] - side[2] * forward[1], side[2] * forward[0] - side[0] * forward[2],
                             side[0] * forward[1] - side[1] * forward[0]};
  const double tan_half = std::tan(kFieldOfViewDegrees / 2 * M_PI / 180);
  for (int corner = 0; corner < 8; ++corner) {
    double p[3];
    for (int a = 0; a < 3; ++a) p[a] = ((corner >> a & 1) ? box.high[a] : box.low[a]) - kEye[a];
    const double depth = dot(p, forward), x = dot(p, side), y = dot(p, true_up);
    SCOPED_TRACE("box corner " + std::to_string(corner));
    EXPECT_GT(depth, kNearPlane);
    EXPECT_LT(depth, kFarPlane);
    EXPECT_LE(std::fabs(y), depth * tan_half);
    EXPECT_LE(std::fabs(x), depth * tan_half * kWindowAspect);
  }
}

// A slot's picture as the program loads it, and its colour at a pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
    return {p[0], p[1], p[2]};
  }
  Rgb middle() const { return at(width / 2, height / 2); }
};

Picture picture(const std::string& folder, int slot) {
  const std::string path = folder + "/" + kTextureSlots[slot].file;
  image_data* image = loadJPG(path.c_str());
  Picture out;
  if (image == nullptr) {
    ADD_FAILURE() << path << " does not load";
    return out;
  }
  EXPECT_EQ(image->channels, 3);
  out.width = image->width;
  out.height = image->height;
  out.rgb.assign(image->data, image->data + static_cast<size_t>(image->width) * image->height * 3);
  free_image(image);
  return out;
}

// JPEG keeps a flat colour within a few levels, an edge between colours less so.
void expect_colour(Rgb expected, Rgb actual, int tolerance = 12) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// The slot each material took, as the report says it.
std::map<std::string, int> slots_in_report(const std::string& report) {
  std::map<std::string, int> slots;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("material ", 0) != 0) continue;
    const size_t colon = line.find(": slot ");
    slots[line.substr(9, colon - 9)] = std::atoi(line.c_str() + colon + 7);
  }
  return slots;
}

std::vector<std::string> report_lines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A slot that shades another's picture, as the report says it.
struct ShadeOf {
  int base = -1;
  double factor = 0;
  std::string material;
};

std::map<int, ShadeOf> shades_in_report(const std::string& report) {
  std::map<int, ShadeOf> shades;
  for (const std::string& line : report_lines(report)) {
    int slot = -1;
    char name[256];
    if (sscanf(line.c_str(), "slot %d (%*[^)]): a shade of material %255[^,],", &slot, name) != 2) continue;
    ShadeOf shade;
    shade.material = name;
    const size_t after = line.find(", ", line.find(name) + shade.material.size());
    shade.factor = std::atof(line.c_str() + after + 2);
    shade.base = std::atoi(line.c_str() + line.rfind(" of slot ") + 9);
    shades[slot] = shade;
  }
  return shades;
}

Rgb rgb(double r, double g, double b) {
  return {static_cast<uint8_t>(std::lround(r * 255)), static_cast<uint8_t>(std::lround(g * 255)),
          static_cast<uint8_t>(std::lround(b * 255))};
}

// Everything directly in dir, files and folders alike.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- The room's quads as geometry ------------------------------------------

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double k, V3 a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }

V3 corner(const RoomRows& room, size_t quad, int k) {
  const std::vector<float>& row = room.rows[4 * quad + k];
  return {row[0], row[1], row[2]};
}

double longest_edge(const RoomRows& room, size_t quad) {
  double longest = 0;
  for (int k = 0; k < 4; ++k) longest = std::max(longest, length(corner(room, quad, (k + 1) % 4) - corner(room, quad, k)));
  return longest;
}

// By the corners' turning (Newell's rule), unit.
V3 normal(const RoomRows& room, size_t quad) {
  V3 n;
  for (int k = 0; k < 4; ++k) n = n + cross(corner(room, quad, k), corner(room, quad, (k + 1) % 4));
  return (1 / length(n)) * n;
}

V3 centre(const RoomRows& room, size_t quad) {
  V3 sum;
  for (int k = 0; k < 4; ++k) sum = sum + corner(room, quad, k);
  return 0.25 * sum;
}

// How far along the unit direction from the point the ray meets the quad,
// or infinity.
double ray_hit(const RoomRows& room, size_t quad, V3 from, V3 direction) {
  double nearest = std::numeric_limits<double>::infinity();
  const V3 a = corner(room, quad, 0);
  for (int t = 1; t <= 2; ++t) {
    const V3 e1 = corner(room, quad, t) - a, e2 = corner(room, quad, t + 1) - a;
    const V3 p = cross(direction, e2);
    const double det = dot(e1, p);
    if (std::fabs(det) < 1e-12) continue;
    const V3 s = from - a;
    const double u = dot(s, p) / det;
    const V3 q = cross(s, e1);
    const double v = dot(direction, q) / det;
    const double d = dot(e2, q) / det;
    if (u >= 0 && v >= 0 && u + v <= 1 && d > 1e-9) nearest = std::min(nearest, d);
  }
  return nearest;
}

double first_hit(const RoomRows& room, V3 from, V3 direction) {
  double nearest = std::numeric_limits<double>::infinity();
  for (size_t q = 0; q < room.slots.size(); ++q) nearest = std::min(nearest, ray_hit(room, q, from, direction));
  return nearest;
}

// The level distance from (x, z) to where the quad crosses height y, or
// infinity when it does not cross it.
double distance_at_height(const RoomRows& room, size_t quad, double y, double x, double z) {
  std::vector<V3> points;
  for (int k = 0; k < 4; ++k) {
    const V3 a = corner(room, quad, k), b = corner(room, quad, (k + 1) % 4);
    if ((a.y > y) == (b.y > y)) continue;
    points.push_back(a + ((y - a.y) / (b.y - a.y)) * (b - a));
  }
  if (points.size() < 2) return std::numeric_limits<double>::infinity();
  const V3 p{x, y, z}, a = points[0], ab = points[1] - points[0];
  const double t = std::clamp(dot(p - a, ab) / std::max(dot(ab, ab), 1e-12), 0.0, 1.0);
  return length(p - (a + t * ab));
}

double luminance(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// A picture with a darker line along its border: every pixel of its outer
// column and row darker than the pixel an eighth of the way in.
bool has_border_line(const Picture& p) {
  if (p.width < 8 || p.height < 8) return false;
  const int in_x = p.width / 8, in_y = p.height / 8;
  for (int y = in_y; y < p.height - in_y; ++y) {
    if (luminance(p.at(0, y)) > 0.8 * luminance(p.at(in_x, y))) return false;
  }
  for (int x = in_x; x < p.width - in_x; ++x) {
    if (luminance(p.at(x, 0)) > 0.8 * luminance(p.at(x, in_y))) return false;
  }
  return true;
}

Rgb mean_of(const Picture& p) {
  double sum[3] = {0, 0, 0};
  for (size_t i = 0; i < p.rgb.size(); ++i) sum[i % 3] += p.rgb[i];
  const double n = std::max<size_t>(1, p.rgb.size() / 3);
  return rgb(sum[0] / n / 255, sum[1] / n / 255, sum[2] / n / 255);
}

// A shade of the colour: every channel the same factor of it, 0.6 to 1,
// within what JPEG and rounding move it (8 levels, a factor 0.03).
::testing::AssertionResult is_shade_of(Rgb colour, Rgb mean) {
  const double c[3] = {static_cast<double>(colour.r), static_cast<double>(colour.g), static_cast<double>(colour.b)};
  const double m[3] = {static_cast<double>(mean.r), static_cast<double>(mean.g), static_cast<double>(mean.b)};
  const int brightest = static_cast<int>(std::max_element(c, c + 3) - c);
  const double factor = m[brightest] / std::max(c[brightest], 1.0);
  bool shade = factor >= 0.57 && factor <= 1.03;
  for (int i = 0; i < 3; ++i) shade = shade && std::fabs(m[i] - factor * c[i]) <= 8;
  if (shade) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "mean " << int{mean.r} << "," << int{mean.g} << "," << int{mean.b}
                                       << " is no shade of " << int{colour.r} << "," << int{colour.g} << ","
                                       << int{colour.b} << " (factor " << factor << ")";
}

// The tool run in dir by a shell that first runs setup (umask, ulimit).
Outcome run_after(const std::string& dir, const std::string& setup, std::vector<std::string> args) {
  args.insert(args.begin(), {"-c", setup + "; exec \"$0\" \"$@\"", ROOM_TOOL_BIN});
  return run_in(dir, args, "/bin/sh");
}

// A square per metre along x: each its own quad, so the room grows by one
// row of four lines a square.
std::string squares_obj(int count) {
  std::string obj;
  for (int i = 0; i < count; ++i) {
    const std::string x = std::to_string(2 * i), x1 = std::to_string(2 * i + 1);
    obj += "v " + x + " 0 0\nv " + x1 + " 0 0\nv " + x1 + " 1 0\nv " + x + " 1 0\n";
  }
  for (int i = 0; i < count; ++i) {
    obj += "f " + std::to_string(4 * i + 1) + " " + std::to_string(4 * i + 2) + " " + std::to_string(4 * i + 3) +
           " " + std::to_string(4 * i + 4) + "\n";
  }
  return obj;
}

mode_t mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

struct FixtureCase {
  const char* name;
  std::function<std::string(const std::string&)> write;
  double size[3];                              // the room's, in units
  std::map<std::string, Rgb> slot_colours;     // material: the colour in the middle of its slot's picture
  std::vector<std::string> report;             // lines after the quads, before the scale
  std::string unit;                            // the scale line's unit
  std::string warning;                         // standard error
};

TEST(New, EachFixtureBecomesAFolderOfItsSizeInTheStartViewInItsOwnColours) {
  const double cube = kUnitsPerMetre;
  const Rgb kBlueQuarter = {40, 70, 220};
  const auto shades_of = [](const std::string& material) {
    return std::vector<std::string>{
        "slot 1 (shelf2.jpg): a shade of material " + material + ", 0.7 of its picture, for the walls facing along z of slot 0",
        "slot 2 (door.jpg): a shade of material " + material + ", 0.85 of its picture, for the walls facing along x of slot 0",
        "slot 3 (fire2.jpg): a shade of material " + material + ", 0.78 of its picture, for the ceilings of slot 0",
        "slots 4 5 6: no material, black"};
  };
  const auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const std::vector<FixtureCase> cases = {
      {"1 m glTF cube with an embedded PNG", room_tool_test::write_textured_cube_glb, {cube, cube, cube}, {},
       with({"material painted: slot 0 (wall2.jpg), its texture *0"}, shades_of("painted")),
       "1 m per model unit, as the model declares", ""},
      {"OBJ with a PNG named in another case and a red material", room_tool_test::write_obj_painted_and_red,
       {3 * cube, cube, 0}, {{"red", {255, 0, 0}}},
       {"material painted: slot 0 (wall2.jpg), its texture TEST.PNG",
        "material red: slot 1 (shelf2.jpg), its colour, in squares of 1 m", "slots 2 3 4 5 6: no material, black"},
       "m, as the model declares no unit", ""},
      {"COLLADA box of 200 cm", room_tool_test::write_collada_centimetre_box, {2 * cube, 2 * cube, 2 * cube},
       {{"grey", rgb(0.5, 0.5, 0.5)}},
       with({"material grey: slot 0 (wall2.jpg), its colour, in squares of 1 m"}, shades_of("grey")),
       "0.01 m per model unit, as the model declares", ""},
      {"FBX box of 100 units with UnitScaleFactor 1", room_tool_test::write_fbx_centimetre_box, {cube, cube, cube},
       {{"green", {0, 255, 0}}},
       with({"material green: slot 0 (wall2.jpg), its colour, in squares of 1 m"}, shades_of("green")),
       "0.01 m per model unit, as the model declares", ""},
      {"atlas quarter", room_tool_test::write_obj_atlas_quarter, {cube, cube, 0}, {{"atlas", kBlueQuarter}},
       {"material atlas: slot 0 (wall2.jpg), the mean colour of the part of atlas.png it uses (a texture atlas: "
        "the room tiles whole textures), in squares of 1 m",
        "slots 1 2 3 4 5 6: no material, black"},
       "m, as the model declares no unit", ""},
      {"missing texture", room_tool_test::write_obj_missing_texture, {cube, cube, 0},
       {{"lost", rgb(0.2, 0.4, 0.6)}},
       {"material lost: slot 0 (wall2.jpg), its colour, in squares of 1 m", "slots 1 2 3 4 5 6: no material, black"},
       "m, as the model declares no unit",
       "missing.obj: warning: the texture missing.png of material lost is missing; its slot shows the material's "
       "colour\n"},
      // The line 1 m below the square is no part of the room's size.
      {"two-corner faces among triangles", room_tool_test::write_obj_lines_among_triangles, {cube, cube, 0},
       {{"grey", rgb(0.5, 0.5, 0.5)}},
       {"material grey: slot 0 (wall2.jpg), its colour, in squares of 1 m", "slots 1 2 3 4 5 6: no material, black"},
       "m, as the model declares no unit", "lines.obj: warning: 4 lines and points dropped\n"},
      {"untextured faces with texture coordinates beyond the bound",
       [](const std::string& d) {
         return room_tool_test::write_obj_far_texture_coordinates(d, 1, 1, room_tool_test::FarMaterial::kUntextured);
       },
       {12 * cube, 10 * cube, 0}, {{"brass", rgb(0.8, 0.6, 0.2)}},
       {"material wood: slot 1 (shelf2.jpg), its texture wood.png",
        "material brass: slot 0 (wall2.jpg), its colour, in squares of 1 m", "slots 2 3 4 5 6: no material, black"},
       "m, as the model declares no unit", ""},
      {"a few textured faces with texture coordinates beyond the bound",
       [](const std::string& d) {
         return room_tool_test::write_obj_far_texture_coordinates(d, 5, 2, room_tool_test::FarMaterial::kTextured);
       },
       {31 * cube, 10 * cube, 0}, {},
       {"material wood: slot 0 (wall2.jpg), its texture wood.png", "slots 1 2 3 4 5 6: no material, black"},
       "m, as the model declares no unit",
       "far.obj: warning: 2 faces whose texture coordinates give a repeat beyond 1000 take their repeat from their "
       "size\n"},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    const std::string model = std::filesystem::path(c.write(dir.path())).filename();
    const Outcome run = run_in(dir.path(), {"new", model, "myroom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, c.warning);
    const RoomRows room = read_room(dir.file("myroom/room.raw"));
    const Bounds box = bounds_of(room);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(box.size(a), c.size[a], 1e-4) << "axis " << a;
    EXPECT_FLOAT_EQ(box.low[1], 0);
    expect_in_start_view(box);

    const std::vector<std::string> lines = report_lines(run.out);
    ASSERT_EQ(lines.size(), c.report.size() + 5) << run.out;
    EXPECT_EQ(lines[0], "myroom: " + std::to_string(room.slots.size()) + " quad" +
                            (room.slots.size() == 1 ? "" : "s") + " from " + model);
    // Far under the budget: nothing simplified.
    const std::string quads = "quads: " + std::to_string(room.slots.size()) + " (a budget of 60000) from the model's ";
    EXPECT_EQ(lines[1].rfind(quads, 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].find(" faces; ")), " faces; the largest deviation 0 cm");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + c.report.size()), c.report);
    EXPECT_EQ(lines[lines.size() - 3], "scale: 1.875 units per metre; unit: " + c.unit);
    EXPECT_EQ(lines[lines.size() - 2].rfind("eye: at (", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "walk it: walkthrough-demo myroom");

    const std::map<std::string, int> slots = slots_in_report(run.out);
    const std::map<int, ShadeOf> shades = shades_in_report(run.out);
    std::vector<bool> flat(kTextureSlotCount, false);
    for (const auto& [material, colour] : c.slot_colours) {
      SCOPED_TRACE(material);
      ASSERT_EQ(slots.count(material), 1u);
      flat[slots.at(material)] = true;
      expect_colour(colour, picture(dir.file("myroom"), slots.at(material)).middle());
    }
    // A shade is its base's picture at its factor: its mean, and a pixel a
    // quarter of the way in, clear of JPEG's ringing at the edges.
    const auto times = [](Rgb c, double f) { return rgb(c.r * f / 255, c.g * f / 255, c.b * f / 255); };
    for (const auto& [slot, shade] : shades) {
      SCOPED_TRACE("shade in slot " + std::to_string(slot));
      const Picture base = picture(dir.file("myroom"), shade.base), shown = picture(dir.file("myroom"), slot);
      ASSERT_EQ(shown.width, base.width);
      ASSERT_EQ(shown.height, base.height);
      expect_colour(times(mean_of(base), shade.factor), mean_of(shown), 4);
      expect_colour(times(base.at(base.width / 4, base.height / 4), shade.factor),
                    shown.at(shown.width / 4, shown.height / 4));
      flat[slot] = flat[shade.base];
    }
    // A quad in a flat colour repeats its picture once a metre of its longest edge.
    for (size_t q = 0; q < room.slots.size(); ++q) {
      if (!flat[room.slots[q]]) continue;
      EXPECT_EQ(room.repeats[q], std::max(1L, std::lround(longest_edge(room, q) / kUnitsPerMetre))) << "quad " << q;
    }
    // Every slot the program loads has its picture; one that no material
    // took and that shades none is black, as the background is.
    std::vector<bool> taken(kTextureSlotCount, false);
    for (const auto& [material, slot] : slots) taken[slot] = true;
    for (const auto& [slot, shade] : shades) taken[slot] = true;
    for (int slot = 0; slot < kTextureSlotCount; ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      const Picture shown = picture(dir.file("myroom"), slot);
      EXPECT_GT(shown.width, 0);
      if (!taken[slot] && shown.width > 0) expect_colour({0, 0, 0}, shown.middle());
    }
  }
}

// The quadrant texture, inside a GLB and beside an OBJ, arrives as its four
// colours, each in its own corner of the picture.
TEST(New, ATextureArrivesAsItsPixels) {
  const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> models = {
      {"embedded in the GLB", room_tool_test::write_textured_cube_glb},
      {"beside the OBJ, named in another case", room_tool_test::write_obj_painted_and_red},
  };
  for (const auto& [name, write] : models) {
    SCOPED_TRACE(name);
    Scratch dir;
    const std::string model = std::filesystem::path(write(dir.path())).filename();
    const Outcome run = run_in(dir.path(), {"new", model, "myroom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Picture shown = picture(dir.file("myroom"), slots_in_report(run.out).at("painted"));
    ASSERT_EQ(shown.width, 8);
    ASSERT_EQ(shown.height, 8);
    const int kInner[4][2] = {{1, 1}, {6, 1}, {1, 6}, {6, 6}};  // top left, top right, bottom left, bottom right
    for (int q = 0; q < 4; ++q) expect_colour(room_tool_test::kQuadrantColours[q], shown.at(kInner[q][0], kInner[q][1]), 40);
  }
}

// A texture larger than 1024 pixels a side comes as 1024, resampled: its
// quadrants keep their colours.
TEST(New, ALargeTextureIsCappedAt1024PixelsASide) {
  Scratch dir;
  dir.write("big.png", room_tool_test::quadrant_png(1500));
  dir.write("big.mtl", "newmtl big\nmap_Kd big.png\n");
  dir.write("big.obj", "mtllib big.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                       "usemtl big\nf 1/1 2/2 3/3 4/4\n");
  const Outcome run = run_in(dir.path(), {"new", "big.obj", "myroom"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Picture shown = picture(dir.file("myroom"), slots_in_report(run.out).at("big"));
  EXPECT_EQ(shown.width, 1024);
  EXPECT_EQ(shown.height, 1024);
  const int kInner[4][2] = {{100, 100}, {900, 100}, {100, 900}, {900, 900}};
  for (int q = 0; q < 4; ++q) expect_colour(room_tool_test::kQuadrantColours[q], shown.at(kInner[q][0], kInner[q][1]));
}

// A texture's name as another system's tool wrote it is found (folders
// with backslashes, the name in another case); a file that is no picture is
// a warning, and its slot shows the material's colour.
TEST(New, TextureNamesAreMatchedAsToolsWriteThemAndABrokenOneIsAWarning) {
  const char kQuad[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl m\n"
                       "f 1/1 2/2 3/3 4/4\n";
  {
    SCOPED_TRACE("maps\\TEST.PNG for maps/test.png");
    Scratch dir;
    dir.write("maps/test.png", room_tool_test::quadrant_png(8));
    dir.write("m.mtl", "newmtl m\nKd 1 0 0\nmap_Kd maps\\TEST.PNG\n");
    dir.write("m.obj", std::string("mtllib m.mtl\n") + kQuad);
    const Outcome run = run_in(dir.path(), {"new", "m.obj", "myroom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("material m: slot 0 (wall2.jpg), its texture maps\\TEST.PNG\n"), std::string::npos) << run.out;
    expect_colour(room_tool_test::kQuadrantColours[0], picture(dir.file("myroom"), 0).at(1, 1), 40);
  }
  {
    SCOPED_TRACE("a file that is no picture");
    Scratch dir;
    dir.write("broken.png", "no picture at all\n");
    dir.write("m.mtl", "newmtl m\nKd 1 0 0\nmap_Kd broken.png\n");
    dir.write("m.obj", std::string("mtllib m.mtl\n") + kQuad);
    const Outcome run = run_in(dir.path(), {"new", "m.obj", "myroom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "m.obj: warning: the texture broken.png of material m is unreadable (unknown image type); its "
                       "slot shows the material's colour\n");
    EXPECT_NE(run.out.find("material m: slot 0 (wall2.jpg), its colour, in squares of 1 m\n"), std::string::npos)
        << run.out;
    expect_colour({255, 0, 0}, picture(dir.file("myroom"), 0).middle());
  }
}

// Nine materials: the seven largest keep slots of their own, each showing its
// colour; the two smallest join the slot of the nearest colour.
TEST(New, MoreThanSevenMaterialsShareBySlotColour) {
  Scratch dir;
  room_tool_test::write_obj_nine_materials(dir.path());
  const Outcome run = run_in(dir.path(), {"new", "nine.obj", "myroom"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<std::string, int> slots = slots_in_report(run.out);
  ASSERT_EQ(slots.size(), 9u);
  std::vector<int> own;
  for (int m = 2; m < 9; ++m) {
    SCOPED_TRACE("m" + std::to_string(m));
    const int slot = slots.at("m" + std::to_string(m));
    own.push_back(slot);
    expect_colour(room_tool_test::kNineColours[m], picture(dir.file("myroom"), slot).middle());
  }
  std::sort(own.begin(), own.end());
  EXPECT_EQ(own, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // Slot 6, which also colours the roof triangles, goes to the darkest of
  // them: m2, blue.
  EXPECT_EQ(slots.at("m2"), kRoofSlot);
  // Red is nearest orange; green is as near yellow as cyan.
  EXPECT_EQ(slots.at("m0"), slots.at("m6"));
  EXPECT_TRUE(slots.at("m1") == slots.at("m3") || slots.at("m1") == slots.at("m4")) << run.out;
  const RoomRows room = read_room(dir.file("myroom/room.raw"));
  EXPECT_FLOAT_EQ(bounds_of(room).low[1], 0);
  expect_in_start_view(bounds_of(room));
}

// Building models name many materials alike. A glTF file of ten squares,
// one material each: seven of their own colours, and three small ones all
// named "Kiefer" and nearly red, which share the red one's slot. The report
// gives the three one line, with how many it stands for.
TEST(New, MaterialsOfOneNameAndSlotAreOneLineOfTheReport) {
  struct Square {
    const char* name;
    const char* colour;
    float side;
  };
  const Square squares[] = {
      {"red", "1,0,0", 10},        {"green", "0,1,0", 9},       {"blue", "0,0,1", 8},
      {"white", "1,1,1", 7},       {"yellow", "1,1,0", 6},      {"cyan", "0,1,1", 5},
      {"magenta", "1,0,1", 4},     {"Kiefer", "0.9,0.05,0", 1}, {"Kiefer", "0.95,0,0.05", 1},
      {"Kiefer", "0.9,0,0", 1},
  };
  std::string buffer, materials, meshes, nodes, accessors, views;
  float x = 0;
  for (size_t i = 0; i < std::size(squares); ++i) {
    const float side = squares[i].side;
    const float corners[] = {x, 0, 0, x + side, 0, 0, x + side, side, 0, x, 0, 0, x + side, side, 0, x, side, 0};
    x += side + 1;
    const std::string id = std::to_string(i), sep = i ? "," : "";
    views += sep + "{\"buffer\":0,\"byteOffset\":" + std::to_string(buffer.size()) + ",\"byteLength\":72}";
    buffer.append(reinterpret_cast<const char*>(corners), sizeof corners);
    accessors += sep + "{\"bufferView\":" + id + ",\"componentType\":5126,\"count\":6,\"type\":\"VEC3\",\"min\":[" +
                 std::to_string(corners[0]) + ",0,0],\"max\":[" + std::to_string(corners[3]) + "," +
                 std::to_string(side) + ",0]}";
    materials += sep + "{\"name\":\"" + squares[i].name + "\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[" +
                 squares[i].colour + ",1]}}";
    meshes += sep + "{\"primitives\":[{\"attributes\":{\"POSITION\":" + id + "},\"material\":" + id + "}]}";
    nodes += sep + "{\"mesh\":" + id + "}";
  }
  std::string scene_nodes;
  for (size_t i = 0; i < std::size(squares); ++i) scene_nodes += (i ? "," : "") + std::to_string(i);
  Scratch dir;
  dir.write("squares.glb",
            room_tool_test::glb_file("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" +
                                         scene_nodes + "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes +
                                         "],\"materials\":[" + materials + "],\"accessors\":[" + accessors +
                                         "],\"bufferViews\":[" + views + "],\"buffers\":[{\"byteLength\":" +
                                         std::to_string(buffer.size()) + "}]}",
                                     buffer));
  const Outcome run = run_in(dir.path(), {"new", "squares.glb", "myroom"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<std::string, int> slots = slots_in_report(run.out);
  ASSERT_EQ(slots.count("Kiefer"), 1u) << run.out;
  EXPECT_EQ(slots.at("Kiefer"), slots.at("red")) << run.out;
  const std::string line = "material Kiefer: slot " + std::to_string(slots.at("red")) + " (" +
                           std::string(strrchr(kTextureSlots[slots.at("red")].file, '/') + 1) +
                           "), shared: the nearest colour of its own (3 materials of this name)\n";
  EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  // The quads' two lines, seven of their own slots, the three as one, then
  // the scale, the eye and the command.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2 + 7 + 1 + 3) << run.out;
}

// The program gives corner 0 of a quad the texture's bottom right (the
// coordinates run to -repeat, the image's top row at 0), corner 2 its top
// left: the painted quad of the OBJ, whose model coordinates put the image
// upright on it, starts at its bottom right corner in the room.
TEST(New, EachQuadStartsWhereItsTextureComesOutUpright) {
  Scratch dir;
  room_tool_test::write_obj_painted_and_red(dir.path());
  const Outcome run = run_in(dir.path(), {"new", "painted_and_red.obj", "myroom"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const RoomRows room = read_room(dir.file("myroom/room.raw"));
  const int painted = slots_in_report(run.out).at("painted");
  const auto quad = std::find(room.slots.begin(), room.slots.end(), painted) - room.slots.begin();
  ASSERT_LT(static_cast<size_t>(quad), room.slots.size());
  const std::vector<float>& first = room.rows[4 * quad];
  const std::vector<float>& third = room.rows[4 * quad + 2];
  EXPECT_GT(first[0], third[0]);  // right of it
  EXPECT_LT(first[1], third[1]);  // below it
}

// Two triangles that share an edge but are not written as one quad's halves
// are one quad in new; import keeps its own rule.
TEST(New, TrianglesThatShareAnyEdgeAreJoined) {
  Scratch dir;
  dir.write("pair.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 3 4 1\n");
  const Outcome made = run_in(dir.path(), {"new", "pair.obj", "myroom"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  EXPECT_EQ(read_room(dir.file("myroom/room.raw")).slots.size(), 1u);
  const Outcome imported = run_in(dir.path(), {"import", "pair.obj", "-o", "pair.raw"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_EQ(imported.out, "pair.raw: 2 quads from pair.obj\n");
}

// A sphere of 1 m in OBJ: a cube's faces in n x n cells pushed out to it,
// 12 n^2 triangles, each cell's diagonal turned from its neighbours', so
// that the surface is curved everywhere.
std::string sphere_obj(int n) {
  std::string text;
  char line[96];
  for (int f = 0; f < 6; ++f) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        const double u = 2.0 * i / n - 1, v = 2.0 * j / n - 1;
        const double cube[6][3] = {{1, u, v}, {-1, v, u}, {v, 1, u}, {u, -1, v}, {u, v, 1}, {v, u, -1}};
        const double* p = cube[f];
        const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0] / l, p[1] / l + 1, p[2] / l);
        text += line;
      }
    }
  }
  for (int f = 0; f < 6; ++f) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const int a = f * (n + 1) * (n + 1) + j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
        if ((i + j) % 2 != 0) {
          snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
        } else {
          snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, d, b, c, d);
        }
        text += line;
      }
    }
  }
  return text;
}

// A grid of cells 0.1 m a side, columns x rows, in triangles; bent: every
// corner at odd column and odd row 0.3 m out, so that no two triangles join.
std::string grid_obj(int columns, int rows, bool bent) {
  std::string text;
  char line[96];
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) {
      snprintf(line, sizeof line, "v %g %g %g\n", 0.1 * i, 0.1 * j, bent && i % 2 == 1 && j % 2 == 1 ? 0.3 : 0.0);
      text += line;
    }
  }
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      const int a = j * (columns + 1) + i + 1, b = a + 1, c = a + columns + 2, d = a + columns + 1;
      snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
      text += line;
    }
  }
  return text;
}

// The report's line of quads: "quads: Q (a budget of B) from the model's F
// faces; the largest deviation D cm", or "every face kept" for the budget.
struct QuadLine {
  long quads = -1, budget = -1, faces = -1;  // budget -1: every face kept
  double deviation_cm = -1;
};

QuadLine quad_line(const std::string& report) {
  QuadLine q;
  const size_t at = report.find("\nquads: ");
  if (at == std::string::npos) return q;
  const std::string line = report.substr(at + 1, report.find('\n', at + 1) - at - 1);
  if (sscanf(line.c_str(), "quads: %ld (a budget of %ld) from the model's %ld faces; the largest deviation %lf cm",
             &q.quads, &q.budget, &q.faces, &q.deviation_cm) != 4 &&
      sscanf(line.c_str(), "quads: %ld (every face kept) from the model's %ld faces; the largest deviation %lf cm",
             &q.quads, &q.faces, &q.deviation_cm) != 3) {
    q.quads = -1;
  }
  return q;
}

// The report after its two lines of quads: the slots, the scale and the eye.
std::string after_quad_lines(const std::string& report) {
  return report.substr(report.find('\n', report.find("\nquads: ") + 1) + 1);
}

// Above the budget new simplifies the model to fit, moving no surface
// farther than the cap of 0.5 cm, and says how far it went; --quads all
// keeps every face. The simplified room has the placement, slots and
// pictures the whole model gives.
TEST(New, ABudgetBoundsTheQuadsWithinTheCapAndAllKeepsEveryFace) {
  constexpr int kSphereCells = 129;  // 199 692 triangles
  constexpr long kSphereFaces = 12L * kSphereCells * kSphereCells;
  Scratch dir;
  dir.write("sphere.obj", sphere_obj(kSphereCells));
  dir.write("bent.obj", grid_obj(250, 140, true));  // 70 000 triangles, none joins
  struct BudgetCase {
    std::string model;
    std::vector<std::string> options;
    long faces, budget;  // budget -1: every face kept
  };
  const std::vector<BudgetCase> cases = {
      {"sphere.obj", {}, kSphereFaces, 60000},
      {"sphere.obj", {"--quads", "20000"}, kSphereFaces, 20000},
      {"bent.obj", {"--quads", "all"}, 70000, -1},
  };
  const Outcome whole = run_in(dir.path(), {"new", "sphere.obj", "myroom", "--quads", "all"});
  ASSERT_EQ(whole.exit_status, 0) << whole.err;
  std::filesystem::rename(dir.file("myroom"), dir.file("whole"));
  const auto bytes = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.model + " " + (c.options.empty() ? "" : c.options[1]));
    std::filesystem::remove_all(dir.file("myroom"));
    std::vector<std::string> args = {"new", c.model, "myroom"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome run = run_in(dir.path(), args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const long quads = static_cast<long>(read_room(dir.file("myroom/room.raw")).slots.size());
    const QuadLine line = quad_line(run.out);
    EXPECT_EQ(line.quads, quads) << run.out;
    EXPECT_EQ(line.faces, c.faces) << run.out;
    EXPECT_EQ(line.budget, c.budget) << run.out;
    if (c.budget < 0) {
      EXPECT_EQ(quads, c.faces);
      EXPECT_EQ(line.deviation_cm, 0);
      continue;
    }
    EXPECT_LE(quads, c.budget);
    EXPECT_GT(quads, c.budget / 2) << "the smallest bound that fits leaves little of the budget unused";
    EXPECT_GT(line.deviation_cm, 0) << run.out;
    EXPECT_LT(line.deviation_cm, 0.5) << run.out;
    EXPECT_EQ(after_quad_lines(run.out), after_quad_lines(whole.out));
    for (const TextureSlot& slot : kTextureSlots) {
      EXPECT_TRUE(bytes(dir.file("myroom/" + std::string(slot.file))) == bytes(dir.file("whole/" + std::string(slot.file))))
          << slot.file;
    }
  }
}

// A flat wall merges whole: its 10 000 triangles come out as a few quads
// whose corners are exactly the wall's.
TEST(New, AFlatWallComesOutAsAFewQuadsOnItsCorners) {
  Scratch dir;
  dir.write("wall.obj", grid_obj(100, 50, false));
  ASSERT_EQ(run_in(dir.path(), {"new", "wall.obj", "whole", "--quads", "all"}).exit_status, 0);
  const Outcome run = run_in(dir.path(), {"new", "wall.obj", "myroom", "--quads", "100"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const RoomRows whole = read_room(dir.file("whole/room.raw")), room = read_room(dir.file("myroom/room.raw"));
  ASSERT_EQ(whole.slots.size(), 5000u);
  EXPECT_LE(room.slots.size(), 2u);
  EXPECT_EQ(quad_line(run.out).faces, 10000) << run.out;
  const Bounds box = bounds_of(whole);
  std::set<std::vector<float>> corners;
  for (const std::vector<float>& row : room.rows) {
    corners.insert({row[0], row[1], row[2]});
    for (int a = 0; a < 3; ++a) {
      EXPECT_TRUE(row[a] == static_cast<float>(box.low[a]) || row[a] == static_cast<float>(box.high[a]))
          << "axis " << a << ": " << row[a];
    }
  }
  EXPECT_EQ(corners.size(), 4u);
}

// new writes the quads slot by slot, each slot's in the model's order, so
// the program changes texture once a slot; import keeps the file's order. A
// row of steps alternates floors and walls.
TEST(New, QuadsComeSlotBySlotInTheModelsOrder) {
  Scratch dir;
  std::string steps;
  for (int k = 0; k < 6; ++k) {
    const std::string x0 = std::to_string(k), x1 = std::to_string(k + 1), y0 = std::to_string(k * 0.5),
                      y1 = std::to_string(k * 0.5 + 0.5);
    steps += "v " + x0 + " " + y0 + " 0\nv " + x1 + " " + y0 + " 0\nv " + x1 + " " + y0 + " 1\nv " + x0 + " " + y0 +
             " 1\n";  // a floor
    steps += "v " + x1 + " " + y0 + " 0\nv " + x1 + " " + y1 + " 0\nv " + x1 + " " + y1 + " 1\nv " + x1 + " " + y0 +
             " 1\n";  // the wall up to the next
    const int a = 8 * k + 1;
    steps += "f " + std::to_string(a) + " " + std::to_string(a + 3) + " " + std::to_string(a + 2) + " " +
             std::to_string(a + 1) + "\nf " + std::to_string(a + 4) + " " + std::to_string(a + 5) + " " +
             std::to_string(a + 6) + " " + std::to_string(a + 7) + "\n";
  }
  dir.write("steps.obj", steps);
  const Outcome made = run_in(dir.path(), {"new", "steps.obj", "myroom"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const Outcome imported = run_in(dir.path(), {"import", "steps.obj", "-o", "steps.raw"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  struct OrderCase {
    std::string room;
    bool grouped;
  };
  for (const OrderCase& c : {OrderCase{"myroom/room.raw", true}, OrderCase{"steps.raw", false}}) {
    SCOPED_TRACE(c.room);
    const RoomRows room = read_room(dir.file(c.room));
    ASSERT_EQ(room.slots.size(), 12u);
    int changes = 0;
    for (size_t q = 1; q < room.slots.size(); ++q) changes += room.slots[q] != room.slots[q - 1];
    EXPECT_EQ(changes, c.grouped ? 1 : 11);
    // The model's order, in each slot: step after step, each higher than the
    // last, as placement moves no height but by scale.
    auto height = [&](size_t q) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += room.rows[4 * q + k][1] / 4;
      return sum;
    };
    for (size_t q = 1; q < room.slots.size(); ++q) {
      if (room.slots[q] == room.slots[q - 1]) {
        EXPECT_GT(height(q), height(q - 1)) << "quad " << q;
      }
    }
  }
}

// --unit and --scale say what the file does not; --eye-height changes the
// units in a metre.
TEST(New, UnitScaleAndEyeHeightDecideTheSize) {
  struct SizeCase {
    std::vector<std::string> extra;
    double side;  // of the FBX box (100 file units, UnitScaleFactor 1), in room units
    std::string scale_line;
  };
  const std::vector<SizeCase> cases = {
      {{}, kUnitsPerMetre, "scale: 1.875 units per metre; unit: 0.01 m per model unit, as the model declares"},
      {{"--unit", "mm"}, 0.1 * kUnitsPerMetre, "scale: 1.875 units per metre; unit: mm, from --unit"},
      {{"--unit", "in"}, 2.54 * kUnitsPerMetre, "scale: 1.875 units per metre; unit: in, from --unit"},
      {{"--unit", "ft"}, 30.48 * kUnitsPerMetre, "scale: 1.875 units per metre; unit: ft, from --unit"},
      {{"--scale", "0.002"}, 0.2 * kUnitsPerMetre,
       "scale: 1.875 units per metre; unit: 0.002 m per model unit, from --scale"},
      {{"--eye-height", "3"}, 1, "scale: 1 units per metre; unit: 0.01 m per model unit, as the model declares"},
  };
  for (const SizeCase& c : cases) {
    std::string trace;
    for (const std::string& a : c.extra) trace += a + " ";
    SCOPED_TRACE(trace);
    Scratch dir;
    room_tool_test::write_fbx_centimetre_box(dir.path());
    std::vector<std::string> args = {"new", "box.fbx", "myroom"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome run = run_in(dir.path(), args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Bounds box = bounds_of(read_room(dir.file("myroom/room.raw")));
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(box.size(a), c.side, 1e-4);
    const std::vector<std::string> lines = report_lines(run.out);
    EXPECT_EQ(lines[lines.size() - 3], c.scale_line);
  }
}

// The eye's place in the model's metres, as the report says it, is where
// the program's start eye stands once the model is placed: the cube's
// corner at the origin is the room's lowest corner. The eye is 1.6 m above
// the lowest face, in front of the model or, with --inside, over the middle
// of the cube's top, its largest open space. A line 1 m below a square is no
// part of the model's bounds: the square stands on the floor.
TEST(New, TheReportSaysWhereTheEyeStandsInTheModel) {
  struct EyeCase {
    const char* name;
    std::function<std::string(const std::string&)> write;
    bool inside;
  };
  const std::vector<EyeCase> cases = {
      {"the cube, in front", room_tool_test::write_textured_cube_glb, false},
      {"the cube, --inside", room_tool_test::write_textured_cube_glb, true},
      {"a square with lines below it, in front", room_tool_test::write_obj_lines_among_triangles, false},
  };
  for (const EyeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    const std::string model = std::filesystem::path(c.write(dir.path())).filename();
    std::vector<std::string> args = {"new", model, "myroom"};
    if (c.inside) args.push_back("--inside");
    const Outcome run = run_in(dir.path(), args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> lines = report_lines(run.out);
    double eye[3];
    ASSERT_EQ(sscanf(lines[lines.size() - 2].c_str(), "eye: at (%lf, %lf, %lf) in the model's own metres", &eye[0],
                     &eye[1], &eye[2]), 3) << lines[lines.size() - 2];
    const Bounds box = bounds_of(read_room(dir.file("myroom/room.raw")));
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(eye[a] * kUnitsPerMetre + box.low[a], kEye[a], 1e-3) << "axis " << a;
    EXPECT_NEAR(eye[1], 1.6, 1e-4);
    if (c.inside) {
      // Within half a cell of the plan's 5 cm grid.
      EXPECT_NEAR(eye[0], 0.5, 0.026);
      EXPECT_NEAR(eye[2], 0.5, 0.026);
    }
  }
}

// --up z: a model 3 m tall along z stands 3 m tall, turned upright, not
// mirrored: a floor with a wall on its north side (+y) and one on its east
// side (+x), seen from its middle looking north, still has the east wall on
// the right.
TEST(New, UpZStandsAZUpModelUpWithItsRightSideOnTheRight) {
  Scratch dir;
  dir.write("tall.mtl", "newmtl floor\nKd 0.5 0.5 0.5\nnewmtl north\nKd 1 0 0\nnewmtl east\nKd 0 0 1\n");
  dir.write("tall.obj", "mtllib tall.mtl\nv 0 0 0\nv 4 0 0\nv 4 4 0\nv 0 4 0\n"
                        "v 1 4 0\nv 3 4 0\nv 3 4 3\nv 1 4 3\n"
                        "v 4 1 0\nv 4 3 0\nv 4 3 2\nv 4 1 2\n"
                        "usemtl floor\nf 1 2 3 4\nusemtl north\nf 5 6 7 8\nusemtl east\nf 9 10 11 12\n");
  const Outcome run = run_in(dir.path(), {"new", "tall.obj", "myroom", "--up", "z"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const RoomRows room = read_room(dir.file("myroom/room.raw"));
  const Bounds box = bounds_of(room);
  EXPECT_NEAR(box.size(1), 3 * kUnitsPerMetre, 1e-4);
  EXPECT_NEAR(box.size(2), 4 * kUnitsPerMetre, 1e-4);
  const std::map<std::string, int> slots = slots_in_report(run.out);
  std::map<std::string, V3> at;
  for (size_t q = 0; q < room.slots.size(); ++q) {
    for (const auto& [material, slot] : slots) {
      if (room.slots[q] == slot) at[material] = centre(room, q);
    }
  }
  ASSERT_EQ(at.size(), 3u) << run.out;
  const V3 north = at["north"] - at["floor"], east = at["east"] - at["floor"];
  // Facing north with up at +y, the right hand points along north x up.
  const V3 right = cross(north, V3{0, 1, 0});
  EXPECT_GT(dot(right, east), 0) << "the east wall is on the left: mirrored";
  EXPECT_LT(north.z, 0) << "north is not ahead of the start view";
}

// What makes new fail says why and leaves the place as it was: no DIR, and
// no temporary folder beside it.
TEST(New, AFailedNewLeavesNoFolderBehind) {
  struct FailCase {
    const char* name;
    std::function<void(Scratch&)> prepare;
    std::vector<std::string> args;
    std::string message;
    std::string setup = "";  // for the shell that starts the tool: ulimit -f 1 is a disk full at 512 bytes
  };
  const auto pair = [](Scratch& d) { d.write("pair.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"); };
  const auto old_room = [pair](Scratch& d) {
    pair(d);
    d.write("myroom/room.raw", "the old room\n");
    for (const TextureSlot& slot : kTextureSlots) d.write(std::string("myroom/") + slot.file, "an old picture\n");
  };
  const std::vector<FailCase> cases = {
      {"a model no importer reads", [](Scratch& d) { d.write("bad.obj", "this is not a model\n"); },
       {"new", "bad.obj", "myroom"}, ""},
      {"a model without faces", [](Scratch& d) { d.write("flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n"); },
       {"new", "flat.obj", "myroom"},
       "flat.obj: warning: 1 faces of zero area dropped\nflat.obj: error: the model holds no faces\n"},
      {"a model that is not there", [](Scratch&) {}, {"new", "absent.glb", "myroom"}, ""},
      // 3000 units a metre: the model's 1000 m are beyond the room's bound.
      {"a coordinate beyond the bound once placed", [](Scratch& d) {
         d.write("far.obj", "v 0 0 0\nv 1000 0 0\nv 0 1 0\nf 1 2 3\n");
       },
       {"new", "far.obj", "myroom", "--eye-height", "0.001"},
       "far.obj: error: a coordinate of 1.5024e+06 is beyond 1e+06 units; the model is damaged\n"},
      {"a folder in the way", [](Scratch& d) {
         d.write("pair.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
         d.write("myroom/notes.txt", "mine\n");
       },
       {"new", "pair.obj", "myroom"}, "myroom: error: it is there and is not an empty folder; --force replaces it\n"},
      {"a file in the way", [](Scratch& d) {
         d.write("pair.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
         d.write("myroom", "mine\n");
       },
       {"new", "pair.obj", "myroom"}, "myroom: error: it is there and is not an empty folder; --force replaces it\n"},
      {"a picture that can't be written", pair, {"new", "pair.obj", "myroom"}, "myroom: error: File too large\n",
       "ulimit -f 1"},
      {"the room that can't be written", [](Scratch& d) { d.write("squares.obj", squares_obj(10)); },
       {"new", "squares.obj", "myroom"}, "myroom: error: File too large\n", "ulimit -f 1"},
      {"folders to make on the way, and a picture that can't be written",
       [pair](Scratch& d) {
         pair(d);
         d.write("rooms/list.txt", "mine\n");
       },
       {"new", "pair.obj", "rooms/new/house/myroom"}, "rooms/new/house/myroom: error: File too large\n",
       "ulimit -f 1"},
      {"an old room with --force, and a picture that can't be written", old_room,
       {"new", "pair.obj", "myroom", "--force"}, "myroom: error: File too large\n", "ulimit -f 1"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    c.prepare(dir);
    const std::vector<std::string> before = entries(dir.path());
    const std::vector<std::string> files_before = dir.listing();
    const std::map<std::string, std::string> all_before = snapshot(dir.path());
    const Outcome run = c.setup.empty() ? run_in(dir.path(), c.args) : run_after(dir.path(), c.setup, c.args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    if (c.message.empty()) {
      EXPECT_EQ(run.err.rfind(c.args[1] + ": error: ", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, c.message);
    }
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_EQ(dir.listing(), files_before);
    EXPECT_EQ(snapshot(dir.path()), all_before);
  }
}

// DIR as users type it: with a slash, an empty folder, under folders that
// aren't there yet (made, as mkdir -p makes them); and --force replaces a
// room folder, or an empty folder, whole.
TEST(New, DirIsTakenAsUsersTypeItAndForceReplacesARoomFolder) {
  struct TakeCase {
    const char* name;
    std::function<void(Scratch&)> prepare;
    std::string dir;                 // as typed
    std::vector<std::string> extra;
    std::string room;                // the folder the room is in
  };
  const auto empty = [](Scratch& d) { std::filesystem::create_directory(d.file("myroom")); };
  const auto old_room = [](Scratch& d) {
    d.write("myroom/room.raw", "the old room\n");
    d.write("myroom/Images/wall2.jpg", "an old picture\n");
    d.write("myroom/Images/floor.jpg", "an old picture\n");
  };
  const std::vector<TakeCase> cases = {
      {"a new folder", [](Scratch&) {}, "myroom", {}, "myroom"},
      {"a new folder with a slash", [](Scratch&) {}, "myroom/", {}, "myroom"},
      {"a new folder named with ./ and /.", [](Scratch&) {}, "./myroom/.", {}, "myroom"},
      {"an empty folder", empty, "myroom", {}, "myroom"},
      {"an empty folder with a slash", empty, "myroom/", {}, "myroom"},
      {"an empty folder with --force", empty, "myroom", {"--force"}, "myroom"},
      {"folders that aren't there yet", [](Scratch&) {}, "rooms/house/myroom", {}, "rooms/house/myroom"},
      {"a room folder with --force", old_room, "myroom", {"--force"}, "myroom"},
      {"a room folder with --force, named with a slash", old_room, "myroom/", {"--force"}, "myroom"},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    dir.write("pair.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    c.prepare(dir);
    std::vector<std::string> args = {"new", "pair.obj", c.dir};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome run = run_in(dir.path(), args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = report_lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.dir + ": 1 quad from pair.obj");
    EXPECT_EQ(lines.back(), "walk it: walkthrough-demo " + c.dir);
    // Nothing beside the room or on the way to it: no temporary folder left.
    const std::string top = std::filesystem::path(c.room).begin()->string();
    std::vector<std::string> top_level = {"pair.obj", top};
    std::sort(top_level.begin(), top_level.end());
    EXPECT_EQ(entries(dir.path()), top_level);
    for (std::filesystem::path folder = c.room; folder.has_parent_path(); folder = folder.parent_path()) {
      EXPECT_EQ(entries(dir.file(folder.parent_path())), (std::vector<std::string>{folder.filename()}));
    }
    std::vector<std::string> expected = {c.room + "/room.raw"};
    for (const TextureSlot& slot : kTextureSlots) expected.push_back(c.room + "/" + slot.file);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> files = dir.listing();
    files.erase(std::remove(files.begin(), files.end(), "pair.obj"), files.end());
    EXPECT_EQ(files, expected);
    EXPECT_EQ(read_room(dir.file(c.room + "/room.raw")).slots.size(), 1u);
  }
}

// Cornell-like: the five materials of one white share one slot, so four
// slots hold the materials, the two left free other than 6 are shades, slot
// 6 (on the roof triangles) stays black, and every picture's mean is a shade
// of its material's colour.
TEST(New, MaterialsOfOneLookShareASlotAndEveryPictureIsAShadeOfItsColour) {
  Scratch dir;
  room_tool_test::write_obj_cornell_box(dir.path());
  const Outcome run = run_in(dir.path(), {"new", "cornell.obj", "myroom"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<std::string, int> slots = slots_in_report(run.out);
  ASSERT_EQ(slots.size(), 8u) << run.out;
  std::map<std::string, Rgb> colour_of;
  for (int m = 0; m < 8; ++m) colour_of[room_tool_test::kCornellMaterials[m]] = room_tool_test::kCornellColours[m];
  const int white = slots.at("floor");
  for (int m = 0; m < 5; ++m) EXPECT_EQ(slots.at(room_tool_test::kCornellMaterials[m]), white) << run.out;
  std::vector<int> own = {white, slots.at("red"), slots.at("green"), slots.at("light")};
  std::sort(own.begin(), own.end());
  EXPECT_EQ(own, (std::vector<int>{0, 1, 2, 3})) << run.out;
  EXPECT_NE(run.out.find("\nslots 6: no material, black\n"), std::string::npos) << run.out;
  expect_colour({0, 0, 0}, picture(dir.file("myroom"), kRoofSlot).middle());
  expect_colour({0, 0, 0}, mean_of(picture(dir.file("myroom"), kRoofSlot)));

  std::map<int, std::string> material_of;
  for (const auto& [material, slot] : slots) material_of.emplace(slot, material);
  const std::map<int, ShadeOf> shades = shades_in_report(run.out);
  EXPECT_EQ(shades.size(), 2u) << run.out;
  for (const auto& [slot, shade] : shades) {
    EXPECT_EQ(shade.base, white);
    material_of[slot] = shade.material;
  }
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    if (slot == kRoofSlot) continue;
    SCOPED_TRACE("slot " + std::to_string(slot));
    ASSERT_EQ(material_of.count(slot), 1u) << run.out;
    EXPECT_TRUE(is_shade_of(colour_of.at(material_of.at(slot)), mean_of(picture(dir.file("myroom"), slot))));
  }
  // Each quad repeats its grid once a metre of its longest edge.
  const RoomRows room = read_room(dir.file("myroom/room.raw"));
  for (size_t q = 0; q < room.slots.size(); ++q) {
    EXPECT_EQ(room.repeats[q], std::max(1L, std::lround(longest_edge(room, q) / kUnitsPerMetre))) << "quad " << q;
  }
}

// Where two quads share an edge at 30 degrees or more, the edge shows: their
// pictures differ (a shade by facing, or another material's), or the
// picture has its border line. The textured cube shows it by shades alone.
TEST(New, EveryCreaseShowsAChangeOfShadeOrALine) {
  const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> models = {
      {"textured cube", room_tool_test::write_textured_cube_glb},
      {"Cornell-like box", room_tool_test::write_obj_cornell_box},
      {"two-room house", room_tool_test::write_obj_two_room_house},
  };
  for (const auto& [name, write] : models) {
    for (bool inside : {false, true}) {
      SCOPED_TRACE(std::string(name) + (inside ? ", inside" : ", ahead"));
      Scratch dir;
      std::vector<std::string> args = {"new", write(dir.path()), "myroom"};
      if (inside) args.push_back("--inside");
      const Outcome run = run_in(dir.path(), args);
      ASSERT_EQ(run.exit_status, 0) << run.err;
      const RoomRows room = read_room(dir.file("myroom/room.raw"));
      std::vector<Picture> pictures;
      for (int slot = 0; slot < kTextureSlotCount; ++slot) pictures.push_back(picture(dir.file("myroom"), slot));
      // Quads by their edges, the corners rounded to a thousandth of a unit.
      std::map<std::vector<long>, std::vector<size_t>> by_edge;
      for (size_t q = 0; q < room.slots.size(); ++q) {
        for (int k = 0; k < 4; ++k) {
          const V3 a = corner(room, q, k), b = corner(room, q, (k + 1) % 4);
          std::vector<long> key = {std::lround(a.x * 1000), std::lround(a.y * 1000), std::lround(a.z * 1000),
                                   std::lround(b.x * 1000), std::lround(b.y * 1000), std::lround(b.z * 1000)};
          if (key == std::vector<long>(key.begin() + 3, key.end())) continue;
          if (std::vector<long>(key.begin(), key.begin() + 3) > std::vector<long>(key.begin() + 3, key.end())) {
            std::rotate(key.begin(), key.begin() + 3, key.end());
          }
          by_edge[key].push_back(q);
        }
      }
      int creases = 0;
      for (const auto& [edge, quads] : by_edge) {
        for (size_t i = 0; i < quads.size(); ++i) {
          for (size_t j = i + 1; j < quads.size(); ++j) {
            const size_t a = quads[i], b = quads[j];
            if (std::fabs(dot(normal(room, a), normal(room, b))) > std::cos(30 * M_PI / 180)) continue;
            ++creases;
            const int sa = room.slots[a], sb = room.slots[b];
            EXPECT_TRUE(pictures[sa].rgb != pictures[sb].rgb || has_border_line(pictures[sa]))
                << "quads " << a << " and " << b << " in slots " << sa << " and " << sb;
          }
        }
      }
      EXPECT_GE(creases, 8);
    }
  }
}

// new puts its room only where that removes nothing of the user's: never in
// the model's place, a folder that holds the model or one of its textures, or
// the working directory or a folder above it, even with --force; and --force
// replaces only a room folder or an empty folder. Each is one line, status 1,
// and every file and folder is still there as it was. A folder the tool may
// not list is one it can't tell is a room: root, whom modes don't stop, runs
// that row as nobody.
TEST(New, ItNeverRemovesWhatItDidNotMake) {
  struct RefusalCase {
    const char* name;
    std::string from;               // the folder new runs in, in the scratch folder
    std::vector<std::string> args;  // $SCRATCH is the scratch folder's full path
    std::string message;            // and here too
    std::string unlisted = "";      // a folder the tool's user can't list
  };
  const std::string kNotThere = "; new won't put a room in its place\n";
  const std::string kOnlyRooms =
      "; --force replaces only a room folder (room.raw and Images/) or an empty folder\n";
  const std::vector<RefusalCase> cases = {
      {"DIR the model's folder", "", {"new", "house/house.obj", "house", "--force"},
       "house: error: it holds the model" + kNotThere},
      {"DIR the model's folder, with a slash", "", {"new", "house/house.obj", "house/", "--force"},
       "house/: error: it holds the model" + kNotThere},
      {"DIR the model's folder by its full path", "", {"new", "house/house.obj", "$SCRATCH/house", "--force"},
       "$SCRATCH/house: error: it holds the model" + kNotThere},
      {"DIR a folder above the model's", "", {"new", "house/house.obj", "$SCRATCH", "--force"},
       "$SCRATCH: error: it holds the model" + kNotThere},
      {"DIR the model", "", {"new", "house/house.obj", "house/house.obj", "--force"},
       "house/house.obj: error: it is the model" + kNotThere},
      {"DIR the working directory", "work", {"new", "../house/house.obj", ".", "--force"},
       ".: error: it is the working directory" + kNotThere},
      {"DIR the working directory by its full path", "work", {"new", "../house/house.obj", "$SCRATCH/work", "--force"},
       "$SCRATCH/work: error: it is the working directory" + kNotThere},
      {"DIR a folder above the working directory", "work/deep", {"new", "../../house/house.obj", "..", "--force"},
       "..: error: it holds the working directory" + kNotThere},
      {"DIR a room folder that holds the model's texture", "", {"new", "house/house.obj", "house/maps", "--force"},
       "house/maps: error: it holds the texture maps/Images/wall2.jpg of material brick" + kNotThere},
      {"DIR a folder of the user's", "", {"new", "house/house.obj", "mine", "--force"},
       "mine: error: it holds notes.txt, which new doesn't write" + kOnlyRooms},
      {"DIR a room folder with a picture of the user's", "", {"new", "house/house.obj", "oldroom", "--force"},
       "oldroom: error: it holds Images/photo.jpg, which new doesn't write" + kOnlyRooms},
      {"DIR a folder of several things", "", {"new", "house/house.obj", "many", "--force"},
       "many: error: it holds a.txt and 2 more that new doesn't write" + kOnlyRooms},
      {"DIR pictures without a room", "", {"new", "house/house.obj", "pictures", "--force"},
       "pictures: error: it has no room.raw" + kOnlyRooms},
      {"DIR a room without pictures", "", {"new", "house/house.obj", "raw", "--force"},
       "raw: error: it has no Images/" + kOnlyRooms},
      {"DIR a room folder with a folder named as a picture", "", {"new", "house/house.obj", "notes", "--force"},
       "notes: error: it holds Images/wall2.jpg/, which new doesn't write" + kOnlyRooms},
      {"DIR a room folder whose pictures can't be listed", "", {"new", "house/house.obj", "locked", "--force"},
       "locked: error: it can't be read: " + std::string(strerror(EACCES)) + "\n", "locked/Images"},
      {"DIR a file", "", {"new", "house/house.obj", "letter.txt", "--force"},
       "letter.txt: error: it is a file, not a folder" + kOnlyRooms},
  };
  constexpr char kSetpriv[] = "/usr/bin/setpriv";
  std::string unrun;  // the row that needs a user switch this machine lacks
  const std::string picture = room_tool_test::quadrant_png(8);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    dir.write("house/house.obj", "mtllib house.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                 "vt 0 1\nusemtl brick\nf 1/1 2/2 3/3 4/4\n");
    dir.write("house/house.mtl", "newmtl brick\nmap_Kd maps/Images/wall2.jpg\n");
    dir.write("house/notes.txt", "mine\n");
    dir.write("house/maps/room.raw", "4,3\n");
    dir.write("house/maps/Images/wall2.jpg", picture);
    dir.write("work/deep/todo.txt", "mine\n");
    dir.write("mine/notes.txt", "mine\n");
    dir.write("oldroom/room.raw", "4,3\n");
    dir.write("oldroom/Images/wall2.jpg", picture);
    dir.write("oldroom/Images/photo.jpg", picture);
    dir.write("many/a.txt", "mine\n");
    dir.write("many/b.txt", "mine\n");
    dir.write("many/c/d.txt", "mine\n");
    dir.write("pictures/Images/wall2.jpg", picture);
    dir.write("raw/room.raw", "4,3\n");
    dir.write("notes/room.raw", "4,3\n");
    dir.write("notes/Images/wall2.jpg/notes.txt", "mine\n");
    dir.write("locked/room.raw", "4,3\n");
    dir.write("locked/Images/wall2.jpg", picture);
    dir.write("letter.txt", "mine\n");
    const auto scratch = [&](std::string text) {
      for (size_t at; (at = text.find("$SCRATCH")) != std::string::npos;) text.replace(at, 8, dir.path());
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(scratch(a));
    const std::map<std::string, std::string> before = snapshot(dir.path());
    std::string program = ROOM_TOOL_BIN;
    if (!c.unlisted.empty() && geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr || access(kSetpriv, X_OK) != 0) {
        unrun = std::string("\"") + c.name + "\" not run: it needs the user nobody and " + kSetpriv;
        continue;
      }
      args.insert(args.begin(), {"--reuid=" + std::to_string(nobody->pw_uid),
                                 "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", program});
      program = kSetpriv;
      ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // as open to nobody as to its owner
    }
    if (!c.unlisted.empty()) {
      ASSERT_EQ(chmod(dir.file(c.unlisted).c_str(), 0300), 0);
    }
    const Outcome run = run_in(dir.file(c.from), args, program);
    if (!c.unlisted.empty()) chmod(dir.file(c.unlisted).c_str(), 0755);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, scratch(c.message));
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  if (!unrun.empty()) {
    GTEST_SKIP() << unrun;
  }
}

// The folders new makes take their mode from the umask, as its files do.
TEST(New, TheFoldersFollowTheUmask) {
  for (const mode_t mask : {022, 027, 002, 077}) {
    char octal[8];
    snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
    SCOPED_TRACE(std::string("umask ") + octal);
    Scratch dir;
    dir.write("pair.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    const Outcome run = run_after(dir.path(), std::string("umask ") + octal, {"new", "pair.obj", "rooms/myroom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    for (const char* folder : {"rooms", "rooms/myroom", "rooms/myroom/Images"}) {
      EXPECT_EQ(mode_of(dir.file(folder)), 0777 & ~mask) << folder;
    }
    EXPECT_EQ(mode_of(dir.file("rooms/myroom/room.raw")), 0666 & ~mask);
    for (const TextureSlot& slot : kTextureSlots) {
      EXPECT_EQ(mode_of(dir.file(std::string("rooms/myroom/") + slot.file)), 0666 & ~mask) << slot.file;
    }
  }
}

// A house of two rooms on a larger slab, --inside: the eye stands in the
// larger room, with a face in every direction at eye height, no face that
// crosses eye height within 0.4 m, and the start line of sight is the
// longest free line, its first face 2 m away or more.
TEST(New, InsideStandsInTheLargerRoomLookingAlongAFreeLine) {
  Scratch dir;
  room_tool_test::write_obj_two_room_house(dir.path());
  const Outcome run = run_in(dir.path(), {"new", "house.obj", "myroom", "--inside"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> lines = report_lines(run.out);
  double eye[3], look[3];
  ASSERT_EQ(sscanf(lines[lines.size() - 2].c_str(),
                   "eye: at (%lf, %lf, %lf) in the model's own metres, looking towards (%lf, %lf, %lf)", &eye[0],
                   &eye[1], &eye[2], &look[0], &look[1], &look[2]),
            6)
      << lines[lines.size() - 2];
  const room_tool_test::HouseRoom larger = room_tool_test::kLargerRoom;
  EXPECT_GT(eye[0], larger.x0 + 0.4);
  EXPECT_LT(eye[0], larger.x1 - 0.4);
  EXPECT_NEAR(eye[1], 1.6, 1e-6);
  EXPECT_GT(eye[2], larger.z0 + 0.4);
  EXPECT_LT(eye[2], larger.z1 - 0.4);
  EXPECT_NEAR(std::hypot(look[0], look[2]), 1, 1e-2);
  EXPECT_EQ(look[1], 0);

  const RoomRows room = read_room(dir.file("myroom/room.raw"));
  const V3 from{kEye[0], kEye[1], kEye[2]};
  double longest = 0;
  for (int a = 0; a < 360; ++a) {
    const double angle = a * M_PI / 180;
    const double run = first_hit(room, from, {std::cos(angle), 0, std::sin(angle)});
    EXPECT_LT(run, 20 * kUnitsPerMetre) << "no face at eye height towards " << a << " degrees";
    longest = std::max(longest, run);
  }
  // The start view looks along the longest free line with room round it:
  // through the inner door to the smaller room's far wall, 6.5 m, where a
  // line grazing a jamb runs farthest, 7.3 m.
  const V3 sight{kLookAt[0] - kEye[0], kLookAt[1] - kEye[1], kLookAt[2] - kEye[2]};
  const double ahead = first_hit(room, from, (1 / length(sight)) * sight);
  EXPECT_GE(ahead, 2 * kUnitsPerMetre);
  EXPECT_GE(ahead, 0.8 * longest);
  for (size_t q = 0; q < room.slots.size(); ++q) {
    EXPECT_GE(distance_at_height(room, q, kEye[1], kEye[0], kEye[2]), 0.4 * kUnitsPerMetre) << "quad " << q;
  }
}

// With --inside the report says, on the line before the eye's, where the
// eye was put and whether it looks at a face.
TEST(New, InsideTheReportSaysWhichWayTheEyeWasPut) {
  const std::vector<std::pair<std::function<std::string(const std::string&)>, std::string>> cases = {
      {room_tool_test::write_obj_two_room_house,
       "inside: in the largest room, looking along the longest free line to a face"},
      {room_tool_test::write_obj_open_ended_box,
       "inside: no room closed all round, so in the largest open space, looking along the longest free line to a "
       "face"},
      {room_tool_test::write_textured_cube_glb,
       "inside: no room closed all round, so in the largest open space, with no face at eye height to look at"},
  };
  for (const auto& [write, line] : cases) {
    SCOPED_TRACE(line);
    Scratch dir;
    const Outcome run = run_in(dir.path(), {"new", write(dir.path()), "myroom", "--inside"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> lines = report_lines(run.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], line);
  }
  Scratch dir;
  const Outcome ahead = run_in(dir.path(), {"new", room_tool_test::write_obj_two_room_house(dir.path()), "myroom"});
  EXPECT_EQ(ahead.out.find("inside:"), std::string::npos) << ahead.out;
}

// --plain keeps the pictures as they were before the grid and the shades:
// the nine plain colours give the very files in tests/plain, made so. The
// model is far under the budget, so the room is as it was but for its order.
TEST(New, PlainKeepsTheFlatPicturesByteForByte) {
  Scratch dir;
  room_tool_test::write_obj_nine_materials(dir.path());
  const Outcome run = run_in(dir.path(), {"new", "nine.obj", "myroom", "--plain"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto bytes = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  // The room is the one made then, its quads now slot by slot, each slot's
  // in the order they had.
  const RoomRows before = read_room(std::string(PLAIN_ROOM) + "/room.raw");
  std::vector<size_t> order(before.slots.size());
  for (size_t q = 0; q < order.size(); ++q) order[q] = q;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before.slots[a] < before.slots[b]; });
  RoomRows grouped = before;
  for (size_t q = 0; q < order.size(); ++q) {
    grouped.slots[q] = before.slots[order[q]];
    grouped.repeats[q] = before.repeats[order[q]];
    for (int k = 0; k < 4; ++k) grouped.rows[4 * q + k] = before.rows[4 * order[q] + k];
  }
  ASSERT_EQ(before.slots.size(), 9u);
  EXPECT_EQ(room_tool_test::difference(grouped, read_room(dir.file("myroom/room.raw"))), "");
  std::vector<std::string> files;
  for (const TextureSlot& slot : kTextureSlots) files.push_back(slot.file);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string expected = bytes(std::string(PLAIN_ROOM) + "/" + file);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(bytes(dir.file("myroom/" + file)) == expected);
  }
}

// Names from the model reach the terminal with their control characters
// replaced: ESC [2J would clear the screen, OSC 0 retitle the window, BEL
// ring, and U+009B is a CSI of its own, in UTF-8 or as one byte. A letter
// beyond ASCII stays as it is; bytes that are no UTF-8 (an overlong form, a
// lead byte without its continuation) are not passed on either.
TEST(New, NamesFromTheModelReachNeitherStreamAsControlCharacters) {
  Scratch dir;
  const std::string lost = "a\x1b[2Jb\x07" "c\x7f" "d\xc2\x9b" "e\x9b" "f\xe0\x83\xa9" "g\xc3\xc3" "h", shown = "shown\x1b[7m\xc3\xa9";
  const std::string missing = "t\x1b]0;x\x07.png", found = "p\x1b[1m.png";
  dir.write(found, room_tool_test::quadrant_png(8));
  dir.write("c.mtl",
            "newmtl " + lost + "\nKd 1 0 0\nmap_Kd " + missing + "\nnewmtl " + shown + "\nmap_Kd " + found + "\n");
  dir.write("c.obj", "mtllib c.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\nv 1 2 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                     "vt 0 1\nusemtl " + lost + "\nf 1/1 2/2 3/3 4/4\nusemtl " + shown + "\nf 4/1 3/2 6/3 5/4\n");
  const Outcome run = run_in(dir.path(), {"new", "c.obj", "myroom"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "c.obj: warning: the texture t?]0;x?.png of material a?[2Jb?c?d?e?f???g??h is missing; its slot shows "
                     "the material's colour\n");
  EXPECT_NE(run.out.find("material a?[2Jb?c?d?e?f???g??h: slot "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("material shown?[7m\xc3\xa9: slot "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("its texture p?[1m.png\n"), std::string::npos) << run.out;
  for (const std::string* stream : {&run.out, &run.err}) {
    for (size_t i = 0; i < stream->size(); ++i) {
      const auto byte = static_cast<unsigned char>((*stream)[i]);
      const auto next = i + 1 < stream->size() ? static_cast<unsigned char>((*stream)[i + 1]) : 0;
      EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7f || (byte == 0xc2 && next >= 0x80 && next <= 0x9f))
          << "byte " << i << " of " << *stream;
    }
  }
}

// When the old room that --force swaps out can't be removed wholly, new says
// so, names where the rest of it is, and ends with status 1; the new room is
// in place. Its Images/ is made unwritable: by its mode for a user, by the
// immutable attribute for root, whom modes don't stop.
TEST(New, AnOldRoomNotRemovedWhollyIsAnErrorAndTheNewRoomStays) {
  Scratch dir;
  dir.write("pair.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
  dir.write("myroom/room.raw", "the old room\n");
  dir.write("myroom/Images/wall2.jpg", "an old picture\n");
  const bool root = geteuid() == 0;
  const auto lock = [&](const std::string& images, bool on) {
    if (root) return std::system(("chattr " + std::string(on ? "+i " : "-i ") + images).c_str()) == 0;
    return chmod(images.c_str(), on ? 0555 : 0755) == 0;
  };
  if (!lock(dir.file("myroom/Images"), true)) GTEST_SKIP() << "this file system keeps no immutable attribute";
  const Outcome run = run_in(dir.path(), {"new", "pair.obj", "myroom", "--force"});
  std::string remains;
  for (const std::string& name : entries(dir.path())) {
    if (name.rfind(".myroom.new-", 0) == 0) remains = name;
  }
  lock(dir.file((remains.empty() ? "myroom" : remains) + "/Images"), false);
  EXPECT_EQ(run.exit_status, 1);
  ASSERT_FALSE(remains.empty()) << run.err;
  EXPECT_EQ(run.err, "myroom: error: the new room is in place, but the old one could not be removed wholly: what is "
                     "left of it is in " + remains + " (" + strerror(root ? EPERM : EACCES) + ")\n");
  EXPECT_EQ(report_lines(run.out).back(), "walk it: walkthrough-demo myroom");
  EXPECT_EQ(read_room(dir.file("myroom/room.raw")).slots.size(), 1u);
  EXPECT_EQ(dir.read(remains + "/Images/wall2.jpg"), "an old picture\n");
}

// The textured quad of these tests, and its MTL's material m, green where it
// has no picture, with its diffuse texture named as given.
const char kTexturedQuad[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "usemtl m\nf 1/1 2/2 3/3 4/4\n";
const Rgb kOwnColour = {0, 255, 0}, kOutsideColour = {250, 20, 20}, kBesideColour = {20, 20, 250};

void write_textured_quad(const Scratch& dir, const std::string& folder, const std::string& texture,
                         const std::string& mtllib = "m.mtl") {
  dir.write(folder + "/m.mtl", "newmtl m\nKd 0 1 0\nmap_Kd " + texture + "\n");
  dir.write(folder + "/m.obj", "mtllib " + mtllib + "\n" + kTexturedQuad);
}

std::string warning_of(const std::string& model, const std::string& texture, const std::string& problem) {
  return model + ": warning: the texture " + texture + " of material m is " + problem +
         "; its slot shows the material's colour\n";
}

// A texture is read only from the folder that holds the model and from its
// subfolders. A reference that is absolute or climbs out is not followed: its
// name is looked for beside the model, where a model copied from another
// machine keeps its textures. A link that leads out, a FIFO and a device are
// refused; a link on the way to the model's folder is no link out of it. Each refusal is a warning naming the reference and why, never
// whether something outside exists, and the slot shows the material's colour.
// Assimp opens an OBJ's MTL by the same rule.
TEST(New, TexturesComeOnlyFromTheModelsFolder) {
  const char kOutsideFolder[] = "the model's folder, and not beside the model by its name";
  const std::string outside = std::string("outside ") + kOutsideFolder;
  const std::string link = "a link that does not lead to a file in the model's folder";
  struct FolderCase {
    const char* name;
    std::function<std::string(Scratch&)> prepare;  // the reference
    bool beside;                                   // pic.png also beside the model
    std::string problem;                           // "": the picture beside the model is shown
    std::string mtllib = "m.mtl";                  // as the OBJ names its MTL
    std::string model = "model/m.obj";             // as new is given it
  };
  const std::vector<FolderCase> cases = {
      {"an absolute path that exists, its name beside the model",
       [](Scratch& d) { return d.file("outside/pic.png"); }, true, ""},
      {"an absolute path that exists, its name not beside the model",
       [](Scratch& d) { return d.file("outside/pic.png"); }, false, outside},
      {"../ to a picture that exists, its name beside the model", [](Scratch&) { return "../outside/pic.png"; },
       true, ""},
      {"../ deeper, its name not beside the model", [](Scratch&) { return "sub/../../outside/pic.png"; }, false,
       outside},
      {"..\\ as another system writes it", [](Scratch&) { return "..\\outside\\pic.png"; }, false, outside},
      {"a Windows drive's path, its name beside the model", [](Scratch&) { return "C:\\maps\\pic.png"; }, true, ""},
      {"a link to a picture outside",
       [](Scratch& d) {
         std::filesystem::create_symlink(d.file("outside/pic.png"), d.file("model/link.png"));
         return "link.png";
       },
       true, link},
      {"a linked folder that leads outside",
       [](Scratch& d) {
         std::filesystem::create_directory_symlink(d.file("outside"), d.file("model/maps"));
         return "maps/pic.png";
       },
       true, link},
      {"a link to a folder beside, whose name starts as the model's folder's",
       [](Scratch& d) {
         d.write("model-old/pic.png", room_tool_test::solid_png(8, 8, kOutsideColour));
         std::filesystem::create_symlink("../model-old/pic.png", d.file("model/link.png"));
         return "link.png";
       },
       true, link},
      {"a link to nothing, said as a link to somewhere",
       [](Scratch& d) {
         std::filesystem::create_symlink(d.file("outside/none.png"), d.file("model/link.png"));
         return "link.png";
       },
       true, link},
      {"a FIFO beside the model",
       [](Scratch& d) {
         mkfifo(d.file("model/pipe.png").c_str(), 0644);
         return "pipe.png";
       },
       false, "not a regular file"},
      {"the terminal", [](Scratch&) { return "/dev/tty"; }, false, outside},
      {"an MTL named by ../, its name beside the model", [](Scratch&) { return "pic.png"; }, true, "",
       "../outside/m.mtl"},
      {"a missing texture, the model's folder reached by a link",
       [](Scratch& d) {
         std::filesystem::create_directory_symlink("model", d.file("linked"));
         return "none.png";
       },
       false, "missing", "m.mtl", "linked/m.obj"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    dir.write("outside/pic.png", room_tool_test::solid_png(8, 8, kOutsideColour));
    dir.write("outside/m.mtl", "newmtl m\nKd 1 0 0\n");
    if (c.beside) dir.write("model/pic.png", room_tool_test::solid_png(8, 8, kBesideColour));
    std::filesystem::create_directory(dir.file("model"));
    const std::string reference = c.prepare(dir);
    write_textured_quad(dir, "model", reference, c.mtllib);
    const Outcome run = run_in(dir.path(), {"new", c.model, "myroom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Rgb shown = picture(dir.file("myroom"), 0).middle();
    if (c.problem.empty()) {
      EXPECT_EQ(run.err, "");
      expect_colour(kBesideColour, shown);
    } else {
      EXPECT_EQ(run.err, warning_of(c.model, reference, c.problem));
      expect_colour(kOwnColour, shown);
    }
  }
}

// A quad of material m in glTF, whose buffer and picture are files named by
// their uri.
std::string quad_gltf(const std::string& buffer_uri, const std::string& image_uri) {
  return "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}],\n"
         "\"nodes\": [{\"mesh\": 0}],\n"
         "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 1}, \"indices\": 2,"
         " \"material\": 0}]}],\n"
         "\"materials\": [{\"name\": \"m\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [0, 1, 0, 1],"
         " \"baseColorTexture\": {\"index\": 0}, \"metallicFactor\": 0}}],\n"
         "\"textures\": [{\"source\": 0}], \"images\": [{\"uri\": \"" + image_uri + "\"}],\n"
         "\"buffers\": [{\"uri\": \"" + buffer_uri + "\", \"byteLength\": 92}],\n"
         "\"bufferViews\": [{\"buffer\": 0, \"byteOffset\": 0, \"byteLength\": 48},"
         " {\"buffer\": 0, \"byteOffset\": 48, \"byteLength\": 32}, {\"buffer\": 0, \"byteOffset\": 80, \"byteLength\": 12}],\n"
         "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 4, \"type\": \"VEC3\","
         " \"min\": [0, 0, 0], \"max\": [1, 1, 0]},"
         " {\"bufferView\": 1, \"componentType\": 5126, \"count\": 4, \"type\": \"VEC2\"},"
         " {\"bufferView\": 2, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]}\n";
}

std::string quad_buffer() {
  const float numbers[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0};
  const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
  return std::string(reinterpret_cast<const char*>(numbers), sizeof numbers) +
         std::string(reinterpret_cast<const char*>(indices), sizeof indices);
}

// Assimp opens a glTF's buffer itself, and the tool its picture: both uris
// keep to the model's folder alike, a climbing or absolute one found by its
// name beside the model or not at all. A uri longer than the 1023 bytes
// Assimp keeps of a name is a warning.
TEST(New, AGltfsUrisKeepToTheModelsFolder) {
  struct UriCase {
    const char* name;
    std::string buffer_uri, image_uri;  // OUT/ for the absolute path of the folder beside the model's
    bool beside;                        // the buffer and the picture also beside the model
    std::string warning;                // "" for none; PROBLEM for the picture's problem
    int status;
  };
  const std::string long_name(1500, 'n');
  const std::vector<UriCase> cases = {
      {"climbing uris, their names beside the model", "../outside/quad.bin", "../outside/pic.png", true, "", 0},
      {"absolute uris, their names beside the model", "OUT/quad.bin", "OUT/pic.png", true, "", 0},
      {"an absolute picture outside alone", "quad.bin", "OUT/pic.png", false,
       "outside the model's folder, and not beside the model by its name", 0},
      {"a climbing buffer outside alone", "../outside/quad.bin", "pic.png", false, "", 1},
      {"a picture's uri Assimp cut short", "quad.bin", long_name + ".png", true,
       "a name Assimp cut short at 1023 bytes", 0},
  };
  for (const UriCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    auto placed = [&](std::string uri) {
      if (uri.rfind("OUT/", 0) == 0) uri.replace(0, 3, dir.file("outside"));
      return uri;
    };
    dir.write("outside/quad.bin", quad_buffer());
    dir.write("outside/pic.png", room_tool_test::solid_png(8, 8, kOutsideColour));
    dir.write("model/quad.bin", quad_buffer());
    if (c.beside) dir.write("model/pic.png", room_tool_test::solid_png(8, 8, kBesideColour));
    if (c.status != 0) std::filesystem::remove(dir.file("model/quad.bin"));
    dir.write("model/quad.gltf", quad_gltf(placed(c.buffer_uri), placed(c.image_uri)));
    const Outcome run = run_in(dir.path(), {"new", "model/quad.gltf", "myroom"});
    ASSERT_EQ(run.exit_status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_EQ(run.err.rfind("model/quad.gltf: error: ", 0), 0u) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.file("myroom")));
      continue;
    }
    const Rgb shown = picture(dir.file("myroom"), 0).middle();
    if (c.warning.empty()) {
      EXPECT_EQ(run.err, "");
      expect_colour(kBesideColour, shown);
    } else {
      const std::string name = c.image_uri == "OUT/pic.png" ? placed(c.image_uri) : c.image_uri.substr(0, 1023);
      EXPECT_EQ(run.err, "model/quad.gltf: warning: the texture " + name + " of material m is " + c.warning +
                             "; its slot shows the material's colour\n");
      expect_colour(kOwnColour, shown);
    }
  }
}

// A texture taller than wide is cut to 1024 pixels on its long side, its
// short side in proportion.
TEST(New, ATallTextureIsCutTo1024PixelsOnItsLongSide) {
  Scratch dir;
  dir.write("model/pic.png", room_tool_test::solid_png(600, 1500, kBesideColour));
  write_textured_quad(dir, "model", "pic.png");
  const Outcome run = run_in(dir.path(), {"new", "model/m.obj", "myroom"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Picture shown = picture(dir.file("myroom"), 0);
  EXPECT_EQ(shown.width, 410);
  EXPECT_EQ(shown.height, 1024);
  expect_colour(kBesideColour, shown.middle());
}

uint32_t big_endian(uint32_t value) { return __builtin_bswap32(value); }

std::string png_chunk(const char* type, const std::string& data) {
  const uint32_t length = big_endian(static_cast<uint32_t>(data.size()));
  std::string chunk = std::string(reinterpret_cast<const char*>(&length), 4) + type + data;
  const uint32_t crc = big_endian(static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4))));
  return chunk + std::string(reinterpret_cast<const char*>(&crc), 4);
}

// An 8 x 8 palette PNG of two colours, 2 bits an index: its left half index
// 0 (red), its right half index 3, past the palette.
std::string png_with_an_index_past_its_palette() {
  const uint32_t side = big_endian(8);
  const std::string header = std::string(reinterpret_cast<const char*>(&side), 4) +
                             std::string(reinterpret_cast<const char*>(&side), 4) + std::string("\x02\x03\0\0\0", 5);
  std::string rows;
  for (int y = 0; y < 8; ++y) rows += std::string("\0\x00\xff", 3);  // filter none, 4 pixels a byte
  uLongf length = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(length, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  packed.resize(length);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
         png_chunk("PLTE", std::string("\xfa\x14\x14\x14\x14\xfa", 6)) + png_chunk("IDAT", packed) +
         png_chunk("IEND", "");
}

// A palette index past the palette shows the palette's last colour, never
// what lay in memory; a picture stb can't decode is named by its decoder's
// own failure, not by another format's test that turned it down.
TEST(New, APictureIsDecodedByItsOwnFormatsRules) {
  {
    SCOPED_TRACE("an index past the palette");
    Scratch dir;
    dir.write("model/pic.png", png_with_an_index_past_its_palette());
    write_textured_quad(dir, "model", "pic.png");
    const Outcome run = run_in(dir.path(), {"new", "model/m.obj", "myroom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Picture shown = picture(dir.file("myroom"), 0);
    ASSERT_EQ(shown.width, 8);
    expect_colour(kOutsideColour, shown.at(1, 4));
    expect_colour(kBesideColour, shown.at(6, 4));
  }
  {
    SCOPED_TRACE("a JPEG cut after its first table's marker");
    Scratch dir;
    dir.write("model/cut.jpg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb", 22));
    write_textured_quad(dir, "model", "cut.jpg");
    const Outcome run = run_in(dir.path(), {"new", "model/m.obj", "myroom"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, warning_of("model/m.obj", "cut.jpg", "unreadable (damaged JPEG)"));
  }
}

}  // namespace
