// Where the start eye stands inside a building (--inside): in a room of its
// lowest storey, looking along a free line to a face.
#pragma once

#include <array>
#include <vector>

#include "placement.h"

namespace room_tool {

// The heights where storeys may stand are those of level faces (whatever
// their winding) that hold at least a tenth of the area of the largest such
// height, in steps of 5 cm; of them, up to eight, lowest first. For each,
// the model's faces are drawn on a grid of the floor plan at eye height,
// eye_height above that floor, with cells of 5 cm (larger for a plan over
// 51 m, so at most 1024 a side). Walls are the cells that the faces crossing
// eye height pass through. A cell is over that storey's floor when the
// highest level face below eye height there is that floor.
//
// A cell is inside when it is over the floor, a wall lies in each of the
// eight directions along the grid's rows, columns and diagonals, and a face
// lies above it (so it is not in a garden or a courtyard). The first storey
// with a room (an inside cell 0.5 m or more from any wall) is the lowest
// storey, else the one whose inside cell lies farthest from a wall. The eye
// stands at the inside cell farthest from a wall (kInRoom).
//
// With no cell inside on any storey tried, the eye stands in the largest
// open space (kInOpenSpace): of the cells over a floor, the one farthest from
// both a wall and the floor's edge, on the lowest storey with 0.5 m of such
// space, else on the one with the most. With no floor either, it stands
// above the middle of the plan, eye_height above the model's lowest point
// (kAbovePlanMiddle).
//
// Farthest is the chamfer distance; of the cells within a cell of the
// farthest, the one nearest their mean, so the middle of a long room.
//
// The model is turned about the vertical so that the start view looks along
// the longest free line from there that ends at a face (a wall within the
// plan, never the open beyond the model), with room round it: of 720 level
// lines, the one whose neighbours within 2 degrees each side all end at a
// wall and run farthest (the least of their runs the largest); with no such
// window, the longest single line that ends at a wall. With no face at eye
// height in any direction the view looks as the start view does
// (looks_at_face false). The floor goes to y = 0. The work is linear in the
// faces, the cells under them and the grid, for each storey tried.
using Facet = std::array<Point, 4>;
Placement place_inside(const std::vector<Facet>& faces, const Box& metres, double eye_height);

}  // namespace room_tool
