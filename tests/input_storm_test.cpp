// A burst of thousands of real pointer moves and button presses and releases
// sent to the running program at once through XTest, as a hand shaking the
// mouse does: the program must take all of it, keep drawing, hold the pointer
// at the centre and end with the buttons as they were last left.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "example_room.h"
#include "frame_gate.h"
#include "process.h"
#include "xdisplay.h"

namespace {

using namespace std::chrono_literals;
using testing_support::distance;
using testing_support::DrawnFrame;
using testing_support::Outcome;
using testing_support::Point3;
using testing_support::Program;
using testing_support::Rgb;
using testing_support::Screenshot;
using testing_support::TempDir;
using testing_support::XDisplay;

const char kTitle[] = "OpenGL/SDL Demo";

// llvmpipe renders in software, and other suites may share the machine.
constexpr auto kWindowTimeout = 30s;
constexpr auto kExitTimeout = 10s;

// The program runs one frame at a time (see frame_gate.h), so what the test
// sees never depends on how many frames happen to run while it looks. Each
// frame's swap ends with a round trip to the X server, which brings in every
// event sent before it: a burst sent while the program is held is all in
// within two frames.
constexpr int kMostFramesToRest = 100;
// This many frames in a row that leave the camera where it is count as rest.
constexpr int kRestFrames = 10;
// Each frame with a button held steps the eye a hundredth of the line of
// sight, whose length the turns keep: that of the start camera's, (2, 1, -50).
const double kStepLength = 0.01 * std::sqrt(2505.0);
constexpr double kEyeTolerance = 2e-3;

// ---- The room ---------------------------------------------------------------------

// Six upright squares in the plane z = -100, facing the start camera, all well
// inside its view. Without Images/ they are drawn white on black.
struct Square {
  float centre_x, centre_y;
};
constexpr float kSquarePlane = -100.0f;
constexpr float kSquareHalfSide = 9.0f;
const Square kSquares[] = {{-35, -20}, {5, -20}, {45, -20}, {-35, 30}, {5, 30}, {45, 30}};

std::string squares_room() {
  std::string text = std::to_string(4 * std::size(kSquares)) + ",3\n";
  char line[256];
  for (const Square& s : kSquares) {
    const float left = s.centre_x - kSquareHalfSide;
    const float right = s.centre_x + kSquareHalfSide;
    const float bottom = s.centre_y - kSquareHalfSide;
    const float top = s.centre_y + kSquareHalfSide;
    std::snprintf(line, sizeof line, "%g,%g,%g,0,1\n%g,%g,%g\n%g,%g,%g\n%g,%g,%g\n", left, bottom,
                  kSquarePlane, left, top, kSquarePlane, right, top, kSquarePlane, right, bottom,
                  kSquarePlane);
    text += line;
  }
  return text;
}

// ---- Reading pictures -----------------------------------------------------------------

using testing_support::bright;
using testing_support::Content;
using testing_support::content_of;

// ---- The storm ----------------------------------------------------------------------

// Pointer moves of up to this many pixels each way. Moves come in short runs
// that are then walked back in reverse, so that the pointer never strays far
// and the view, whatever frames the burst is cut into, ends near where it was.
constexpr int kLargestStep = 15;
constexpr int kLongestRun = 8;
constexpr int kMoves = 6000;

// Among the moves, presses and releases of buttons 1 and 3 (which walk) and 2
// (which does nothing), each press of a button released by a later toggle or
// at the end of the burst, and clicks of the wheel, buttons 4 and 5, each a
// press and a release.
constexpr std::array<unsigned, 3> kHeldButtons = {1, 2, 3};
constexpr std::array<unsigned, 2> kWheelButtons = {4, 5};
constexpr int kButtonToggles = 48;
constexpr int kWheelClicks = 16;
// SDL 1.2 holds at most 127 events in its queue and drops what a burst brings
// beyond that. Pointer motion need not fit (the mouse look reads the pointer
// itself); the burst's button and key events do, with room to spare.
constexpr int kMostButtonEvents = kButtonToggles + 2 * kWheelClicks + static_cast<int>(kHeldButtons.size());
static_assert(kMostButtonEvents + 3 < 127, "the buttons and keys of a burst must fit in SDL's queue");

struct StormCounts {
  int moves = 0;
  int button_events = 0;
};

// Queues the whole burst in the X connection without a round trip, to be sent
// with one flush: the events reach the program together. The seed picks the
// moves, which button each toggle is for and where the button events fall.
StormCounts queue_storm(Display* display, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> step(-kLargestStep, kLargestStep);
  std::uniform_int_distribution<int> run_length(1, kLongestRun);
  std::uniform_int_distribution<size_t> held_pick(0, kHeldButtons.size() - 1);
  std::uniform_int_distribution<size_t> wheel_pick(0, kWheelButtons.size() - 1);
  std::uniform_int_distribution<int> button_chance(0, kMoves / (kButtonToggles + kWheelClicks) - 1);

  std::vector<bool> toggles_or_clicks(kButtonToggles, true);
  toggles_or_clicks.resize(kButtonToggles + kWheelClicks, false);
  std::shuffle(toggles_or_clicks.begin(), toggles_or_clicks.end(), random);
  auto next_action = toggles_or_clicks.begin();
  std::map<unsigned, bool> held;
  StormCounts counts;

  auto button = [&](unsigned number, bool press) {
    XTestFakeButtonEvent(display, number, press ? True : False, CurrentTime);
    ++counts.button_events;
  };
  auto move = [&](int dx, int dy) {
    XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
    ++counts.moves;
    if (next_action == toggles_or_clicks.end() || button_chance(random) != 0) return;
    if (*next_action++) {
      const unsigned number = kHeldButtons[held_pick(random)];
      held[number] = !held[number];
      button(number, held[number]);
    } else {
      const unsigned wheel = kWheelButtons[wheel_pick(random)];
      button(wheel, true);
      button(wheel, false);
    }
  };

  while (counts.moves < kMoves) {
    std::vector<std::pair<int, int>> run;
    for (int n = run_length(random); n > 0; --n) {
      int dx = 0;
      int dy = 0;
      while (dx == 0 && dy == 0) {
        dx = step(random);
        dy = step(random);
      }
      run.emplace_back(dx, dy);
      move(dx, dy);
    }
    for (auto back = run.rbegin(); back != run.rend(); ++back) move(-back->first, -back->second);
  }
  for (const auto& [number, down] : held) {
    if (down) button(number, false);
  }
  return counts;
}

// ---- The program under test -------------------------------------------------------------

class InputStorm : public ::testing::Test {
 protected:
  virtual std::string room() const { return squares_room(); }

