// The faces of a model's scene as the room's quads: flat and convex, each
// checked on the coordinates the room file will hold. import and new each
// compose it with rules of their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "polygon.h"
#include "progress.h"
#include "scene_wire.h"

namespace room_tool {

// Room units per repeat of the texture when a face carries no texture
// coordinates: the demo room's walls show about one repeat per 2.5 units.
constexpr double kDefaultTile = 2.5;

// Which triangles become one quad: two in a row that share their first
// corner and the edge from the first one's third corner, as formats of
// triangles write a quad; or any two that share an edge.
enum class Pairing { kTwoInARow, kAnySharedEdge };
// A quad's corners in the model's order, or turned so that it starts at the
// corner where its texture comes out as the model's texture coordinates turn it.
enum class Orientation { kKeepCorners, kTurnToTexture };
// A quad's slot by its material's name, else by its facing; or none, for
// the caller to choose.
enum class SlotRule { kByNameAndFacing, kNone };

struct QuadRules {
  Pairing pairing = Pairing::kTwoInARow;
  Orientation orientation = Orientation::kKeepCorners;
  SlotRule slot = SlotRule::kByNameAndFacing;
  std::map<std::string, int> slots;  // material name to slot, for kByNameAndFacing
  // Where the model stands in the room: room = turned(coordinate) * scale +
  // offset, turned by turn radians about the vertical, from +x towards +z.
  double turn = 0;
  double scale = 1.0;
  Point offset;
  double tile = kDefaultTile;
  bool tile_given = false;  // the repeat then follows the size, always
};

struct QuadCorner {
  Point at;             // in room units, as the room file holds it
  double s = 0, t = 0;  // the model's texture coordinates, t counting up
};

struct ModelQuad {
  QuadCorner corners[4];
  uint32_t material = 0;  // index into the scene's materials
  bool has_uv = false;
  int slot = -1;          // -1 under SlotRule::kNone
  int repeat = 1;
  double area = 0;        // in room units squared
};

// The least box around the corners of the scene's faces (lines and points
// left out) that are finite, in the scene's coordinates; empty when there is
// none.
Box face_bounds(const ModelScene& scene);

// The scene's faces as quads by the rules, or false when there are none or
// they are absurd; what was dropped or given another repeat, and why it
// failed, are said on err as
// "MODEL: warning|error: ...", with the progress line, when given, cleared first.
bool model_quads(const std::string& model, const ModelScene& scene, const QuadRules& rules,
                 std::vector<ModelQuad>& quads, FILE* err, Progress* progress = nullptr);

}  // namespace room_tool
