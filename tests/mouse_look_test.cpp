// Mouse look and the look-at placement in the program's own window, with its
// input grabbed and pointer hidden. SDL then keeps the pointer itself:
// SDL_WarpMouse sets the position the camera reads. Motion events are never
// queued: the loop has no use for them, and SDL keeps the position without them.
// Every test runs in a process of its own, so the pitch total starts at 0.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <vector>

#include "camera.h"
#include "gl_window.h"
#include "walkthrough.h"

namespace {

// Every pointer warp in this process, the camera's included. A warp to where
// the pointer already is leaves no trace in SDL's state or queue, so a warp
// that must not happen can only be seen here.
struct Warp {
  int x;
  int y;
};
std::vector<Warp> warps;

}  // namespace

// Takes the place of SDL's own for this test program: notes the warp, then
// hands it on to SDL.
extern "C" void SDL_WarpMouse(Uint16 x, Uint16 y) {
  using WarpFunction = void (*)(Uint16, Uint16);
  static const WarpFunction sdl_warp = reinterpret_cast<WarpFunction>(dlsym(RTLD_NEXT, "SDL_WarpMouse"));
  warps.push_back(Warp{x, y});
  sdl_warp(x, y);
}

namespace {

constexpr double kPi = 3.14159265358979323846;
// Float rounding of a point some 50 units out moves its direction by well
// under this; a wrong turn is off by a pixel's worth (0.001) or more.
constexpr double kAngleTolerance = 2e-5;

// ---- Pointer and events -------------------------------------------------------

struct Pointer {
  int x;
  int y;
};

Pointer pointer() {
  Pointer p{-1, -1};
  SDL_GetMouseState(&p.x, &p.y);
  return p;
}

// Takes the motion events already queued, without reading new input.
std::vector<SDL_MouseMotionEvent> take_queued_motion() {
  std::vector<SDL_MouseMotionEvent> motion;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTIONMASK) == 1) motion.push_back(event.motion);
  return motion;
}

// Puts SDL's pointer at (x, y) with an empty event queue.
void place_pointer(int x, int y) {
  testing_support::drain_events();
  SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
  testing_support::drain_events();
  const Pointer p = pointer();
  ASSERT_EQ(x, p.x);
  ASSERT_EQ(y, p.y);
}

// One frame's mouse look with the pointer found at (x, y).
void look_with_pointer_at(Camera& camera, int x, int y) {
  place_pointer(x, y);
  warps.clear();
  camera.Set_View_By_Mouse();
}

// The frame just run warped the pointer once, to the centre.
void expect_one_warp_to_the_centre() {
  ASSERT_EQ(1u, warps.size());
  EXPECT_EQ(400, warps[0].x);
  EXPECT_EQ(300, warps[0].y);
}

// ---- Directions -----------------------------------------------------------------

struct Direction {
  double azimuth;    // radians, growing as the view turns left
  double elevation;  // radians above the horizontal
  double length;
};

Direction direction_of(const Camera& camera) {
  const double dx = double(camera.View.x) - camera.Position.x;
  const double dy = double(camera.View.y) - camera.Position.y;
  const double dz = double(camera.View.z) - camera.Position.z;
  const double horizontal = std::hypot(dx, dz);
  return Direction{std::atan2(-dx, -dz), std::atan2(dy, horizontal), std::hypot(horizontal, dy)};
}

// The signed turn from before to after: positive to the left and up.
struct Turn {
  double yaw;
  double pitch;
};

Turn turn_between(const Direction& before, const Direction& after) {
  return Turn{std::remainder(after.azimuth - before.azimuth, 2.0 * kPi), after.elevation - before.elevation};
}

void expect_turn(const Direction& before, const Camera& after, double yaw, double pitch) {
  const Direction now = direction_of(after);
  const Turn turn = turn_between(before, now);
  EXPECT_NEAR(yaw, turn.yaw, kAngleTolerance);
  EXPECT_NEAR(pitch, turn.pitch, kAngleTolerance);
  EXPECT_NEAR(before.length, now.length, 1e-4);
}

