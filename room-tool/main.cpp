// walkthrough-room: the room author's tool for the walk-through's room.raw
// files. Each verb is a subcommand with its own --help; a usage error ends
// with status 2.
#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <vector>

#include "model_export.h"
#include "model_import.h"
#include "room_check.h"
#include "room_folder.h"
#include "room_info.h"
#include "room_file.h"

namespace {

constexpr int kUsageStatus = 2;

struct Arguments {
  std::vector<std::string> rooms;
  std::string room;
  std::string model;
  std::string output;
  std::string dir;
  bool json = false;
  std::vector<std::string> slot_mappings;
  room_tool::ImportOptions import;
  room_tool::ExportOptions export_;
  room_tool::NewOptions new_;
};

void add_check(CLI::App& app, Arguments& args) {
  CLI::App* check = app.add_subcommand(
      "check",
      "Read each room by the walk-through's own rules and report, as FILE:LINE:COLUMN: "
      "error|warning: message on standard error, what it does not draw as written. "
      "Status 0 when no room has an error, 1 when one has, 2 when one cannot be read.");
  check->add_option("ROOM", args.rooms, "room files")->required();
}

void add_info(CLI::App& app, Arguments& args) {
  CLI::App* info = app.add_subcommand(
      "info",
      "Print the rows, numbers per row, quads drawn, quads per slot, bounding box and total "
      "area of a room on standard output.");
  info->add_option("ROOM", args.room, "room file")->required();
  info->add_flag("--json", args.json, "print one JSON object, for scripts");
}

// NAME=N with a slot number 0..6 or a slot word.
std::string add_slot_mapping(const std::string& text, std::map<std::string, int>& slots) {
  const size_t equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0) return "expected NAME=SLOT, not " + text;
  const std::string slot = text.substr(equals + 1);
  for (int s = 0; s < kTextureSlotCount; ++s) {
    if (slot == kTextureSlots[s].word || slot == std::to_string(s)) {
      slots[text.substr(0, equals)] = s;
      return "";
    }
  }
  return "the slot of " + text + " is not one of 0..6 or a slot word";
}

// --slot, which new shares with import.
void add_slots(CLI::App& verb, std::vector<std::string>& mappings, std::map<std::string, int>& slots,
               const char* help) {
  verb.add_option("--slot", mappings, help)->each([&slots](const std::string& text) {
    const std::string problem = add_slot_mapping(text, slots);
    // CLI11 puts the option's name in front itself.
    if (!problem.empty()) throw CLI::ValidationError(problem);
  });
}

// The reading options new shares with import.
void add_reading(CLI::App& verb, room_tool::ReadOptions& reading) {
  verb.add_option("--time-limit", reading.time_limit, "seconds the importer may take, of processor time and of waiting")
      ->check(CLI::Range(1, 86400))
      ->default_val(room_tool::kDefaultTimeLimit);
  verb.add_flag("--any-format", reading.any_format,
                "let every importer Assimp has read the model, not only the common formats'");
}

void add_import(CLI::App& app, Arguments& args) {
  CLI::App* import = app.add_subcommand(
      "import",
      "Turn a model that Assimp reads into a room: every mesh of the scene in world "
      "coordinates, y up. By default it reads the common formats, glTF 2.0 and GLB, OBJ, COLLADA, "
      "FBX, PLY, STL, 3DS and IFC, as Assimp detects them from the file's content; --any-format "
      "lets every importer Assimp has try (3MF, X, ASE, MD2, MD5, LightWave, Blender and more). "
      "Assimp reads the model in a child process, out of the terminal's session, that may only "
      "read the files of the model's folder, use memory, threads and the time, and send the scene "
      "back through a pipe; any other call kills it or fails. It may map 2 GiB more than the "
      "tool, use --time-limit seconds of processor time and has 64 open files. A crash, a limit reached, a forbidden call or a "
      "malformed result is one line and status 1, and so is a result no sound model gives: a "
      "repeat above 1000 from the texture coordinates, or a coordinate beyond 1e6 units after "
      "--scale. A flat convex quad stays one quad, corners in the model's order; a triangle "
      "becomes a quad whose last corner repeats the third; other faces are split into flat "
      "convex pieces. Two triangles in a row that "
      "share their first corner and an edge and together make a flat convex quad are joined "
      "into that quad. Lines, points and faces of zero area are dropped with a count. A "
      "material whose name holds a slot word (wall, shelf, door, fire, chair, floor, roof or "
      "ceiling) takes that slot; other faces take floor when they face up, roof when they face "
      "down and wall when they face more sideways than up or down (a face at 45 degrees takes "
      "floor or roof). The repeat is the larger of the spans of the face's s and t texture "
      "coordinates, or, without them or with --tile, the face's longest edge in tiles; rounded, "
      "at least 1. The room is written whole or not at all.");
  import->add_option("MODEL", args.model, "model file")->required();
  import->add_option("-o,--output", args.output, "room file to write")->required();
  import->add_option("--scale", args.import.scale, "multiply every coordinate by F")
      ->check(CLI::PositiveNumber);
  import->add_option("--tile", args.import.tile, "room units per repeat of the texture")
      ->check(CLI::PositiveNumber)
      ->default_val(room_tool::kDefaultTile)
      ->each([&args](const std::string&) { args.import.tile_given = true; });
  add_slots(*import, args.slot_mappings, args.import.slots,
            "NAME=SLOT: faces of material NAME take SLOT (0..6 or a slot word); repeatable");
  add_reading(*import, args.import.reading);
}

