// Runs the real walkthrough program one frame at a time: the frame gate
// (tools/frame_gate.cpp), preloaded into it, holds the program after every
// buffer swap, with the frame in its window, until the test lets it go on,
// and tells the test where each frame's camera stood. The test thus knows
// exactly how many frames ran.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace testing_support {

struct Point3 {
  double x, y, z;
};

double distance(Point3 a, Point3 b);

// One drawn frame, as its model-view matrix shows it.
struct DrawnFrame {
  float model_view[16] = {};  // column after column, as OpenGL keeps it

  Point3 eye() const;
  Point3 forward() const;  // unit length
  bool operator==(const DrawnFrame& other) const;
};

class FrameGate {
 public:
  FrameGate();
  ~FrameGate();
  FrameGate(const FrameGate&) = delete;
  FrameGate& operator=(const FrameGate&) = delete;

  // The environment that makes a Program run through the gate.
  std::map<std::string, std::string> environment() const;
  // Drops the program's ends of the pipes once the program runs, so that its
  // end shows as the end of the pipe.
  void program_started();

  // Waits for the frame being drawn to be in the window; the program is held
  // there. False when the program ended or drew nothing within the timeout.
  bool wait_for_frame(DrawnFrame& frame, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Lets the held program go on and waits for its next frame.
  bool next_frame(DrawnFrame& frame, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Lets the program go on, and run freely from now on.
  void open();

 private:
  int from_program_ = -1;  // the test's ends
  int to_program_ = -1;
  int program_writes_ = -1;  // the program's ends
  int program_reads_ = -1;
};

}  // namespace testing_support
