// The folder new writes a room into, DIR: what it may take, and putting the
// room there whole. new removes nothing it didn't make: DIR is never the
// model, a folder that holds the model or one of its textures, or the working
// directory or a folder above it, and --force replaces only a room folder or
// an empty one.
#pragma once

#include <functional>
#include <string>

#include "scene_wire.h"

namespace room_tool {

// Why new may not make dir a room folder from model, known before the model
// is read; "" when it may.
std::string refusal_before_reading(const std::string& model, const std::string& dir, bool force);

// Why dir may not take the room once the model is read: each reason above
// again, since reading can take a while, or dir holds one of the scene's
// textures; "" when none.
std::string refusal_once_read(const std::string& model, const std::string& dir, bool force,
                              const ModelScene& scene);

// Writes a room's files into the folder it is given, or says why not.
using FolderWriter = std::function<bool(const std::string& folder, std::string& reason)>;

enum class Placed {
  kWhole,     // dir is the new room
  kFailed,    // dir is as it was, and the folders made for it are gone
  kOldLeft,   // dir is the new room, but the old one could not be removed wholly
};

// Makes dir's missing parent folders, builds the room in a temporary folder
// beside dir and renames it into place, with force swapping an old room out;
// reason says what went wrong unless kWhole.
Placed place_folder(const std::string& dir, bool force, const FolderWriter& write, std::string& reason);

}  // namespace room_tool
