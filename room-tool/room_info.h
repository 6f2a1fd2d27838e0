// info: what a room holds, for people or, as JSON, for scripts.
#pragma once

#include <cstdio>
#include <string>

#include "command_line.h"

namespace room_tool {

// The room's counts, slots, bounding box and area on out, as text or JSON.
int info_file(const std::string& path, bool json, FILE* out, FILE* err);

// The info verb: info [--json] ROOM.
void register_info(CLI::App& app, int& status);

}  // namespace room_tool