  void SetUp() override {
    dir_.write("room.raw", room());
    program_ = std::make_unique<Program>(dir_.path(), gate_.environment());
    gate_.program_started();
    window_ = x_.wait_for_window(kTitle, kWindowTimeout);
    ASSERT_NE(window_, 0u) << "no window titled \"" << kTitle << "\"; the program "
                           << (program_->running() ? "is still running" : "has ended");
    // The first frame may reach a window not yet on screen.
    ASSERT_TRUE(gate_.wait_for_frame(frame_)) << "the program drew no frame";
    ASSERT_NO_FATAL_FAILURE(settle(start_view_));
  }

  // Sends the burst; the seed picks its moves and buttons.
  void storm(unsigned seed, const std::function<void(Display*)>& then = nullptr) {
    const StormCounts counts = queue_storm(x_.raw(), seed);
    ASSERT_GE(counts.moves, kMoves);
    // The seed spread most of the button events through the burst, and no
    // more than SDL's queue holds.
    ASSERT_GT(counts.button_events, kMostButtonEvents / 2);
    ASSERT_LE(counts.button_events, kMostButtonEvents);
    if (then) then(x_.raw());
    XSync(x_.raw(), False);
  }

  // Lets the program draw its next frame, which must leave the eye where it
  // was or step it by a hundredth of the line of sight the frame began with,
  // forwards or backwards; step tells which: 1, -1 or 0 (also for both buttons).
  void next_frame(int& step) {
    const DrawnFrame previous = frame_;
    ASSERT_TRUE(gate_.next_frame(frame_)) << "the program drew no frame";
    const Point3 from = previous.eye();
    const Point3 to = frame_.eye();
    const Point3 f = previous.forward();
    for (int k : {0, 1, -1}) {
      const double length = k * kStepLength;
      const Point3 stepped{from.x + length * f.x, from.y + length * f.y, from.z + length * f.z};
      if (distance(to, stepped) < kEyeTolerance) {
        step = k;
        walked_ += k;
        return;
      }
    }
    FAIL() << "a frame moved the eye from (" << from.x << ", " << from.y << ", " << from.z << ") to ("
           << to.x << ", " << to.y << ", " << to.z << "): not a whole step";
  }

