// The loader tells a watcher where each field starts and where its number
// ends; from that and the record it returns, every finding gets its place.
// A row is always the line after the one before it, so row r is line r + 2.
// Where a new check goes, by what it judges:
//   a single field as it is read (text that is no number):  Checker::field
//   a row as a whole (too short, text after its last field): Checker::line_end
//   the header's counts, once the file is read:              header_counts
//   the rows against the count (missing, or lines left):     Checker::finish
//   a quad (its slot, its repeat, its shape):                quads, shape
#include "room_check.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Init_room_file.h"
#include "room_file.h"

namespace room_tool {

namespace {

using Field = RoomReadWatcher::Field;

constexpr int kHeaderLine = 1;
int line_of_row(int row) { return row + 2; }

bool blank(const char* from, const char* to) {
  return std::all_of(from, to, [](char c) { return isspace(static_cast<unsigned char>(c)); });
}

const char* skip_blanks(const char* from, const char* to) {
  while (from < to && isspace(static_cast<unsigned char>(*from))) ++from;
  return from;
}

// The text that stands where a number was wanted, as the message quotes it:
// up to the next separator.
std::string word_at(const char* from, const char* to) {
  const char* end = from + 1;
  if (*from != ',') {
    while (end < to && !isspace(static_cast<unsigned char>(*end)) && *end != ',') ++end;
  }
  return std::string(from, std::min<size_t>(end - from, 20));
}

// What is left of a line, as the message quotes it.
std::string rest_at(const char* from, const char* to) {
  const char* end = to;
  while (end > from && isspace(static_cast<unsigned char>(end[-1]))) --end;
  return end - from > 20 ? std::string(from, 20) + "..." : std::string(from, end);
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

struct FieldPlace {
  int column = 0;
  bool present = false;
};

class Checker : public RoomReadWatcher {
 public:
  void line(const char* text, size_t length) override {
    ++line_;
    start_ = text;
    end_ = text + length;
    fields_ = 0;
    missing_column_ = 0;
    last_bad_ = nullptr;
  }

  void header(int rows, int coords) override {
    rows_ = rows;
    coords_ = coords;
  }

  void field(Field field, const char* at, const char* after) override {
    const bool present = at != after;
    if (present) {
      ++fields_;
    } else if (blank(at, end_)) {
      if (missing_column_ == 0) missing_column_ = column(std::min(at, text_end()));
    } else {
      not_a_number(at);
    }
    const FieldPlace place{column(at), present};
    switch (field) {
      case Field::kRowCount: rows_place_ = place; break;
      case Field::kNumbersPerRow: coords_place_ = place; break;
      case Field::kSlot: slot_places_.push_back(place); break;
      case Field::kRepeat: repeat_places_.push_back(place); break;
      case Field::kNumber: break;
    }
  }

  void line_end(const char* rest, const char* end) override {
    if (line_ > kHeaderLine && missing_column_ != 0) short_row();
    const char* text = skip_blanks(rest, end);
    if (text < end) {
      warn(line_, column(text),
           format("'%s' after the last field that is read is ignored", rest_at(text, end).c_str()));
    }
  }

  // Everything the record and the rest of the file tell, once reading is done.
  std::vector<Diagnostic> finish(const load_ret* room, FILE* file) {
    const int rows_read = line_ > kHeaderLine ? line_ - kHeaderLine : 0;
    const int lines_after = count_lines_left(file);
    if (line_ >= kHeaderLine && header_counts(room, lines_after)) {
      if (rows_read < rows_) {
        const int missing = rows_ - rows_read;
        error(line_ + 1, 1,
              format("the file ends after %d of the %d announced rows: %s", rows_read, rows_,
                     missing == 1 ? "the missing row reads as zeros"
                                  : format("the %d missing rows read as zeros", missing).c_str()));
      } else if (lines_after > 0) {
        warn(line_ + 1, 1,
             format("%d line%s after the last announced row %s never read", lines_after,
                    lines_after == 1 ? "" : "s", lines_after == 1 ? "is" : "are"));
      }
      quads(room);
    }
    std::stable_sort(found_.begin(), found_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return std::move(found_);
  }

 private:
  int column(const char* at) const { return static_cast<int>(at - start_) + 1; }

  // Where the line's text ends, before its line feed or carriage return.
  const char* text_end() const {
    const char* end = end_;
    while (end > start_ && (end[-1] == '\n' || end[-1] == '\r')) --end;
    return end;
  }

  void error(int line, int column, std::string message) {
    found_.push_back({line, column, true, std::move(message)});
  }
  void warn(int line, int column, std::string message) {
    found_.push_back({line, column, false, std::move(message)});
  }

  // Text that reads as 0 takes one field per character it starts; the first
  // of them explains the rest.
  void not_a_number(const char* at) {
    const bool same_word = last_bad_ != nullptr && at == last_bad_ + 1;
    last_bad_ = at;
    if (same_word) return;
    const char* text = skip_blanks(at, end_);
    error(line_, column(text),
          format("'%s' is not a number: it reads as 0", word_at(text, end_).c_str()));
  }

  void short_row() {
    const int row = line_ - kHeaderLine - 1;
    if (row % 4 == 0) {
      error(line_, missing_column_,
            format("the first row of a quad needs %d numbers, a slot and a repeat; it has %d "
                   "fields: the missing ones read as 0",
                   coords_, fields_));
    } else {
      error(line_, missing_column_,
            format("a row needs %d numbers; it has %d: the missing ones read as 0", coords_,
                   fields_));
    }
  }

  // Lines the loader never reached that hold anything but blanks.
  static int count_lines_left(FILE* file) {
    char* buffer = nullptr;
    size_t capacity = 0;
    int count = 0;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, file)) >= 0) {
      if (!blank(buffer, buffer + length)) ++count;
    }
    free(buffer);
    return count;
  }

