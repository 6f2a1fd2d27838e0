// new's simplifier: the stage between the scene the parent has validated and
// the face-to-quad core, which makes a dense model's meshes coarser until its
// room keeps to a budget of quads, so that the room walks at speed.
#pragma once

#include <cstddef>

#include "progress.h"
#include "scene_wire.h"

namespace room_tool {

struct Simplification {
  double deviation = 0;  // the farthest a surface moved, in the scene's coordinates
  // Even at the cap there are more triangles than the budget. Every
  // triangle makes at most one quad, so otherwise the room keeps to it.
  bool capped = false;
};

// The scene's meshes simplified, in place, with one error bound for every
// mesh: the smallest, found by bisection, that leaves at most budget
// triangles, and never more than cap (in the scene's coordinates). Each mesh is simplified
// on its own: first flat parts and straight borders merge where that moves
// nothing, then its inside within the bound, its borders kept as they are.
// Vertices at one place (and, for a material with a picture, at one texture
// coordinate) are taken as one. A mesh the bound leaves no smaller is kept
// as it was; of the others, faces with a corner that is not finite are left
// out, with lines and points. The progress line, when given, shows the stage.
Simplification simplify_scene(ModelScene& scene, size_t budget, double cap, Progress* progress = nullptr);

}  // namespace room_tool
