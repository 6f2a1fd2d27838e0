// The real walkthrough binary, run in a directory of its own under Xvfb and
// driven and watched from a second X client: real key, button and pointer
// input through XTest, and the picture read back from its window. The program
// runs through the frame gate, one frame at a time, so what input does or
// doesn't do is seen in a known number of frames, whatever the machine's load.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image_files.h"
#include "example_room.h"
#include "frame_gate.h"
#include "process.h"
#include "xdisplay.h"

namespace {

using namespace std::chrono_literals;
using testing_support::distance;
using testing_support::DrawnFrame;
using testing_support::FrameGate;
using testing_support::Outcome;
using testing_support::Point3;
using testing_support::Program;
using testing_support::Rgb;
using testing_support::Screenshot;
using testing_support::TempDir;
using testing_support::XDisplay;

const char kTitle[] = "OpenGL/SDL Demo";
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// llvmpipe renders in software, and several suites may share the machine.
constexpr auto kWindowTimeout = 30s;
constexpr auto kExitTimeout = 10s;
// This many frames in a row that leave the camera where it was make a still
// picture; the camera must come to rest within the most.
constexpr int kRestFrames = 3;
constexpr int kMostFramesToRest = 50;
// Input sent while the program is held is taken before its next frame; these
// frames must then show what it did, or that it did nothing.
constexpr int kFramesAfterInput = 10;
constexpr int kMostFramesToSeeInput = 50;

// ---- Rooms ------------------------------------------------------------------

using testing_support::kExampleListing;
using testing_support::kExampleRoom;

const char kJpegMissing[] = "Unable to load JPG file\n";

// Upright quads in the plane z = kQuadPlane, facing the start camera, two rows
// of three, each wearing another slot; all lie well inside the start view,
// apart from one another and (but for one corner) from the roof triangles.
struct FacingQuad {
  float left, right, bottom, top;
  int slot;
};
constexpr float kQuadPlane = -100.0f;
const FacingQuad kFacingQuads[] = {
    {-50, -25, -35, -10, 0}, {-10, 15, -35, -10, 1}, {30, 55, -35, -10, 2},
    {-50, -25, 25, 50, 3},   {-10, 15, 25, 50, 4},   {30, 55, 25, 50, 5},
};

std::string facing_quads_room() {
  std::string text = std::to_string(4 * std::size(kFacingQuads)) + ",3\n";
  char line[256];
  for (const FacingQuad& q : kFacingQuads) {
    std::snprintf(line, sizeof line, "%g,%g,%g,%d,1\n%g,%g,%g\n%g,%g,%g\n%g,%g,%g\n", q.left,
                  q.bottom, kQuadPlane, q.slot, q.left, q.top, kQuadPlane, q.right, q.top,
                  kQuadPlane, q.right, q.bottom, kQuadPlane);
    text += line;
  }
  return text;
}

// ---- Where the start camera puts things ----------------------------------------

struct Vec3 {
  double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 unit(Vec3 a) {
  const double length = std::sqrt(dot(a, a));
  return {a.x / length, a.y / length, a.z / length};
}

struct Pixel {
  int x, y;  // window pixels, top row 0
};

// The window pixel on which a room point lands in the first frame: the look-at
// from (0, 3, 50) to (2, 4, 0) with up (0, 1, 0), 40 degrees of vertical field
// of view over an 800 x 600 viewport.
Pixel project_from_start_view(Vec3 point) {
  const Vec3 eye{0, 3, 50};
  const Vec3 forward = unit(Vec3{2, 4, 0} - eye);
  const Vec3 side = unit(cross(forward, Vec3{0, 1, 0}));
  const Vec3 up = cross(side, forward);
  const Vec3 d = point - eye;
  const double depth = dot(forward, d);
  const double half_field_of_view = 20.0 * std::atan(1.0) / 45.0;  // 20 degrees
  const double focal = 1.0 / std::tan(half_field_of_view);
  const double ndc_x = focal / (double(kWidth) / kHeight) * dot(side, d) / depth;
  const double ndc_y = focal * dot(up, d) / depth;
  return {static_cast<int>(std::lround((ndc_x + 1) / 2 * kWidth)),
          static_cast<int>(std::lround(kHeight - (ndc_y + 1) / 2 * kHeight))};
}

Pixel centre_of(const FacingQuad& q) {
  return project_from_start_view({(q.left + q.right) / 2.0, (q.bottom + q.top) / 2.0, kQuadPlane});
}

// Inside the roof triangle in the plane z = 0, at its centroid.
Pixel near_roof_triangle_centre() { return project_from_start_view({5, 32.0 / 3, 0}); }

// ---- Reading pictures ---------------------------------------------------------

using testing_support::bright;
using testing_support::Content;
using testing_support::content_of;
using testing_support::near_colour;

// Checks a 5 x 5 block around the pixel, so that a pixel of rounding in where
// an edge falls cannot matter.
::testing::AssertionResult block_is(const Screenshot& shot, Pixel at, Rgb expected,
                                    int tolerance) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const Rgb p = shot.at(at.x + dx, at.y + dy);
      if (!near_colour(p, expected, tolerance)) {
        return ::testing::AssertionFailure()
               << "pixel (" << at.x + dx << ", " << at.y + dy << ") is (" << int(p.r) << ", "
               << int(p.g) << ", " << int(p.b) << "), expected about (" << int(expected.r) << ", "
               << int(expected.g) << ", " << int(expected.b) << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// ---- The program under test ---------------------------------------------------

class EndToEnd : public ::testing::Test {
 protected:

  // Starts the program in the test's directory, through a frame gate of its
  // own, and holds it at its second frame: the first may reach a window not
  // yet on screen.
  void start() {
    gate_ = std::make_unique<FrameGate>();
    program_ = std::make_unique<Program>(dir_.path(), gate_->environment());
    gate_->program_started();
    window_ = x_.wait_for_window(kTitle, kWindowTimeout);
    ASSERT_NE(window_, 0u) << "no window titled \"" << kTitle << "\"; the program "
                           << (program_->running() ? "is still running" : "has ended");
    ASSERT_TRUE(gate_->wait_for_frame(frame_)) << "the program drew no frame";
    ASSERT_NO_FATAL_FAILURE(next_frame());
  }

  // Lets the held program draw its next frame.
  void next_frame() {
    ASSERT_TRUE(gate_->next_frame(frame_))
        << "no next frame; the program " << (program_->running() ? "is still running" : "has ended");
  }

  void start_in_facing_quads_room() {
    dir_.write("room.raw", facing_quads_room());
    start();
  }

  // Draws frames until kRestFrames in a row leave the camera where it was and
  // captures the picture then, which must show drawn content.
  void settle(Screenshot& still) {
    int unchanged = 0;
    for (int drawn = 0; drawn < kMostFramesToRest && unchanged < kRestFrames; ++drawn) {
      const DrawnFrame previous = frame_;
      ASSERT_NO_FATAL_FAILURE(next_frame());
      unchanged = frame_ == previous ? unchanged + 1 : 0;
    }
    ASSERT_EQ(unchanged, kRestFrames) << "the camera never came to rest";
    still = x_.capture(window_);
    ASSERT_GT(content_of(still).count, 0) << "the picture shows nothing";
  }

  // Draws the frames after an input that must leave the camera as it was, each
  // of them checked, and captures the picture after the last.
  void draw_after_input(Screenshot& shot) {
    const DrawnFrame before = frame_;
    for (int drawn = 1; drawn <= kFramesAfterInput; ++drawn) {
      SCOPED_TRACE("frame " + std::to_string(drawn) + " after the input");
      ASSERT_NO_FATAL_FAILURE(next_frame());
      ASSERT_TRUE(frame_ == before) << "the camera moved";
    }
    shot = x_.capture(window_);
  }

  // Draws frames until the picture's content satisfies done.
  void wait_for_content(const std::function<bool(const Content&)>& done, Screenshot& shot) {
    for (int drawn = 0; drawn < kMostFramesToSeeInput; ++drawn) {
      ASSERT_NO_FATAL_FAILURE(next_frame());
      shot = x_.capture(window_);
      if (done(content_of(shot))) return;
    }
    FAIL() << "the picture never reached the awaited content";
  }

  // New frames still reach the window: a turn away from before shows.
  void expect_frames_still_drawn(const Screenshot& before) {
    x_.move_pointer_by(50, 0);
    Screenshot turned;
    wait_for_content([&](const Content& c) { return c.count > 0 && c.x < content_of(before).x - 20; }, turned);
  }

  // Kills the program and waits until its window is gone, so that the next
  // start cannot find the old window.
  void stop() {
    program_.reset();
    gate_.reset();
    ASSERT_TRUE(window_gone()) << "the window outlived the program";
  }

  bool window_gone() {
    const auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
    while (x_.wait_for_window(kTitle, 0ms) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  void expect_start_view_whatever_the_pointer(const std::vector<Pixel>& positions, bool inside_the_window);

  // Escape, sent while the program is held, then the program let go to its end.
  Outcome escape() {
    x_.tap_key("Escape");
    gate_->open();
    return program_->wait(kExitTimeout);
  }

  TempDir dir_;
  XDisplay x_;
  std::unique_ptr<FrameGate> gate_;
  std::unique_ptr<Program> program_;
  Window window_ = 0;
  DrawnFrame frame_;  // the last frame drawn, where the program is held
};

// ---- Failed set-up --------------------------------------------------------------

TEST_F(EndToEnd, FailedVideoSetUpListsTheRoomThenReportsTheCallSite) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* line_suffix;
  };
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  const std::vector<Case> cases = {
      {"no such driver, X display set", {{"SDL_VIDEODRIVER", "nosuch"}, {"DISPLAY", display}},
       "' at line 7\n"},
      {"no such driver, no X display", {{"SDL_VIDEODRIVER", "nosuch"}, {"DISPLAY", ""}},
       "' at line 7\n"},
      {"offscreen driver, no X display", {{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ""}},
       "' at line 7\n"},
      {"dummy driver, X display set", {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", display}},
       "' at line 32\n"},
      {"dummy driver, no X display", {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", ""}},
       "' at line 32\n"},
  };
  dir_.write("room.raw", kExampleRoom);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program(dir_.path(), c.env);
    const Outcome outcome = program.wait(kExitTimeout);
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, kExampleListing);

    // One line: the fixed frame around SDL's own text, which is not empty.
    const std::string prefix = "SDL ERROR =:'";
    const std::string suffix = c.line_suffix;
    const std::string& err = outcome.err;
    ASSERT_GT(err.size(), prefix.size() + suffix.size()) << err;
    EXPECT_EQ(err.substr(0, prefix.size()), prefix) << err;
    EXPECT_EQ(err.substr(err.size() - suffix.size()), suffix) << err;
    const std::string sdl_text = err.substr(prefix.size(), err.size() - prefix.size() - suffix.size());
    EXPECT_EQ(sdl_text.find('\n'), std::string::npos) << err;
  }
}

// ---- Window and ending -------------------------------------------------------------

TEST_F(EndToEnd, OpensAnEightHundredBySixHundredWindowWithItsTitle) {
  ASSERT_NO_FATAL_FAILURE(start_in_facing_quads_room());
  EXPECT_EQ(x_.title(window_), kTitle);
  int width = 0;
  int height = 0;
  x_.size(window_, width, height);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  Screenshot still;
  ASSERT_NO_FATAL_FAILURE(settle(still));
  EXPECT_EQ(still.width, kWidth);
  EXPECT_EQ(still.height, kHeight);
}

TEST_F(EndToEnd, EscapeEndsWithStatusOneAlsoWhileAButtonIsHeld) {
  struct Case {
    const char* name;
    unsigned held_button;  // 0: none
  };
  const Case cases[] = {{"no button held", 0}, {"left button held", 1}, {"right button held", 3}};
  dir_.write("room.raw", kExampleRoom);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(start());
    Screenshot still;
    ASSERT_NO_FATAL_FAILURE(settle(still));
    if (c.held_button != 0) x_.press_button(c.held_button);
    const Outcome outcome = escape();
    if (c.held_button != 0) x_.release_button(c.held_button);
    ASSERT_TRUE(outcome.exited) << "still running or killed, signal " << outcome.signal;
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, kExampleListing + repeated(kJpegMissing, 7));
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(window_gone()) << "the window outlived the program";
  }
}

TEST_F(EndToEnd, OtherKeysAndButtonsNeitherEndTheProgramNorChangeThePicture) {
  struct Case {
    const char* name;
    std::function<void(XDisplay&)> input;
  };
  const std::vector<Case> cases = {
      {"letter key", [](XDisplay& x) { x.tap_key("a"); }},
      {"arrow key", [](XDisplay& x) { x.tap_key("Left"); }},
      {"space", [](XDisplay& x) { x.tap_key("space"); }},
      {"return", [](XDisplay& x) { x.tap_key("Return"); }},
      {"middle button", [](XDisplay& x) { x.press_button(2); }},
      {"middle button released", [](XDisplay& x) { x.release_button(2); }},
      {"wheel up", [](XDisplay& x) { x.press_button(4); x.release_button(4); }},
      {"wheel down", [](XDisplay& x) { x.press_button(5); x.release_button(5); }},
  };
  ASSERT_NO_FATAL_FAILURE(start_in_facing_quads_room());
  Screenshot start_view;
  ASSERT_NO_FATAL_FAILURE(settle(start_view));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.input(x_);
    Screenshot after;
    ASSERT_NO_FATAL_FAILURE(draw_after_input(after));
    EXPECT_TRUE(after == start_view) << "the picture changed";
  }
  // The program was taking input all along: Escape, queued behind the rest, ends it.
  const Outcome outcome = escape();
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 1);
}

