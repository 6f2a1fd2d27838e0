// The hash tables the face-to-quad core finds a mesh's places and edges in:
// open addressing on flat arrays, since a mesh of millions of triangles
// makes millions of lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace room_tool {

constexpr uint32_t kNoId = UINT32_MAX;

inline uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

// For each vertex of x, y, z triples, the id of the first vertex at the
// same place, bit for bit (-0 and 0 being one place).
std::vector<uint32_t> vertex_places(const std::vector<float>& xyz);

// For each way between two places, the first edge of a list of the edges
// that run that way; the way and its list's head share a slot, so a probe
// reads one place in memory.
class EdgeTable {
 public:
  explicit EdgeTable(size_t count) {
    size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    slots_.assign(capacity, Slot{});
  }

  // The head of the way's list, added empty (kNoId) when it is new.
  uint32_t& head(uint32_t from, uint32_t to) {
    Slot& slot = slots_[slot_of(from, to)];
    slot.from = from, slot.to = to;
    return slot.head;
  }

  // The head of the way's list; nullptr when no edge has ever run that way.
  uint32_t* find(uint32_t from, uint32_t to) {
    Slot& slot = slots_[slot_of(from, to)];
    return slot.from == kNoId ? nullptr : &slot.head;
  }

  // The table is far larger than the caches: a way's slot is asked for
  // some edges ahead of its use, so the waits for memory overlap.
  void prefetch(uint32_t from, uint32_t to) const { __builtin_prefetch(&slots_[start(from, to)]); }

 private:
  struct Slot {
    uint32_t from = kNoId, to = kNoId, head = kNoId;  // from kNoId: empty
  };

  size_t start(uint32_t from, uint32_t to) const { return mix(uint64_t{from} << 32 | to) & (slots_.size() - 1); }

  size_t slot_of(uint32_t from, uint32_t to) const {
    size_t at = start(from, to);
    while (slots_[at].from != kNoId && (slots_[at].from != from || slots_[at].to != to)) {
      at = (at + 1) & (slots_.size() - 1);
    }
    return at;
  }

  std::vector<Slot> slots_;
};

}  // namespace room_tool
