// Runs the real walkthrough-room in a directory of its own and collects what
// it writes and how it ends.
#pragma once

#include <string>
#include <vector>

#include "temp_dir.h"

namespace room_tool_test {

// The tests' own temporary directory.
using Scratch = testing_support::TempDir;

struct Outcome {
  int status = -1;  // exit status; -1 when the tool did not exit by itself
  std::string out;
  std::string err;
  long peak_kilobytes = 0;  // the largest resident set of the tool or of a process it waited for
};

// Runs program with these arguments in dir (the tool unless named).
Outcome run_in(const std::string& dir, const std::vector<std::string>& args,
           const std::string& program = ROOM_TOOL_BIN);

}  // namespace room_tool_test
