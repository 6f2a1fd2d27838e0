// The model is read confined, with its textures decoded and its unit applied;
// it is placed at a person's scale where the start view sees it, and its
// faces become quads by new's rules where they stand; each material takes a slot
// and gives it a picture; then the folder is built beside DIR and renamed
// into place (target_folder.h), so DIR is either as it was or the whole new
// room. Every name from the model is printed through printable().
#include "room_folder.h"

#include <CLI/CLI.hpp>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "inside_placement.h"
#include "model_import.h"
#include "model_quads.h"
#include "printable.h"
#include "room_file.h"
#include "simplify.h"
#include "slot_pictures.h"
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

// The model's faces' bounds in metres.
Box metre_bounds(const ModelScene& scene, double metres_per_coordinate) {
  const Box box = face_bounds(scene);
  if (box.empty()) return Box{Point{}, Point{}};  // no faces: nothing to place, at the origin
  return Box{box.low * metres_per_coordinate, box.high * metres_per_coordinate};
}

// new's rules: triangles that share any edge join, each quad starts at the
// corner that turns its texture as the model does, the slots are chosen
// after, and the model stands where the placement puts it.
QuadRules new_rules(const Placement& placed, double metres_per_coordinate) {
  QuadRules rules;
  rules.pairing = Pairing::kAnySharedEdge;
  rules.orientation = Orientation::kTurnToTexture;
  rules.slot = SlotRule::kNone;
  rules.turn = placed.turn;
  rules.scale = metres_per_coordinate * placed.units_per_metre;
  rules.offset = placed.offset;
  return rules;
}

// The scene's faces in metres, each polygon as a fan of triangles (a facet
// whose last corner repeats), for the floor plan --inside draws.
std::vector<Facet> metre_facets(const ModelScene& scene, double metres_per_coordinate) {
  std::vector<Facet> faces;
  for (const SceneMesh& mesh : scene.meshes) {
    auto at = [&](uint32_t index) {
      const float* p = &mesh.positions[3 * size_t{index}];
      return Point{p[0] * metres_per_coordinate, p[1] * metres_per_coordinate, p[2] * metres_per_coordinate};
    };
    size_t first = 0;
    for (uint32_t size : mesh.face_sizes) {
      for (uint32_t c = 2; c < size; ++c) {
        const Point a = at(mesh.corners[first]), b = at(mesh.corners[first + c - 1]), d = at(mesh.corners[first + c]);
        faces.push_back({a, b, d, d});
      }
      first += size;
    }
  }
  return faces;
}

const char* const kStandingWords[] = {"", "in the largest room",
                                      "no room closed all round, so in the largest open space",
                                      "no room and no floor, so above the middle of the plan"};

// The model's faces, lines and points left out, and the room's quads, with
// the budget they kept to and the farthest the simplifier moved a surface.
struct QuadCount {
  size_t faces = 0, quads = 0, budget = 0;
  double deviation_cm = 0;
};

size_t faces_of(const ModelScene& scene) {
  size_t faces = 0;
  for (const SceneMesh& mesh : scene.meshes) {
    faces += std::count_if(mesh.face_sizes.begin(), mesh.face_sizes.end(), [](uint32_t size) { return size >= 3; });
  }
  return faces;
}

// The simplified scene's quads. Its warnings would repeat the model's, which
// were said with the model's own quads; an error is said.
bool simplified_quads(const std::string& model, const ModelScene& scene, const QuadRules& rules,
                      std::vector<ModelQuad>& quads, FILE* err, Progress* progress) {
  char* said = nullptr;
  size_t size = 0;
  FILE* held = open_memstream(&said, &size);
  if (held == nullptr) return model_quads(model, scene, rules, quads, err, progress);
  const bool made = model_quads(model, scene, rules, quads, held, progress);
  fclose(held);
  if (!made) fputs(said, err);
  free(said);
  return made;
}

const char* const kFacingWords[kFacingCount] = {"floors", "ceilings", "walls facing along x", "walls facing along z"};

const char* file_name(int slot) { return strrchr(kTextureSlots[slot].file, '/') + 1; }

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

// The eye and its line of sight in the model's own coordinates: before
// --up z turned it.
Point as_model_gives(const Point& p, bool z_up) { return z_up ? Point{p.x, -p.z, p.y} : p; }

