// info: what a room holds, for people or, as JSON, for scripts.
#pragma once

#include <cstdio>
#include <string>

namespace room_tool {

// The room's counts, slots, bounding box and area on out, as text or JSON.
int info_file(const std::string& path, bool json, FILE* out, FILE* err);

}  // namespace room_tool
