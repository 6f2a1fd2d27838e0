// import: a model that Assimp reads, turned into a room file.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"
#include "confined_import.h"
#include "polygon.h"

namespace room_tool {

// Room units per repeat of the texture when a face carries no texture
// coordinates: the demo room's walls show about one repeat per 2.5 units.
constexpr double kDefaultTile = 2.5;

struct ImportOptions {
  double scale = 1.0;
  double tile = kDefaultTile;
  bool tile_given = false;           // the repeat then follows the size, always
  std::map<std::string, int> slots;  // material name to slot
  ReadOptions reading;
  // new's rules: triangles that share any edge are joined, not only two in a
  // row, and each quad starts at the corner where its texture comes out
  // turned as the model's texture coordinates turn it.
  bool join_any_edge = false;
  bool turn_to_texture = false;
};

struct QuadCorner {
  Point at;
  double s = 0, t = 0;  // the model's texture coordinates, t counting up
};

struct ModelQuad {
  QuadCorner corners[4];
  uint32_t material = 0;  // index into the scene's materials
  bool has_uv = false;
  int slot = 0;           // by import's rule: the material's name, else the facing
  int repeat = 1;
};

// The scene's faces as quads by import's rules (coordinates times
// options.scale), or false when there are none or they are absurd; what was
// dropped and why it failed are said on err as "MODEL: warning|error: ...".
bool model_quads(const std::string& model, const ModelScene& scene, const ImportOptions& options,
                 std::vector<ModelQuad>& quads, FILE* err);

// The room file's text for these quads.
std::string room_text(const std::vector<ModelQuad>& quads);

// Status 0 when the room is written, 1 when the model gives none; the room
// file is then left as it was.
int import_model(const std::string& model, const std::string& room, const ImportOptions& options,
                 FILE* out, FILE* err);

// The import verb: import MODEL -o ROOM.
void register_import(CLI::App& app, int& status);

}  // namespace room_tool
