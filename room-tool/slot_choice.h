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

struct SlotChoice {
  std::vector<int> slot_of;  // per material, 0 to 6; -1 for one that no face uses
  std::vector<int> owner;    // per slot, the material whose image fills it; -1 for none
};

// forced (from --slot NAME=N) decides first. With seven materials or fewer
// each takes a slot of its own, the largest by area first; with more, the
// seven largest keep slots of their own and each other joins the slot whose
// colour is nearest its own. Slot 6 also colours the program's two roof
// triangles, so it goes to the material where that does least harm.
SlotChoice choose_slots(const std::vector<MaterialUse>& materials,
                        const std::map<std::string, int>& forced);

}  // namespace room_tool
