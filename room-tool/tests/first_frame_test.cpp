// The first-frame helper on room folders of its own, written here, whose
// frames are known from the start view: the eye at (0, 3, 50) looking at
// (2, 4, 0), 40 degrees of vertical field of view over 800 x 600. Its line of
// sight meets z = 0 at (2, 4, 0) and z = -200 at (10, 8, -200); one unit
// across at distance d is about 824 / d pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "first_frame.h"
#include "image_files.h"
#include "temp_dir.h"
#include "texture_slots.h"

namespace {

namespace fs = std::filesystem;
using room_tool_testing::Frame;
using room_tool_testing::take_frame;
using testing_support::Rgb;
using testing_support::TempDir;

struct Quad {
  std::array<std::array<double, 3>, 4> corners;
  int slot;
};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
// The window's 16 bits a pixel and JPEG's rounding stay within this.
constexpr int kTolerance = 24;

// A room folder: the quads in room.raw, the wall slot red, the floor slot
// green, the roof slot blue and the others grey.
void write_folder(const std::string& dir, const std::vector<Quad>& quads) {
  fs::create_directories(dir + "/Images");
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    const Rgb c = slot == 0 ? kRed : slot == 5 ? kGreen : slot == kRoofSlot ? kBlue : Rgb{128, 128, 128};
    testing_support::write_jpeg(dir + "/" + kTextureSlots[slot].file, 16, 16, 3,
                                testing_support::solid_rgb(16, 16, c.r, c.g, c.b));
  }
  std::ofstream room(dir + "/room.raw");
  room << quads.size() * 4 << ",3\n";
  for (const Quad& quad : quads) {
    for (int i = 0; i < 4; ++i) {
      const auto& p = quad.corners[i];
      room << p[0] << ',' << p[1] << ',' << p[2];
      if (i == 0) room << ',' << quad.slot << ",1";
      room << '\n';
    }
  }
}

// A square of side size facing the eye, centred at (x, y, z).
Quad square(double x, double y, double z, double size, int slot) {
  const double h = size / 2;
  return {{{{x - h, y - h, z}, {x - h, y + h, z}, {x + h, y + h, z}, {x + h, y - h, z}}}, slot};
}

std::string describe(const Frame& frame) {
  const auto r = frame.reach();
  return "lit " + std::to_string(frame.lit_share()) + ", reach left " + std::to_string(r.left) + " right " +
         std::to_string(r.right) + " top " + std::to_string(r.top) + " bottom " + std::to_string(r.bottom);
}

TEST(FirstFrame, AWallCloseAheadFillsTheFrameInItsColour) {
  TempDir dir;
  write_folder(dir.path(), {square(0, 3, 40, 100, 0)});
  Frame frame;
  ASSERT_TRUE(take_frame(dir.path(), frame));
  SCOPED_TRACE(describe(frame));
  EXPECT_EQ(frame.picture().width, 800);
  EXPECT_EQ(frame.picture().height, 600);
  EXPECT_GT(frame.lit_share(), 0.99);
  for (double reach : {frame.reach().left, frame.reach().right, frame.reach().top, frame.reach().bottom}) {
    EXPECT_DOUBLE_EQ(reach, 1.0);
  }
  EXPECT_TRUE(frame.shows(kRed, kTolerance, 800 * 600 * 99 / 100));
  EXPECT_FALSE(frame.shows(kGreen, kTolerance, 1));
  // The roof triangles lie behind the wall.
  EXPECT_EQ(frame.pixels_near(kBlue, kTolerance), 0);
}

// Only the two roof triangles, from x = -0.2 to 10.2 and y = 10 to 12. The
// near one, at distance 50, is 6 to 8 units above the line of sight and 2.2
// left to 8.2 right of it: about 100 to 130 pixels above the centre and 36
// left to 135 right of it. The far one, at distance 80, reaches lower, to
// 5.4 units above the line of sight there: about 55 pixels above the centre.
TEST(FirstFrame, AnEmptyRoomShowsOnlyTheRoofTrianglesAboveTheCentre) {
  TempDir dir;
  write_folder(dir.path(), {});
  Frame frame;
  ASSERT_TRUE(take_frame(dir.path(), frame));
  SCOPED_TRACE(describe(frame));
  EXPECT_GT(frame.lit_share(), 0.002);
  EXPECT_LT(frame.lit_share(), 0.02);
  EXPECT_TRUE(frame.shows(kBlue, kTolerance, 800 * 600 / 500));
  EXPECT_FALSE(frame.shows(kRed, kTolerance, 1));
  EXPECT_NEAR(frame.reach().top, 130.0 / 300, 0.03);
  EXPECT_NEAR(frame.reach().bottom, -55.0 / 300, 0.03);
  EXPECT_NEAR(frame.reach().left, 36.0 / 400, 0.03);
  EXPECT_NEAR(frame.reach().right, 135.0 / 400, 0.03);
}

// A floor quad two units across, 250 units away on the line of sight: about
// 7 pixels a side at the centre of the frame, beside the roof.
TEST(FirstFrame, ASmallQuadFarAwayIsAFewPixelsAtTheCentre) {
  TempDir dir;
  write_folder(dir.path(), {square(10, 8, -200, 2, 5)});
  Frame frame;
  ASSERT_TRUE(take_frame(dir.path(), frame));
  SCOPED_TRACE(describe(frame));
  const long green = frame.pixels_near(kGreen, kTolerance);
  EXPECT_GT(green, 16);
  EXPECT_LT(green, 100);
  EXPECT_LT(frame.lit_share(), 0.02);
  // Below the centre only the quad's lower half is lit.
  EXPECT_GT(frame.reach().bottom, 0.0);
  EXPECT_LT(frame.reach().bottom, 0.03);
}

// The frame asked for is the one taken: a wall stands across the view, and
// the program stands still without input, so frame 5 shows what frame 1 does.
TEST(FirstFrame, ALaterFrameOfAStillStartIsTheStartView) {
  TempDir dir;
  write_folder(dir.path(), {square(2, 4, 0, 20, 0)});
  Frame first, fifth;
  ASSERT_TRUE(take_frame(dir.path(), first, 1));
  ASSERT_TRUE(take_frame(dir.path(), fifth, 5));
  EXPECT_TRUE(first.picture() == fifth.picture());
  EXPECT_GT(first.lit_share(), 0.1);
}

TEST(FirstFrame, LeavesTheFolderAsItWas) {
  TempDir dir;
  write_folder(dir.path(), {square(2, 4, 0, 20, 0)});
  std::vector<fs::path> before(fs::recursive_directory_iterator(dir.path()), {});
  Frame frame;
  ASSERT_TRUE(take_frame(dir.path(), frame));
  std::vector<fs::path> after(fs::recursive_directory_iterator(dir.path()), {});
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
}

// The demo's start view: the yard's ground runs to the bottom and both sides.
TEST(FirstFrame, TheDemoFolderIsMostlyLitToTheBottomAndSides) {
  TempDir dir;
  fs::copy(fs::path(DEMO_ROOM).parent_path(), dir.path(), fs::copy_options::recursive);
  Frame frame;
  ASSERT_TRUE(take_frame(dir.path(), frame));
  SCOPED_TRACE(describe(frame));
  EXPECT_GE(frame.lit_share(), 0.6);
  EXPECT_DOUBLE_EQ(frame.reach().bottom, 1.0);
  EXPECT_DOUBLE_EQ(frame.reach().left, 1.0);
  EXPECT_DOUBLE_EQ(frame.reach().right, 1.0);
}

}  // namespace
