// Rooms as the tests compare them: every row's numbers and every quad's slot
// and repeat, read back by the program's own loader; and folders, file by
// file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace room_tool_test {

struct RoomRows {
  int coords = 0;
  std::vector<std::vector<float>> rows;
  std::vector<int> slots;
  std::vector<int> repeats;
};

RoomRows read_room(const std::string& path);

// An empty string when the rooms have the same rows, compared as
// single-precision values, slots and repeats; otherwise the first difference.
std::string difference(const RoomRows& expected, const RoomRows& actual);

// Every file and folder under dir, a folder's name with a slash, each file
// with its bytes: what a run must leave as it was.
std::map<std::string, std::string> snapshot(const std::string& dir);

}  // namespace room_tool_test