void add_new(CLI::App& app, Arguments& args) {
  CLI::App* verb = app.add_subcommand(
      "new",
      "Make DIR a room folder from a model: DIR/room.raw and the seven pictures the walk-through "
      "loads under DIR/Images/; walkthrough-demo DIR walks it. The model is read as import reads "
      "it, in the same confined child, which also decodes its textures. Its coordinates become "
      "metres by the unit the file declares (glTF and IFC are in metres, COLLADA and FBX say "
      "theirs; OBJ, PLY, STL, 3DS and X declare none and are taken as metres), unless --unit or "
      "--scale says otherwise; up is +y. Metres become room units at a person's scale: the eye, 3 "
      "units above the floor, stands --eye-height metres high, 1.6 by default, so a metre is "
      "1.875 units. The model's lowest point goes to the floor and the model stands ahead of the "
      "start view, centred on its line of sight, where it just fits the view. --inside puts the "
      "eye in open space inside instead: on the lowest storey, at eye height, at the point inside "
      "the building (a face crossing eye height in every direction and a face above, so not in a "
      "garden or a courtyard) farthest from any face that crosses eye height, the middle of the "
      "largest room; the model is turned about the vertical so that the start view looks along "
      "the longest free line from there with room round it (2 degrees each side). Without such a "
      "point the eye stands above the middle of the floor plan. Faces become quads as import makes them, "
      "but any two triangles that share an edge and make a flat convex quad are joined, and each "
      "quad starts at the corner that turns its texture as the model's texture coordinates do. "
      "Each material takes a slot of its own, the largest by area first; with more than seven "
      "the seven largest keep their own and each other joins the slot whose colour is nearest "
      "its own; materials that look the same (the same texture, or colours within 0.02 of each "
      "other, each channel 0 to 1) are one and take one slot; --slot decides first. Slot 6 (roof.jpg) also colours the two roof triangles that "
      "the walk-through draws in every room, which stand in the start view of most models: so it "
      "is taken only when the six others are, by the darkest of the materials that keep a slot "
      "of their own, which shows least on them against the black background. A slot shows its "
      "material's base colour texture, at most 1024 pixels a side: one embedded, or a file of the "
      "model's folder or its subfolders, its name matched in any case; textures come only from "
      "there, a name that is absolute or climbs out of the folder is looked for beside the model "
      "by its last part, and a link out of the folder is refused. A material without one "
      "shows its colour; one whose faces use only part of its texture, as on an atlas, shows the "
      "mean colour of that part. A material drawn as a colour gets a picture of that colour "
      "with a darker line, at half of it, along its border, and each of its faces repeats it once "
      "per metre of its longest edge, rounded, at least once: every such face shows its edges "
      "and its size in squares of 1 m. The slots left free, other than 6, take shades of the "
      "slots' pictures by the way the faces face in the room: walls facing along z at 0.7 first, "
      "then walls facing along x at 0.85, then ceilings at 0.78, each to the slots with the most "
      "area of that facing first, floors keeping the picture as it is; so two walls that meet at "
      "a corner differ. --plain keeps the pictures "
      "flat: one colour, repeated once a face, and no shades. Every picture's mean is a shade "
      "(0.6 to 1) of its material's colour or texture. A slot no material takes is black. A "
      "missing or unreadable texture is a warning. DIR may end in a slash; missing folders above it are made. It must not "
      "exist or be empty; --force also replaces a room folder (room.raw and Images/ with slot "
      "pictures, nothing else). DIR is never the model, a folder that holds it or its textures, or "
      "the working directory or one above it. It is written whole or not at all, with the umask's "
      "modes. Names from the model are printed with control characters as ?. The report says the "
      "quads, each material's slot and picture, which slots are shades of which material, the "
      "scale, where the eye stands and which way it looks in the model's metres and the command "
      "that walks it.");
  verb->add_option("MODEL", args.model, "model file")->required();
  verb->add_option("DIR", args.dir, "room folder to make")->required();
  verb->add_flag("--force", args.new_.force, "replace DIR when it is a room folder");
  CLI::Option* unit = verb->add_option("--unit", args.new_.unit, "the model's unit, in place of what it declares")
                          ->check(CLI::IsMember({"mm", "cm", "m", "in", "ft"}));
  verb->add_option("--scale", args.new_.metres_per_unit, "metres in one model unit, in place of any unit")
      ->check(CLI::PositiveNumber)
      ->excludes(unit);
  verb->add_option("--up", args.new_.z_up, "z: the model is z-up without saying so")
      ->transform(CLI::Transformer(std::map<std::string, std::string>{{"z", "1"}}));
  verb->add_option("--eye-height", args.new_.eye_height, "metres from the floor to the eye")
      ->check(CLI::PositiveNumber)
      ->default_val(room_tool::kDefaultEyeHeight);
  verb->add_flag("--inside", args.new_.inside,
                 "the eye in the middle of the largest room, looking along its longest free line, for interiors");
  verb->add_flag("--plain", args.new_.plain, "flat pictures: no grid, no shades by facing");
  add_slots(*verb, args.slot_mappings, args.new_.slots,
            "NAME=SLOT: material NAME takes SLOT (0..6 or a slot word); repeatable");
  add_reading(*verb, args.new_.reading);
  verb->add_option("--texture-list", args.new_.texture_list,
                   "also write the texture files read into FILE, each name followed by a NUL byte "
                   "(walkthrough-demo keeps a room while they stay the same)");
}

