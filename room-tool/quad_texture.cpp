#include "quad_texture.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "room_quads.h"
#include "texture_slots.h"

namespace room_tool {

namespace {

constexpr int kWall = 0, kFloor = 5, kRoof = 6;

// The texture coordinates the program gives a quad's corners, with the
// image's top row at 0, as a direction from the quad's middle.
Point program_direction(int corner) {
  return {-static_cast<double>(kCornerTexCoords[corner][0]), -static_cast<double>(kCornerTexCoords[corner][1]), 0};
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

int clamp_repeat(double repeat) {
  if (!(repeat >= 1)) return 1;
  return repeat >= INT_MAX ? INT_MAX : static_cast<int>(std::lround(repeat));
}

}  // namespace

// The rotation whose corners' coordinates agree best with the program's, as
// seen from the quad's middle. A mirrored mapping has no rotation that
// matches; it gets the nearest.
void turn_to_texture(std::vector<QuadCorner>& corners) {
  double s_mid = 0, t_mid = 0;
  for (const QuadCorner& c : corners) s_mid += c.s / 4, t_mid += c.t / 4;
  int best = 0;
  double best_agreement = -1e300;
  for (int turn = 0; turn < 4; ++turn) {
    double agreement = 0;
    for (int k = 0; k < 4; ++k) {
      const QuadCorner& c = corners[(k + turn) % 4];
      const Point p = program_direction(k);
      // The model counts t up from the image's bottom row, the program down from its top.
      agreement += p.x * (c.s - s_mid) + p.y * (t_mid - c.t);
    }
    if (agreement > best_agreement + 1e-12) best_agreement = agreement, best = turn;
  }
  std::rotate(corners.begin(), corners.begin() + best, corners.end());
}

int slot_of_material(const std::string& name, const QuadRules& rules) {
  const auto mapped = rules.slots.find(name);
  if (mapped != rules.slots.end()) return mapped->second;
  const std::string text = lower(name);
  int slot = -1;
  size_t first = std::string::npos;
  auto consider = [&](const char* word, int word_slot) {
    const size_t at = text.find(word);
    if (at != std::string::npos && (first == std::string::npos || at < first)) {
      first = at;
      slot = word_slot;
    }
  };
  for (int s = 0; s < kTextureSlotCount; ++s) consider(kTextureSlots[s].word, s);
  consider("ceiling", kRoof);
  return slot;
}

int slot_by_facing(Point normal) {
  const double up = normal.y;
  if (std::fabs(up) < std::fabs(normal.x) || std::fabs(up) < std::fabs(normal.z)) return kWall;
  return up > 0 ? kFloor : kRoof;
}

bool shows_texture(const SceneMaterial& material) { return !material.texture.empty() && material.problem.empty(); }

TextureRepeat texture_repeat(const std::vector<QuadCorner>& corners, bool has_uv, const QuadRules& rules) {
  double span = 0;
  if (has_uv && !rules.tile_given) {
    for (const QuadCorner& a : corners) {
      for (const QuadCorner& b : corners) span = std::max({span, std::fabs(a.s - b.s), std::fabs(a.t - b.t)});
    }
    return {clamp_repeat(span), true};
  }
  for (size_t i = 0; i < corners.size(); ++i) {
    span = std::max(span, length(corners[i].at - corners[(i + 1) % corners.size()].at));
  }
  return {clamp_repeat(span / rules.tile), false};
}

}  // namespace room_tool
