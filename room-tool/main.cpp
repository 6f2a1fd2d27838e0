// walkthrough-room: the room author's tool for the walk-through's room.raw
// files. Each verb is a subcommand with its own --help; a usage error ends
// with status 2.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "room_check.h"

namespace {

constexpr int kUsageStatus = 2;

struct Arguments {
  std::vector<std::string> rooms;
  std::string room;
  bool json = false;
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Check, inspect, import and export the rooms of the walk-through."};
  app.name("walkthrough-room");
  app.require_subcommand(1, 1);
  Arguments args;
  add_check(app, args);
  add_info(app, args);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kUsageStatus;
  }
  const std::string verb = app.get_subcommands().front()->get_name();
  if (verb == "check") return room_tool::check_files(args.rooms, stderr);
  return room_tool::info_file(args.room, args.json, stdout, stderr);
}
