// import: a model that Assimp reads, turned into a room file.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "confined_import.h"
#include "model_quads.h"

namespace room_tool {

struct ImportOptions {
  double scale = 1.0;  // room units per model unit
  double tile = kDefaultTile;
  bool tile_given = false;           // the repeat then follows the size, always
  std::map<std::string, int> slots;  // material name to slot
  ReadOptions reading;
};

// The room file's text for these quads.
std::string room_text(const std::vector<ModelQuad>& quads);

// Status 0 when the room is written, 1 when the model gives none; the room
// file is then left as it was.
int import_model(const std::string& model, const std::string& room, const ImportOptions& options,
                 FILE* out, FILE* err);

}  // namespace room_tool