void expect_same_point(const CameraPoints& expected, const CameraPoints& actual) {
  EXPECT_EQ(expected.x, actual.x);
  EXPECT_EQ(expected.y, actual.y);
  EXPECT_EQ(expected.z, actual.z);
}

void expect_start_up_and_eye(const Camera& camera) {
  expect_same_point(CameraPoints(0.0f, 3.0f, 50.0f), camera.Position);
  expect_same_point(CameraPoints(0.0f, 1.0f, 0.0f), camera.Up_Vector);
}

// A frame must turn the view by (yaw, pitch) and leave the pointer centred.
void expect_frame_turns(Camera& camera, int x, int y, double yaw, double pitch) {
  SCOPED_TRACE(testing::Message() << "pointer at " << x << "," << y);
  const Direction before = direction_of(camera);
  const CameraPoints eye = camera.Position;
  look_with_pointer_at(camera, x, y);
  expect_turn(before, camera, yaw, pitch);
  expect_same_point(eye, camera.Position);
  expect_one_warp_to_the_centre();
  EXPECT_EQ(400, pointer().x);
  EXPECT_EQ(300, pointer().y);
}

// A frame must leave the view exactly as it was and the pointer centred.
void expect_frame_dropped(Camera& camera, int x, int y) {
  SCOPED_TRACE(testing::Message() << "pointer at " << x << "," << y);
  const CameraPoints view = camera.View;
  const CameraPoints eye = camera.Position;
  look_with_pointer_at(camera, x, y);
  expect_same_point(view, camera.View);
  expect_same_point(eye, camera.Position);
  expect_one_warp_to_the_centre();
  EXPECT_EQ(400, pointer().x);
  EXPECT_EQ(300, pointer().y);
}

// The pitch total, shared by every camera, is exactly 0 if four frames of
// 250 pixels down (0.25 radian each, exact in float) all tilt the view, the
// fourth bringing the total to exactly the limit, and one more pixel down
// is then dropped. A total off by a pixel's worth either way fails one of
// the two. Uses a camera of its own; leaves the total at 1.0.
void expect_pitch_total_zero() {
  SCOPED_TRACE("probing the pitch total");
  Camera probe = start_camera();
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    expect_frame_turns(probe, 400, 550, 0.0, -0.25);
  }
  expect_frame_dropped(probe, 400, 301);
}

class MouseLook : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::open_program_window();
    testing_support::drain_events();
  }

  Camera camera_ = start_camera();
};

// ---- The start ------------------------------------------------------------------

TEST_F(MouseLook, StartCameraHoldsTheStartValues) {
  const Camera camera = start_camera();
  expect_same_point(CameraPoints(0.0f, 3.0f, 50.0f), camera.Position);
  expect_same_point(CameraPoints(2.0f, 4.0f, 0.0f), camera.View);
  expect_same_point(CameraPoints(0.0f, 1.0f, 0.0f), camera.Up_Vector);
}

// ---- Turning by the pointer ---------------------------------------------------------

TEST_F(MouseLook, OnePixelRightTurnsRightOnly) {
  expect_frame_turns(camera_, 401, 300, -0.001, 0.0);
  expect_start_up_and_eye(camera_);
  // A turn to the right, seen by the viewer looking down -z, moves the point
  // looked at towards +x.
  EXPECT_GT(camera_.View.x, 2.0f);
  expect_pitch_total_zero();
}

TEST_F(MouseLook, OnePixelUpTiltsUp) {
  expect_frame_turns(camera_, 400, 299, 0.0, 0.001);
  expect_start_up_and_eye(camera_);
  EXPECT_GT(camera_.View.y, 4.0f);
}