void report(const std::string& model, const std::string& dir, const ModelScene& scene, const QuadCount& count,
            const RoomSlots& slots, const Placement& placed, const std::string& unit, bool z_up, FILE* out,
            FILE* err) {
  fprintf(out, "%s: %zu quad%s from %s\n", dir.c_str(), count.quads, count.quads == 1 ? "" : "s", model.c_str());
  const std::string budget = count.budget == kAllQuads ? "every face kept" : "a budget of " + std::to_string(count.budget);
  fprintf(out, "quads: %zu (%s) from the model's %zu faces; the largest deviation %.2g cm\n", count.quads,
          budget.c_str(), count.faces, count.deviation_cm);
  const SlotChoice& choice = slots.choice;
  const Shading& shading = slots.shading;
  const std::vector<SlotPicture>& pictures = slots.pictures;
  // Models such as building exports name many materials alike: each line
  // once, in the order it first comes, with how many materials it stands for.
  std::vector<std::pair<std::string, int>> lines;
  for (size_t m = 0; m < scene.materials.size(); ++m) {
    const int slot = choice.slot_of[m];
    if (slot < 0) continue;
    const SceneMaterial& material = scene.materials[m];
    // One of a look under the name of the one that stands for it is told as that one.
    const int look = choice.look_of[m];
    const int told = scene.materials[look].name == material.name ? look : static_cast<int>(m);
    const std::string line =
        "material " + printable(material.name) + ": slot " + std::to_string(slot) + " (" + file_name(slot) + "), " +
        (choice.owner[slot] == told ? pictures[slot].source
         : look != told             ? "the same look as material " + printable(scene.materials[look].name)
                                    : "shared: the nearest colour of its own");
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
    const int base = shading.base[slot];
    if (base >= 0) {
      const int facing = static_cast<int>(shading.facing[slot]);
      fprintf(out, "slot %d (%s): a shade of material %s, %g of its picture, for the %s of slot %d\n", slot,
              file_name(slot), printable(scene.materials[choice.owner[base]].name).c_str(), kShadeFactor[facing],
              kFacingWords[facing], base);
    } else if (choice.owner[slot] < 0) {
      free_slots += " " + std::to_string(slot);
    }
  }
  if (!free_slots.empty()) fprintf(out, "slots%s: no material, black\n", free_slots.c_str());
  fprintf(out, "scale: %g units per metre; unit: %s\n", placed.units_per_metre, unit.c_str());
  if (placed.standing != Standing::kInFront) {
    fprintf(out, "inside: %s, %s\n", kStandingWords[static_cast<int>(placed.standing)],
            placed.looks_at_face ? "looking along the longest free line to a face"
                                 : "with no face at eye height to look at");
  }
  const Point eye = as_model_gives(placed.eye, z_up), look = as_model_gives(placed.look, z_up);
  fprintf(out, "eye: at (%g, %g, %g) in the model's own metres, looking towards (%.3g, %.3g, %.3g)\n", eye.x,
          eye.y, eye.z, look.x, look.y, look.z);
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
  Progress progress(err);
  ModelScene scene;
  std::string problem;
  if (!read_scene_confined(model, reading, scene, problem, &progress)) {
    progress.clear();
    fprintf(err, "%s: error: %s\n", model.c_str(), problem.c_str());
    return 1;
  }
  if (const std::string refusal = refusal_once_read(model, dir, options.force, scene); !refusal.empty()) {
    progress.clear();
    fprintf(err, "%s: error: %s\n", dir.c_str(), refusal.c_str());
    return 1;
  }
  if (options.z_up) z_up_to_y_up(scene);
  std::string unit;
  const double metres = metres_per_coordinate(scene, options, unit);
  const Box box = metre_bounds(scene, metres);
  const Placement placed = options.inside ? place_inside(metre_facets(scene, metres), box, options.eye_height)
                                          : place_for_start_view(box, options.eye_height, false);
  const QuadRules rules = new_rules(placed, metres);
  std::vector<ModelQuad> quads;
  if (!model_quads(model, scene, rules, quads, err, &progress)) return 1;
  const RoomSlots slots = decide_slots(scene, quads, options.slots, options.plain);
  QuadCount count{faces_of(scene), 0, options.quad_budget, 0};
  if (quads.size() > options.quad_budget) {
    quads = {};
    const Simplification simplified = simplify_scene(scene, options.quad_budget, kDeviationCap / metres, &progress);
    if (!simplified_quads(model, scene, rules, quads, err, &progress)) return 1;
    count.deviation_cm = simplified.deviation * metres * 100;
    if (simplified.capped) {
      fprintf(err, "%s: warning: within a deviation of %g cm the room keeps %zu quads, more than the budget of %zu: "
                   "it will walk slower than a room of the budget\n",
              model.c_str(), kDeviationCap * 100, quads.size(), options.quad_budget);
    }
  }
  count.quads = quads.size();
  put_in_slots(quads, slots, options.plain, placed.units_per_metre);
  progress.show("writing");
  const std::string room = room_text(quads);
  std::string reason;
  if (!options.texture_list.empty() && !write_texture_list(options.texture_list, scene, reason)) {
    fprintf(err, "%s: error: %s\n", options.texture_list.c_str(), reason.c_str());
    return 1;
  }
  const Placed put = place_folder(dir, options.force, [&](const std::string& folder, std::string& why) {
    return write_whole(folder + "/room.raw", room, why) && write_pictures(folder, slots.pictures, why);
  }, reason);
  progress.clear();
  if (put == Placed::kFailed) {
    fprintf(err, "%s: error: %s\n", dir.c_str(), reason.c_str());
    if (!options.texture_list.empty()) unlink(options.texture_list.c_str());
    return 1;
  }
  report(model, dir, scene, count, slots, placed, unit, options.z_up, out, err);
  if (put == Placed::kOldLeft) {
    fprintf(err, "%s: error: %s\n", dir.c_str(), reason.c_str());
    return 1;
  }
  return 0;
}

