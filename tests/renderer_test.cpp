// The room renderer: glVertexPtr's quads and the roof triangles, drawn into
// the program's own window with solid and patterned textures made here, and
// read back from the back buffer before any swap.
//
// The view is the program's projection with an identity model-view, so a quad
// at z = -5 lands where gluProject says, unless a test places the start camera.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gl_window.h"
#include "room.h"
#include "walkthrough.h"

namespace testing_support {
// Lets gtest print a colour that didn't match.
void PrintTo(const Rgb& colour, std::ostream* out) {
  *out << "(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}
}  // namespace testing_support

namespace {

using testing_support::kWindowHeight;
using testing_support::kWindowWidth;
using testing_support::Rgb;
using testing_support::Screenshot;

constexpr Rgb kBlack{0, 0, 0};  // the clear colour
constexpr Rgb kWhite{255, 255, 255};  // the current colour: what an untextured polygon shows
// One colour per slot, none of them black or white.
constexpr std::array<Rgb, kTextureSlotCount> kSlotColours{{
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 128, 0},
}};
// Found only outside the table: a quad showing it was drawn with a stray name.
constexpr Rgb kStrayColour{128, 128, 255};
// Allows a framebuffer of fewer than 8 bits per channel.
constexpr int kChannelTolerance = 8;

bool near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= kChannelTolerance && std::abs(a.g - b.g) <= kChannelTolerance &&
         std::abs(a.b - b.b) <= kChannelTolerance;
}

// Texture objects made for one test, deleted with it.
class Textures {
 public:
  Textures() = default;
  Textures(const Textures&) = delete;
  Textures& operator=(const Textures&) = delete;
  ~Textures() {
    if (!names_.empty()) glDeleteTextures(static_cast<GLsizei>(names_.size()), names_.data());
  }

  // texels row after row; the first row lies at t = 0. Nearest filtering keeps
  // every texel crisp; the wrap mode stays GL's default, repeat.
  GLuint make(int width, int height, const std::vector<Rgb>& texels) {
    std::vector<uint8_t> bytes;
    for (const Rgb& t : texels) bytes.insert(bytes.end(), {t.r, t.g, t.b});
    GLuint name = 0;
    glGenTextures(1, &name);
    names_.push_back(name);
    glBindTexture(GL_TEXTURE_2D, name);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
  }

  GLuint solid(Rgb colour) { return make(1, 1, {colour}); }

 private:
  std::vector<GLuint> names_;
};

// A rectangle facing the viewer in the plane z. Its corners go into the room
// in this row order: 1 bottom left, 2 top left, 3 top right, 4 bottom right,
// so s runs along the bottom edge (corner 1 to 4) and t up the left edge
// (corner 1 to 2).
struct Rect {
  float left, bottom, right, top, z;
};

struct QuadSpec {
  Rect rect;
  int slot;
  int repeat;
};

// A load_ret over blocks of exactly the announced size, so that the address
// sanitizer sees any read past them.
class TestRoom {
 public:
  TestRoom(const std::vector<float>& numbers, const std::vector<int>& slots, const std::vector<int>& repeats,
           int vertex_count, int coords)
      : vertices_(copy_of(numbers)), slots_(copy_of(slots)), repeats_(copy_of(repeats)) {
    room_.vertices = vertices_.get();
    room_.texture_ids = slots_.get();
    room_.texture_repeat = repeats_.get();
    room_.vertex_count = vertex_count;
    room_.coords_per_vertex = coords;
  }

  // Rows of coords numbers: x, y, z, then filler for any further numbers.
  static TestRoom of_quads(const std::vector<QuadSpec>& quads, int coords = 3,
                           const std::vector<float>& filler = {}) {
    std::vector<float> numbers;
    std::vector<int> slots;
    std::vector<int> repeats;
    for (const QuadSpec& q : quads) {
      const Rect& r = q.rect;
      const float corners[4][3] = {
          {r.left, r.bottom, r.z}, {r.left, r.top, r.z}, {r.right, r.top, r.z}, {r.right, r.bottom, r.z}};
      for (const auto& corner : corners) {
        for (int i = 0; i < coords; ++i) {
          numbers.push_back(i < 3 ? corner[i] : filler.at(static_cast<size_t>(i - 3)));
        }
      }
      slots.push_back(q.slot);
      repeats.push_back(q.repeat);
    }
    return TestRoom(numbers, slots, repeats, static_cast<int>(quads.size()) * 4, coords);
  }

