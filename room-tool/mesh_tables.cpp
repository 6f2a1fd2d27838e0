#include "mesh_tables.h"

#include <cstring>

namespace room_tool {

namespace {

uint32_t bits(float value) {
  const float f = value + 0.0f;  // -0 and 0 are one place
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  return b;
}

// Ids 0..n-1 in a table with open addressing, each found by the key it
// stands for, which the caller computes from the id.
class IdTable {
 public:
  explicit IdTable(size_t count) {
    size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    slots_.assign(capacity, kNoId);
  }

  // The id whose key equals id's own when there is one; else id, now added.
  template <class Equal>
  uint32_t find_or_add(uint32_t id, uint64_t hash, Equal same_key) {
    for (size_t at = mix(hash) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == kNoId) return slots_[at] = id;
      if (same_key(slots_[at])) return slots_[at];
    }
  }

 private:
  std::vector<uint32_t> slots_;
};

}  // namespace

std::vector<uint32_t> vertex_places(const std::vector<float>& xyz) {
  std::vector<uint32_t> place(xyz.size() / 3);
  IdTable table(place.size());
  for (uint32_t v = 0; v < place.size(); ++v) {
    const float* p = &xyz[3 * size_t{v}];
    const uint64_t hash = (uint64_t{bits(p[0])} << 32 | bits(p[1])) ^ (uint64_t{bits(p[2])} * 0x9e3779b97f4a7c15ULL);
    place[v] = table.find_or_add(v, hash, [&](uint32_t other) {
      const float* q = &xyz[3 * size_t{other}];
      return bits(q[0]) == bits(p[0]) && bits(q[1]) == bits(p[1]) && bits(q[2]) == bits(p[2]);
    });
  }
  return place;
}

}  // namespace room_tool
