// The slots in four steps: the forced materials, the rest joined by their
// looks, the largest looks into the free slots (the roof's slot last, and to
// the darkest of them), and the remainder into the slot whose colour is
// nearest. Then the slots still free take shades of the largest.
#include "slot_choice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "texture_slots.h"

namespace room_tool {

namespace {

double luminance(const Colour& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

double distance_squared(const Colour& a, const Colour& b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// Largest area first; equal areas by name, then by their order in the model.
std::vector<int> largest_first(const std::vector<MaterialUse>& materials, std::vector<int> indices) {
  std::sort(indices.begin(), indices.end(), [&](int a, int b) {
    if (materials[a].area != materials[b].area) return materials[a].area > materials[b].area;
    if (materials[a].name != materials[b].name) return materials[a].name < materials[b].name;
    return a < b;
  });
  return indices;
}

// The darkest; of equally dark ones the last, so the smallest.
int darkest(const std::vector<MaterialUse>& materials, const std::vector<int>& keepers) {
  int pick = keepers.front();
  for (int index : keepers) {
    if (luminance(materials[index].colour) <= luminance(materials[pick].colour)) pick = index;
  }
  return pick;
}

bool same_look(const MaterialUse& a, const MaterialUse& b) {
  if (!a.picture.empty() || !b.picture.empty()) return a.picture == b.picture;
  return distance_squared(a.colour, b.colour) <= kSameColourDistance * kSameColourDistance;
}

// A colour's cell on a grid of kSameColourDistance: colours of one look lie
// in the same cell or in neighbouring ones.
std::array<long, 3> colour_cell(const Colour& c) {
  const auto cell = [](double v) { return std::isfinite(v) ? std::lround(std::floor(v / kSameColourDistance)) : 0L; };
  return {cell(c.r), cell(c.g), cell(c.b)};
}

// Each of the materials, largest first, joins the first larger one of its
// look; the ones that join none stand for their looks, with the areas of
// those that joined them added. Looks are found by their picture's name or
// their colour's cell, so the work grows with the materials, not faster.
std::vector<int> join_looks(std::vector<MaterialUse>& materials, const std::vector<int>& largest, SlotChoice& choice) {
  std::vector<int> leaders;
  std::map<std::string, int> by_picture;
  std::map<std::array<long, 3>, std::vector<int>> by_cell;  // leaders' positions in leaders
  for (int index : largest) {
    const MaterialUse& use = materials[index];
    int leader = -1;
    if (!use.picture.empty()) {
      const auto found = by_picture.find(use.picture);
      if (found != by_picture.end()) leader = found->second;
    } else {
      const std::array<long, 3> cell = colour_cell(use.colour);
      int first = -1;
      for (long dr = -1; dr <= 1; ++dr) {
        for (long dg = -1; dg <= 1; ++dg) {
          for (long db = -1; db <= 1; ++db) {
            const auto found = by_cell.find({cell[0] + dr, cell[1] + dg, cell[2] + db});
            if (found == by_cell.end()) continue;
            for (int position : found->second) {
              if ((first < 0 || position < first) && same_look(materials[leaders[position]], use)) first = position;
            }
          }
        }
      }
      if (first >= 0) leader = leaders[first];
    }
    if (leader < 0) {
      if (use.picture.empty()) {
        by_cell[colour_cell(use.colour)].push_back(static_cast<int>(leaders.size()));
      } else {
        by_picture[use.picture] = index;
      }
      leaders.push_back(index);
    } else {
      choice.look_of[index] = leader;
      materials[leader].area += use.area;
    }
  }
  return leaders;
}

int nearest_slot(const std::vector<MaterialUse>& materials, const SlotChoice& choice, const Colour& colour) {
  int best = -1;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    if (choice.owner[slot] < 0) continue;
    const double d = distance_squared(materials[choice.owner[slot]].colour, colour);
    if (d < best_distance) {
      best = slot;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace

SlotChoice choose_slots(const std::vector<MaterialUse>& given, const std::map<std::string, int>& forced) {
  std::vector<MaterialUse> materials = given;  // a look's area is its materials' together
  SlotChoice choice;
  choice.slot_of.assign(materials.size(), -1);
  choice.owner.assign(kTextureSlotCount, -1);
  choice.look_of.resize(materials.size());
  for (size_t index = 0; index < materials.size(); ++index) choice.look_of[index] = static_cast<int>(index);
  std::vector<int> drawn;
  for (int index = 0; index < static_cast<int>(materials.size()); ++index) {
    if (materials[index].area > 0) drawn.push_back(index);
  }
  std::vector<int> unforced;
  for (int index : largest_first(materials, drawn)) {
    const auto it = forced.find(materials[index].name);
    if (it == forced.end()) {
      unforced.push_back(index);
      continue;
    }
    choice.slot_of[index] = it->second;
    if (choice.owner[it->second] < 0) choice.owner[it->second] = index;
  }
  unforced = largest_first(materials, join_looks(materials, unforced, choice));

  std::vector<int> free_slots;
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    if (choice.owner[slot] < 0 && slot != kRoofSlot) free_slots.push_back(slot);
  }
  const bool roof_free = choice.owner[kRoofSlot] < 0;
  const size_t own_slots = std::min(unforced.size(), free_slots.size() + (roof_free ? 1 : 0));
  std::vector<int> keepers(unforced.begin(), unforced.begin() + own_slots);
  // The roof's slot is taken only when every other one is, and then by the
  // keeper whose picture shows least on the triangles against the black.
  if (roof_free && keepers.size() > free_slots.size()) {
    const int roof = darkest(materials, keepers);
    choice.owner[kRoofSlot] = roof;
    choice.slot_of[roof] = kRoofSlot;
    keepers.erase(std::find(keepers.begin(), keepers.end(), roof));
  }
  for (size_t i = 0; i < keepers.size(); ++i) {
    choice.owner[free_slots[i]] = keepers[i];
    choice.slot_of[keepers[i]] = free_slots[i];
  }
  for (size_t i = own_slots; i < unforced.size(); ++i) {
    choice.slot_of[unforced[i]] = nearest_slot(materials, choice, materials[unforced[i]].colour);
  }
  for (size_t index = 0; index < materials.size(); ++index) {
    choice.slot_of[index] = choice.slot_of[choice.look_of[index]];
  }
  return choice;
}

Facing facing_of(const Point& normal) {
  const double sideways = std::hypot(normal.x, normal.z);
  if (std::fabs(normal.y) >= sideways) return normal.y >= 0 ? Facing::kFloor : Facing::kCeiling;
  return std::fabs(normal.x) >= std::fabs(normal.z) ? Facing::kWallX : Facing::kWallZ;
}

int Shading::slot(int base_slot, Facing face) const {
  for (size_t s = 0; s < base.size(); ++s) {
    if (base[s] == base_slot && facing[s] == face) return static_cast<int>(s);
  }
  return base_slot;
}

Shading choose_shades(const std::vector<int>& owner, const std::vector<std::array<double, kFacingCount>>& area) {
  Shading shading;
  shading.base.assign(kTextureSlotCount, -1);
  shading.facing.assign(kTextureSlotCount, Facing::kFloor);
  std::vector<int> free_slots, owned;
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    if (owner[slot] >= 0) owned.push_back(slot);
    else if (slot != kRoofSlot) free_slots.push_back(slot);
  }
  std::vector<double> staying(kTextureSlotCount, 0);
  for (int slot : owned) {
    for (double a : area[slot]) staying[slot] += a;
  }
  size_t next = 0;
  for (Facing face : {Facing::kWallZ, Facing::kWallX, Facing::kCeiling}) {
    const int f = static_cast<int>(face);
    std::stable_sort(owned.begin(), owned.end(), [&](int a, int b) { return area[a][f] > area[b][f]; });
    for (int slot : owned) {
      const double shaded = area[slot][f];
      if (next == free_slots.size()) return shading;
      if (shaded <= 0 || staying[slot] - shaded <= 0) continue;
      shading.base[free_slots[next]] = slot;
      shading.facing[free_slots[next]] = face;
      staying[slot] -= shaded;
      ++next;
    }
  }
  return shading;
}

}  // namespace room_tool
