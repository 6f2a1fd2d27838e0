// The demo: the texture generator's pictures, the shape of every quad in
// demo/room.raw, and the real program showing the scene from its start view
// and on a walk through the door, stepped frame by frame.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Init_images.h"
#include "Init_room_file.h"
#include "frame_gate.h"
#include "image_files.h"
#include "process.h"
#include "xdisplay.h"

namespace {

using namespace std::chrono_literals;
using testing_support::DrawnFrame;
using testing_support::FrameGate;
using testing_support::Outcome;
using testing_support::Program;
using testing_support::Rgb;
using testing_support::Screenshot;
using testing_support::TempDir;
using testing_support::XDisplay;

namespace fs = std::filesystem;

// The build lays out the demo's working directory beside the program, as it
// is installed: share/walkthrough. The generator is built under tools/.
const fs::path kBuildDir = fs::path(WALKTHROUGH_BIN).parent_path();
const fs::path kDemoDir = kBuildDir / "share" / "walkthrough";
const fs::path kGenerator = kBuildDir / "tools" / "make_textures";
const fs::path kSourceRoom = fs::path(TEST_DATA_DIR) / ".." / ".." / "demo" / "room.raw";

// The texture set by slot, with the size that the generator draws each at.
struct Texture {
  const char* file;
  int width;
  int height;
};
constexpr std::array<Texture, 7> kTextures = {{
    {"wall2.jpg", 240, 240},
    {"shelf2.jpg", 400, 100},
    {"door.jpg", 160, 400},
    {"fire2.jpg", 250, 250},
    {"chair.jpg", 320, 80},
    {"floor.jpg", 256, 256},
    {"roof.jpg", 320, 240},
}};

// ---- Helpers ------------------------------------------------------------------

struct ImageDeleter {
  void operator()(image_data* image) const { free_image(image); }
};
using Image = std::unique_ptr<image_data, ImageDeleter>;

size_t distinct_colours(const image_data& image) {
  std::set<std::tuple<int, int, int>> colours;
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned char* p = image.data + i * image.channels;
    colours.insert({p[0], p[1], p[2]});
  }
  return colours.size();
}

// Runs the generator with these arguments; its exit status, or -1.
int run_generator(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kGenerator.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Vec {
  double x, y, z;
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
  Vec cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double length() const { return std::sqrt(dot(*this)); }
};

// The demo room as the program loads it, and its quads' corners in row order.
class DemoRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kSourceRoom)) << kSourceRoom;
    room_.reset(read_raw(kSourceRoom.c_str()));
    ASSERT_GT(room_->vertex_count, 0);
    ASSERT_EQ(room_->vertex_count % 4, 0);
    ASSERT_EQ(room_->coords_per_vertex, 3);
  }

  int quads() const { return room_->vertex_count / 4; }
  std::array<Vec, 4> corners(int quad) const {
    std::array<Vec, 4> result;
    for (int i = 0; i < 4; ++i) {
      const float* row = room_->vertices + (quad * 4 + i) * 3;
      result[i] = {row[0], row[1], row[2]};
    }
    return result;
  }
  // Where the quad's rows are in the file, for a failure message.
  static std::string where(int quad) {
    return "quad " + std::to_string(quad) + ", lines " + std::to_string(2 + 4 * quad) + " to " +
           std::to_string(5 + 4 * quad) + " of demo/room.raw";
  }

  RoomPtr room_;  // the program never releases its room; the test does
};

// ---- Textures -----------------------------------------------------------------

