/*
 * Turns what a test checks into plain values that can be compared. The loader's room is copied
 * into vectors, which difference walks in a fixed order, row count, then rows, then quads,
 * stopping at the first mismatch. A folder becomes a sorted map from relative path to bytes, so
 * two snapshots compare with ==.
 */
#include "room_compare.h"

#include <filesystem>

#include "temp_dir.h"

#include "Init_room_file.h"

namespace room_tool_test {

RoomRows read_room(const std::string& path) {
  load_ret* room = read_raw(path.c_str());
  RoomRows out;
  out.coords = room->coords_per_vertex;
  // With no coordinates per vertex there are no rows, and so no quads below either.
  const int rows = room->coords_per_vertex > 0 ? room->vertex_count : 0;
  for (int r = 0; r < rows; ++r) {
    const float* row = room->vertices + static_cast<size_t>(r) * room->coords_per_vertex;
    out.rows.emplace_back(row, row + room->coords_per_vertex);
  }
  // Four rows make a quad, and rows left over have none: 10 rows give 2 slots and 2 repeats.
  for (int q = 0; q < rows / 4; ++q) {
    out.slots.push_back(room->texture_ids[q]);
    out.repeats.push_back(room->texture_repeat[q]);
  }
  free_room(room);
  return out;
}

namespace {

std::string row_text(const std::vector<float>& row) {
  std::string text;
  // The comma goes before each value but the first: 1 and 2.5 give "1.000000,2.500000".
  for (float v : row) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

}  // namespace

std::string difference(const RoomRows& expected, const RoomRows& actual) {
  if (expected.rows.size() != actual.rows.size()) {
    return "rows: " + std::to_string(expected.rows.size()) + " expected, " +
           std::to_string(actual.rows.size()) + " read";
  }
  for (size_t r = 0; r < expected.rows.size(); ++r) {
    const auto& a = expected.rows[r];
    const auto& b = actual.rows[r];
    if (a != b) {
      return "row " + std::to_string(r) + ": " + row_text(a) + " expected, " + row_text(b) + " read";
    }
  }
  // Rooms from read_room with equally many rows have equally many quads, so one index serves both.
  for (size_t q = 0; q < expected.slots.size(); ++q) {
    if (expected.slots[q] != actual.slots[q] || expected.repeats[q] != actual.repeats[q]) {
      return "quad " + std::to_string(q) + ": slot " + std::to_string(expected.slots[q]) +
             " repeat " + std::to_string(expected.repeats[q]) + " expected, slot " +
             std::to_string(actual.slots[q]) + " repeat " + std::to_string(actual.repeats[q]) +
             " read";
    }
  }
  return "";
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      // The slash keeps an empty folder distinct from an empty file of the same name.
      all[name + "/"] = "";
    } else {
      all[name] = testing_support::read_file(entry.path());
    }
  }
  return all;
}

}  // namespace room_tool_test