  // Draws frames until kRestFrames in a row change nothing, and captures the
  // picture then; fails when that does not happen within kMostFramesToRest.
  void settle(Screenshot& still) {
    int unchanged = 0;
    for (int frame = 0; frame < kMostFramesToRest && unchanged < kRestFrames; ++frame) {
      const DrawnFrame previous = frame_;
      int step = 0;
      ASSERT_NO_FATAL_FAILURE(next_frame(step));
      unchanged = frame_ == previous ? unchanged + 1 : 0;
    }
    still = x_.capture(window_);
    const Content c = content_of(still);
    ASSERT_EQ(unchanged, kRestFrames) << "the camera never came to rest; last seen " << c.count
                                      << " bright pixels around (" << c.x << ", " << c.y << ")";
    ASSERT_GT(c.count, 0) << "the picture at rest shows nothing";
  }

  // Later frames change neither the camera nor the picture.
  void expect_frames_unchanged(const Screenshot& still, const char* what) {
    const DrawnFrame rest = frame_;
    for (int frame = 0; frame < kRestFrames; ++frame) {
      int step = 0;
      ASSERT_NO_FATAL_FAILURE(next_frame(step));
      ASSERT_TRUE(frame_ == rest) << what;
    }
    EXPECT_TRUE(x_.capture(window_) == still) << what;
  }

  // The picture is at rest and stays so: neither the view turns on (the
  // pointer is back at the centre) nor the camera moves (no button is held).
  // The squares are still in sight at about the size they had at the start,
  // so a camera that walked off and left them behind can't pass for still.
  void expect_at_rest_near_the_start(Screenshot& still) {
    ASSERT_NO_FATAL_FAILURE(settle(still));
    ASSERT_NO_FATAL_FAILURE(expect_frames_unchanged(still, "the picture goes on changing"));
    const Content start = content_of(start_view_);
    const Content now = content_of(still);
    EXPECT_GT(now.count, start.count / 2) << "the squares shrank or left the view";
    EXPECT_LT(now.count, start.count * 2) << "the squares grew";
  }

  // Draws frames until that many in a row have stepped the eye the way of
  // direction (1 forwards, -1 backwards).
  void walk(int direction, int frames) {
    int in_a_row = 0;
    for (int frame = 0; frame < frames + kMostFramesToRest && in_a_row < frames; ++frame) {
      int step = 0;
      ASSERT_NO_FATAL_FAILURE(next_frame(step));
      in_a_row = step == direction ? in_a_row + 1 : 0;
    }
    ASSERT_EQ(in_a_row, frames) << "the held button did not walk the camera frame after frame";
  }

  Outcome escape() {
    x_.tap_key("Escape");
    return run_freely_to_the_end();
  }

  Outcome run_freely_to_the_end() {
    gate_.open();
    return program_->wait(kExitTimeout);
  }