TEST(DemoTextures, GeneratorWritesSevenPicturesAtTheirSizes) {
  TempDir dir;
  const std::string images = dir.file("new/Images");  // not there yet: it is created
  ASSERT_EQ(run_generator({images}), 0);
  for (const Texture& texture : kTextures) {
    SCOPED_TRACE(texture.file);
    Image image(loadJPG((images + "/" + texture.file).c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->channels, 3);
    EXPECT_EQ(image->width, texture.width);
    EXPECT_EQ(image->height, texture.height);
    // A picture, not a flat fill: a single colour decodes to one or a few.
    EXPECT_GT(distinct_colours(*image), 100u);
  }
}

TEST(DemoTextures, GeneratorDrawsTheSameFilesEveryRun) {
  TempDir dir;
  ASSERT_EQ(run_generator({dir.file("first")}), 0);
  ASSERT_EQ(run_generator({dir.file("second")}), 0);
  for (const Texture& texture : kTextures) {
    SCOPED_TRACE(texture.file);
    const std::string first = testing_support::read_file(dir.file("first/") + texture.file);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == testing_support::read_file(dir.file("second/") + texture.file));
  }
}

TEST(DemoTextures, GeneratorWithoutDirectoryIsAUsageError) {
  EXPECT_EQ(run_generator({}), 2);
}

// ---- The build's demo directory -------------------------------------------------

TEST(DemoDirectory, HoldsTheRoomAndTheSevenTextures) {
  EXPECT_EQ(testing_support::read_file((kDemoDir / "room.raw").string()),
            testing_support::read_file(kSourceRoom.string()));
  for (const Texture& texture : kTextures) {
    SCOPED_TRACE(texture.file);
    EXPECT_TRUE(fs::is_regular_file(kDemoDir / "Images" / texture.file));
  }
}

// ---- The room -------------------------------------------------------------------

// The header announces exactly the rows that follow: a missing row would load
// as zeros, unnoticed.
TEST_F(DemoRoom, HeaderCountsTheRowsThatFollow) {
  const std::string text = testing_support::read_file(kSourceRoom.string());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const long lines = std::count(text.begin(), text.end(), '\n');
  EXPECT_EQ(lines, room_->vertex_count + 1);
}

TEST_F(DemoRoom, EveryQuadHasATextureSlotAndAPositiveRepeat) {
  for (int q = 0; q < quads(); ++q) {
    SCOPED_TRACE(where(q));
    EXPECT_GE(room_->texture_ids[q], 0);
    EXPECT_LT(room_->texture_ids[q], 7);
    EXPECT_GE(room_->texture_repeat[q], 1);
  }
}

TEST_F(DemoRoom, UsesEveryTexture) {
  std::set<int> used(room_->texture_ids, room_->texture_ids + quads());
  EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}

// The fourth corner lies in the plane of the first three.
TEST_F(DemoRoom, EveryQuadIsFlat) {
  constexpr double kTolerance = 1e-3;  // room units
  for (int q = 0; q < quads(); ++q) {
    SCOPED_TRACE(where(q));
    const auto c = corners(q);
    const Vec normal = (c[1] - c[0]).cross(c[2] - c[1]);
    ASSERT_GT(normal.length(), 1e-6) << "the first three corners are in a line";
    EXPECT_LT(std::fabs((c[3] - c[0]).dot(normal)) / normal.length(), kTolerance);
  }
}

// GL_POLYGON needs a convex outline: walking the corners in row order, every
// turn goes the same way round the quad's normal.
TEST_F(DemoRoom, EveryQuadIsConvexInRowOrder) {
  for (int q = 0; q < quads(); ++q) {
    SCOPED_TRACE(where(q));
    const auto c = corners(q);
    const Vec normal = (c[1] - c[0]).cross(c[2] - c[1]);
    for (int i = 0; i < 4; ++i) {
      const Vec edge = c[(i + 1) % 4] - c[i];
      const Vec next = c[(i + 2) % 4] - c[(i + 1) % 4];
      EXPECT_GT(edge.cross(next).dot(normal), 0.0) << "turn at corner " << (i + 1) % 4 + 1;
    }
  }
}