  load_ret* get() { return &room_; }

 private:
  template <typename T>
  static std::unique_ptr<T[]> copy_of(const std::vector<T>& values) {
    std::unique_ptr<T[]> block(new T[values.size()]);
    std::copy(values.begin(), values.end(), block.get());
    return block;
  }

  std::unique_ptr<float[]> vertices_;
  std::unique_ptr<int[]> slots_;
  std::unique_ptr<int[]> repeats_;
  load_ret room_{};
};

// A position in the read-back picture, top row first.
struct Pixel {
  int x;
  int y;
};

std::ostream& operator<<(std::ostream& out, Pixel p) { return out << "pixel (" << p.x << ", " << p.y << ")"; }

// Where the current matrices put a point of the room.
Pixel project(double x, double y, double z) {
  GLdouble model[16];
  GLdouble projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble wx = 0;
  GLdouble wy = 0;
  GLdouble wz = 0;
  gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz);
  return Pixel{static_cast<int>(std::floor(wx)), kWindowHeight - 1 - static_cast<int>(std::floor(wy))};
}

// The point at fraction u along the bottom edge and v up the left edge.
Pixel point_in(const Rect& r, double u, double v) {
  return project(r.left + u * (r.right - r.left), r.bottom + v * (r.top - r.bottom), r.z);
}

::testing::AssertionResult colour_at(const Screenshot& shot, Pixel p, Rgb expected) {
  if (p.x < 0 || p.y < 0 || p.x >= shot.width || p.y >= shot.height) {
    return ::testing::AssertionFailure() << p << " lies outside the picture";
  }
  const Rgb actual = shot.at(p.x, p.y);
  if (near(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << p << " is " << ::testing::PrintToString(actual) << ", expected "
                                       << ::testing::PrintToString(expected);
}

// Expects the colour over a grid of points well inside the rectangle.
void expect_rect_colour(const Screenshot& shot, const Rect& r, Rgb expected) {
  for (double u : {0.15, 0.5, 0.85}) {
    for (double v : {0.15, 0.5, 0.85}) {
      EXPECT_TRUE(colour_at(shot, point_in(r, u, v), expected)) << "at u " << u << ", v " << v;
    }
  }
}

bool all_black(const Screenshot& shot) {
  return std::all_of(shot.pixels.begin(), shot.pixels.end(), [](Rgb p) { return p == kBlack; });
}

// Quads at z = -5 where the view is about 4.9 by 3.6 units wide and high.
constexpr Rect kCentre{-1.0f, -1.0f, 1.0f, 1.0f, -5.0f};
constexpr Rect kLeft{-2.2f, -1.0f, -0.6f, 1.0f, -5.0f};
constexpr Rect kRight{0.6f, -1.0f, 2.2f, 1.0f, -5.0f};
// Between kLeft and kRight, with a gap on either side.
constexpr Rect kMiddle{-0.4f, -1.0f, 0.4f, 1.0f, -5.0f};

class RoomRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::open_program_window();
    std::copy(test_textures, test_textures + kTextureSlotCount, saved_textures_.begin());
    // The table handed to glVertexPtr, on the heap and of exactly seven entries.
    table_.reset(new unsigned int[kTextureSlotCount]);
    for (int slot = 0; slot < kTextureSlotCount; ++slot) table_[slot] = textures_.solid(kSlotColours[slot]);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stack_depth_);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    begin_frame();
  }

  void TearDown() override {
    std::copy(saved_textures_.begin(), saved_textures_.end(), test_textures);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, stack_depth_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // As a frame starts: both buffers cleared, an identity model-view.
  static void begin_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // Draws the room, then checks that the renderer left no GL error and the
  // matrix stack as deep as it found it.
  static void draw(load_ret* room, unsigned int* table) {
    GLint before = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
    glVertexPtr(room, table);
    GLint after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  static GLuint bound_texture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
  }

  Textures textures_;
  std::unique_ptr<unsigned int[]> table_;
  std::array<unsigned int, kTextureSlotCount> saved_textures_{};
  GLint stack_depth_ = 0;
};

// ---- Which quad covers which pixel ------------------------------------------

