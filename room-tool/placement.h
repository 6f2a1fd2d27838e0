// Where a model stands in the room: its metres become room units at a
// person's scale, and it is moved so that the program's start view shows it.
#pragma once

#include "polygon.h"

namespace room_tool {

// The program's eye starts 3 room units above the floor at y = 0; by default
// that is a person's eye, 1.6 m up.
constexpr double kDefaultEyeHeight = 1.6;  // metres

struct Box {
  Point low, high;  // the model's bounds in metres, y up
};

struct Placement {
  double units_per_metre = 0;  // room units per metre of the model
  Point offset;                // room = metres * units_per_metre + offset
  Point eye;                   // where the start eye stands, in the model's metres
};

// Lowest point at y = 0. In front (inside false): centred on the start line
// of sight, its front (the side facing +z) ahead of the eye at the distance
// where the whole model just fits the start view with a small margin, never
// past the far plane and never around the eye. Inside: the eye above the
// centre of the model's floor plan.
Placement place_for_start_view(const Box& metres, double eye_height, bool inside);

}  // namespace room_tool
