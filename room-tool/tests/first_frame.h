// What the real walkthrough program shows first in a room folder: it is
// started there under the frame gate (tests/support/frame_gate.h), in the X
// server its test runs against, and the frame asked for is read from its
// window before Escape ends it. Tests that use it run under tools/with-xvfb
// (room_tool_display_test in CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rgb.h"
#include "xdisplay.h"

namespace room_tool_testing {

// How far the lit part of a frame reaches from the frame's centre towards
// each edge, as a share of the way there: 1 when it touches the edge, 0 when
// it stops at the centre line, below 0 when it lies wholly on the other side.
struct Reach {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};

class Frame {
 public:
  Frame() = default;
  explicit Frame(testing_support::Screenshot picture);

  const testing_support::Screenshot& picture() const { return picture_; }
  // The share of the frame that is lit: of another colour than the black the
  // program clears to (a texture's own black counts as unlit).
  double lit_share() const { return lit_share_; }
  // All zeros when nothing is lit.
  Reach reach() const { return reach_; }
  // The share of the frame's pixels on a visible edge: where the luminance
  // (0.299 r + 0.587 g + 0.114 b, 0 to 255) changes by kVisibleEdge or more
  // to the next pixel right and the next one down together, |dx| + |dy|.
  static constexpr double kVisibleEdge = 12;
  double edge_share() const { return edge_share_; }
  // The pixels within tolerance of colour in each component. The window
  // keeps 16 bits a pixel, so a colour comes back within about 8 of itself.
  long pixels_near(testing_support::Rgb colour, int tolerance) const;
  // A failure, with the count, unless at least min_pixels are near colour.
  ::testing::AssertionResult shows(testing_support::Rgb colour, int tolerance, long min_pixels) const;

 private:
  testing_support::Screenshot picture_;
  double lit_share_ = 0;
  double edge_share_ = 0;
  Reach reach_;
};

// Starts walkthrough in dir, takes its frame number `frame` (1, the first, is
// the start view, drawn before any input) and ends the program with Escape.
// A failure, with what the program wrote, when it shows no window, never
// draws that frame, or does not end with status 1 on Escape. dir is left as
// it was. binary may be another program that ends by starting walkthrough.
::testing::AssertionResult take_frame(const std::string& dir, Frame& frame, int number = 1,
                                      const std::string& binary = WALKTHROUGH_BIN);

}  // namespace room_tool_testing