TEST_F(RoomRenderer, EachSlotDrawsTheTextureOfThatSlot) {
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    begin_frame();
    TestRoom room = TestRoom::of_quads({{kCentre, slot, 1}});
    draw(room.get(), table_.get());
    EXPECT_EQ(bound_texture(), table_[slot]);
    const Screenshot shot = testing_support::read_back_buffer();
    expect_rect_colour(shot, kCentre, kSlotColours[slot]);
    EXPECT_TRUE(colour_at(shot, point_in(kCentre, -0.2, 0.5), kBlack)) << "left of the quad";
    EXPECT_TRUE(colour_at(shot, point_in(kCentre, 0.5, 1.2), kBlack)) << "above the quad";
  }
}

// The slot, not the quad's position in the room, picks the texture; each quad
// binds its own, and the two stay separate polygons with the gap unfilled.
TEST_F(RoomRenderer, TwoQuadsEachCoverTheirOwnPixelsInTheirOwnTexture) {
  TestRoom room = TestRoom::of_quads({{kLeft, 5, 1}, {kRight, 2, 1}});
  draw(room.get(), table_.get());
  EXPECT_EQ(bound_texture(), table_[2]) << "the last quad's texture stays bound";
  const Screenshot shot = testing_support::read_back_buffer();
  expect_rect_colour(shot, kLeft, kSlotColours[5]);
  expect_rect_colour(shot, kRight, kSlotColours[2]);
  for (double v : {0.1, 0.5, 0.9}) {
    EXPECT_TRUE(colour_at(shot, project(0.0, -1.0 + 2.0 * v, -5.0), kBlack)) << "gap between the quads, v " << v;
  }
  EXPECT_TRUE(colour_at(shot, project(0.0, 1.5, -5.0), kBlack)) << "above the gap";
}

TEST_F(RoomRenderer, NearerQuadHidesAFartherOneDrawnAfterIt) {
  const Rect near_quad{-0.5f, -0.5f, 0.5f, 0.5f, -4.0f};
  const Rect far_quad{-3.0f, -2.0f, 3.0f, 2.0f, -10.0f};
  TestRoom room = TestRoom::of_quads({{near_quad, 3, 1}, {far_quad, 4, 1}});
  draw(room.get(), table_.get());
  const Screenshot shot = testing_support::read_back_buffer();
  expect_rect_colour(shot, near_quad, kSlotColours[3]);
  EXPECT_TRUE(colour_at(shot, point_in(far_quad, 0.1, 0.5), kSlotColours[4]));
  EXPECT_TRUE(colour_at(shot, point_in(far_quad, 0.9, 0.9), kSlotColours[4]));
}

// ---- Texture coordinates ------------------------------------------------------

// Colours of the patterned textures.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};

// Runs of one colour met walking from `from` to `to` (both inside the quad);
// every pixel on the way must be one of the allowed colours.
int count_runs(const Screenshot& shot, Pixel from, Pixel to, const std::vector<Rgb>& allowed) {
  const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
  int runs = 0;
  Rgb last{};
  for (int i = 0; i <= steps; ++i) {
    const Pixel p{from.x + (to.x - from.x) * i / std::max(steps, 1), from.y + (to.y - from.y) * i / std::max(steps, 1)};
    const Rgb colour = shot.at(p.x, p.y);
    const bool known = std::any_of(allowed.begin(), allowed.end(), [&](Rgb a) { return near(a, colour); });
    EXPECT_TRUE(known) << p << " is " << ::testing::PrintToString(colour);
    if (!known) return -1;
    if (runs == 0 || !near(colour, last)) ++runs;
    last = colour;
  }
  return runs;
}