TEST_F(MouseLook, TurnsFollowTheOffsetAtThousandPixelsPerRadian) {
  struct Case {
    const char* name;
    int x;
    int y;
    double yaw;
    double pitch;
  };
  // Pitch totals along the way: 0, -0.3, -0.6, -0.301, -0.321: never past a limit.
  const Case cases[] = {
      {"left edge: largest yaw", 0, 300, 0.4, 0.0},
      {"top edge: largest pitch", 400, 0, 0.0, 0.3},
      {"top-left corner: both", 0, 0, 0.4, 0.3},
      {"bottom-right corner", 799, 599, -0.399, -0.299},
      {"up and right", 437, 280, -0.037, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera = start_camera();
    expect_frame_turns(camera, c.x, c.y, c.yaw, c.pitch);
    expect_start_up_and_eye(camera);
  }
}

TEST_F(MouseLook, TurnsAddUpOverFrames) {
  const Direction start = direction_of(camera_);
  for (int frame = 0; frame < 10; ++frame) look_with_pointer_at(camera_, 380, 310);
  // Ten frames of 20 pixels left and 10 down.
  expect_turn(start, camera_, 0.2, -0.1);
  EXPECT_NEAR(std::sqrt(2505.0), direction_of(camera_).length, 1e-4);
  expect_start_up_and_eye(camera_);
}

TEST_F(MouseLook, FramePitchesAboutTheAxisOfTheUnturnedViewThenYaws) {
  // The same frame built from the camera's own turns, in the order the frame
  // makes them: the pitch axis from the line of sight before either turn.
  struct Case {
    const char* name;
    int x;
    int y;
  };
  const Case cases[] = {{"up and right", 437, 280}, {"down and left", 13, 577}, {"up and left", 250, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera = start_camera();
    camera.Rotate_View(0.9f, 0.0f, 1.0f, 0.0f);  // a line of sight off the axes
    Camera reference = camera;
    const float yaw = static_cast<float>((400 - c.x) / 1000.0);
    const float pitch = static_cast<float>((300 - c.y) / 1000.0);
    CameraPoints axis = reference.View - reference.Position;
    axis = axis.Cross(reference.Up_Vector);
    axis = axis.Normalize(axis);
    reference.Rotate_View(pitch, axis.x, axis.y, axis.z);
    reference.Rotate_View(yaw, 0.0f, 1.0f, 0.0f);

    look_with_pointer_at(camera, c.x, c.y);
    expect_same_point(reference.View, camera.View);
    expect_same_point(reference.Position, camera.Position);
  }
}

// ---- The pointer at the centre -------------------------------------------------------

TEST_F(MouseLook, FirstFrameFindsThePointerCentred) {
  // Set-up leaves the pointer at the centre, so the first frame turns nothing.
  const Pointer p = pointer();
  EXPECT_EQ(400, p.x);
  EXPECT_EQ(300, p.y);
  warps.clear();
  camera_.Set_View_By_Mouse();
  EXPECT_TRUE(warps.empty());
  expect_same_point(CameraPoints(2.0f, 4.0f, 0.0f), camera_.View);
  expect_start_up_and_eye(camera_);
}

TEST_F(MouseLook, PointerOffCentreIsWarpedBack) {
  look_with_pointer_at(camera_, 420, 300);
  expect_one_warp_to_the_centre();
  EXPECT_EQ(400, pointer().x);
  EXPECT_EQ(300, pointer().y);
}

TEST_F(MouseLook, RealPointerMotionMovesThePointerWithoutQueuingEvents) {
  // A burst of motion can't crowd button or key events out of SDL's queue.
  testing_support::XDisplay x;
  x.move_pointer_by(30, -20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pointer().x == 400 && std::chrono::steady_clock::now() < deadline) SDL_PumpEvents();
  EXPECT_EQ(430, pointer().x);
  EXPECT_EQ(280, pointer().y);
  EXPECT_TRUE(take_queued_motion().empty());
}

TEST_F(MouseLook, PointerAtTheCentreChangesNothingAndIsNotWarped) {
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const Camera before = camera_;
    look_with_pointer_at(camera_, 400, 300);
    EXPECT_TRUE(warps.empty());
    EXPECT_TRUE(take_queued_motion().empty());
    expect_same_point(before.View, camera_.View);
    expect_same_point(before.Position, camera_.Position);
    expect_same_point(before.Up_Vector, camera_.Up_Vector);
  }
  expect_pitch_total_zero();
}

// ---- The pitch limit --------------------------------------------------------------------

// Away is +1 for a pointer below the centre (tilting down, the total growing
// towards +1.0) and -1 for a pointer above it (towards -1.0).
struct PitchLimitCase {
  const char* name;
  int away;
};

void PrintTo(const PitchLimitCase& c, std::ostream* os) { *os << c.name; }

class PitchLimit : public MouseLook, public testing::WithParamInterface<PitchLimitCase> {
 protected:
  int row(int offset) const { return 300 + GetParam().away * offset; }
  double tilt(double radians) const { return -GetParam().away * radians; }
};

TEST_P(PitchLimit, FrameCrossingTheLimitIsDroppedAndTheTotalStopsThere) {
  for (int frame = 0; frame < 9; ++frame) {
    SCOPED_TRACE(frame);
    expect_frame_turns(camera_, 400, row(100), 0.0, tilt(0.1));
  }
  // The total is about 0.9 from the limit's side; 200 more pixels would make
  // it 1.1, so this frame turns nothing, not even the 50 pixels sideways.
  expect_frame_dropped(camera_, 400 + 50 * GetParam().away, row(200));
  // Now the total stands at the limit: one more pixel away is past it...
  expect_frame_dropped(camera_, 400, row(1));
  // ...and one pixel back is within it; a total left at 1.1 would drop this.
  expect_frame_turns(camera_, 400, row(-1), 0.0, tilt(-0.001));
  expect_start_up_and_eye(camera_);
}

TEST_P(PitchLimit, TotalExactlyAtTheLimitStillTurns) {
  // Quarter radians are exact in float, so the total lands on the limit.
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    expect_frame_turns(camera_, 400, row(250), 0.0, tilt(0.25));
  }
  expect_frame_dropped(camera_, 410, row(1));
  // Back a quarter and forward a quarter: the last frame lands on the limit
  // again only if the dropped frame left the total at exactly the limit.
  expect_frame_turns(camera_, 400, row(-250), 0.0, tilt(-0.25));
  expect_frame_turns(camera_, 400, row(250), 0.0, tilt(0.25));
  expect_frame_dropped(camera_, 390, row(1));
  expect_start_up_and_eye(camera_);
}