  TempDir dir_;
  XDisplay x_;
  testing_support::FrameGate gate_;
  std::unique_ptr<Program> program_;
  Window window_ = 0;
  DrawnFrame frame_;  // the last frame drawn
  int walked_ = 0;     // the steps of all frames, forwards less backwards
  Screenshot start_view_;
};

// ---- After the storm ----------------------------------------------------------------------

TEST_F(InputStorm, PictureComesToRestWithThePointerCentredAndNoButtonHeld) {
  for (unsigned seed : {1u, 2u}) {
    SCOPED_TRACE("storm " + std::to_string(seed));
    ASSERT_NO_FATAL_FAILURE(storm(seed));
    Screenshot still;
    ASSERT_NO_FATAL_FAILURE(expect_at_rest_near_the_start(still));
    ASSERT_TRUE(program_->running());
  }
}

TEST_F(InputStorm, FramesGoOnAndASmallMoveStillTurnsTheView) {
  ASSERT_NO_FATAL_FAILURE(storm(3));
  Screenshot before;
  ASSERT_NO_FATAL_FAILURE(expect_at_rest_near_the_start(before));

  // 40 pixels right turn the view right by 0.04 radian: the squares move
  // left by about 400 / tan(20 degrees) * 0.04 = 44 pixels, and no further.
  const Content was = content_of(before);
  x_.move_pointer_by(40, 0);
  Screenshot still;
  ASSERT_NO_FATAL_FAILURE(settle(still));
  const Content now = content_of(still);
  EXPECT_GT(was.x - now.x, 30);
  EXPECT_LT(was.x - now.x, 60);
  EXPECT_LT(std::abs(now.y - was.y), 5);
  ASSERT_NO_FATAL_FAILURE(expect_frames_unchanged(still, "the view goes on turning"));
}

TEST_F(InputStorm, ButtonsEndAsTheBurstLastLeftThem) {
  // The same storm, then one more press inside the same burst: that button
  // walks until it is released, and then the camera stands still again.
  // 80 frames walk 40 of the 150 units between the start and the squares.
  constexpr int kWalkFrames = 80;
  struct Case {
    const char* name;
    unsigned button;
    int direction;  // 1: forwards, the squares grow on screen
  };
  const Case cases[] = {{"right button pressed last: forwards", 3, 1},
                        {"left button pressed last: backwards", 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screenshot before;
    ASSERT_NO_FATAL_FAILURE(settle(before));
    const long start_count = content_of(before).count;
    walked_ = 0;
    ASSERT_NO_FATAL_FAILURE(storm(4, [&](Display* display) {
      XTestFakeButtonEvent(display, c.button, True, CurrentTime);
    }));
    ASSERT_NO_FATAL_FAILURE(walk(c.direction, kWalkFrames));
    x_.release_button(c.button);
    Screenshot still;
    ASSERT_NO_FATAL_FAILURE(settle(still));
    if (c.direction > 0) {
      EXPECT_GT(content_of(still).count, start_count * 1.3);
    } else {
      EXPECT_LT(content_of(still).count, start_count * 0.7);
    }
    ASSERT_NO_FATAL_FAILURE(expect_frames_unchanged(still, "the camera goes on moving"));
    // Back to about where the case began, for the next one: as many steps the
    // other way.
    const unsigned other = c.button == 1 ? 3 : 1;
    x_.press_button(other);
    for (int frame = 0; walked_ * c.direction > 0 && frame < 2 * kWalkFrames + kMostFramesToRest; ++frame) {
      int step = 0;
      ASSERT_NO_FATAL_FAILURE(next_frame(step));
    }
    x_.release_button(other);
    ASSERT_LE(walked_ * c.direction, 0) << "the other button did not walk the camera back";
  }
}

// ---- Escape ---------------------------------------------------------------------------

// In the example room, whose listing is known: the storm adds nothing to what
// the program writes.
class InputStormThenEscape : public InputStorm {
 protected:
  std::string room() const override { return testing_support::kExampleRoom; }

  void expect_ended_by_escape(const Outcome& outcome) {
    ASSERT_TRUE(outcome.exited) << "still running or killed, signal " << outcome.signal;
    EXPECT_EQ(outcome.exit_status, 1);
    std::string jpeg_lines;
    for (int i = 0; i < 7; ++i) jpeg_lines += "Unable to load JPG file\n";
    EXPECT_EQ(outcome.out, testing_support::kExampleListing + jpeg_lines);
    EXPECT_EQ(outcome.err, "");
  }
};

TEST_F(InputStormThenEscape, EscapeRightBehindTheBurstEndsTheProgramWithStatusOne) {
  ASSERT_NO_FATAL_FAILURE(storm(5, [](Display* display) {
    const KeyCode escape = XKeysymToKeycode(display, XStringToKeysym("Escape"));
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
  }));
  expect_ended_by_escape(run_freely_to_the_end());
}

TEST_F(InputStormThenEscape, EscapeAfterTheBurstEndsTheProgramWithStatusOne) {
  ASSERT_NO_FATAL_FAILURE(storm(6));
  Screenshot still;
  ASSERT_NO_FATAL_FAILURE(settle(still));
  expect_ended_by_escape(escape());
}

}  // namespace
