// One quad's first row read by the room reader, beside what strtof and atof
// make of the same text: where each of its three fields (a number, the slot,
// the repeat) starts and ends in the line, and the values stored. Header-only,
// for the tests and the fuzz target alike.
#pragma once

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Init_room_file.h"

namespace testing_support {

struct FieldPlace {
  long at = -1;
  long after = -1;
  bool operator==(const FieldPlace& other) const { return at == other.at && after == other.after; }
};

struct FirstRow {
  FieldPlace number, slot, repeat;
  unsigned number_bits = 0;  // the stored float's bits: NaN payloads and -0 count
  int slot_value = 0;
  int repeat_value = 0;
};

// The stored counts: truncated toward zero, saturated to the int range, NaN 0.
inline int truncated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return INT_MAX;
  if (value <= -2147483649.0) return INT_MIN;
  return static_cast<int>(value);
}

inline unsigned bits_of(float value) {
  unsigned bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The row's text as the reader takes it: up to and with the first line feed.
inline std::string first_line(const std::string& row) {
  const size_t feed = row.find('\n');
  return feed == std::string::npos ? row : row.substr(0, feed + 1);
}

// The fields worked out with strtof and strtod (atof's value) themselves: one
// character skipped after each number, nothing read past the line's text.
// An empty row is the file's end: no line, no fields, the row stays zero.
inline FirstRow expected_first_row(const std::string& row) {
  if (row.empty()) return FirstRow{};
  const std::string line = first_line(row);
  const char* text = line.c_str();  // a NUL after the text, as the reader leaves it
  const long length = static_cast<long>(line.size());
  long pos = 0;
  auto place = [&](auto read, auto& value) {
    if (pos >= length) return FieldPlace{length, length};
    char* stop = nullptr;
    value = read(text + pos, &stop);
    const FieldPlace field{pos, stop - text};
    pos = field.after < length ? field.after + 1 : field.after;
    return field;
  };
  float number = 0, slot = 0;
  double repeat = 0;
  FirstRow expected;
  expected.number = place(strtof, number);
  expected.slot = place(strtof, slot);
  expected.repeat = place(strtod, repeat);
  expected.number_bits = bits_of(number);
  expected.slot_value = truncated(slot);
  expected.repeat_value = truncated(repeat);
  return expected;
}

// Notes where the fields of the file's second line lie within it.
class FirstRowWatcher : public RoomReadWatcher {
 public:
  FirstRow row;

  void line(const char* text, size_t) override {
    ++lines_;
    text_ = text;
  }
  void header(int, int) override {}
  void field(Field field, const char* at, const char* after) override {
    if (lines_ != 2) return;
    const FieldPlace place{at - text_, after - text_};
    if (field == Field::kNumber) row.number = place;
    if (field == Field::kSlot) row.slot = place;
    if (field == Field::kRepeat) row.repeat = place;
  }
  void line_end(const char*, const char*) override {}

 private:
  int lines_ = 0;
  const char* text_ = nullptr;
};

// What the reader makes of `row` as the first row of a room of one quad with
// one number per row; the file ends after it.
inline FirstRow read_first_row(const std::string& row) {
  std::string file = "4,1\n" + row;
  FILE* stream = fmemopen(&file[0], file.size(), "r");
  if (stream == nullptr) abort();
  FirstRowWatcher watcher;
  load_ret* room = read_raw_stream(stream, "room.raw", watcher);
  fclose(stream);
  FirstRow read = watcher.row;
  if (room->vertex_count == 4 && room->coords_per_vertex == 1) {
    read.number_bits = bits_of(room->vertices[0]);
    read.slot_value = room->texture_ids[0];
    read.repeat_value = room->texture_repeat[0];
  }
  free(room->vertices);
  free(room->texture_ids);
  free(room->texture_repeat);
  free(room);
  return read;
}

inline bool operator==(const FirstRow& a, const FirstRow& b) {
  return a.number == b.number && a.slot == b.slot && a.repeat == b.repeat && a.number_bits == b.number_bits &&
         a.slot_value == b.slot_value && a.repeat_value == b.repeat_value;
}

inline std::string describe(const FirstRow& row) {
  char text[256];
  snprintf(text, sizeof text, "number [%ld,%ld) bits %08x, slot [%ld,%ld) %d, repeat [%ld,%ld) %d", row.number.at,
           row.number.after, row.number_bits, row.slot.at, row.slot.after, row.slot_value, row.repeat.at,
           row.repeat.after, row.repeat_value);
  return text;
}

}  // namespace testing_support
