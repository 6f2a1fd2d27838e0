// export: a room turned into a model that Assimp writes.
#pragma once

#include <cstdio>
#include <string>

#include "command_line.h"

namespace room_tool {

struct ExportOptions {
  std::string images;  // refer to the textures in this folder instead of copying them
  std::string format;  // an Assimp exporter's id, in place of the one the extension picks
};

// Status 0 when the model is written, 1 when the room can't be read or the
// model not written.
int export_room(const std::string& room, const std::string& model, const ExportOptions& options,
                FILE* err);

// The export verb: export ROOM -o MODEL.
void register_export(CLI::App& app, int& status);

}  // namespace room_tool