// The texture is laid n times along both edges of a quad, so its texels are
// square only when the quad has the picture's proportions: the edge from the
// first corner to the second carries the picture's height, the next edge its
// width.
TEST_F(DemoRoom, EveryQuadHasItsPicturesProportions) {
  std::array<Image, 7> pictures;
  for (size_t slot = 0; slot < kTextures.size(); ++slot) {
    pictures[slot].reset(loadJPG((kDemoDir / "Images" / kTextures[slot].file).c_str()));
    ASSERT_NE(pictures[slot], nullptr) << kTextures[slot].file;
  }
  constexpr double kMostStretch = 1.5;
  for (int q = 0; q < quads(); ++q) {
    SCOPED_TRACE(where(q));
    const int slot = room_->texture_ids[q];
    if (slot < 0 || slot >= 7) continue;  // reported by the slot check
    const image_data& picture = *pictures[slot];
    const auto c = corners(q);
    const double texel_height = (c[1] - c[0]).length() / picture.height;
    const double texel_width = (c[2] - c[1]).length() / picture.width;
    const double stretch = texel_height / texel_width;
    EXPECT_LT(stretch, kMostStretch);
    EXPECT_GT(stretch, 1.0 / kMostStretch);
  }
}

// ---- The program ----------------------------------------------------------------

constexpr auto kWindowTimeout = 30s;
constexpr auto kFrameTimeout = 60s;  // llvmpipe under a sanitizer, on a busy machine
constexpr auto kExitTimeout = 10s;

// The program started in a directory, run one frame at a time (see
// frame_gate.h), so the test knows exactly which frame the window shows, and
// input sent while the program waits is taken before the next frame.
class SteppedProgram {
 public:
  explicit SteppedProgram(const std::string& dir)
      : program_(std::make_unique<Program>(dir, gate_.environment())) {
    gate_.program_started();
  }

  // Waits for the first frame; false if it never comes.
  bool first_frame() { return frames_ == 0 && counted(gate_.wait_for_frame(frame_, kFrameTimeout)); }

  // Lets count more frames come, one after the other; false if one never does.
  bool step(int count) {
    for (int i = 0; i < count; ++i) {
      if (!counted(gate_.next_frame(frame_, kFrameTimeout))) return false;
    }
    return true;
  }

  int frames() const { return frames_; }
  std::string out_so_far() const { return program_->out_so_far(); }

  // Escape, then the gate opens so the program can take it.
  Outcome escape(XDisplay& display) {
    display.tap_key("Escape");
    gate_.open();
    return program_->wait(kExitTimeout);
  }

 private:
  bool counted(bool shown) {
    if (shown) ++frames_;
    return shown;
  }

  FrameGate gate_;
  std::unique_ptr<Program> program_;
  DrawnFrame frame_;
  int frames_ = 0;
};