void register_new(CLI::App& app, int& status) {
  struct Command {
    std::string model, dir;
    std::vector<std::string> slot_mappings;
    NewOptions options;
  };
  auto command = std::make_shared<Command>();
  CLI::App* verb = add_verb(app, "new", "Make DIR a room folder from a model: room.raw and its pictures");
  NewOptions& options = command->options;
  verb->add_option("MODEL", command->model, "model file")->required();
  verb->add_option("DIR", command->dir, "room folder to make")->required();
  verb->add_flag("--force", options.force, "replace DIR when it is a room folder");
  CLI::Option* unit = verb->add_option("--unit", options.unit, "the model's unit: mm, cm, m, in or ft")
                          ->type_name("U")
                          ->check(CLI::IsMember({"mm", "cm", "m", "in", "ft"}).description(""));
  verb->add_option("--scale", options.metres_per_unit, "metres in one model unit, in place of --unit")
      ->type_name("F")
      ->check(CLI::PositiveNumber.description(""))
      ->excludes(unit);
  verb->add_option("--up", options.z_up, "the model is z-up without saying so")
      ->type_name("z")
      ->transform(CLI::Transformer(std::map<std::string, std::string>{{"z", "1"}}).description(""));
  verb->add_option("--eye-height", options.eye_height, "metres from the floor to the eye")
      ->type_name("M")
      ->check(CLI::PositiveNumber.description(""))
      ->default_val(kDefaultEyeHeight);
  verb->add_flag("--inside", options.inside,
                 "the eye in the largest room (else open space), looking at a face, for interiors");
  verb->add_flag("--plain", options.plain, "flat pictures: no grid, no shades by facing");
  verb->add_option("--quads", options.quad_budget, "the most quads, the model simplified to fit; all: every face")
      ->type_name("N|all")
      ->transform(CLI::Transformer(std::map<std::string, std::string>{{"all", std::to_string(kAllQuads)}})
                      .description(""))
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            const bool count = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                               text.find_first_not_of('0') != std::string::npos;
            return count ? "" : "expected a count of quads, 1 or more, or all, not " + text;
          },
          ""))
      ->default_str(std::to_string(kDefaultQuadBudget));
  add_slot_option(*verb, command->slot_mappings, options.slots);
  add_reading_options(*verb, options.reading);
  verb->add_option("--texture-list", options.texture_list, "name the texture files read in FILE, NUL-ended")
      ->type_name("FILE");
  verb->callback([command, &status] {
    status = new_room_folder(command->model, command->dir, command->options, stdout, stderr);
  });
}

}  // namespace room_tool
