// Which of the seven texture slots each material of a model takes.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "polygon.h"
#include "rgb_image.h"

namespace room_tool {

struct MaterialUse {
  std::string name;
  double area = 0;  // of the faces drawn in it; 0 when none is
  Colour colour;    // how it looks: its texture's mean colour, else its base colour
  std::string picture;  // the texture shown whole (a file or an embedded image); "" when drawn as a colour
};

// Materials of one look take one slot: the same picture, or, drawn as
// colours, colours no further apart than this (Euclidean distance in RGB,
// each channel 0 to 1): about 5 of 255 in one channel.
constexpr double kSameColourDistance = 0.02;

// The picture of a slot that no material owns: black, as the background is,
// so the roof triangles in slot 6 show only where they hide the model.
constexpr Colour kUnusedSlotColour{0, 0, 0};

struct SlotChoice {
  std::vector<int> slot_of;  // per material, 0 to 6; -1 for one that no face uses
  std::vector<int> owner;    // per slot, the material whose image fills it; -1 for none
  std::vector<int> look_of;  // per material, the one whose look it shares and whose slot it follows; itself for none
};

// The rules, in order:
// - A material of area 0 (no face drawn in it) takes no slot: -1, even when
//   forced.
// - forced (from --slot NAME=N, slots 0 to 6) decides first: every material
//   of that name takes that slot. Of several forced into one slot the largest
//   owns it.
// - Of the rest, materials of one look (the same picture, or colours within
//   kSameColourDistance of the largest of them) are one: the largest of them
//   stands for all, with their areas added, and the others follow its slot.
// - The rest, largest by area first (equal areas by name, then by their order
//   in the model), take the free slots among 0 to 5 in order.
// - Slot 6 also colours the program's two roof triangles (in every room, at
//   z = 0 and z = -30, from x = -0.2 to 10.2 at y = 10 up to an apex at
//   (5, 12)), which stand in the start view of most placed models. So it is
//   taken only when every other slot is, and then by the darkest of the
//   materials that keep slots of their own (luminance 0.299 r + 0.587 g +
//   0.114 b; of equally dark ones the smallest): against the black background
//   its picture shows least on the triangles. With six materials or fewer
//   slot 6 stays free (owner -1); its picture is then kUnusedSlotColour.
// - With more materials than free slots, the largest keep slots of their own
//   and each other one joins the slot whose owner's colour is nearest its own
//   (Euclidean distance in RGB; of equally near slots the lowest).
SlotChoice choose_slots(const std::vector<MaterialUse>& materials, const std::map<std::string, int>& forced);

// Which way a face faces in the placed room, y up: a floor or a ceiling when
// it faces more up or down than sideways (at 45 degrees a floor or a
// ceiling), else a wall facing more along x or along z (at 45 degrees x).
enum class Facing { kFloor, kCeiling, kWallX, kWallZ };
constexpr int kFacingCount = 4;
Facing facing_of(const Point& normal);

// The share of its slot's picture that a face of each facing is drawn in,
// once that facing has a slot of its own; floors keep the picture as it is.
// Walls facing x and z differ, so a room's corners show, and ceilings differ
// from both.
constexpr double kShadeFactor[kFacingCount] = {1.0, 0.78, 0.85, 0.7};

// Slots left free after the materials, given to shades of theirs.
struct Shading {
  std::vector<int> base;        // per slot, the slot whose picture it shades; -1 when it is no shade
  std::vector<Facing> facing;   // per slot, the faces it is for when it is a shade
  // The slot a face of this base slot and facing is drawn in.
  int slot(int base_slot, Facing facing) const;
};

// area[slot][facing] is the area drawn in each slot, by facing. The free
// slots among 0 to 5 (slot 6, on the roof triangles, stays as it is), lowest
// first, go to shades: first walls facing z, then walls facing x, then
// ceilings, each round to the slots with the most area of that facing
// first (of equals the lowest slot). A slot gets a
// shade for a facing only where it has faces of that facing and faces that
// would stay on it.
Shading choose_shades(const std::vector<int>& owner, const std::vector<std::array<double, kFacingCount>>& area);

}  // namespace room_tool
