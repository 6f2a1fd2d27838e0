/*
 * Runs the program until a chosen frame is on its window, captures that window and measures the
 * picture. take_frame starts the program with the gate's environment, waits for the window and
 * then for the frames one by one, captures, sends Escape and checks how the program ended. Frame
 * computes its shares and reaches once, in its constructor, while colours are counted on request.
 */
#include "first_frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <utility>

#include "frame_gate.h"
#include "process.h"

namespace room_tool_testing {

using namespace std::chrono_literals;
using testing_support::Rgb;
using testing_support::Screenshot;

namespace {

constexpr auto kWindowTimeout = 30s;
// Applies to each frame waited for: frame 3 may take 30 s for the window and 3 times 60 s before
// it is given up.
constexpr auto kFrameTimeout = 60s;  // llvmpipe under a sanitizer, on a busy machine
constexpr auto kExitTimeout = 10s;
// Compared exactly: a pixel of 0, 0, 1 counts as lit, while one drawn in pure black does not.
constexpr Rgb kClearColour{0, 0, 0};

// Reach of the pixel edge at offset from the centre, over half the frame.
double share_of_half(double offset, int size) { return offset / (size / 2.0); }

// The weights add up to 1, so the result stays in the range of the channels. A change of 10 counts
// as 5.87 in green but 1.14 in blue.
double luminance(Rgb p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; }

double edge_share_of(const Screenshot& picture) {
  const int w = picture.width, h = picture.height;
  // Without two columns and two rows no pixel has both neighbours, and the division below would be
  // by zero.
  if (w < 2 || h < 2) return 0;
  long edges = 0;
  for (int y = 0; y + 1 < h; ++y) {
    for (int x = 0; x + 1 < w; ++x) {
      const double here = luminance(picture.at(x, y));
      // The changes to the right and downwards are added, so two that are each half of
      // kVisibleEdge make an edge together.
      const double change = std::fabs(luminance(picture.at(x + 1, y)) - here) +
                            std::fabs(luminance(picture.at(x, y + 1)) - here);
      if (change >= Frame::kVisibleEdge) ++edges;
    }
  }
  return static_cast<double>(edges) / (static_cast<double>(w - 1) * (h - 1));
}

}  // namespace

Frame::Frame(Screenshot picture) : picture_(std::move(picture)) {
  // Measured from the member, since the parameter has been moved from.
  edge_share_ = edge_share_of(picture_);
  const int w = picture_.width, h = picture_.height;
  long lit = 0;
  // The bounds start inside out, so the first lit pixel sets all four.
  int min_x = w, max_x = -1, min_y = h, max_y = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (picture_.at(x, y) == kClearColour) continue;
      ++lit;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  // With nothing lit the bounds are still inside out and would give reaches of -1. Leaving here
  // also avoids dividing by the size of an empty picture.
  if (lit == 0) return;
  lit_share_ = static_cast<double>(lit) / (static_cast<double>(w) * h);
  // From the centre to the outer edge of the farthest lit pixel on each side.
  reach_.left = share_of_half(w / 2.0 - min_x, w);
  // The 1 takes in the pixel's own width: in a frame 640 wide, max_x 639 gives (640 - 320) / 320 =
  // 1, as min_x 0 does on the left.
  reach_.right = share_of_half(max_x + 1 - w / 2.0, w);
  reach_.top = share_of_half(h / 2.0 - min_y, h);
  reach_.bottom = share_of_half(max_y + 1 - h / 2.0, h);
}

long Frame::pixels_near(Rgb colour, int tolerance) const {
  return std::count_if(picture_.pixels.begin(), picture_.pixels.end(),
                       [&](Rgb p) { return testing_support::near_colour(p, colour, tolerance); });
}

::testing::AssertionResult Frame::shows(Rgb colour, int tolerance, long min_pixels) const {
  const long found = pixels_near(colour, tolerance);
  if (found >= min_pixels) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << found << " pixels within " << tolerance << " of "
                                       << testing_support::describe(colour) << ", fewer than " << min_pixels;
}

::testing::AssertionResult take_frame(const std::string& dir, Frame& frame, int number, const std::string& binary) {
  // The display and the gate are declared outside the block and so outlive the program, as does
  // the outcome, which is read after it.
  testing_support::XDisplay display;
  testing_support::FrameGate gate;
  testing_support::Outcome outcome;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  {
    testing_support::Program program(dir, gate.environment(), binary);
    gate.program_started();
    const Window window = display.wait_for_window("OpenGL/SDL Demo", kWindowTimeout);
    testing_support::DrawnFrame drawn;
    bool shown = window != 0 && gate.wait_for_frame(drawn, kFrameTimeout);
    // The first frame has already come, so number 3 asks for two more. With no window the loop is
    // not entered.
    for (int i = 1; shown && i < number; ++i) shown = gate.next_frame(drawn, kFrameTimeout);
    if (shown) {
      // Captured before the key is sent and the gate opened, as the program may draw again or end
      // after either.
      frame = Frame(display.capture(window));
      display.tap_key("Escape");
    } else {
      result = ::testing::AssertionFailure() << (window == 0 ? "no window" : "frame " + std::to_string(number) +
                                                                             " never came");
    }
    // Done on failure too, so that the program can run on to its end and its output can join the
    // message.
    gate.open();
    outcome = program.wait(kExitTimeout);
  }
  // The program's standard streams went to files in dir.
  std::error_code ignored;
  for (const char* stream : {".stdout", ".stderr"}) std::filesystem::remove(dir + "/" + stream, ignored);

  // Status 1 is how Escape ends this program, so 0 fails as well. An earlier failure is kept,
  // because it is the first cause.
  if (result && !(outcome.exited && outcome.exit_status == 1)) {
    result = ::testing::AssertionFailure() << "Escape did not end the program with status 1";
  }
  if (result) result = testing_support::no_sanitizer_report(outcome.err);
  if (!result) result << "\nin " << dir << ", standard output:\n" << outcome.out << "standard error:\n" << outcome.err;
  return result;
}

}  // namespace room_tool_testing
