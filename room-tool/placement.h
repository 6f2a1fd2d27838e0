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

// units_per_metre is 3 / eye_height (eye_height > 0, in metres): the start
// eye, 3 units above the floor, stands eye_height above the model's floor.
// The lowest point goes to y = 0.
// In front (inside false): the floor plan's centre stands on the level line
// of sight of the start camera, its front (the side facing +z) ahead of the
// eye at the least distance where all eight corners of the box lie inside
// the start view with 5 % to spare on each side (within 95 % of the half
// width and half height), beyond the near plane and within 95 % of the far
// plane. A small model stands where its floor's front edge meets the
// bottom of the view, some 9 units ahead. A model too large to fit within
// the far plane comes as near as the far plane lets it, and its sides spill
// out of the view; one deeper than the whole view still stays beyond the
// near plane, so never around the eye, and its back is cut off.
// Inside: the eye stands above the centre of the floor plan (the x, z centre
// of the box), 3 units above the floor.
// eye is where the start eye stands, in the model's own metres.
Placement place_for_start_view(const Box& metres, double eye_height, bool inside);

}  // namespace room_tool
