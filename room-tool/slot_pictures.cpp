// The slots are decided on the model's own quads, so a simplified room has
// the slots, pictures and shades the whole model would.
#include "slot_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "printable.h"
#include "slot_image.h"
#include "texture_slots.h"

namespace room_tool {

namespace {

UvBox uv_box(const ModelQuad& quad) {
  UvBox box{quad.corners[0].s, quad.corners[0].t, quad.corners[0].s, quad.corners[0].t};
  for (const QuadCorner& c : quad.corners) {
    box.s0 = std::min(box.s0, c.s), box.t0 = std::min(box.t0, c.t);
    box.s1 = std::max(box.s1, c.s), box.t1 = std::max(box.t1, c.t);
  }
  return box;
}

// A material as the slots see it: its area, the faces' texture bounds, and
// whether its texture can be shown whole.
struct Look {
  double area = 0;
  std::vector<UvBox> faces;
  bool atlas = false;
};

std::vector<Look> looks_of(const ModelScene& scene, const std::vector<ModelQuad>& quads) {
  std::vector<Look> looks(scene.materials.size());
  for (const ModelQuad& quad : quads) {
    Look& look = looks[quad.material];
    look.area += quad.area;
    if (quad.has_uv) look.faces.push_back(uv_box(quad));
  }
  for (size_t m = 0; m < looks.size(); ++m) {
    looks[m].atlas = scene.materials[m].image.width > 0 && covers_part_only(looks[m].faces);
  }
  return looks;
}

Colour colour_of(const SceneMaterial& material, const Look& look) {
  if (material.image.width == 0) return material.colour;
  return look.atlas ? mean_colour(material.image, look.faces) : mean_colour(material.image);
}

// The texture a material shows whole, which makes its look; "" for one drawn as a colour.
std::string picture_key(const SceneMaterial& material, const Look& look) {
  return material.image.width == 0 || look.atlas ? "" : material.texture;
}

SlotPicture picture_of(const SceneMaterial& material, const Look& look, bool plain) {
  const auto flat = [plain](Colour colour, std::string source) {
    if (plain) return SlotPicture{swatch(colour), true, source};
    return SlotPicture{grid(colour), true, source + ", in squares of 1 m"};
  };
  if (material.image.width == 0) return flat(material.colour, "its colour");
  if (look.atlas) {
    return flat(colour_of(material, look), "the mean colour of the part of " + printable(material.texture) +
                                               " it uses (a texture atlas: the room tiles whole textures)");
  }
  return {material.image, false, "its texture " + printable(material.texture)};
}

// A flat picture's repeat: the face's longest edge in metres, so a square
// of the picture is a metre; at least 1.
int grid_repeat(const ModelQuad& quad, double units_per_metre) {
  double longest = 0;
  for (int c = 0; c < 4; ++c) {
    const Point& a = quad.corners[c].at;
    const Point& b = quad.corners[(c + 1) % 4].at;
    longest = std::max(longest, std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                                          (b.z - a.z) * (b.z - a.z)));
  }
  return std::max(1L, std::lround(longest / units_per_metre));
}

Facing facing_of(const ModelQuad& quad) {
  std::vector<Point> points;
  for (const QuadCorner& c : quad.corners) points.push_back(c.at);
  return facing_of(shape_of(points).normal);
}

// The free slots as shades of the largest slots by the way their faces face
// in the room: each shade slot gets its base's picture at the facing's
// factor.
Shading shade_by_facing(const std::vector<ModelQuad>& quads, const SlotChoice& choice,
                        std::vector<SlotPicture>& pictures) {
  std::vector<std::array<double, kFacingCount>> area(kTextureSlotCount, std::array<double, kFacingCount>{});
  for (const ModelQuad& quad : quads) {
    area[choice.slot_of[quad.material]][static_cast<int>(facing_of(quad))] += quad.area;
  }
  const Shading shading = choose_shades(choice.owner, area);
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    const int base = shading.base[slot];
    if (base < 0) continue;
    const double factor = kShadeFactor[static_cast<int>(shading.facing[slot])];
    pictures[slot] = {shaded(pictures[base].image, factor), pictures[base].flat, ""};
  }
  return shading;
}

}  // namespace

RoomSlots decide_slots(const ModelScene& scene, const std::vector<ModelQuad>& quads,
                       const std::map<std::string, int>& forced, bool plain) {
  RoomSlots slots;
  const std::vector<Look> looks = looks_of(scene, quads);
  std::vector<MaterialUse> uses;
  for (size_t m = 0; m < scene.materials.size(); ++m) {
    uses.push_back({scene.materials[m].name, looks[m].area, colour_of(scene.materials[m], looks[m]),
                    picture_key(scene.materials[m], looks[m])});
  }
  slots.choice = choose_slots(uses, forced);
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    const int owner = slots.choice.owner[slot];
    slots.pictures.push_back(owner >= 0 ? picture_of(scene.materials[owner], looks[owner], plain)
                                        : SlotPicture{swatch(kUnusedSlotColour), true, ""});
  }
  slots.shading.base.assign(kTextureSlotCount, -1);
  if (!plain) slots.shading = shade_by_facing(quads, slots.choice, slots.pictures);
  return slots;
}

void put_in_slots(std::vector<ModelQuad>& quads, const RoomSlots& slots, bool plain, double units_per_metre) {
  for (ModelQuad& quad : quads) {
    const int slot = slots.choice.slot_of[quad.material];
    if (slots.pictures[slot].flat) quad.repeat = plain ? 1 : grid_repeat(quad, units_per_metre);
    quad.slot = plain ? slot : slots.shading.slot(slot, facing_of(quad));
  }
  std::stable_sort(quads.begin(), quads.end(), [](const ModelQuad& a, const ModelQuad& b) { return a.slot < b.slot; });
}

bool write_pictures(const std::string& folder, const std::vector<SlotPicture>& pictures, std::string& reason) {
  if (mkdir((folder + "/Images").c_str(), 0777) != 0) {
    reason = std::string("can't make Images/: ") + strerror(errno);
    return false;
  }
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    if (!write_jpeg(folder + "/" + kTextureSlots[slot].file, pictures[slot].image, reason)) return false;
  }
  return true;
}

}  // namespace room_tool
