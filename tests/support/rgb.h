// One pixel's colour, as the tests build pictures and read them back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace testing_support {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

// Within tolerance in each of the three components.
inline bool near_colour(Rgb p, Rgb want, int tolerance) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance;
}

// "r,g,b", for messages.
inline std::string describe(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

}  // namespace testing_support
