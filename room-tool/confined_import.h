// A model read by Assimp in a child process of its own, which may read files
// and write its result to a pipe and nothing else, within limits of memory,
// time and open files. Assimp's parsers have known memory errors, so the
// tool never runs them itself: it checks what the child sends back.
#pragma once

#include <string>

#include "progress.h"
#include "scene_wire.h"

namespace room_tool {

constexpr int kDefaultTimeLimit = 60;  // seconds of the child's processor time, and of waiting for it

struct ReadOptions {
  int time_limit = kDefaultTimeLimit;
  bool any_format = false;  // every importer Assimp has, not only the common formats'
  bool units = false;       // the file's declared unit applied, so coordinates are metres
  bool textures = false;    // each material's base colour texture decoded in the child
};

// The scene the model gives, or false with the reason, a message without the
// model's name, when there is none. How far the reading has come shows on
// progress, when given.
bool read_scene_confined(const std::string& model, const ReadOptions& options, ModelScene& scene,
                         std::string& reason, Progress* progress = nullptr);

}  // namespace room_tool
