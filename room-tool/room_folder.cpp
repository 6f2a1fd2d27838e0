// The model is read confined, with its textures decoded and its unit applied;
// its faces become quads by import's rules (with new's two of its own), at a
// person's scale where the start view sees them; each material takes a slot
// and gives it a picture; then the folder is built beside DIR and renamed
// into place (target_folder.h), so DIR is either as it was or the whole new
// room. Every name from the model is printed through printable().
#include "room_folder.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "model_import.h"
#include "printable.h"
#include "room_file.h"
#include "slot_choice.h"
#include "slot_image.h"
#include "target_folder.h"
#include "texture_slots.h"

namespace room_tool {

namespace {

struct NamedUnit {
  const char* name;
  double metres;
};
constexpr NamedUnit kUnits[] = {{"mm", 0.001}, {"cm", 0.01}, {"m", 1}, {"in", 0.0254}, {"ft", 0.3048}};

// %g, as the report prints numbers.
std::string number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// The metres in one of the scene's coordinates, which come with the
// declared unit applied, and how they were decided.
double metres_per_coordinate(const ModelScene& scene, const NewOptions& options, std::string& how) {
  const double declared = scene.metres_per_unit;
  if (options.metres_per_unit > 0) {
    how = number(options.metres_per_unit) + " m per model unit, from --scale";
    return options.metres_per_unit / declared;
  }
  if (!options.unit.empty()) {
    how = options.unit + ", from --unit";
    return metres_in_unit(options.unit) / declared;
  }
  how = scene.unit_declared ? number(declared) + " m per model unit, as the model declares"
                            : "m, as the model declares no unit";
  return 1;
}

// y up for a model that is z-up without saying so; and back, for the eye.
void z_up_to_y_up(ModelScene& scene) {
  for (SceneMesh& mesh : scene.meshes) {
    for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
      const float y = mesh.positions[i + 1];
      mesh.positions[i + 1] = mesh.positions[i + 2];
      mesh.positions[i + 2] = -y;
    }
  }
}

std::vector<Point> corner_points(const ModelQuad& quad) {
  std::vector<Point> points;
  for (const QuadCorner& c : quad.corners) points.push_back(c.at);
  return points;
}

Box bounds(const std::vector<ModelQuad>& quads) {
  Box box{quads[0].corners[0].at, quads[0].corners[0].at};
  for (const ModelQuad& quad : quads) {
    for (const QuadCorner& c : quad.corners) {
      box.low = {std::min(box.low.x, c.at.x), std::min(box.low.y, c.at.y), std::min(box.low.z, c.at.z)};
      box.high = {std::max(box.high.x, c.at.x), std::max(box.high.y, c.at.y), std::max(box.high.z, c.at.z)};
    }
  }
  return box;
}

UvBox uv_box(const ModelQuad& quad) {
  UvBox box{quad.corners[0].s, quad.corners[0].t, quad.corners[0].s, quad.corners[0].t};
  for (const QuadCorner& c : quad.corners) {
    box.s0 = std::min(box.s0, c.s), box.t0 = std::min(box.t0, c.t);
    box.s1 = std::max(box.s1, c.s), box.t1 = std::max(box.t1, c.t);
  }
  return box;
}

// A material as the slots see it: its area, the faces' texture bounds, and
// whether its texture can be shown whole.
struct Look {
  double area = 0;
  std::vector<UvBox> faces;
  bool atlas = false;
};

std::vector<Look> looks_of(const ModelScene& scene, const std::vector<ModelQuad>& quads) {
  std::vector<Look> looks(scene.materials.size());
  for (const ModelQuad& quad : quads) {
    Look& look = looks[quad.material];
    look.area += shape_of(corner_points(quad)).area;
    if (quad.has_uv) look.faces.push_back(uv_box(quad));
  }
  for (size_t m = 0; m < looks.size(); ++m) {
    looks[m].atlas = scene.materials[m].image.width > 0 && covers_part_only(looks[m].faces);
  }
  return looks;
}

Colour colour_of(const SceneMaterial& material, const Look& look) {
  if (material.image.width == 0) return material.colour;
  return look.atlas ? mean_colour(material.image, look.faces) : mean_colour(material.image);
}

// Each slot's picture and the report's words for where it came from.
struct SlotPicture {
  RgbImage image;
  bool swatch = true;  // one colour: its quads take a repeat of 1
  std::string source;
};

SlotPicture picture_of(const SceneMaterial& material, const Look& look) {
  if (material.image.width == 0) return {swatch(material.colour), true, "its colour"};
  if (look.atlas) {
    return {swatch(colour_of(material, look)), true,
            "the mean colour of the part of " + printable(material.texture) +
                " it uses (a texture atlas: the room tiles whole textures)"};
  }
  return {material.image, false, "its texture " + printable(material.texture)};
}

const char* file_name(int slot) { return strrchr(kTextureSlots[slot].file, '/') + 1; }

bool write_pictures(const std::string& folder, const std::vector<SlotPicture>& pictures, std::string& reason) {
  if (mkdir((folder + "/Images").c_str(), 0777) != 0) {
    reason = std::string("can't make Images/: ") + strerror(errno);
    return false;
  }
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    if (!write_jpeg(folder + "/" + kTextureSlots[slot].file, pictures[slot].image, reason)) return false;
  }
  return true;
}

