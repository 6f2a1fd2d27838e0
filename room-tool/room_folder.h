// new: a model read, placed for the start view and pictured, written as a
// room folder: room.raw and the seven slot pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "command_line.h"
#include "confined_import.h"
#include "placement.h"

namespace room_tool {

// new's budget of quads by default: the furnished house of tools/perf's
// room-speed step walks at it at half the bare house's rate or more, with a
// margin (docs/PERFORMANCE.md).
constexpr size_t kDefaultQuadBudget = 60000;
constexpr size_t kAllQuads = SIZE_MAX;  // --quads all: no budget
// The farthest the simplifier moves a surface, in metres: the program draws
// without light, so only a face's outline shows it, by a few pixels of the
// window a step away and by less than one from across a room.
constexpr double kDeviationCap = 0.005;

struct NewOptions {
  bool force = false;           // replace DIR when it is a room folder
  std::string unit;             // mm, cm, m, in or ft in place of the file's own; "" for that
  double metres_per_unit = 0;   // --scale: metres in one model unit, in place of any unit; 0 for none
  bool z_up = false;            // the file is z-up without saying so
  double eye_height = kDefaultEyeHeight;
  bool inside = false;
  bool plain = false;           // each slot's picture as it is, flat colours flat: no shades, no grid
  size_t quad_budget = kDefaultQuadBudget;  // --quads: above it the model is simplified
  std::map<std::string, int> slots;  // material name to slot, decided first
  ReadOptions reading;
  std::string texture_list;  // --texture-list: the file that names the texture files read; "" for none
};

// Metres in one of these units; 0 for a name that is none.
double metres_in_unit(const std::string& unit);

// Status 0 when DIR (and the texture list when asked for) is written whole,
// 1 when not: DIR is then as it was and nothing else is left behind; or, when the old room that --force replaced
// can't be removed wholly, DIR is the new room and the error says where the
// rest of the old one is.
int new_room_folder(const std::string& model, const std::string& dir, const NewOptions& options, FILE* out,
                    FILE* err);

// The new verb: new MODEL DIR.
void register_new(CLI::App& app, int& status);

}  // namespace room_tool