// Each slot's texture replaced by one flat colour of its own, far from the
// others even after the window's 16 bits per pixel, so every pixel tells which
// texture it shows.
constexpr std::array<Rgb, 7> kSlotColours = {{
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

void code_textures_by_colour(const TempDir& dir) {
  for (size_t slot = 0; slot < kTextures.size(); ++slot) {
    const Rgb c = kSlotColours[slot];
    testing_support::write_jpeg(dir.file(std::string("Images/") + kTextures[slot].file), 16, 16, 3,
                                testing_support::solid_rgb(16, 16, c.r, c.g, c.b));
  }
}

// The slot whose colour the pixel shows, or -1 (the clear colour, an edge).
int slot_of(Rgb p) {
  auto level = [](uint8_t v) { return v > 200 ? 1 : v < 56 ? 0 : -1; };
  const int r = level(p.r), g = level(p.g), b = level(p.b);
  if (r < 0 || g < 0 || b < 0) return -1;
  for (size_t slot = 0; slot < kSlotColours.size(); ++slot) {
    const Rgb c = kSlotColours[slot];
    if (r == (c.r > 127) && g == (c.g > 127) && b == (c.b > 127)) return static_cast<int>(slot);
  }
  return -1;
}

// The slots that cover at least min_pixels pixels of the picture.
std::set<int> slots_seen(const Screenshot& shot, long min_pixels) {
  std::array<long, 7> counts{};
  for (const Rgb& p : shot.pixels) {
    const int slot = slot_of(p);
    if (slot >= 0) ++counts[slot];
  }
  std::set<int> seen;
  for (int slot = 0; slot < 7; ++slot)
    if (counts[slot] >= min_pixels) seen.insert(slot);
  return seen;
}

std::string slot_list(const std::set<int>& slots) {
  std::string text;
  for (int slot : slots) text += std::string(text.empty() ? "" : ", ") + kTextures[slot].file;
  return text.empty() ? "none" : text;
}

// The window pixel on which a room point lands in the start view: the eye at
// (0, 3, 50) looking at (2, 4, 0), up (0, 1, 0), 40 degrees of vertical field
// of view over 800 x 600.
struct Pixel {
  int x, y;
};
Pixel start_view_pixel(Vec point) {
  const Vec eye{0, 3, 50};
  const Vec ahead = Vec{2, 4, 0} - eye;
  const Vec forward{ahead.x / ahead.length(), ahead.y / ahead.length(), ahead.z / ahead.length()};
  const Vec across = forward.cross(Vec{0, 1, 0});
  const Vec side{across.x / across.length(), across.y / across.length(), across.z / across.length()};
  const Vec up = side.cross(forward);
  const Vec d = point - eye;
  const double focal = 1.0 / std::tan(20.0 * std::atan(1.0) / 45.0);  // 20 degrees
  const double ndc_x = focal / (800.0 / 600.0) * side.dot(d) / forward.dot(d);
  const double ndc_y = focal * up.dot(d) / forward.dot(d);
  return {static_cast<int>(std::lround((ndc_x + 1) / 2 * 800)),
          static_cast<int>(std::lround(600 - (ndc_y + 1) / 2 * 600))};
}

// The program in a copy of the build's demo directory, stepped from its
// first frame on; with coded textures, each slot shows its flat colour.
class DemoRun : public ::testing::Test {
 protected:
  void start(bool coded_textures) {
    fs::copy(kDemoDir, dir_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (coded_textures) code_textures_by_colour(dir_);
    program_ = std::make_unique<SteppedProgram>(dir_.path());
    window_ = display_.wait_for_window("OpenGL/SDL Demo", kWindowTimeout);
    ASSERT_NE(window_, 0u) << program_->out_so_far();
    ASSERT_TRUE(program_->first_frame()) << "no first frame";
  }

  // Saves the picture where a failing run can be looked at.
  void keep_on_failure(const Screenshot& shot, const std::string& name) {
    if (!HasFailure()) return;
    const fs::path saved = kBuildDir / ("demo_test-" + name + ".ppm");
    shot.save_ppm(saved.string());
    ADD_FAILURE() << "the picture is in " << saved;
  }

  void expect_escape_ends_with_status_1() {
    const Outcome outcome = program_->escape(display_);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_status, 1);
  }

  TempDir dir_;
  XDisplay display_;
  std::unique_ptr<SteppedProgram> program_;
  Window window_ = 0;
};

// The start frame, exactly the first: no input, nothing moved yet.
TEST_F(DemoRun, StartFrameIsAtLeastSixtyPercentLit) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  const Screenshot shot = display_.capture(window_);
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);

  const Rgb clear{0, 0, 0};
  long lit = 0;
  std::set<std::tuple<int, int, int>> colours;
  for (const Rgb& p : shot.pixels) {
    colours.insert({p.r, p.g, p.b});
    if (!(p == clear)) ++lit;
  }
  const double share = double(lit) / shot.pixels.size();
  RecordProperty("lit_percent", std::to_string(100 * share));
  EXPECT_GE(share, 0.60) << "lit share " << 100 * share << " %";
  EXPECT_GT(colours.size(), 500u) << "textured, not flat fills";
  // The ground runs to the horizon: below the window's middle, where the
  // start view looks down, no row shows the clear colour to speak of.
  for (int y = shot.height / 2 + 20; y < shot.height; ++y) {
    int dark = 0;
    for (int x = 0; x < shot.width; ++x) dark += shot.at(x, y) == clear;
    EXPECT_LT(dark, shot.width / 100) << "row " << y;
    if (HasFailure()) break;
  }
  keep_on_failure(shot, "start-view");
  expect_escape_ends_with_status_1();
}

