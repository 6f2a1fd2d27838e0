// The scene a model gives, as the confined reader sends it from its child
// process to the tool: the one place that knows the bytes on the pipe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rgb_image.h"

namespace room_tool {

// One mesh where the scene places it: its vertices in world coordinates.
struct SceneMesh {
  uint32_t material = 0;             // index into ModelScene::materials
  std::vector<float> positions;      // x, y, z per vertex
  std::vector<float> uvs;            // s, t per vertex; empty when the mesh has none
  std::vector<uint32_t> face_sizes;  // corners per face
  std::vector<uint32_t> corners;     // vertex indices, face after face
};

// The pictures the child sends are at most this many pixels a side.
constexpr int kMaxTextureSide = 1024;

// The largest scene the tool takes. A material or a mesh costs the tool more
// than its few bytes on the pipe, so their numbers are bounded too, beyond
// what Assimp reads within the child's memory limit (an OBJ of 65537
// materials, a glTF of 2^20 placed meshes exhaust it); the message, by what
// the child can hold within that limit.
constexpr uint32_t kMaxMaterials = 1 << 16;
constexpr uint32_t kMaxMeshes = 1 << 20;
constexpr size_t kMaxMessageBytes = size_t{2} << 30;

struct SceneMaterial {
  std::string name;
  Colour colour{1, 1, 1};  // the base colour (glTF's factor, else the diffuse colour)
  std::string texture;     // the base colour texture as the model names it; "" for none
  RgbImage image;          // decoded when asked for and it could be; else empty
  std::string problem;     // why a named texture gave no image
  std::string file;        // the texture file read, decoded or not; "" for none or one embedded
};

struct ModelScene {
  std::vector<SceneMaterial> materials;
  std::vector<SceneMesh> meshes;
  // Metres in one of the file's units, already applied to the coordinates;
  // declared false when the file says nothing and metres are assumed.
  double metres_per_unit = 1;
  bool unit_declared = false;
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
bool parse_message(std::string_view bytes, SceneMessage& message);

// How far the child has come, sent while it works, before its message.
struct ProgressNote {
  enum class Stage : uint32_t { kReading, kTextures };
  Stage stage = Stage::kReading;
  uint32_t done = 0, total = 0;  // reading: percent of 100; textures: k of n
};

bool send_progress(int fd, const ProgressNote& note);

// What the bytes begin with: a whole note, which is then taken off them into
// note; a note not yet whole, or nothing yet; or anything else, the message.
enum class Front { kNote, kPartNote, kMessage };
Front take_progress(std::string_view& bytes, ProgressNote& note);

}  // namespace room_tool
