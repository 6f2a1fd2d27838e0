// The scene a model gives, as the confined reader sends it from its child
// process to the tool: the one place that knows the bytes on the pipe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace room_tool {

// One mesh where the scene places it: its vertices in world coordinates.
struct SceneMesh {
  uint32_t material = 0;             // index into ModelScene::materials
  std::vector<float> positions;      // x, y, z per vertex
  std::vector<float> uvs;            // s, t per vertex; empty when the mesh has none
  std::vector<uint32_t> face_sizes;  // corners per face
  std::vector<uint32_t> corners;     // vertex indices, face after face
};

struct ModelScene {
  std::vector<std::string> materials;  // names
  std::vector<SceneMesh> meshes;
};

// What the child says: the scene, or why there is none.
struct SceneMessage {
  enum class Kind : uint32_t { kScene, kRefused, kOtherFormat };
  Kind kind = Kind::kScene;
  std::string text;  // Assimp's reason, or the name of the format it detected
  ModelScene scene;
};

// Writes the whole message to fd; false when the pipe won't take it.
bool send_message(int fd, const SceneMessage& message);

// Reads a message back, checking every count against the bytes there are
// and every index against what it indexes; false when anything is off.
bool parse_message(const std::string& bytes, SceneMessage& message);

}  // namespace room_tool