// With every texture a flat colour of its own, the start frame shows each
// part of the scene where the room puts it: the house straight ahead with
// its door facing the camera, the path leading to it over the ground, the
// fence across the yard and the fire seen through the open door.
TEST_F(DemoRun, StartFrameShowsTheHouseAheadWithItsDoorFacingTheCamera) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const Screenshot shot = display_.capture(window_);
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);

  struct Case {
    const char* what;
    Vec point;
    int slot;
  };
  const Case cases[] = {
      {"front wall right of the door", {7, 7, 0}, 0},
      {"gable over the front wall", {5, 11, 0}, 6},
      {"the open door", {0.36, 2.5, 0.77}, 2},
      {"the fire through the doorway", {4, 1, -29.5}, 3},
      {"the path", {2, 0, 35}, 0},
      {"the ground beside the path", {-3, 0, 35}, 5},
      {"a fence board", {-11, 0.9, 20}, 1},
      {"a fence post", {-8, 0.9, 20.2}, 4},
  };
  for (const Case& c : cases) {
    const Pixel at = start_view_pixel(c.point);
    SCOPED_TRACE(std::string(c.what) + " at window pixel (" + std::to_string(at.x) + ", " +
                 std::to_string(at.y) + ")");
    ASSERT_TRUE(at.x >= 1 && at.x < shot.width - 1 && at.y >= 1 && at.y < shot.height - 1);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(slot_of(shot.at(at.x + dx, at.y + dy)), c.slot);
  }
  keep_on_failure(shot, "coded-start-view");
  expect_escape_ends_with_status_1();
}

// Holding the right button from the start walks through the door, about 0.5
// units a frame: the eye crosses the front wall after 100 frames and meets
// the chimney breast after 156. Every frame of the first 300 is read back.
TEST_F(DemoRun, WalkThroughTheDoorShowsAllSevenTexturesWithinThreeHundredFrames) {
  ASSERT_NO_FATAL_FAILURE(start(true));

  constexpr int kWalk = 300;
  // Inside the house: past the front wall (z = 0), short of the chimney
  // breast (z = -28); the step is 1/100 of the line of sight (2, 1, -50).
  constexpr int kInsideFrom = 105;
  constexpr int kInsideTo = 150;
  constexpr long kMinPixels = 200;
  std::set<int> seen;
  std::set<int> seen_inside;
  display_.press_button(3);
  for (int held = 1; held <= kWalk; ++held) {
    ASSERT_TRUE(program_->step(1)) << "frame " << program_->frames() + 1 << " never came";
    const std::set<int> now = slots_seen(display_.capture(window_), kMinPixels);
    seen.insert(now.begin(), now.end());
    if (held >= kInsideFrom && held <= kInsideTo) seen_inside.insert(now.begin(), now.end());
  }
  display_.release_button(3);
  EXPECT_EQ(program_->frames(), kWalk + 1);
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4, 5, 6})) << "seen: " << slot_list(seen);
  // The fire, the shelf and the chair stand inside, seen from within.
  for (int slot : {1, 3, 4}) {
    EXPECT_TRUE(seen_inside.count(slot)) << kTextures[slot].file << " not seen inside; seen there: "
                                         << slot_list(seen_inside);
  }
  expect_escape_ends_with_status_1();
}

}  // namespace