// The texture files read, each name ended by a NUL byte, which no file name
// holds: for a caller that keeps the room only while these files stay as they
// are.
bool write_texture_list(const std::string& path, const ModelScene& scene, std::string& reason) {
  std::set<std::string> files;
  for (const SceneMaterial& material : scene.materials) {
    if (!material.file.empty()) files.insert(material.file);
  }
  std::string names;
  for (const std::string& file : files) names += file + '\0';
  return write_whole(path, names, reason);
}

void report(const std::string& model, const std::string& dir, const ModelScene& scene,
            const std::vector<ModelQuad>& quads, const SlotChoice& choice,
            const std::vector<SlotPicture>& pictures, const Placement& placed, const std::string& unit,
            Point eye, FILE* out, FILE* err) {
  fprintf(out, "%s: %zu quad%s from %s\n", dir.c_str(), quads.size(), quads.size() == 1 ? "" : "s", model.c_str());
  // Models such as building exports name many materials alike: each line
  // once, in the order it first comes, with how many materials it stands for.
  std::vector<std::pair<std::string, int>> lines;
  for (size_t m = 0; m < scene.materials.size(); ++m) {
    const int slot = choice.slot_of[m];
    if (slot < 0) continue;
    const SceneMaterial& material = scene.materials[m];
    const bool owner = choice.owner[slot] == static_cast<int>(m);
    const std::string line = "material " + printable(material.name) + ": slot " + std::to_string(slot) + " (" +
                             file_name(slot) + "), " +
                             (owner ? pictures[slot].source : "shared: the nearest colour of its own");
    const auto seen = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == line; });
    if (seen == lines.end()) {
      lines.emplace_back(line, 1);
    } else {
      ++seen->second;
    }
    if (!material.problem.empty()) {
      fprintf(err, "%s: warning: the texture %s of material %s is %s; its slot shows the material's colour\n",
              model.c_str(), printable(material.texture).c_str(), printable(material.name).c_str(),
              printable(material.problem).c_str());
    }
  }
  for (const auto& [line, count] : lines) {
    if (count == 1) {
      fprintf(out, "%s\n", line.c_str());
    } else {
      fprintf(out, "%s (%d materials of this name)\n", line.c_str(), count);
    }
  }
  std::string free_slots;
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    if (choice.owner[slot] < 0) free_slots += " " + std::to_string(slot);
  }
  if (!free_slots.empty()) fprintf(out, "slots%s: no material, black\n", free_slots.c_str());
  fprintf(out, "scale: %g units per metre; unit: %s\n", placed.units_per_metre, unit.c_str());
  fprintf(out, "eye: at (%g, %g, %g) in the model's own metres\n", eye.x, eye.y, eye.z);
  fprintf(out, "walk it: walkthrough-demo %s\n", dir.c_str());
}

}  // namespace

