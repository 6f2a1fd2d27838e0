// Rooms as the tests compare them: every row's numbers and every quad's slot
// and repeat, read back by the program's own loader.
#pragma once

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

}  // namespace room_tool_test
