// Placed models seen as the program sees them: its own window, projection and
// start camera draw each placed box, and the frame read back shows it whole
// and just inside the edges.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "gl_window.h"
#include "placement.h"
#include "walkthrough.h"

namespace room_tool {
namespace {

using testing_support::bright;
using testing_support::open_program_window;
using testing_support::read_back_buffer;
using testing_support::Screenshot;

// The six faces of the box in room units, each as four corner indices.
void draw_box(const Box& box, const Placement& placed) {
  const auto corner = [&](int c) {
    const double k = placed.units_per_metre;
    glVertex3d((c & 1 ? box.high.x : box.low.x) * k + placed.offset.x,
               (c & 2 ? box.high.y : box.low.y) * k + placed.offset.y,
               (c & 4 ? box.high.z : box.low.z) * k + placed.offset.z);
  };
  static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                   {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  glBegin(GL_QUADS);
  for (const auto& face : kFaces)
    for (int c : face) corner(c);
  glEnd();
}

Screenshot start_frame_of(const Box& box, const Placement& placed) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  Camera camera = start_camera();
  camera.Poistion_Camera();
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  draw_box(box, placed);
  glEnable(GL_TEXTURE_2D);
  return read_back_buffer();
}

struct Extent {
  int left, right, top, bottom;  // lit pixels, inclusive; left > right when none
};

Extent lit_extent(const Screenshot& shot) {
  Extent e{shot.width, -1, shot.height, -1};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!bright(shot.at(x, y))) continue;
      e = {std::min(e.left, x), std::max(e.right, x), std::min(e.top, y), std::max(e.bottom, y)};
    }
  }
  return e;
}

struct BoxCase {
  const char* name;
  Box box;
};

// No flat plane: seen from 3 units up it ends in slivers thinner than a pixel.
const BoxCase kBoxes[] = {
    {"1 m cube", {{0, 0, 0}, {1, 1, 1}}},
    {"10 x 3 x 8 m house", {{-5, 0, -4}, {5, 3, 4}}},
    {"0.01 m speck", {{0.2, 0.3, 0.4}, {0.21, 0.31, 0.41}}},
    {"200 m long hall", {{0, -2, -200}, {12, 6, 0}}},
    {"tall tower 8 x 60 x 8 m", {{100, 50, 100}, {108, 110, 108}}},
};

TEST(StartViewFrame, PlacedModelIsWholeAndReachesTheMarginInOneDirection) {
  open_program_window();
  for (const BoxCase& c : kBoxes) {
    SCOPED_TRACE(c.name);
    const Placement placed = place_for_start_view(c.box, kDefaultEyeHeight, false);
    const Screenshot shot = start_frame_of(c.box, placed);
    const Extent e = lit_extent(shot);
    ASSERT_LE(e.left, e.right) << "nothing drawn";
    // Whole: no lit pixel on the frame's edges.
    EXPECT_GT(e.left, 0);
    EXPECT_LT(e.right, shot.width - 1);
    EXPECT_GT(e.top, 0);
    EXPECT_LT(e.bottom, shot.height - 1);
    // Just: 95 % of the way from the centre to one edge, to a pixel or two.
    const double half_w = shot.width / 2.0, half_h = shot.height / 2.0;
    const double reach = std::max({(half_w - e.left) / half_w, (e.right + 1 - half_w) / half_w,
                                   (half_h - e.top) / half_h, (e.bottom + 1 - half_h) / half_h});
    EXPECT_NEAR(reach, 0.95, 0.01);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(StartViewFrame, InsideTheModelFillsTheFrame) {
  open_program_window();
  const Box house{{-5, 0, -4}, {5, 3, 4}};
  const Screenshot shot = start_frame_of(house, place_for_start_view(house, kDefaultEyeHeight, true));
  const Extent e = lit_extent(shot);
  EXPECT_EQ(e.left, 0);
  EXPECT_EQ(e.right, shot.width - 1);
  EXPECT_EQ(e.top, 0);
  EXPECT_EQ(e.bottom, shot.height - 1);
}

}  // namespace
}  // namespace room_tool
