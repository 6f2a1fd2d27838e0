// What the verbs share about rooms: a quad's corners and writing a room file
// that reads back exactly. The slot words are the program's, in texture_slots.h.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "polygon.h"
#include "Init_room_file.h"

namespace room_tool {

// The x, y and z of quad q's four rows, in corner order.
std::vector<Point> quad_corners(const load_ret* room, int quad);

// Opens the room file at path and hands the stream to read. False, said on
// err as "PATH: error: ...", when it can't be opened or read to its end.
bool read_room_file(const std::string& path, FILE* err, const std::function<void(FILE*)>& read);

// The shortest text that strtof reads back as exactly this value.
std::string room_number(float value);

// The process's umask, which the files and folders the tool makes follow,
// though they are first made private to be written.
mode_t creation_mask();

// The tool's one writer of files: the bytes go to a temporary file beside
// path, which is renamed into place, so path holds either its old content or
// all of the new. On failure (a file size limit included) it returns false
// with the reason, strerror's words, and leaves nothing behind.
bool write_whole(const std::string& path, const std::string& bytes, std::string& reason);

}  // namespace room_tool
