// walkthrough-room: the room author's tool. Each verb's file adds its
// subcommand; a usage error ends with status 2.
#include <CLI/CLI.hpp>

#include "command_line.h"
#include "model_export.h"
#include "model_import.h"
#include "room_check.h"
#include "room_folder.h"
#include "room_info.h"
#include "room_page.h"

namespace {

constexpr int kUsageStatus = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Check, inspect, import and export the rooms of the walk-through, make a room folder from a model, and make a web page of a room folder."};
  app.name("walkthrough-room");
  app.footer(room_tool::kWhereTheRulesAre);
  // Exactly one verb a run: none or two is a parse error.
  app.require_subcommand(1, 1);
  int status = 0;
  // The verbs must be registered before parse, which knows only the subcommands already added.
  room_tool::register_check(app, status);
  room_tool::register_info(app, status);
  room_tool::register_import(app, status);
  room_tool::register_export(app, status);
  room_tool::register_new(app, status);
  room_tool::register_page(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help too; exit prints the text and returns 0 for that, while an error's
    // own code, such as 106 for a missing verb, becomes 2.
    return app.exit(e) == 0 ? 0 : kUsageStatus;
  }
  return status;
}
