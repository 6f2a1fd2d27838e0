// The room file's reader: read_raw for the program, the stream parser and its
// watcher for the tools and tests that point at a place in the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "room_quads.h"

// Never returns null: a missing or unreadable file gives an empty room. A
// line longer than 64 MiB ends the reading, with one line on standard error.
load_ret* read_raw(const char* path);
// The program keeps its room to the end; tools and tests release theirs.
void free_room(load_ret* room);

// A room that releases itself, for the tools and tests that read many.
struct RoomDeleter {
  void operator()(load_ret* room) const { free_room(room); }
};
using RoomPtr = std::unique_ptr<load_ret, RoomDeleter>;

// The parser behind read_raw, on an open stream that name stands for in the
// message; the stream stays open.
load_ret* read_raw_stream(FILE* file, const char* name);

// What the parser meets as it reads, for tools that point at a place in the
// file: each line as it was read, the header's counts once they are
// known, every field where it starts and where its number ends (the same
// place when no number could be read, the line's end when the line has run
// out) and what is left unread of each line. The program reads without one.
class RoomReadWatcher {
 public:
  enum class Field { kRowCount, kNumbersPerRow, kNumber, kSlot, kRepeat };
  virtual ~RoomReadWatcher() = default;
  virtual void line(const char* text, size_t length) = 0;
  virtual void header(int rows, int coords) = 0;
  virtual void field(Field field, const char* at, const char* after) = 0;
  virtual void line_end(const char* rest, const char* end) = 0;
};
load_ret* read_raw_stream(FILE* file, const char* name, RoomReadWatcher& watcher);