TEST_F(EndToEnd, CloseRequestDoesNotEndTheProgramAndDrawingGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start_in_facing_quads_room());
  Screenshot before;
  ASSERT_NO_FATAL_FAILURE(settle(before));
  x_.request_close(window_);
  Screenshot after;
  ASSERT_NO_FATAL_FAILURE(draw_after_input(after));
  EXPECT_NE(x_.wait_for_window(kTitle, 0ms), 0u);
  EXPECT_TRUE(after == before) << "the picture changed";
  ASSERT_NO_FATAL_FAILURE(expect_frames_still_drawn(before));
  const Outcome outcome = escape();
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 1);
}

TEST_F(EndToEnd, ResizeRequestDoesNotEndTheProgramNorChangeThePicture) {
  ASSERT_NO_FATAL_FAILURE(start_in_facing_quads_room());
  Screenshot before;
  ASSERT_NO_FATAL_FAILURE(settle(before));
  const int small_width = 640;
  const int small_height = 480;
  x_.resize(window_, small_width, small_height);
  Screenshot small;
  ASSERT_NO_FATAL_FAILURE(draw_after_input(small));
  if (small.width == kWidth && small.height == kHeight) {
    // SDL 1.2.15 draws into a child window that keeps its 800 x 600: what the
    // smaller window still shows is the picture as it was.
    long changed = 0;
    for (int y = 0; y < small_height; ++y) {
      for (int x = 0; x < small_width; ++x) changed += !(small.at(x, y) == before.at(x, y));
    }
    EXPECT_EQ(changed, 0) << "pixels changed in the part that stays in view";
  } else {
    // SDL on top of SDL2 stretches the 800 x 600 picture onto the window: the
    // same picture, smaller, neither cut nor drawn anew for the new size.
    ASSERT_EQ(small.width, small_width);
    ASSERT_EQ(small.height, small_height);
    const double scale = double(small_width) / kWidth;
    const Content was = content_of(before);
    const Content now = content_of(small);
    EXPECT_NEAR(now.x, was.x * scale, 2);
    EXPECT_NEAR(now.y, was.y * scale, 2);
    EXPECT_NEAR(now.count, was.count * scale * scale, was.count * scale * scale * 0.03);
  }

  x_.resize(window_, kWidth, kHeight);
  Screenshot restored;
  ASSERT_NO_FATAL_FAILURE(draw_after_input(restored));
  EXPECT_TRUE(restored == before) << "the picture changed";

  ASSERT_NO_FATAL_FAILURE(expect_frames_still_drawn(before));
  const Outcome outcome = escape();
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 1);
}

