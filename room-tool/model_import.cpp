// The scene the confined reader brings back, mesh by mesh in world
// coordinates, as quads by import's rules: two triangles in a row may join,
// corners stay in the model's order, and each quad's slot comes from its
// material's name or its facing.
#include <cstdint>
#include <string>
#include <vector>

#include "confined_import.h"
#include "model_import.h"
#include "room_file.h"

namespace room_tool {

namespace {

QuadRules import_rules(const ImportOptions& options) {
  QuadRules rules;
  rules.pairing = Pairing::kTwoInARow;
  rules.orientation = Orientation::kKeepCorners;
  rules.slot = SlotRule::kByNameAndFacing;
  rules.slots = options.slots;
  rules.scale = options.scale;
  rules.tile = options.tile;
  rules.tile_given = options.tile_given;
  return rules;
}

}  // namespace

std::string room_text(const std::vector<ModelQuad>& quads) {
  std::string text = std::to_string(quads.size() * 4) + ",3\n";
  for (const ModelQuad& quad : quads) {
    for (int k = 0; k < 4; ++k) {
      const Point& p = quad.corners[k].at;
      text += room_number(static_cast<float>(p.x)) + "," + room_number(static_cast<float>(p.y)) +
              "," + room_number(static_cast<float>(p.z));
      if (k == 0) text += "," + std::to_string(quad.slot) + "," + std::to_string(quad.repeat);
      text += "\n";
    }
  }
  return text;
}

int import_model(const std::string& model, const std::string& room, const ImportOptions& options,
                 FILE* out, FILE* err) {
  Progress progress(err);
  ModelScene scene;
  std::string problem;
  if (!read_scene_confined(model, options.reading, scene, problem, &progress)) {
    progress.clear();
    fprintf(err, "%s: error: %s\n", model.c_str(), problem.c_str());
    return 1;
  }
  std::vector<ModelQuad> quads;
  if (!model_quads(model, scene, import_rules(options), quads, err, &progress)) return 1;
  progress.show("writing");
  std::string reason;
  const bool written = write_whole(room, room_text(quads), reason);
  progress.clear();
  if (!written) {
    fprintf(err, "%s: error: %s\n", room.c_str(), reason.c_str());
    return 1;
  }
  fprintf(out, "%s: %zu quad%s from %s\n", room.c_str(), quads.size(), quads.size() == 1 ? "" : "s",
          model.c_str());
  return 0;
}

}  // namespace room_tool