INSTANTIATE_TEST_SUITE_P(BothWays, PitchLimit,
                         testing::Values(PitchLimitCase{"Down", 1}, PitchLimitCase{"Up", -1}),
                         [](const testing::TestParamInfo<PitchLimitCase>& info) { return info.param.name; });

// ---- A line of sight along the up vector -----------------------------------------------

TEST_F(MouseLook, LineOfSightAlongUpSkipsOnlyThePitchTurn) {
  struct Case {
    const char* name;
    CameraPoints eye;
    CameraPoints centre;
    CameraPoints up;
  };
  // The yaw axis is always (0, 1, 0); with an up vector along x the yaw shows.
  const Case cases[] = {
      {"looking along x with up along x", {0, 0, 0}, {5, 0, 0}, {1, 0, 0}},
      {"looking straight up", {0, 0, 0}, {0, 5, 0}, {0, 1, 0}},
      {"looking straight down", {1, 2, 3}, {1, -4, 3}, {0, 1, 0}},
  };
  constexpr double yaw = -0.01;  // pointer 10 pixels right
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera(c.eye, c.centre, c.up);
    look_with_pointer_at(camera, 410, 290);  // and 10 pixels up
    for (float component : {camera.View.x, camera.View.y, camera.View.z}) EXPECT_TRUE(std::isfinite(component));
    const double dx = double(c.centre.x) - c.eye.x;
    const double dy = double(c.centre.y) - c.eye.y;
    const double dz = double(c.centre.z) - c.eye.z;
    // Only the turn about (0, 1, 0).
    EXPECT_NEAR(c.eye.x + dx * std::cos(yaw) + dz * std::sin(yaw), camera.View.x, 1e-5);
    EXPECT_NEAR(c.eye.y + dy, camera.View.y, 1e-5);
    EXPECT_NEAR(c.eye.z - dx * std::sin(yaw) + dz * std::cos(yaw), camera.View.z, 1e-5);
    expect_same_point(c.eye, camera.Position);
    expect_one_warp_to_the_centre();
    EXPECT_EQ(400, pointer().x);
    EXPECT_EQ(300, pointer().y);
  }
}

