// The demo house: the texture generator's pictures, the shape of every quad in
// demo/room.raw, and the real program showing the house from its start view.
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
#include <thread>
#include <tuple>
#include <vector>

#include "Init.h"
#include "process.h"
#include "xdisplay.h"

namespace {

using namespace std::chrono_literals;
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
    {"floor.jpg", 384, 256},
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
    room_ = read_raw(kSourceRoom.c_str());
    ASSERT_GT(room_->vertex_count, 0);
    ASSERT_EQ(room_->vertex_count % 4, 0);
    ASSERT_EQ(room_->coords_per_vertex, 3);
  }

  // The program never releases its room; the test does, for the leak checker.
  void TearDown() override {
    if (room_ == nullptr) return;
    free(room_->vertices);
    free(room_->texture_ids);
    free(room_->texture_repeat);
    free(room_);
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

  load_ret* room_ = nullptr;
};

// Waits until the window shows something other than the clear colour, then
// until two captures in a row agree.
Screenshot capture_drawn_view(XDisplay& display, Window window) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  Screenshot shot = display.capture(window);
  auto blank = [](const Screenshot& s) {
    for (const Rgb& p : s.pixels)
      if (!(p == Rgb{0, 0, 0})) return false;
    return true;
  };
  while (blank(shot) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    shot = display.capture(window);
  }
  return display.capture_when_still(window, 300ms, 10s);
}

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

// The start camera stands outside the front door: the whole house is in view,
// framed by the clear colour, with the point looked at on it.
TEST(DemoScreenshot, StartViewShowsTheTexturedHouse) {
  TempDir dir;
  fs::copy(kDemoDir, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Program program(dir.path());
  XDisplay display;
  const Window window = display.wait_for_window("OpenGL/SDL Demo", 20s);
  ASSERT_NE(window, 0u) << program.out_so_far();
  const Screenshot shot = capture_drawn_view(display, window);
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);

  const Rgb background{0, 0, 0};
  int left = shot.width, right = -1, top = shot.height, bottom = -1;
  size_t drawn = 0;
  std::set<std::tuple<int, int, int>> colours;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const Rgb p = shot.at(x, y);
      colours.insert({p.r, p.g, p.b});
      if (p == background) continue;
      ++drawn;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_GT(colours.size(), 50u);
  const size_t pixels = static_cast<size_t>(shot.width) * shot.height;
  EXPECT_GT(drawn, pixels / 50);
  EXPECT_LT(drawn, pixels / 2);
  // Seen whole from outside: nothing touches the window's edges...
  EXPECT_GT(left, 0);
  EXPECT_GT(top, 0);
  EXPECT_LT(right, shot.width - 1);
  EXPECT_LT(bottom, shot.height - 1);
  // ...and the house is where the camera looks, at the window's centre.
  EXPECT_LT(left, shot.width / 2);
  EXPECT_GT(right, shot.width / 2);
  EXPECT_LT(top, shot.height / 2);
  EXPECT_GT(bottom, shot.height / 2);
  if (HasFailure()) {
    const fs::path saved = kBuildDir / "demo_test-start-view.ppm";
    shot.save_ppm(saved.string());
    ADD_FAILURE() << "the start view is in " << saved;
  }

  display.tap_key("Escape");
  const Outcome outcome = program.wait(10s);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 1);
}

}  // namespace
