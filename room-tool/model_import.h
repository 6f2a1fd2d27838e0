// import: a model that Assimp reads, turned into a room file.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "confined_import.h"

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
};

// Status 0 when the room is written, 1 when the model gives none; the room
// file is then left as it was.
int import_model(const std::string& model, const std::string& room, const ImportOptions& options,
                 FILE* out, FILE* err);

}  // namespace room_tool
