// What a quad of the face-to-quad core takes from its model besides its
// corners: the way its texture turns, its slot and its texture's repeat.
#pragma once

#include <string>
#include <vector>

#include "model_quads.h"

namespace room_tool {

// The corners rotated so that the program's fixed texture coordinates run
// the way the model's own do.
void turn_to_texture(std::vector<QuadCorner>& corners);

// The slot a material's name asks for: a --slot mapping, else the slot word
// that comes first in the name; -1 when neither.
int slot_of_material(const std::string& name, const QuadRules& rules);

// Floor where the face looks up, roof where it looks down, wall otherwise.
int slot_by_facing(Point normal);

struct TextureRepeat {
  int count = 1;
  bool from_coordinates = false;  // else from the face's size in tiles
};

// Whether the material's texture shows on its faces: it names one, and no
// reading of it failed. A face of a material that shows none never needs its
// texture coordinates.
bool shows_texture(const SceneMaterial& material);

// The repeat the face's texture coordinates span, or else its size in tiles.
TextureRepeat texture_repeat(const std::vector<QuadCorner>& corners, bool has_uv, const QuadRules& rules);

}  // namespace room_tool
