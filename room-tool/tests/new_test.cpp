// new on the small models of model_fixtures.h: the folder it writes (the
// room's size and place in the start view, each material's slot, the
// pictures read back with the program's own loadJPG), its report, and that a
// failed new leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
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

// Every file and folder under dir, a folder's name with a slash, each file
// with its bytes: what a run must leave as it was.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      all[name + "/"] = "";
    } else {
      all[name] = testing_support::read_file(entry.path());
    }
  }
  return all;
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
  const std::vector<FixtureCase> cases = {
      {"1 m glTF cube with an embedded PNG", room_tool_test::write_textured_cube_glb, {cube, cube, cube}, {},
       {"material painted: slot 0 (wall2.jpg), its texture *0"}, "1 m per model unit, as the model declares", ""},
      {"OBJ with a PNG named in another case and a red material", room_tool_test::write_obj_painted_and_red,
       {3 * cube, cube, 0}, {{"red", {255, 0, 0}}},
       {"material painted: slot 0 (wall2.jpg), its texture TEST.PNG", "material red: slot 1 (shelf2.jpg), its colour"},
       "m, as the model declares no unit", ""},
      {"COLLADA box of 200 cm", room_tool_test::write_collada_centimetre_box, {2 * cube, 2 * cube, 2 * cube},
       {{"grey", rgb(0.5, 0.5, 0.5)}}, {"material grey: slot 0 (wall2.jpg), its colour"},
       "0.01 m per model unit, as the model declares", ""},
      {"FBX box of 100 units with UnitScaleFactor 1", room_tool_test::write_fbx_centimetre_box, {cube, cube, cube},
       {{"green", {0, 255, 0}}}, {"material green: slot 0 (wall2.jpg), its colour"},
       "0.01 m per model unit, as the model declares", ""},
      {"atlas quarter", room_tool_test::write_obj_atlas_quarter, {cube, cube, 0}, {{"atlas", kBlueQuarter}},
       {"material atlas: slot 0 (wall2.jpg), the mean colour of the part of atlas.png it uses (a texture atlas: "
        "the room tiles whole textures)"},
       "m, as the model declares no unit", ""},
      {"missing texture", room_tool_test::write_obj_missing_texture, {cube, cube, 0},
       {{"lost", rgb(0.2, 0.4, 0.6)}}, {"material lost: slot 0 (wall2.jpg), its colour"},
       "m, as the model declares no unit",
       "missing.obj: warning: the texture missing.png of material lost is missing; its slot shows the material's "
       "colour\n"},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    const std::string model = std::filesystem::path(c.write(dir.path())).filename();
    const Outcome run = run_in(dir.path(), {"new", model, "myroom"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.warning);
    const RoomRows room = read_room(dir.file("myroom/room.raw"));
    const Bounds box = bounds_of(room);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(box.size(a), c.size[a], 1e-4) << "axis " << a;
    EXPECT_FLOAT_EQ(box.low[1], 0);
    expect_in_start_view(box);

    const std::vector<std::string> lines = report_lines(run.out);
    ASSERT_GE(lines.size(), c.report.size() + 5);
    EXPECT_EQ(lines[0], "myroom: " + std::to_string(room.slots.size()) + " quad" +
                            (room.slots.size() == 1 ? "" : "s") + " from " + model);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + c.report.size()), c.report);
    EXPECT_EQ(lines[lines.size() - 3], "scale: 1.875 units per metre; unit: " + c.unit);
    EXPECT_EQ(lines[lines.size() - 2].rfind("eye: at (", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "walk it: walkthrough-demo myroom");

    const std::map<std::string, int> slots = slots_in_report(run.out);
    for (const auto& [material, colour] : c.slot_colours) {
      SCOPED_TRACE(material);
      ASSERT_EQ(slots.count(material), 1u);
      const Picture shown = picture(dir.file("myroom"), slots.at(material));
      expect_colour(colour, shown.middle());
      for (size_t q = 0; q < room.slots.size(); ++q) {
        if (room.slots[q] == slots.at(material)) {
          EXPECT_EQ(room.repeats[q], 1) << "quad " << q;
        }
      }
    }
    // Every slot the program loads has its picture; one no material took is
    // black, as the background is.
    std::vector<bool> taken(kTextureSlotCount, false);
    for (const auto& [material, slot] : slots) taken[slot] = true;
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
    ASSERT_EQ(run.status, 0) << run.err;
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
  ASSERT_EQ(run.status, 0) << run.err;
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
    ASSERT_EQ(run.status, 0) << run.err;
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
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "m.obj: warning: the texture broken.png of material m is unreadable (unknown image type); its "
                       "slot shows the material's colour\n");
    EXPECT_NE(run.out.find("material m: slot 0 (wall2.jpg), its colour\n"), std::string::npos) << run.out;
    expect_colour({255, 0, 0}, picture(dir.file("myroom"), 0).middle());
  }
}

