// The room tool's reader of its confined child's message on arbitrary bytes,
// then every read the tool makes of a scene it accepted: each corner's
// position and texture coordinates, each material a mesh names, each
// picture's pixels, so that AddressSanitizer checks them against the arrays
// the reader sized.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scene_wire.h"

namespace {

volatile float float_sink;
volatile unsigned char byte_sink;

void read_like_the_tool(const room_tool::ModelScene& scene) {
  for (const room_tool::SceneMaterial& material : scene.materials) {
    const room_tool::RgbImage& image = material.image;
    if (image.pixels.size() != size_t{3} * image.width * image.height) abort();
    if (!image.pixels.empty()) byte_sink = byte_sink + image.pixels.back();
  }
  for (const room_tool::SceneMesh& mesh : scene.meshes) {
    byte_sink = byte_sink + static_cast<unsigned char>(scene.materials.at(mesh.material).name.size());
    size_t corner = 0;
    for (uint32_t size : mesh.face_sizes) {
      for (uint32_t c = 0; c < size; ++c, ++corner) {
        const uint32_t v = mesh.corners[corner];
        float_sink = float_sink + mesh.positions[3 * v] + mesh.positions[3 * v + 2];
        if (!mesh.uvs.empty()) float_sink = float_sink + mesh.uvs[2 * v + 1];
      }
    }
    if (corner != mesh.corners.size()) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  room_tool::SceneMessage message;
  if (room_tool::parse_message(std::string_view(reinterpret_cast<const char*>(data), size), message)) read_like_the_tool(message.scene);
  return 0;
}