void add_export(CLI::App& app, Arguments& args) {
  CLI::App* out = app.add_subcommand(
      "export",
      "Write the quads that the walk-through draws as a model, in any format Assimp writes, "
      "chosen by the extension (.obj with its .mtl, .gltf, .glb, ...): one material per slot "
      "named by its slot word, with its texture file, and the texture coordinates the "
      "walk-through draws with. The used textures are copied from the room's Images/ folder to "
      "an Images/ folder beside the model, unless --images names the folder to refer to.");
  out->add_option("ROOM", args.room, "room file")->required();
  out->add_option("-o,--output", args.output, "model file to write")->required();
  out->add_option("--format", args.export_.format,
                  "the id of an Assimp exporter (gltf2, glb2, obj, fbxa, stlb, ...) in place of the "
                  "one the extension picks");
  out->add_option("--images", args.export_.images,
                  "refer to the textures in this folder instead of copying them");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Check, inspect, import and export the rooms of the walk-through, and make a room folder from a model."};
  app.name("walkthrough-room");
  app.require_subcommand(1, 1);
  Arguments args;
  add_check(app, args);
  add_info(app, args);
  add_import(app, args);
  add_export(app, args);
  add_new(app, args);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kUsageStatus;
  }
  const std::string verb = app.get_subcommands().front()->get_name();
  if (verb == "check") return room_tool::check_files(args.rooms, stderr);
  if (verb == "info") return room_tool::info_file(args.room, args.json, stdout, stderr);
  if (verb == "import") {
    return room_tool::import_model(args.model, args.output, args.import, stdout, stderr);
  }
  if (verb == "new") return room_tool::new_room_folder(args.model, args.dir, args.new_, stdout, stderr);
  return room_tool::export_room(args.room, args.output, args.export_, stderr);
}