// Nine materials: the seven largest keep slots of their own, each showing its
// colour; the two smallest join the slot of the nearest colour.
TEST(New, MoreThanSevenMaterialsShareBySlotColour) {
  Scratch dir;
  room_tool_test::write_obj_nine_materials(dir.path());
  const Outcome run = run_in(dir.path(), {"new", "nine.obj", "myroom"});
  ASSERT_EQ(run.status, 0) << run.err;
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
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, int> slots = slots_in_report(run.out);
  ASSERT_EQ(slots.count("Kiefer"), 1u) << run.out;
  EXPECT_EQ(slots.at("Kiefer"), slots.at("red")) << run.out;
  const std::string line = "material Kiefer: slot " + std::to_string(slots.at("red")) + " (" +
                           std::string(strrchr(kTextureSlots[slots.at("red")].file, '/') + 1) +
                           "), shared: the nearest colour of its own (3 materials of this name)\n";
  EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  // The quads' line, seven of their own slots, the three as one, then the
  // scale, the eye and the command.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 7 + 1 + 3) << run.out;
}

// The program gives corner 0 of a quad the texture's bottom right (the
// coordinates run to -repeat, the image's top row at 0), corner 2 its top
// left: the painted quad of the OBJ, whose model coordinates put the image
// upright on it, starts at its bottom right corner in the room.
TEST(New, EachQuadStartsWhereItsTextureComesOutUpright) {
  Scratch dir;
  room_tool_test::write_obj_painted_and_red(dir.path());
  const Outcome run = run_in(dir.path(), {"new", "painted_and_red.obj", "myroom"});
  ASSERT_EQ(run.status, 0) << run.err;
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
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(read_room(dir.file("myroom/room.raw")).slots.size(), 1u);
  const Outcome imported = run_in(dir.path(), {"import", "pair.obj", "-o", "pair.raw"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "pair.raw: 2 quads from pair.obj\n");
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
    ASSERT_EQ(run.status, 0) << run.err;
    const Bounds box = bounds_of(read_room(dir.file("myroom/room.raw")));
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(box.size(a), c.side, 1e-4);
    const std::vector<std::string> lines = report_lines(run.out);
    EXPECT_EQ(lines[lines.size() - 3], c.scale_line);
  }
}

// The eye's place in the model's metres, as the report says it, is where
// the program's start eye stands once the model is placed: the cube's
// corner at the origin is the room's lowest corner. With --inside it stands
// over the middle of the cube's plan, 1.6 m up.
TEST(New, TheReportSaysWhereTheEyeStandsInTheModel) {
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "--inside" : "in front");
    Scratch dir;
    room_tool_test::write_textured_cube_glb(dir.path());
    std::vector<std::string> args = {"new", "cube.glb", "myroom"};
    if (inside) args.push_back("--inside");
    const Outcome run = run_in(dir.path(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = report_lines(run.out);
    double eye[3];
    ASSERT_EQ(sscanf(lines[lines.size() - 2].c_str(), "eye: at (%lf, %lf, %lf) in the model's own metres", &eye[0],
                     &eye[1], &eye[2]), 3) << lines[lines.size() - 2];
    const Bounds box = bounds_of(read_room(dir.file("myroom/room.raw")));
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(eye[a] * kUnitsPerMetre + box.low[a], kEye[a], 1e-3) << "axis " << a;
    if (inside) {
      EXPECT_NEAR(eye[0], 0.5, 1e-4);
      EXPECT_NEAR(eye[1], 1.6, 1e-4);
      EXPECT_NEAR(eye[2], 0.5, 1e-4);
    }
  }
}