// ---- The look-at ----------------------------------------------------------------------------

struct Vec {
  double x, y, z;
};

Vec minus(Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec unit(Vec a) {
  const double length = std::sqrt(dot(a, a));
  return Vec{a.x / length, a.y / length, a.z / length};
}

// Row-major 4x4.
struct Matrix {
  double m[4][4];
};

// Rows s, u, -f, then the eye moved to the origin.
Matrix look_at(Vec eye, Vec centre, Vec up) {
  const Vec f = unit(minus(centre, eye));
  const Vec s = unit(cross(f, up));
  const Vec u = cross(s, f);
  const Vec rows[3] = {s, u, Vec{-f.x, -f.y, -f.z}};
  Matrix result{};
  for (int r = 0; r < 3; ++r) {
    result.m[r][0] = rows[r].x;
    result.m[r][1] = rows[r].y;
    result.m[r][2] = rows[r].z;
    result.m[r][3] = -dot(rows[r], eye);
  }
  result.m[3][3] = 1.0;
  return result;
}

Matrix product(const Matrix& a, const Matrix& b) {
  Matrix result{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) result.m[r][c] += a.m[r][k] * b.m[k][c];
  return result;
}

Matrix model_view() {
  GLdouble column_major[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, column_major);
  Matrix result{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) result.m[r][c] = column_major[c * 4 + r];
  return result;
}

void expect_matrix_near(const Matrix& expected, const Matrix& actual) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected.m[r][c], actual.m[r][c], 1e-5) << "row " << r << " column " << c;
}

Vec vec_of(const CameraPoints& p) { return Vec{p.x, p.y, p.z}; }

TEST_F(MouseLook, PoistionCameraAppliesTheLookAtOfTheStart) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  camera_.Poistion_Camera();
  expect_matrix_near(look_at(Vec{0, 3, 50}, Vec{2, 4, 0}, Vec{0, 1, 0}), model_view());
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(MouseLook, PoistionCameraUsesTheCurrentValues) {
  struct Case {
    const char* name;
    Camera camera;
  };
  Camera moved = start_camera();
  for (int frame = 0; frame < 7; ++frame) moved.Move_Camera(0.01f);
  moved.Rotate_View(0.7f, 0.0f, 1.0f, 0.0f);
  const Case cases[] = {
      {"moved and turned", moved},
      {"elsewhere", Camera(CameraPoints(1, 2, 3), CameraPoints(4, -5, 6), CameraPoints(0, 1, 0))},
      {"long up vector", Camera(CameraPoints(-3, 0.5f, 8), CameraPoints(0, 0, 0), CameraPoints(0, 4, 0))},
      {"tilted up vector", Camera(CameraPoints(2, 2, 2), CameraPoints(-1, 0, 1), CameraPoints(0.3f, 1, 0))},
  };
  glMatrixMode(GL_MODELVIEW);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera = c.camera;
    glLoadIdentity();
    camera.Poistion_Camera();
    expect_matrix_near(look_at(vec_of(camera.Position), vec_of(camera.View), vec_of(camera.Up_Vector)),
                       model_view());
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(MouseLook, PoistionCameraMultipliesTheCurrentMatrix) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(1.0, -2.0, 3.0);
  camera_.Poistion_Camera();
  Matrix translation{};
  for (int i = 0; i < 4; ++i) translation.m[i][i] = 1.0;
  translation.m[0][3] = 1.0;
  translation.m[1][3] = -2.0;
  translation.m[2][3] = 3.0;
  expect_matrix_near(product(translation, look_at(Vec{0, 3, 50}, Vec{2, 4, 0}, Vec{0, 1, 0})), model_view());
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
