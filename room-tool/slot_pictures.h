// new's slots for a model: each material's slot, each slot's picture and
// the shades by facing, decided on the quads of the whole model; then put on
// the quads the room is written with, which may be fewer once simplified.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model_quads.h"
#include "rgb_image.h"
#include "scene_wire.h"
#include "slot_choice.h"

namespace room_tool {

// Each slot's picture and the report's words for where it came from.
struct SlotPicture {
  RgbImage image;
  bool flat = true;  // a colour, which its quads tile once a metre (once, plain)
  std::string source;
};

struct RoomSlots {
  SlotChoice choice;
  Shading shading;  // no shades, plain
  std::vector<SlotPicture> pictures;
};

// The slots by the model's quads as the face-to-quad core gives them, slots
// chosen by their materials (forced by --slot first).
RoomSlots decide_slots(const ModelScene& scene, const std::vector<ModelQuad>& quads,
                       const std::map<std::string, int>& forced, bool plain);

// Each quad in its material's slot, or that slot's shade for its facing,
// with a flat picture's repeat: once, plain, else once a metre. The quads
// then go slot by slot, each slot's in the order they came, so the program
// changes texture once a slot.
void put_in_slots(std::vector<ModelQuad>& quads, const RoomSlots& slots, bool plain, double units_per_metre);

// The folder's Images/ with the seven slots' pictures; false with the reason when not.
bool write_pictures(const std::string& folder, const std::vector<SlotPicture>& pictures, std::string& reason);

}  // namespace room_tool