  // The header's own findings; false when they leave no rows to judge.
  bool header_counts(const load_ret* room, int lines_after) {
    const bool holds_rows = lines_after > 0;
    if (rows_ <= 0 || coords_ <= 0) {
      if (!holds_rows) return false;
      const bool rows_bad = rows_ <= 0;
      const FieldPlace& place = rows_bad ? rows_place_ : coords_place_;
      error(kHeaderLine, place.column,
            format("%s of %d: the room is empty and the rows below are never read",
                   rows_bad ? "a row count" : "numbers per row", rows_bad ? rows_ : coords_));
      return false;
    }
    if (room->vertex_count == 0) {
      error(kHeaderLine, rows_place_.column,
            format("%d rows of %d numbers are more than the program can hold: the room is empty",
                   rows_, coords_));
      return false;
    }
    if (rows_ % 4 != 0) {
      error(kHeaderLine, rows_place_.column,
            format("%d rows are not a multiple of 4: %s listed but not drawn", rows_,
                   rows_ % 4 == 1 ? "the last row is" : format("the last %d rows are", rows_ % 4).c_str()));
    }
    if (coords_ < 3) {
      error(kHeaderLine, coords_place_.column,
            format("%d number%s per row %s fewer than x, y and z: nothing is drawn", coords_,
                   coords_ == 1 ? "" : "s", coords_ == 1 ? "is" : "are"));
    }
    return true;
  }

  void quads(const load_ret* room) {
    const int count = drawable_quad_count(room);
    // Quads past the end of the file keep their zeros; the end is reported once.
    const int read = std::min<int>(count, static_cast<int>(slot_places_.size()));
    for (int q = 0; q < read; ++q) {
      const int line = line_of_row(4 * q);
      const int slot = room->texture_ids[q];
      if (slot < 0 || slot >= kTextureSlotCount) {
        error(line, slot_places_[q].column,
              format("slot %d is outside 0..%d: the quad is drawn untextured", slot,
                     kTextureSlotCount - 1));
      }
      const int repeat = room->texture_repeat[q];
      if (repeat <= 0 && repeat_places_[q].present) {
        warn(line, repeat_places_[q].column,
             format("a repeat of %d: the texture is not laid across the quad as it should be",
                    repeat));
      }
      shape(quad_corners(room, q), line);
    }
  }

  void shape(const std::vector<Point>& corners, int line) {
    const Shape s = shape_of(corners);
    switch (s.form) {
      case Form::kConvex: break;
      case Form::kZeroArea: warn(line, 1, "the quad has zero area: nothing of it is seen"); break;
      case Form::kNotFinite: error(line, 1, "a corner of the quad is not a finite number"); break;
      case Form::kNotFlat:
        error(line, 1,
              format("the quad is not flat: a corner lies %g from its best plane (tolerance %g)",
                     s.off_plane, s.tolerance));
        break;
      case Form::kCrossing: error(line, 1, "the quad crosses itself"); break;
      case Form::kNotConvex: error(line, 1, "the quad is not convex"); break;
    }
  }

  int line_ = 0;
  const char* start_ = nullptr;
  const char* end_ = nullptr;
  int fields_ = 0;
  int missing_column_ = 0;
  const char* last_bad_ = nullptr;
  int rows_ = 0;
  int coords_ = 0;
  FieldPlace rows_place_, coords_place_;
  std::vector<FieldPlace> slot_places_, repeat_places_;
  std::vector<Diagnostic> found_;
};

}  // namespace

std::vector<Diagnostic> check_room(FILE* file, const char* name) {
  Checker checker;
  RoomPtr room(read_raw_stream(file, name, checker));
  return checker.finish(room.get(), file);
}

int check_files(const std::vector<std::string>& paths, FILE* err) {
  int status = 0;
  for (const std::string& path : paths) {
    const bool read = read_room_file(path, err, [&](FILE* file) {
      for (const Diagnostic& d : check_room(file, path.c_str())) {
        fprintf(err, "%s:%d:%d: %s: %s\n", path.c_str(), d.line, d.column, d.error ? "error" : "warning",
                d.message.c_str());
        if (d.error) status = std::max(status, 1);
      }
    });
    if (!read) status = 2;
  }
  return status;
}

void register_check(CLI::App& app, int& status) {
  auto rooms = std::make_shared<std::vector<std::string>>();
  CLI::App* verb = add_verb(app, "check", "Report where each room does not draw as written: FILE:LINE:COLUMN");
  verb->add_option("ROOM", *rooms, "room files")->required();
  verb->callback([rooms, &status] { status = check_files(*rooms, stderr); });
}

}  // namespace room_tool