TEST_F(RoomRenderer, RepeatLaysTheTextureThatManyTimesAlongEachEdge) {
  // A 2 x 2 checker: one period along each axis.
  table_[1] = textures_.make(2, 2, {kRed, kBlue, kBlue, kRed});
  const struct {
    const char* name;
    int repeat;
    int periods;
  } cases[] = {
      {"repeat 1", 1, 1}, {"repeat 2", 2, 2}, {"repeat 3", 3, 3}, {"repeat -2", -2, 2}, {"repeat 0", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    begin_frame();
    TestRoom room = TestRoom::of_quads({{kCentre, 1, c.repeat}});
    draw(room.get(), table_.get());
    const Screenshot shot = testing_support::read_back_buffer();
    // Lines through the middle of a texel, ending a few pixels inside the edges.
    const double across = c.periods == 0 ? 0.5 : 0.25 / c.periods;
    const Pixel bottom_left = point_in(kCentre, 0.0, across);
    const Pixel bottom_right = point_in(kCentre, 1.0, across);
    const Pixel left_bottom = point_in(kCentre, across, 0.0);
    const Pixel left_top = point_in(kCentre, across, 1.0);
    const int expected_runs = std::max(1, 2 * c.periods);
    EXPECT_EQ(count_runs(shot, {bottom_left.x + 3, bottom_left.y}, {bottom_right.x - 3, bottom_right.y},
                         {kRed, kBlue}),
              expected_runs)
        << "along the bottom edge (s)";
    EXPECT_EQ(count_runs(shot, {left_bottom.x, left_bottom.y - 3}, {left_top.x, left_top.y + 3}, {kRed, kBlue}),
              expected_runs)
        << "up the left edge (t)";
  }
}

// With repeat 0 every corner has (0, 0), so the whole quad shows texel (0, 0):
// the first texel of the first row.
TEST_F(RoomRenderer, RepeatZeroShowsTheFirstTexelAcrossTheQuad) {
  table_[1] = textures_.make(2, 2, {kRed, kGreen, kBlue, kYellow});
  TestRoom room = TestRoom::of_quads({{kCentre, 1, 0}});
  draw(room.get(), table_.get());
  const Screenshot shot = testing_support::read_back_buffer();
  for (double u : {0.05, 0.3, 0.5, 0.7, 0.95}) {
    for (double v : {0.05, 0.3, 0.5, 0.7, 0.95}) {
      EXPECT_TRUE(colour_at(shot, point_in(kCentre, u, v), kRed)) << "at u " << u << ", v " << v;
    }
  }
}

// The four-colour texture by [row][column]; row 0 is the first row, at t = 0.
constexpr Rgb kFourColours[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};

// GL's repeat wrap and nearest filter on an axis of two texels.
int texel_under(double coordinate) {
  const double wrapped = coordinate - std::floor(coordinate);
  return wrapped < 0.5 ? 0 : 1;
}

// Repeat 1: s goes from 0 at corner 1 to -1 at corner 4, t from 0 at corner 1
// to -1 at corner 2, and the repeat wrap brings -0.25 to 0.75.
TEST_F(RoomRenderer, TextureCornersFollowTheCornerCoordinates) {
  table_[4] = textures_.make(2, 2, {kRed, kGreen, kBlue, kYellow});
  TestRoom room = TestRoom::of_quads({{kCentre, 4, 1}});
  draw(room.get(), table_.get());
  const Screenshot shot = testing_support::read_back_buffer();
  const struct {
    const char* name;
    double u, v;
    Rgb expected;
  } cases[] = {
      {"next to corner 1, bottom left: second texel of the second row", 0.25, 0.25, kYellow},
      {"next to corner 2, top left: second texel of the first row", 0.25, 0.75, kGreen},
      {"next to corner 3, top right: first texel of the first row", 0.75, 0.75, kRed},
      {"next to corner 4, bottom right: first texel of the second row", 0.75, 0.25, kBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(colour_at(shot, point_in(kCentre, c.u, c.v), c.expected));
  }
}

// Every texel-sized cell of the quad, against GL's rule for the coordinates
// (0, 0), (0, -n), (-n, -n), (-n, 0) at corners 1 to 4.
TEST_F(RoomRenderer, EveryTexelCellMatchesTheCornerCoordinates) {
  table_[4] = textures_.make(2, 2, {kRed, kGreen, kBlue, kYellow});
  for (int repeat : {2, 3, -2, -1}) {
    SCOPED_TRACE("repeat " + std::to_string(repeat));
    begin_frame();
    TestRoom room = TestRoom::of_quads({{kCentre, 4, repeat}});
    draw(room.get(), table_.get());
    const Screenshot shot = testing_support::read_back_buffer();
    const int cells = 2 * std::abs(repeat);
    for (int i = 0; i < cells; ++i) {
      for (int j = 0; j < cells; ++j) {
        const double u = (i + 0.5) / cells;
        const double v = (j + 0.5) / cells;
        const Rgb expected = kFourColours[texel_under(-repeat * v)][texel_under(-repeat * u)];
        EXPECT_TRUE(colour_at(shot, point_in(kCentre, u, v), expected)) << "cell " << i << ", " << j;
      }
    }
  }
}

// ---- The empty room and the roof triangles ----------------------------------

TEST_F(RoomRenderer, EmptyRoomSetsFilledPolygonsAndDrawsNothing) {
  const struct {
    const char* name;
    int coords;
  } cases[] = {{"as the loader gives it", 0}, {"three numbers per row", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    begin_frame();
    load_ret empty{nullptr, nullptr, nullptr, 0, c.coords};
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    draw(&empty, table_.get());
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL) << "front faces";
    EXPECT_EQ(modes[1], GL_FILL) << "back faces";
    EXPECT_TRUE(all_black(testing_support::read_back_buffer()));
  }
}

TEST_F(RoomRenderer, RoofTrianglesDrawInSlotSixAfterAnEmptyRoom) {
  for (int slot = 0; slot < kTextureSlotCount; ++slot) test_textures[slot] = table_[slot];
  load_ret empty{nullptr, nullptr, nullptr, 0, 0};
  start_camera().Poistion_Camera();
  draw(&empty, test_textures);
  draw_roof_triangles();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(bound_texture(), test_textures[6]);
  const Screenshot shot = testing_support::read_back_buffer();

  for (float z : {0.0f, -30.0f}) {
    SCOPED_TRACE("the triangle at z " + std::to_string(z));
    const double corners[3][2] = {{-0.2, 10.0}, {5.0, 12.0}, {10.2, 10.0}};
    const double weights[][3] = {
        {1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.5, 0.25, 0.25}, {0.25, 0.25, 0.5}, {0.3, 0.4, 0.3}};
    for (const auto& w : weights) {
      const double x = w[0] * corners[0][0] + w[1] * corners[1][0] + w[2] * corners[2][0];
      const double y = w[0] * corners[0][1] + w[1] * corners[1][1] + w[2] * corners[2][1];
      EXPECT_TRUE(colour_at(shot, project(x, y, z), kSlotColours[6])) << "at (" << x << ", " << y << ")";
    }
    EXPECT_TRUE(colour_at(shot, project(5.0, 12.6, z), kBlack)) << "above the apex";
    EXPECT_TRUE(colour_at(shot, project(5.0, 9.4, z), kBlack)) << "below the base";
  }
}

// ---- Slots outside the table ----------------------------------------------------

// A quad with a bad slot between two good ones. The seven names lie in the
// middle of a block whose other entries all name the stray texture, so a read
// outside the table would show the stray colour.
TEST_F(RoomRenderer, SlotOutsideTheTableDrawsUntexturedInTheCurrentColour) {
  constexpr size_t kMargin = 1000008;
  std::vector<unsigned int> block(kMargin + kTextureSlotCount + kMargin, textures_.solid(kStrayColour));
  unsigned int* table = block.data() + kMargin;
  std::copy(table_.get(), table_.get() + kTextureSlotCount, table);
  for (int slot : {-1, 7, 1000000}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    begin_frame();
    TestRoom room = TestRoom::of_quads({{kLeft, 3, 1}, {kMiddle, slot, 1}, {kRight, 4, 1}});
    ASSERT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    draw(room.get(), table);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    const Screenshot shot = testing_support::read_back_buffer();
    expect_rect_colour(shot, kLeft, kSlotColours[3]);
    expect_rect_colour(shot, kMiddle, kWhite);
    expect_rect_colour(shot, kRight, kSlotColours[4]);
  }
}

// The same with a table of exactly seven entries on the heap: under the
// address sanitizer any read beside it is reported.
TEST_F(RoomRenderer, SlotOutsideTheTableReadsNothingBesideIt) {
  for (int slot : {-1, 7, 1000000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    begin_frame();
    TestRoom room = TestRoom::of_quads({{kCentre, slot, 1}});
    draw(room.get(), table_.get());
    expect_rect_colour(testing_support::read_back_buffer(), kCentre, kWhite);
  }
}

// ---- Rooms outside the loader's usual shape ----------------------------------------

// Rows 0 to 3 make a quad on the left; rows 4 to 6 a triangle on the right.
// Whatever rows there are beyond the last complete quad are left out.
TEST_F(RoomRenderer, OnlyCompleteQuadsAreDrawn) {
  const std::vector<float> rows = {
      kLeft.left,  kLeft.bottom,  -5.0f, kLeft.left,  kLeft.top,    -5.0f,
      kLeft.right, kLeft.top,     -5.0f, kLeft.right, kLeft.bottom, -5.0f,
      kRight.left, kRight.bottom, -5.0f, kRight.left, kRight.top,   -5.0f,
      kRight.right, kRight.bottom, -5.0f,
  };
  const struct {
    const char* name;
    int vertex_count;
    bool first_quad_drawn;
  } cases[] = {
      {"three rows", 3, false}, {"five rows", 5, true}, {"six rows", 6, true}, {"seven rows", 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    begin_frame();
    const int quads = (c.vertex_count + 3) / 4;  // as many entries as the loader makes
    TestRoom room(std::vector<float>(rows.begin(), rows.begin() + 3 * c.vertex_count), std::vector<int>(quads, 1),
                  std::vector<int>(quads, 1), c.vertex_count, 3);
    draw(room.get(), table_.get());
    const Screenshot shot = testing_support::read_back_buffer();
    if (c.first_quad_drawn) {
      expect_rect_colour(shot, kLeft, kSlotColours[1]);
    } else {
      EXPECT_TRUE(all_black(shot));
    }
    // Well inside the triangle of rows 4 to 6, and the rest of the right side.
    EXPECT_TRUE(colour_at(shot, point_in(kRight, 0.25, 0.25), kBlack)) << "inside the incomplete quad";
    EXPECT_TRUE(colour_at(shot, point_in(kRight, 0.1, 0.6), kBlack)) << "inside the incomplete quad";
    EXPECT_TRUE(colour_at(shot, point_in(kRight, 0.75, 0.75), kBlack));
  }
}

TEST_F(RoomRenderer, RowsOfFewerThanThreeNumbersDrawNothing) {
  for (int coords : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(coords) + " numbers per row");
    begin_frame();
    // Read three at a time, these numbers would make a large quad at z = -5.
    const std::vector<float> pool = {-1, -1, -5, -1, 1, -5, 1, 1, -5, 1, -1, -5};
    TestRoom room(std::vector<float>(pool.begin(), pool.begin() + 4 * coords), {2}, {1}, 4, coords);
    draw(room.get(), table_.get());
    EXPECT_TRUE(all_black(testing_support::read_back_buffer()));
  }
}

// The coordinates run to -repeat; for the most negative int that negation
// would overflow (the undefined-behaviour sanitizer reports it). The quad is
// still drawn, each pixel some texel of the checker.
TEST_F(RoomRenderer, MostNegativeRepeatIsDrawnWithoutOverflow) {
  table_[0] = textures_.make(2, 2, {kRed, kBlue, kBlue, kRed});
  TestRoom room = TestRoom::of_quads({{kCentre, 0, INT_MIN}});
  draw(room.get(), table_.get());
  const Screenshot shot = testing_support::read_back_buffer();
  for (double u : {0.1, 0.5, 0.9}) {
    for (double v : {0.1, 0.5, 0.9}) {
      const Rgb colour = shot.at(point_in(kCentre, u, v).x, point_in(kCentre, u, v).y);
      EXPECT_TRUE(near(colour, kRed) || near(colour, kBlue))
          << "at u " << u << ", v " << v << ": " << ::testing::PrintToString(colour);
    }
  }
}

TEST_F(RoomRenderer, NumbersAfterTheThirdOfARowDoNotChangeThePicture) {
  table_[3] = textures_.make(2, 2, {kRed, kGreen, kBlue, kYellow});
  const std::vector<QuadSpec> quads = {{kLeft, 3, 2}, {kRight, 5, 1}};
  TestRoom three = TestRoom::of_quads(quads, 3);
  draw(three.get(), table_.get());
  const Screenshot expected = testing_support::read_back_buffer();
  ASSERT_TRUE(colour_at(expected, point_in(kRight, 0.5, 0.5), kSlotColours[5])) << "the picture has the quads";

  const struct {
    const char* name;
    int coords;
    std::vector<float> filler;
  } cases[] = {
      {"four numbers", 4, {7.0f}},
      {"five numbers", 5, {-3.0f, 1e6f}},
      {"five numbers, zeros", 5, {0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    begin_frame();
    TestRoom wider = TestRoom::of_quads(quads, c.coords, c.filler);
    draw(wider.get(), table_.get());
    EXPECT_TRUE(testing_support::read_back_buffer() == expected);
  }
}

}  // namespace
