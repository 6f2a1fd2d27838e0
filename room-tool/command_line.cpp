#include "command_line.h"

#include <CLI/CLI.hpp>

#include "texture_slots.h"

namespace room_tool {

namespace {

// NAME=N with a slot number 0..6 or a slot word; the problem, or "".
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

}  // namespace

CLI::App* add_verb(CLI::App& app, const char* name, const char* what) {
  CLI::App* verb = app.add_subcommand(name, what);
  verb->footer(kWhereTheRulesAre);
  return verb;
}

void add_slot_option(CLI::App& verb, std::vector<std::string>& mappings, std::map<std::string, int>& slots) {
  verb.add_option("--slot", mappings, "material NAME takes SLOT, 0..6 or its word; repeatable")
      ->type_name("NAME=SLOT")
      ->each([&slots](const std::string& text) {
    const std::string problem = add_slot_mapping(text, slots);
    // CLI11 puts the option's name in front itself.
    if (!problem.empty()) throw CLI::ValidationError(problem);
  });
}

void add_reading_options(CLI::App& verb, ReadOptions& reading) {
  verb.add_option("--time-limit", reading.time_limit, "seconds the importer may take")
      ->type_name("S")
      ->check(CLI::Range(1, 86400).description(""))
      ->default_val(kDefaultTimeLimit);
  verb.add_flag("--any-format", reading.any_format, "let every importer of Assimp read it, not only the common");
}

}  // namespace room_tool