// ---- Textures ---------------------------------------------------------------------

TEST_F(EndToEnd, MissingImagesAreReportedSevenTimesAndTheRoomShowsWhite) {
  dir_.write("room.raw", kExampleRoom);
  ASSERT_NO_FATAL_FAILURE(start());
  Screenshot still;
  ASSERT_NO_FATAL_FAILURE(settle(still));
  const Rgb white{255, 255, 255};
  struct Spot {
    const char* name;
    Pixel at;
  };
  const Spot spots[] = {
      {"floor quad", project_from_start_view({5, 0, -15})},
      {"ceiling quad", project_from_start_view({5, 10, -15})},
      {"near roof triangle", near_roof_triangle_centre()},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(block_is(still, s.at, white, 0));
  }
  EXPECT_TRUE(block_is(still, {60, 540}, Rgb{0, 0, 0}, 0)) << "the background is not black";

  const Outcome outcome = escape();
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, kExampleListing + repeated(kJpegMissing, 7));
}

TEST_F(EndToEnd, EachQuadShowsItsSlotsTextureAndTheRoofSlotSix) {
  // The files of slots 0 to 6, each a picture of one colour of its own.
  struct Texture {
    const char* file;
    Rgb colour;
  };
  const Texture textures[] = {
      {"Images/wall2.jpg", {200, 30, 30}},  {"Images/shelf2.jpg", {30, 190, 30}},
      {"Images/door.jpg", {40, 40, 210}},   {"Images/fire2.jpg", {210, 210, 40}},
      {"Images/chair.jpg", {200, 40, 200}}, {"Images/floor.jpg", {40, 200, 200}},
      {"Images/roof.jpg", {240, 140, 20}},
  };
  std::filesystem::create_directories(dir_.file("Images"));
  for (const Texture& t : textures) {
    testing_support::write_jpeg(dir_.file(t.file), 32, 32, 3,
                                testing_support::solid_rgb(32, 32, t.colour.r, t.colour.g, t.colour.b));
  }
  ASSERT_NO_FATAL_FAILURE(start_in_facing_quads_room());
  Screenshot still;
  ASSERT_NO_FATAL_FAILURE(settle(still));
  constexpr int kJpegTolerance = 12;
  for (const FacingQuad& q : kFacingQuads) {
    SCOPED_TRACE("quad in slot " + std::to_string(q.slot));
    EXPECT_TRUE(block_is(still, centre_of(q), textures[q.slot].colour, kJpegTolerance));
  }
  {
    SCOPED_TRACE("roof triangle");
    EXPECT_TRUE(block_is(still, near_roof_triangle_centre(), textures[6].colour, kJpegTolerance));
  }

  const Outcome outcome = escape();
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out.find(kJpegMissing), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

// ---- Camera ---------------------------------------------------------------------

// Runs the program once with the X pointer at each of the positions and once
// with it at the window's centre, each time before the window opens, and
// expects the same picture, the start camera's view, from every run.
void EndToEnd::expect_start_view_whatever_the_pointer(const std::vector<Pixel>& positions,
                                                      bool inside_the_window) {
  dir_.write("room.raw", facing_quads_room());
  std::vector<Screenshot> views;
  int window_x = 0;
  int window_y = 0;
  for (const Pixel& p : positions) {
    SCOPED_TRACE("pointer at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    x_.move_pointer_to(p.x, p.y);
    ASSERT_NO_FATAL_FAILURE(start());
    Window child = 0;
    XTranslateCoordinates(x_.raw(), window_, DefaultRootWindow(x_.raw()), 0, 0, &window_x,
                          &window_y, &child);
    // SDL 1.2.15 opens the window at the screen's top left corner, SDL on top
    // of SDL2 in its middle: the case holds only where the window really lies.
    const bool inside = p.x >= window_x && p.x < window_x + kWidth && p.y >= window_y &&
                        p.y < window_y + kHeight;
    ASSERT_EQ(inside, inside_the_window) << "window at (" << window_x << ", " << window_y << ")";
    views.emplace_back();
    ASSERT_NO_FATAL_FAILURE(settle(views.back()));
    ASSERT_NO_FATAL_FAILURE(stop());
  }

  x_.move_pointer_to(window_x + kWidth / 2, window_y + kHeight / 2);
  ASSERT_NO_FATAL_FAILURE(start());
  Screenshot centred;
  ASSERT_NO_FATAL_FAILURE(settle(centred));
  // It is the start camera's view: the room lies where that camera puts it.
  for (const FacingQuad& q : kFacingQuads) {
    SCOPED_TRACE("pointer centred, quad in slot " + std::to_string(q.slot));
    EXPECT_TRUE(block_is(centred, centre_of(q), Rgb{255, 255, 255}, 0));
  }
  EXPECT_TRUE(block_is(centred, near_roof_triangle_centre(), Rgb{255, 255, 255}, 0));

  const Content expected = content_of(centred);
  for (size_t i = 0; i < views.size(); ++i) {
    const Content seen = content_of(views[i]);
    EXPECT_TRUE(views[i] == centred)
        << "with the pointer at (" << positions[i].x << ", " << positions[i].y
        << ") the start view differs: " << seen.count << " bright pixels around (" << seen.x
        << ", " << seen.y << ") instead of " << expected.count << " around (" << expected.x
        << ", " << expected.y << ")";
  }
}

// On the 1024 x 768 screen the window lies at (0, 0) or at (112, 84): these
// lie inside it, and off its centre, wherever of the two it is.
TEST_F(EndToEnd, StartViewDoesNotDependOnWhereInTheWindowThePointerWas) {
  expect_start_view_whatever_the_pointer({{300, 200}, {130, 580}, {790, 100}}, true);
}

TEST_F(EndToEnd, StartViewDoesNotDependOnThePointerBeingOutsideTheWindow) {
  // Beside, below, and beside and below the window, wherever of the two it is.
  expect_start_view_whatever_the_pointer({{1000, 300}, {400, 720}, {1000, 700}}, false);
}

TEST_F(EndToEnd, PointerMotionTurnsTheViewOnceAndThePictureHolds) {
  // 50 pixels of pointer motion turn the view by 0.05 radian, which moves what
  // lies in the middle of the picture by 400 / tan(20 degrees) * 0.05 = 41
  // pixels, and what lies off the middle by more: the room's content as a
  // whole by about 50 pixels.
  constexpr double kLeastShift = 35;
  constexpr double kMostShift = 65;
  constexpr double kMostSideways = 5;
  struct Case {
    const char* name;
    int dx, dy;          // pointer motion
    int along_x, along_y;  // the way the content should move
  };
  const Case cases[] = {
      {"pointer right: the view turns right, content moves left", 50, 0, -1, 0},
      {"pointer left: the view turns left, content moves right", -50, 0, 1, 0},
      {"pointer up: the view tilts up, content moves down", 0, -50, 0, 1},
      {"pointer down: the view tilts down, content moves up", 0, 50, 0, -1},
  };
  ASSERT_NO_FATAL_FAILURE(start_in_facing_quads_room());
  Screenshot before;
  ASSERT_NO_FATAL_FAILURE(settle(before));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Content was = content_of(before);
    x_.move_pointer_by(c.dx, c.dy);
    Screenshot turned;
    ASSERT_NO_FATAL_FAILURE(wait_for_content(
        [&](const Content& now) { return std::hypot(now.x - was.x, now.y - was.y) > 10; }, turned));
    Screenshot still;
    ASSERT_NO_FATAL_FAILURE(settle(still));
    const Content now = content_of(still);
    const double along = (now.x - was.x) * c.along_x + (now.y - was.y) * c.along_y;
    const double sideways = (now.x - was.x) * c.along_y - (now.y - was.y) * c.along_x;
    EXPECT_GT(along, kLeastShift);
    EXPECT_LT(along, kMostShift);
    EXPECT_LT(std::abs(sideways), kMostSideways);
    // The pointer went back to the centre: later frames turn no further.
    Screenshot later;
    ASSERT_NO_FATAL_FAILURE(draw_after_input(later));
    EXPECT_TRUE(later == still) << "the view goes on turning";
    before = std::move(still);
  }
}

// Where the eye stands after some steps of factor times the start camera's
// line of sight, (2, 1, -50), from where it stood.
Point3 stepped(Point3 eye, double steps) {
  return {eye.x + 2 * steps, eye.y + steps, eye.z - 50 * steps};
}

TEST_F(EndToEnd, HeldButtonsMoveAlongTheLineOfSightUntilReleased) {
  // The program runs one frame at a time, so the number of frames the button
  // is held for is known, whatever the frame rate. The pointer stays at the
  // centre: no frame turns the view, and every frame with the button held
  // steps the eye by the same hundredth of the start's line of sight.
  constexpr int kHeldFrames = 60;  // 30 of the 150 units to the quads
  constexpr double kEyeTolerance = 2e-3;
  struct Case {
    const char* name;
    unsigned button;
    double factor;
    bool closer;  // the room grows on screen
  };
  const Case cases[] = {{"right button: forwards", 3, 0.01, true},
                        {"left button: backwards", 1, -0.01, false}};
  dir_.write("room.raw", facing_quads_room());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(start());
    DrawnFrame frame = frame_;
    const Screenshot before = x_.capture(window_);
    const long start_count = content_of(before).count;
    ASSERT_GT(start_count, 0);
    const Point3 start_eye = frame.eye();

    // Frames go on unmoved until the press reaches the program.
    x_.press_button(c.button);
    DrawnFrame last = frame;
    for (int waited = 0; frame == last && waited < kMostFramesToSeeInput; ++waited) {
      ASSERT_TRUE(gate_->next_frame(frame));
    }
    int steps = 0;
    while (!(frame == last)) {
      SCOPED_TRACE("frame " + std::to_string(steps + 1) + " with the button held");
      ASSERT_NEAR(distance(stepped(last.eye(), c.factor), frame.eye()), 0, kEyeTolerance);
      last = frame;
      ++steps;
      if (steps == kHeldFrames) x_.release_button(c.button);
      ASSERT_LT(steps, kHeldFrames + kMostFramesToSeeInput) << "the release never stopped the camera";
      ASSERT_TRUE(gate_->next_frame(frame));
    }
    if (steps < kHeldFrames) x_.release_button(c.button);
    EXPECT_GE(steps, kHeldFrames) << "the camera stopped while the button was held";
    EXPECT_NEAR(distance(stepped(start_eye, steps * c.factor), last.eye()), 0, kEyeTolerance);

    const Screenshot moved = x_.capture(window_);
    const long end_count = content_of(moved).count;
    if (c.closer) {
      EXPECT_GT(end_count, start_count * 1.15);
    } else {
      EXPECT_LT(end_count, start_count * 0.85);
    }
    // Released, the camera stands still.
    for (int after = 0; after < 10; ++after) {
      ASSERT_TRUE(gate_->next_frame(frame));
      EXPECT_TRUE(frame == last) << "the camera goes on moving";
    }
    EXPECT_TRUE(x_.capture(window_) == moved) << "the picture goes on changing";
    ASSERT_NO_FATAL_FAILURE(stop());
  }
}

}  // namespace
