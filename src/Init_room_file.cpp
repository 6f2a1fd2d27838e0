// The room file's reader: room.raw's text into a load_ret, for the program,
// the room tool and the tests alike. Every number is followed by exactly one
// separator character that is skipped unread, so "8,3", "8;3" and "8 3" all
// read alike. The read position never passes the end of the line's text.
#include "Init_room_file.h"

#include <stdio.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

using Field = RoomReadWatcher::Field;

// The program's own reading: every call to it compiles away.
struct NoWatcher {
  void line(const char*, size_t) {}
  void header(int, int) {}
  void field(Field, const char*, const char*) {}
  void line_end(const char*, const char*) {}
};

float c_library_number(const char* text, char** after, float) { return strtof(text, after); }
double c_library_number(const char* text, char** after, double) { return strtod(text, after); }

// std::from_chars reads the plain decimal numbers that room files hold
// several times faster than the C library, to the same value and end: a
// minus sign at most, then a digit or a point, read without error and not
// stopping at an x (the 0 of a hexadecimal number). True when it read one. A
// C++ library without floating-point from_chars (the web build's) reads none.
#if defined(__cpp_lib_to_chars)
template <class Number>
bool read_plain_decimal(const char* pos, const char* end, Number* value, const char** after) {
  const char* digits = pos < end && *pos == '-' ? pos + 1 : pos;
  if (digits >= end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
  const std::from_chars_result read = std::from_chars(pos, end, *value);
  if (read.ec != std::errc() || (read.ptr < end && (*read.ptr == 'x' || *read.ptr == 'X'))) return false;
  *after = read.ptr;
  return true;
}
#else
template <class Number>
bool read_plain_decimal(const char*, const char*, Number*, const char**) {
  return false;
}
#endif

// The number strtof or strtod (what atof computes) reads at pos, and where
// they stop. Everything on which from_chars' rules differ goes to the C
// library: white space in front, a plus sign, hexadecimal, inf and nan with
// their signs and payloads, numbers out of range, text that is no number. The
// NUL at end stops both.
template <class Number>
Number read_number(const char* pos, const char* end, const char** after) {
  Number value;
  if (read_plain_decimal(pos, end, &value, after)) return value;
  char* stop = nullptr;
  value = c_library_number(pos, &stop, Number{});
  *after = stop;
  return value;
}

// Where the parse stands within the line read.
template <class Watcher>
struct LineCursor {
  const char* pos;
  const char* end;
  Watcher& watcher;

  // Steps over the separator that follows a field.
  void skip_separator() {
    if (pos < end) ++pos;
  }

  float read_float(Field field) { return read<float>(field); }
  double read_double(Field field) { return read<double>(field); }

  template <class Number>
  Number read(Field field) {
    if (pos >= end) {
      watcher.field(field, end, end);
      return 0;
    }
    const char* after = nullptr;
    const Number value = read_number<Number>(pos, end, &after);
    watcher.field(field, pos, after);
    pos = after;
    skip_separator();
    return value;
  }

  void finish() { watcher.line_end(pos, end); }
};

// Truncation toward zero, saturated to the int range; NaN gives 0.
int truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return INT_MAX;
  if (value <= -2147483649.0) return INT_MIN;
  return static_cast<int>(value);
}

// Every record starts as an empty room; a few bytes that can't be had end
// the program, since read_raw never returns null.
load_ret* empty_room() {
  auto* room = static_cast<load_ret*>(calloc(1, sizeof(load_ret)));
  if (room == nullptr) abort();
  return room;
}

// Sizes and zero-fills the arrays, so rows the file never supplies read as
// zeros. A count the data model can't hold leaves the room empty.
bool allocate_room(load_ret* room, int rows, int coords) {
  if (rows <= 0 || coords <= 0 || rows > INT_MAX / coords) return false;
  const size_t quads = static_cast<size_t>(rows / 4 + (rows % 4 != 0));
  room->vertices = static_cast<float*>(calloc(static_cast<size_t>(rows) * coords, sizeof(float)));
  room->texture_ids = static_cast<int*>(calloc(quads, sizeof(int)));
  room->texture_repeat = static_cast<int*>(calloc(quads, sizeof(int)));
  if (room->vertices && room->texture_ids && room->texture_repeat) {
    room->vertex_count = rows;
    room->coords_per_vertex = coords;
    return true;
  }
  free(room->vertices);
  free(room->texture_ids);
  free(room->texture_repeat);
  *room = load_ret{};
  return false;
}

