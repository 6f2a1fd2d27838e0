// check: a room file read by the program's own loader, its problems
// reported at their line and column.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"

namespace room_tool {

struct Diagnostic {
  int line;
  int column;
  bool error;  // otherwise a warning
  std::string message;
};

// Every problem in the room on the stream that name stands for, in file order.
std::vector<Diagnostic> check_room(FILE* file, const char* name);

// Prints FILE:LINE:COLUMN: error|warning: message for every file on err.
// Status 0 when no file has an error, 1 when one has, 2 when one can't be read.
int check_files(const std::vector<std::string>& paths, FILE* err);

// The check verb: check ROOM...
void register_check(CLI::App& app, int& status);

}  // namespace room_tool