double metres_in_unit(const std::string& unit) {
  for (const NamedUnit& named : kUnits) {
    if (unit == named.name) return named.metres;
  }
  return 0;
}

int new_room_folder(const std::string& model, const std::string& dir, const NewOptions& options, FILE* out,
                    FILE* err) {
  if (const std::string refusal = refusal_before_reading(model, dir, options.force); !refusal.empty()) {
    fprintf(err, "%s: error: %s\n", dir.c_str(), refusal.c_str());
    return 1;
  }
  ReadOptions reading = options.reading;
  reading.units = reading.textures = true;
  ModelScene scene;
  std::string problem;
  if (!read_scene_confined(model, reading, scene, problem)) {
    fprintf(err, "%s: error: %s\n", model.c_str(), problem.c_str());
    return 1;
  }
  if (const std::string refusal = refusal_once_read(model, dir, options.force, scene); !refusal.empty()) {
    fprintf(err, "%s: error: %s\n", dir.c_str(), refusal.c_str());
    return 1;
  }
  if (options.z_up) z_up_to_y_up(scene);
  ImportOptions rules;
  std::string unit;
  rules.scale = metres_per_coordinate(scene, options, unit);
  rules.join_any_edge = rules.turn_to_texture = true;
  std::vector<ModelQuad> quads;
  if (!model_quads(model, scene, rules, quads, err)) return 1;

  const Placement placed = place_for_start_view(bounds(quads), options.eye_height, options.inside);
  const std::vector<Look> looks = looks_of(scene, quads);
  std::vector<MaterialUse> uses;
  for (size_t m = 0; m < scene.materials.size(); ++m) {
    uses.push_back({scene.materials[m].name, looks[m].area, colour_of(scene.materials[m], looks[m])});
  }
  const SlotChoice choice = choose_slots(uses, options.slots);
  std::vector<SlotPicture> pictures;
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    const int owner = choice.owner[slot];
    pictures.push_back(owner >= 0 ? picture_of(scene.materials[owner], looks[owner])
                                  : SlotPicture{swatch(kUnusedSlotColour), true, ""});
  }
  for (ModelQuad& quad : quads) {
    quad.slot = choice.slot_of[quad.material];
    if (pictures[quad.slot].swatch) quad.repeat = 1;
    for (QuadCorner& c : quad.corners) {
      c.at = {c.at.x * placed.units_per_metre + placed.offset.x, c.at.y * placed.units_per_metre + placed.offset.y,
              c.at.z * placed.units_per_metre + placed.offset.z};
    }
  }
  const std::string room = room_text(quads);
  std::string reason;
  if (!options.texture_list.empty() && !write_texture_list(options.texture_list, scene, reason)) {
    fprintf(err, "%s: error: %s\n", options.texture_list.c_str(), reason.c_str());
    return 1;
  }
  const Placed put = place_folder(dir, options.force, [&](const std::string& folder, std::string& why) {
    return write_whole(folder + "/room.raw", room, why) && write_pictures(folder, pictures, why);
  }, reason);
  if (put == Placed::kFailed) {
    fprintf(err, "%s: error: %s\n", dir.c_str(), reason.c_str());
    if (!options.texture_list.empty()) unlink(options.texture_list.c_str());
    return 1;
  }
  // The eye in the model's own coordinates: before --up z turned it.
  Point eye = placed.eye;
  if (options.z_up) eye = {eye.x, -eye.z, eye.y};
  report(model, dir, scene, quads, choice, pictures, placed, unit, eye, out, err);
  if (put == Placed::kOldLeft) {
    fprintf(err, "%s: error: %s\n", dir.c_str(), reason.c_str());
    return 1;
  }
  return 0;
}

}  // namespace room_tool
