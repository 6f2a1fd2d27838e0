// info: the room as the program draws it, counted and measured.
#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Init_room_file.h"
#include "room_info.h"
#include "room_file.h"

namespace room_tool {

namespace {

struct Summary {
  int rows = 0;
  int coords = 0;
  int quads = 0;
  int per_slot[kTextureSlotCount] = {};
  int untextured = 0;
  Box box;
  double area = 0;
};

Summary summarise(const load_ret* room) {
  Summary s;
  s.rows = room->vertex_count;
  s.coords = room->coords_per_vertex;
  s.quads = drawable_quad_count(room);
  for (int q = 0; q < s.quads; ++q) {
    const int slot = room->texture_ids[q];
    (slot >= 0 && slot < kTextureSlotCount ? s.per_slot[slot] : s.untextured) += 1;
    const std::vector<Point> corners = quad_corners(room, q);
    for (const Point& c : corners) s.box.add(c);
    s.area += shape_of(corners).area;
  }
  return s;
}

// A corner is a float and prints as the shortest text that reads back as it;
// a total beyond the float range keeps its double.
std::string json_number(double value) {
  // JSON has no literal for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  if (std::fabs(value) <= std::numeric_limits<float>::max()) {
    return room_number(static_cast<float>(value));
  }
  char text[32];
  snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string json_point(Point p) {
  return "[" + json_number(p.x) + ", " + json_number(p.y) + ", " + json_number(p.z) + "]";
}

void print_json(const Summary& s, FILE* out) {
  fprintf(out, "{\n  \"rows\": %d,\n  \"numbers_per_row\": %d,\n  \"quads\": %d,\n", s.rows,
          s.coords, s.quads);
  fprintf(out, "  \"quads_per_slot\": {");
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    fprintf(out, "\"%s\": %d, ", kTextureSlots[slot].word, s.per_slot[slot]);
  }
  fprintf(out, "\"untextured\": %d},\n", s.untextured);
  if (s.quads > 0) {
    fprintf(out, "  \"bounding_box\": {\"min\": %s, \"max\": %s},\n", json_point(s.box.low).c_str(),
            json_point(s.box.high).c_str());
  } else {
    fprintf(out, "  \"bounding_box\": null,\n");
  }
  fprintf(out, "  \"area\": %s\n}\n", json_number(s.area).c_str());
}

void print_text(const Summary& s, FILE* out) {
  fprintf(out, "rows: %d\nnumbers per row: %d\nquads drawn: %d\nquads per slot:", s.rows,
          s.coords, s.quads);
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    fprintf(out, " %s %d", kTextureSlots[slot].word, s.per_slot[slot]);
  }
  fprintf(out, ", untextured %d\n", s.untextured);
  if (s.quads > 0) {
    fprintf(out, "bounding box: %g %g %g to %g %g %g\n", s.box.low.x, s.box.low.y, s.box.low.z, s.box.high.x,
            s.box.high.y, s.box.high.z);
  } else {
    fprintf(out, "bounding box: none\n");
  }
  fprintf(out, "total area: %g\n", s.area);
}

}  // namespace

int info_file(const std::string& path, bool json, FILE* out, FILE* err) {
  RoomPtr room;
  if (!read_room_file(path, err, [&](FILE* file) { room.reset(read_raw_stream(file, path.c_str())); })) return 2;
  const Summary summary = summarise(room.get());
  (json ? print_json : print_text)(summary, out);
  return 0;
}

void register_info(CLI::App& app, int& status) {
  struct Command {
    std::string room;
    bool json = false;
  };
  auto command = std::make_shared<Command>();
  CLI::App* verb = add_verb(app, "info", "Print what a room holds: rows, quads, slots, bounding box and area");
  verb->add_option("ROOM", command->room, "room file")->required();
  verb->add_flag("--json", command->json, "print one JSON object, for scripts");
  verb->callback([command, &status] { status = info_file(command->room, command->json, stdout, stderr); });
}

}  // namespace room_tool
