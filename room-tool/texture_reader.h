// The pictures a model's materials name, decoded in the confined child:
// embedded in the model or a file of its folder (model_files.h), at most
// kMaxTextureSide a side, so that the parent gets pixels, never a file.
#pragma once

#include <assimp/scene.h>

#include <vector>

#include "model_files.h"
#include "scene_wire.h"

namespace room_tool {

// Each material's texture decoded, or why not in its problem, on as many
// threads as there are processors and textures; the tool is told on the
// result pipe as each is done.
void decode_textures(const aiScene* scene, const ModelFolder& folder, std::vector<SceneMaterial>& materials);

}  // namespace room_tool
