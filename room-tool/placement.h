// Where a model stands in the room: its metres become room units at a
// person's scale, and it is moved so that the program's start view shows it.
#pragma once

#include "point.h"

namespace room_tool {

// The program's eye starts 3 room units above the floor at y = 0; by default
// that is a person's eye, 1.6 m up.
constexpr double kDefaultEyeHeight = 1.6;  // metres

// Where the start eye was put: in front of the model, or by --inside in a
// room, in the largest open space of a model with no room, or above the
// middle of the plan of one with no floor either.
enum class Standing { kInFront, kInRoom, kInOpenSpace, kAbovePlanMiddle };

struct Placement {
  double units_per_metre = 0;  // room units per metre of the model
  double turn = 0;             // radians about the vertical, from +x towards +z
  Point offset;                // room = turned(metres) * units_per_metre + offset
  Point eye;                   // where the start eye stands, in the model's metres
  Point look;                  // the start view's level line of sight, in the model's metres, unit
  Standing standing = Standing::kInFront;
  bool looks_at_face = false;  // inside: the line of sight ends at a face at eye height
};

// A point of the model, in metres, where it stands in the room.
Point to_room(const Placement& placed, const Point& metres);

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
// metres is the model's box in metres, y up.
Placement place_for_start_view(const Box& metres, double eye_height, bool inside);

// The placement whose start eye stands at eye, in the model's metres, and
// looks along the level line at angle radians from +x towards +z; the
// height eye_height below the eye goes to the room's floor, y = 0.
Placement looking_from(const Point& eye, double angle, double eye_height);

}  // namespace room_tool
