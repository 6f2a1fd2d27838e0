// The room tool run, by the tests' one runner, in a directory of its own.
#pragma once

#include <string>
#include <vector>

#include "process.h"
#include "temp_dir.h"

namespace room_tool_test {

// The tests' own temporary directory.
using Scratch = testing_support::TempDir;

using testing_support::Outcome;

// Runs program (the tool unless named) with these arguments in dir, to its end.
inline Outcome run_in(const std::string& dir, const std::vector<std::string>& args,
                      const std::string& program = ROOM_TOOL_BIN) {
  return testing_support::run_in(dir, args, program);
}

}  // namespace room_tool_test
