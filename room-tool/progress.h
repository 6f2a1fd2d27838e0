// One line on a terminal that says what a long import is doing, written over
// in place: nothing for work done within about a second, nothing at all
// when the stream is not a terminal.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "scene_wire.h"

namespace room_tool {

class Progress {
 public:
  explicit Progress(FILE* stream);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The line now says text, or will once the quiet second is over.
  void show(const std::string& text);
  // The line shown, when it is due, with what it was last told.
  void refresh();
  // The line is gone, so what follows is written as if it never was.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  FILE* stream_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point drawn_;
  std::string text_;    // on the line
  std::string wanted_;  // to be on it
};

// The line's words for what the confined reader says: "reading 42 %",
// "textures 2 of 5".
std::string progress_text(const ProgressNote& note);

}  // namespace room_tool
