// Which of the seven texture slots each material of a model takes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace room_tool {

struct MaterialUse {
  std::string name;
  double area = 0;  // of the faces drawn in it; 0 when none is
  Colour colour;    // how it looks: its texture's mean colour, else its base colour
};

// The picture of a slot that no material owns: black, as the background is,
// so the roof triangles in slot 6 show only where they hide the model.
constexpr Colour kUnusedSlotColour{0, 0, 0};

struct SlotChoice {
  std::vector<int> slot_of;  // per material, 0 to 6; -1 for one that no face uses
  std::vector<int> owner;    // per slot, the material whose image fills it; -1 for none
};

// The rules, in order:
// - A material of area 0 (no face drawn in it) takes no slot: -1, even when
//   forced.
// - forced (from --slot NAME=N, slots 0 to 6) decides first: every material
//   of that name takes that slot. Of several forced into one slot the largest
//   owns it.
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

}  // namespace room_tool
