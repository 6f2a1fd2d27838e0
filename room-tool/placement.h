// Where a model stands in the room: its metres become room units at a
// person's scale, and it is moved so that the program's start view shows it.
#pragma once

#include <array>
#include <vector>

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
  double turn = 0;             // radians about the vertical, from +x towards +z
  Point offset;                // room = turned(metres) * units_per_metre + offset
  Point eye;                   // where the start eye stands, in the model's metres
  Point look;                  // the start view's level line of sight, in the model's metres, unit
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
Placement place_for_start_view(const Box& metres, double eye_height, bool inside);

// Inside a building (--inside): the heights where storeys may stand are
// those of level faces (whatever their winding) that hold at least a tenth
// of the area of the largest such height, in steps of 5 cm; of them, up to
// eight, lowest first, the first with a room (0.5 m or more from any wall)
// is the lowest storey, else the one with the most room. For each, the
// model's faces are drawn on a grid of the floor plan at eye height,
// eye_height above that floor, with cells of 5 cm (larger for a plan over
// 51 m, so at most 1024 a side). Walls are the cells that the faces
// crossing eye height pass through. A cell is inside when a wall lies in
// each of the eight directions along the grid's rows, columns and
// diagonals, a face lies above it (so it is not in a garden or a courtyard)
// and the highest level face below eye height there is that floor. The eye
// stands at the inside cell farthest from a wall (chamfer distance; of the
// cells within a cell of the farthest, the one nearest their mean, so the
// middle of a long room), and the model is turned about the
// vertical so that the start view looks along the longest free line from
// there with room round it: of 720 level lines, the one whose neighbours
// within 2 degrees each side all run farthest (the least of their runs the
// largest), those that all end at a wall first; the floor goes to y = 0. With no cell inside it is as
// place_for_start_view(metres, eye_height, true). The work is linear in the
// faces, the cells under them and the grid, for each storey tried.
using Facet = std::array<Point, 4>;
Placement place_inside(const std::vector<Facet>& faces, const Box& metres, double eye_height);

}  // namespace room_tool
