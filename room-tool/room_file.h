// What the verbs share about rooms: a quad's corners and writing a room file
// that reads back exactly. The slot words are the program's, in texture_slots.h.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "polygon.h"
#include "Init_room_file.h"

namespace room_tool {

// The x, y and z of quad q's four rows, in corner order.
std::vector<Point> quad_corners(const load_ret* room, int quad);

// The shortest text that strtof reads back as exactly this value.
std::string room_number(float value);

// The process's umask, which the files and folders the tool makes follow,
// though they are first made private to be written.
mode_t creation_mask();

// Writes the bytes to a temporary file beside path and renames it into
// place, so path holds either its old content or all of the new. On failure
// returns false with the reason and leaves nothing behind.
bool write_whole(const std::string& path, const std::string& bytes, std::string& reason);

}  // namespace room_tool
