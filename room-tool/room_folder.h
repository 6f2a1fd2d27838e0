// new: a room folder from a model, in one command: DIR/room.raw and the
// seven pictures under DIR/Images/ that the program loads, the model at a
// person's scale where the start view shows it, in its own colours and
// textures.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "confined_import.h"
#include "placement.h"

namespace room_tool {

struct NewOptions {
  bool force = false;           // replace DIR when it is a room folder
  std::string unit;             // mm, cm, m, in or ft in place of the file's own; "" for that
  double metres_per_unit = 0;   // --scale: metres in one model unit, in place of any unit; 0 for none
  bool z_up = false;            // the file is z-up without saying so
  double eye_height = kDefaultEyeHeight;
  bool inside = false;
  bool plain = false;           // each slot's picture as it is, flat colours flat: no shades, no grid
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

}  // namespace room_tool
