// What the verbs share on the command line. Each verb's file adds its own
// subcommand to the tool's CLI11 app with register_VERB(app, status): its
// options, its help and the action that runs once the line is parsed and
// leaves the tool's exit status in status.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "confined_import.h"

namespace CLI {
class App;
}

namespace room_tool {

// The last line of every help.
constexpr const char kWhereTheRulesAre[] = "The rules, with examples: man walkthrough-room";

// Adds a verb's subcommand, said in one line, its help ending with where
// the rules are.
CLI::App* add_verb(CLI::App& app, const char* name, const char* what);

// The --slot NAME=SLOT option, repeatable, filling slots (material name to
// slot) and refusing a mapping it can't read as a usage error.
void add_slot_option(CLI::App& verb, std::vector<std::string>& mappings, std::map<std::string, int>& slots);

// --time-limit and --any-format, for the verbs that read a model.
void add_reading_options(CLI::App& verb, ReadOptions& reading);

}  // namespace room_tool
