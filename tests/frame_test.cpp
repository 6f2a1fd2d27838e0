// The loop's frame, draw_frame, run in the program's own window with the
// pointer held at the centre: a counted number of frames with a button held
// must move the camera by exactly that many steps along the line of sight.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include "camera.h"
#include "gl_window.h"
#include "room.h"
#include "walkthrough.h"

namespace {

struct Vec {
  double x, y, z;
};

Vec of(const CameraPoints& p) { return Vec{p.x, p.y, p.z}; }
Vec operator-(Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return Vec{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return Vec{s * a.x, s * a.y, s * a.z}; }

// Float rounding of points some 50 units out adds at most a few 1e-6 a frame;
// a step factor off by 1% is off by 5e-3 per frame.
constexpr double kPointTolerance = 5e-4;

void expect_near(Vec expected, const CameraPoints& actual) {
  EXPECT_NEAR(expected.x, actual.x, kPointTolerance);
  EXPECT_NEAR(expected.y, actual.y, kPointTolerance);
  EXPECT_NEAR(expected.z, actual.z, kPointTolerance);
}

void expect_same_point(const CameraPoints& expected, const CameraPoints& actual) {
  EXPECT_EQ(expected.x, actual.x);
  EXPECT_EQ(expected.y, actual.y);
  EXPECT_EQ(expected.z, actual.z);
}

class Frame : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::open_program_window();
    ASSERT_NO_FATAL_FAILURE(centre_pointer());
  }

  // SDL's pointer at the centre, with no event pending, so that the frame's
  // mouse look turns nothing.
  static void centre_pointer() {
    testing_support::drain_events();
    SDL_WarpMouse(kPointerCentreX, kPointerCentreY);
    testing_support::drain_events();
    int x = -1;
    int y = -1;
    SDL_GetMouseState(&x, &y);
    ASSERT_EQ(kPointerCentreX, x);
    ASSERT_EQ(kPointerCentreY, y);
  }

  void draw_frames(int count, const ButtonState& buttons) {
    for (int frame = 0; frame < count; ++frame) draw_frame(camera_, &room_, buttons);
  }

  // Draws frames one by one; after the nth, eye and point looked at must lie n
  // times factor times the start's line of sight from where they started.
  void expect_frames_step_by(const ButtonState& buttons, double factor, int frames) {
    const Vec eye = of(camera_.Position);
    const Vec centre = of(camera_.View);
    const Vec line_of_sight = centre - eye;
    for (int n = 1; n <= frames; ++n) {
      SCOPED_TRACE(testing::Message() << "after frame " << n);
      draw_frame(camera_, &room_, buttons);
      expect_near(eye + (n * factor) * line_of_sight, camera_.Position);
      expect_near(centre + (n * factor) * line_of_sight, camera_.View);
    }
  }

  load_ret room_{nullptr, nullptr, nullptr, 0, 0};
  Camera camera_ = start_camera();
};

ButtonState held(bool left, bool right) {
  ButtonState buttons;
  buttons.left_button_held = left;
  buttons.right_button_held = right;
  return buttons;
}

TEST_F(Frame, RightButtonHeldStepsAHundredthOfTheLineOfSightForwardEachFrame) {
  expect_frames_step_by(held(false, true), 0.01, 40);
}

TEST_F(Frame, LeftButtonHeldStepsAHundredthOfTheLineOfSightBackwardEachFrame) {
  expect_frames_step_by(held(true, false), -0.01, 40);
}

TEST_F(Frame, StepsAddUpForwardsThenBackwards) {
  // 30 frames forwards and 30 back bring the camera back to its start.
  const Camera start = camera_;
  draw_frames(30, held(false, true));
  expect_frames_step_by(held(true, false), -0.01, 30);
  expect_near(of(start.Position), camera_.Position);
  expect_near(of(start.View), camera_.View);
}

TEST_F(Frame, FramesWithoutAButtonLeaveTheCameraWhereItIs) {
  struct Case {
    const char* name;
    int frames_held_before;
    ButtonState held_before;
  };
  const Case cases[] = {
      {"at the start", 0, held(false, false)},
      {"after walking forwards", 12, held(false, true)},
      {"after walking backwards", 12, held(true, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_ = start_camera();
    draw_frames(c.frames_held_before, c.held_before);
    const Camera before = camera_;
    draw_frames(25, held(false, false));
    expect_same_point(before.Position, camera_.Position);
    expect_same_point(before.View, camera_.View);
    expect_same_point(before.Up_Vector, camera_.Up_Vector);
  }
}

TEST_F(Frame, BothButtonsHeldStepBackThenForwardAndStayPut) {
  expect_frames_step_by(held(true, true), 0.0, 40);
}

TEST_F(Frame, StepFollowsTheLineOfSightBeforeTheFramesTurn) {
  // 100 pixels right of the centre: this frame also turns the view right by
  // 0.1 radian, but its step still runs along the line of sight it began with.
  const Vec eye = of(camera_.Position);
  const Vec line_of_sight = of(camera_.View) - eye;
  testing_support::drain_events();
  SDL_WarpMouse(kPointerCentreX + 100, kPointerCentreY);
  testing_support::drain_events();
  draw_frame(camera_, &room_, held(false, true));
  expect_near(eye + 0.01 * line_of_sight, camera_.Position);
  EXPECT_GT(camera_.View.x - camera_.Position.x, line_of_sight.x + 1.0) << "the frame did not turn right";
}

}  // namespace