// The help says how slot 6 is chosen, since its picture is on the roof
// triangles of every room.
TEST(New, TheHelpSaysHowSlotSixIsChosen) {
  Scratch dir;
  const Outcome run = run_in(dir.path(), {"new", "--help"});
  EXPECT_EQ(run.status, 0);
  std::string help = run.out;
  std::replace(help.begin(), help.end(), '\n', ' ');
  EXPECT_NE(help.find("Slot 6 (roof.jpg) also colours the two roof triangles that the walk-through draws in every "
                      "room, which stand in the start view of most models: so it is taken only when the six others "
                      "are, by the darkest of the materials that keep a slot of their own"),
            std::string::npos)
      << run.out;
}

// --up z: a model 3 m tall along z stands 3 m tall.
TEST(New, UpZStandsAZUpModelUp) {
  Scratch dir;
  dir.write("tall.obj", "v 0 0 0\nv 1 0 0\nv 1 0 3\nv 0 0 3\nf 1 2 3 4\n");
  const Outcome run = run_in(dir.path(), {"new", "tall.obj", "myroom", "--up", "z"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bounds box = bounds_of(read_room(dir.file("myroom/room.raw")));
  EXPECT_NEAR(box.size(1), 3 * kUnitsPerMetre, 1e-4);
  EXPECT_NEAR(box.size(2), 0, 1e-6);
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
  const std::string kDiskFull = "Output file write error --- out of disk space?";  // libjpeg's words
  const std::vector<FailCase> cases = {
      {"a model no importer reads", [](Scratch& d) { d.write("bad.obj", "this is not a model\n"); },
       {"new", "bad.obj", "myroom"}, ""},
      {"a model without faces", [](Scratch& d) { d.write("flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n"); },
       {"new", "flat.obj", "myroom"},
       "flat.obj: warning: 1 faces of zero area dropped\nflat.obj: error: the model holds no faces\n"},
      {"a model that is not there", [](Scratch&) {}, {"new", "absent.glb", "myroom"}, ""},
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
      {"a picture that can't be written", pair, {"new", "pair.obj", "myroom"}, "myroom: error: " + kDiskFull + "\n",
       "ulimit -f 1"},
      {"the room that can't be written", [](Scratch& d) { d.write("squares.obj", squares_obj(10)); },
       {"new", "squares.obj", "myroom"}, "myroom: error: File too large\n", "ulimit -f 1"},
      {"folders to make on the way, and a picture that can't be written",
       [pair](Scratch& d) {
         pair(d);
         d.write("rooms/list.txt", "mine\n");
       },
       {"new", "pair.obj", "rooms/new/house/myroom"}, "rooms/new/house/myroom: error: " + kDiskFull + "\n",
       "ulimit -f 1"},
      {"an old room with --force, and a picture that can't be written", old_room,
       {"new", "pair.obj", "myroom", "--force"}, "myroom: error: " + kDiskFull + "\n", "ulimit -f 1"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    c.prepare(dir);
    const std::vector<std::string> before = entries(dir.path());
    const std::vector<std::string> files_before = dir.listing();
    const std::map<std::string, std::string> all_before = snapshot(dir.path());
    const Outcome run = c.setup.empty() ? run_in(dir.path(), c.args) : run_after(dir.path(), c.setup, c.args);
    EXPECT_EQ(run.status, 1);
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
    ASSERT_EQ(run.status, 0) << run.err;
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

// new puts its room only where that removes nothing of the user's: never in
// the model's place, a folder that holds the model or one of its textures, or
// the working directory or a folder above it, even with --force; and --force
// replaces only a room folder or an empty folder. Each is one line, status 1,
// and every file and folder is still there as it was.
TEST(New, ItNeverRemovesWhatItDidNotMake) {
  struct RefusalCase {
    const char* name;
    std::string from;               // the folder new runs in, in the scratch folder
    std::vector<std::string> args;  // $SCRATCH is the scratch folder's full path
    std::string message;            // and here too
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
      {"DIR a file", "", {"new", "house/house.obj", "letter.txt", "--force"},
       "letter.txt: error: it is a file, not a folder" + kOnlyRooms},
  };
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
    dir.write("letter.txt", "mine\n");
    const auto scratch = [&](std::string text) {
      for (size_t at; (at = text.find("$SCRATCH")) != std::string::npos;) text.replace(at, 8, dir.path());
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(scratch(a));
    const std::map<std::string, std::string> before = snapshot(dir.path());
    const Outcome run = run_in(dir.file(c.from), args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, scratch(c.message));
    EXPECT_EQ(snapshot(dir.path()), before);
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
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* folder : {"rooms", "rooms/myroom", "rooms/myroom/Images"}) {
      EXPECT_EQ(mode_of(dir.file(folder)), 0777 & ~mask) << folder;
    }
    EXPECT_EQ(mode_of(dir.file("rooms/myroom/room.raw")), 0666 & ~mask);
    for (const TextureSlot& slot : kTextureSlots) {
      EXPECT_EQ(mode_of(dir.file(std::string("rooms/myroom/") + slot.file)), 0666 & ~mask) << slot.file;
    }
  }
}

// Names from the model reach the terminal with their control characters
// replaced: ESC [2J would clear the screen, OSC 0 retitle the window, BEL
// ring, and U+009B is a CSI of its own, in UTF-8 or as one byte. A letter
// beyond ASCII stays as it is.
TEST(New, NamesFromTheModelReachNeitherStreamAsControlCharacters) {
  Scratch dir;
  const std::string lost = "a\x1b[2Jb\x07" "c\x7f" "d\xc2\x9b" "e\x9b" "f", shown = "shown\x1b[7m\xc3\xa9";
  const std::string missing = "t\x1b]0;x\x07.png", found = "p\x1b[1m.png";
  dir.write(found, room_tool_test::quadrant_png(8));
  dir.write("c.mtl",
            "newmtl " + lost + "\nKd 1 0 0\nmap_Kd " + missing + "\nnewmtl " + shown + "\nmap_Kd " + found + "\n");
  dir.write("c.obj", "mtllib c.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\nv 1 2 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                     "vt 0 1\nusemtl " + lost + "\nf 1/1 2/2 3/3 4/4\nusemtl " + shown + "\nf 4/1 3/2 6/3 5/4\n");
  const Outcome run = run_in(dir.path(), {"new", "c.obj", "myroom"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "c.obj: warning: the texture t?]0;x?.png of material a?[2Jb?c?d?e?f is missing; its slot shows "
                     "the material's colour\n");
  EXPECT_NE(run.out.find("material a?[2Jb?c?d?e?f: slot "), std::string::npos) << run.out;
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
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(remains.empty()) << run.err;
  EXPECT_EQ(run.err, "myroom: error: the new room is in place, but the old one could not be removed wholly: what is "
                     "left of it is in " + remains + " (" + strerror(root ? EPERM : EACCES) + ")\n");
  EXPECT_EQ(report_lines(run.out).back(), "walk it: walkthrough-demo myroom");
  EXPECT_EQ(read_room(dir.file("myroom/room.raw")).slots.size(), 1u);
  EXPECT_EQ(dir.read(remains + "/Images/wall2.jpg"), "an old picture\n");
}

}  // namespace
