// Deterministic garbage for the hostile-input tests.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Deterministic bytes of every value, in lines, each line also holding the
// bytes a text reader is likeliest to stumble on: NUL, 0xFF and CR.
inline std::string garbage_lines(int lines, uint32_t seed) {
  std::string text;
  uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 23);
  };
  for (int line = 0; line < lines; ++line) {
    const int length = 20 + next() % 120;
    for (int i = 0; i < length; ++i) {
      const uint8_t byte = next();
      text += byte == '\n' ? '\xFF' : static_cast<char>(byte);
      if (i == length / 3) text += std::string("\0\xFF\r", 3);
    }
    text += '\n';
  }
  return text;
}

}  // namespace testing_support
