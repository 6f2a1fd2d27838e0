// page: a room folder as one web page, the browser's build of the program
// with the folder's room.raw and seven textures in it.
#pragma once

#include <cstdio>
#include <string>

#include "command_line.h"

namespace room_tool {

// Where the browser's build of the program is looked for, from the tool's own
// place, so that an installation and a build tree alike find theirs:
// ../share/walkthrough/walkthrough.html beside the tool's folder.
std::string browser_program_path();

// Status 0 when FILE holds the whole page, 1 when DIR lacks a file the
// program loads, the program isn't there or FILE can't be written: FILE is
// then as it was.
int write_page(const std::string& dir, const std::string& file, const std::string& program, FILE* out,
               FILE* err);

// The page verb: page DIR FILE.
void register_page(CLI::App& app, int& status);

}  // namespace room_tool