template <class Watcher>
void parse_row(LineCursor<Watcher> line, load_ret* room, int row, bool first_of_quad) {
  const int coords = room->coords_per_vertex;
  float* numbers = room->vertices + static_cast<size_t>(row) * coords;
  for (int i = 0; i < coords; ++i) numbers[i] = line.read_float(Field::kNumber);
  if (first_of_quad) {
    room->texture_ids[row / 4] = truncate_to_int(line.read_float(Field::kSlot));
    room->texture_repeat[row / 4] = truncate_to_int(line.read_double(Field::kRepeat));
  }
  line.finish();
}

// A line of text longer than this ends the reading of the room, as the end of
// the file would: a named pipe, /dev/zero or a file of one endless line would
// otherwise grow the line buffer until memory runs out.
constexpr size_t kMaxLineBytes = size_t{64} << 20;
constexpr size_t kFirstLineCapacity = 256;

// The one buffer for the header and every row: grown by doubling as a line
// needs it, up to the longest line allowed, its line feed and a NUL.
class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { free(data_); }

  void clear() { length_ = 0; }
  size_t length() const { return length_; }

  // False when the buffer can't grow: the line is given up, as getline
  // gives up when its buffer can't be had.
  bool append(char c) {
    if (length_ == capacity_) {
      const size_t capacity = std::min(std::max(2 * capacity_, kFirstLineCapacity), kMaxLineBytes + 2);
      char* grown = static_cast<char*>(realloc(data_, capacity));
      if (grown == nullptr) return false;
      data_ = grown;
      capacity_ = capacity;
    }
    data_[length_++] = c;
    return true;
  }

  // The line's text, without the NUL that ends it, shown to the watcher.
  template <class Watcher>
  LineCursor<Watcher> cursor(Watcher& watcher) const {
    watcher.line(data_, length_ - 1);
    return LineCursor<Watcher>{data_, data_ + length_ - 1, watcher};
  }

 private:
  char* data_ = nullptr;
  size_t length_ = 0;  // bytes held, the NUL included once a line is read
  size_t capacity_ = 0;
};

enum class LineRead { kLine, kEnd, kTooLong };

// One line, its line feed included, as getline reads it (NUL bytes and all).
// A line cut short by the end of the file or a read error is still a line. A
// NUL follows the text, as getline leaves it, so that strtof stops there.
LineRead read_line(FILE* file, LineBuffer& line) {
  line.clear();
  int c;
  while ((c = getc_unlocked(file)) != EOF) {
    if (c != '\n' && line.length() == kMaxLineBytes) return LineRead::kTooLong;
    if (!line.append(static_cast<char>(c))) return LineRead::kEnd;
    if (c == '\n') break;
  }
  if (line.length() == 0 || !line.append('\0')) return LineRead::kEnd;
  return LineRead::kLine;
}

// Reads the next line; false at the end of the reading, with one line on
// standard error when a line too long ended it.
bool next_line(FILE* file, const char* name, long line_number, LineBuffer& line) {
  const LineRead read = read_line(file, line);
  if (read == LineRead::kTooLong) {
    fprintf(stderr, "Couldn't read %s  : line %ld is longer than %zu MiB\n", name, line_number,
            kMaxLineBytes >> 20);
  }
  return read == LineRead::kLine;
}

template <class Watcher>
load_ret* read_room(FILE* file, const char* name, Watcher& watcher) {
  load_ret* room = empty_room();
  LineBuffer line;
  flockfile(file);
  if (next_line(file, name, 1, line)) {
    LineCursor<Watcher> header = line.cursor(watcher);
    const int rows = truncate_to_int(header.read_float(Field::kRowCount));
    const int coords = truncate_to_int(header.read_double(Field::kNumbersPerRow));
    header.finish();
    watcher.header(rows, coords);
    if (allocate_room(room, rows, coords)) {
      for (int row = 0; row < rows; ++row) {
        // The end of the reading is final, so every later row keeps its
        // zeros. Every row before it was read, so the row's place in its
        // quad is simply row % 4. The header is line 1.
        if (!next_line(file, name, row + 2L, line)) break;
        parse_row(line.cursor(watcher), room, row, row % 4 == 0);
      }
    }
  }
  funlockfile(file);
  return room;
}

}  // namespace

load_ret* read_raw_stream(FILE* file, const char* name) {
  NoWatcher watcher;
  return read_room(file, name, watcher);
}

load_ret* read_raw_stream(FILE* file, const char* name, RoomReadWatcher& watcher) {
  return read_room(file, name, watcher);
}

void free_room(load_ret* room) {
  if (room == nullptr) return;
  free(room->vertices);
  free(room->texture_ids);
  free(room->texture_repeat);
  free(room);
}

load_ret* read_raw(const char* path) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) return empty_room();
  load_ret* room = read_raw_stream(file, path);
  fclose(file);
  return room;
}

