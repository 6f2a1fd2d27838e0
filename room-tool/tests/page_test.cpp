// page on a room folder of the test's own, with a stand-in for the program
// for the browser where the tool looks for it from its own place
// (../share/walkthrough/walkthrough.html): the page is that program with the
// room's script where it marks the room's place; a folder that lacks a file
// the program loads, a missing program and a FILE that can't be written are
// each one line and status 1, with every file left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "room_compare.h"
#include "texture_slots.h"
#include "tool_run.h"

namespace room_tool_test {
namespace {

const std::string kProgramHead = "<!doctype html>\n<p>the page</p>\n";
const std::string kProgramTail = "\n<script>the program</script>\n";
const std::string kProgram = kProgramHead + "<!-- the room -->" + kProgramTail;
const std::string kOldPage = "the old page\n";

// A texture of slot s: two bytes of a JPEG's start, a name and s bytes 0, 1,
// ...: of every length modulo 3, with bytes that are no text.
std::string texture(int s) {
  std::string bytes = "\xff\xd8slot " + std::to_string(s);
  for (int i = 0; i < s; ++i) bytes += static_cast<char>(i);
  return bytes;
}

const std::string kRoom = "4,3\n0,0,0,5,1\n1,0,0\n1,0,1\n0,0,1\n";

// The same files in base64, worked out apart from the tool.
const std::map<std::string, std::string> kBase64 = {
    {"room.raw", "NCwzCjAsMCwwLDUsMQoxLDAsMAoxLDAsMQowLDAsMQo="},
    {"Images/wall2.jpg", "/9hzbG90IDA="},       {"Images/shelf2.jpg", "/9hzbG90IDEA"},
    {"Images/door.jpg", "/9hzbG90IDIAAQ=="},    {"Images/fire2.jpg", "/9hzbG90IDMAAQI="},
    {"Images/chair.jpg", "/9hzbG90IDQAAQID"},   {"Images/floor.jpg", "/9hzbG90IDUAAQIDBA=="},
    {"Images/roof.jpg", "/9hzbG90IDYAAQIDBAU="},
};

// The tool in bin/, the program in share/walkthrough/, the room folder room/
// and an old page, old.html.
struct Layout {
  Scratch dir;
  Layout() {
    std::filesystem::create_directories(dir.file("bin"));
    std::filesystem::copy_file(ROOM_TOOL_BIN, dir.file("bin/walkthrough-room"));
    dir.write("share/walkthrough/walkthrough.html", kProgram);
    dir.write("room/room.raw", kRoom);
    for (int s = 0; s < kTextureSlotCount; ++s) dir.write(std::string("room/") + kTextureSlots[s].file, texture(s));
    dir.write("old.html", kOldPage);
  }
  Outcome page(const std::vector<std::string>& args) const {
    std::vector<std::string> line{"page"};
    line.insert(line.end(), args.begin(), args.end());
    return run_in(dir.path(), line, dir.file("bin/walkthrough-room"));
  }
};

std::string expected_page() {
  std::string script = "<script>\nvar walkthroughRoom = {\n\"room.raw\": \"" + kBase64.at("room.raw") + "\",\n";
  for (const TextureSlot& slot : kTextureSlots) {
    script += "\"" + std::string(slot.file) + "\": \"" + kBase64.at(slot.file) + "\",\n";
  }
  return kProgramHead + script + "};\n</script>" + kProgramTail;
}

TEST(Page, ItIsTheProgramWithTheRoomsFilesWhereItMarksTheirPlace) {
  Layout layout;
  const Outcome run = layout.page({"room", "new.html"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(layout.dir.read("new.html"), expected_page());
  EXPECT_EQ(run.out, "new.html: the page of room, " + std::to_string(expected_page().size()) +
                         " bytes: open it in a browser, from the file or any web server\n");
}

// Through the tool's one writer: the new page in place of the old, whole,
// with nothing left beside it.
TEST(Page, AnOldPageIsReplacedWhole) {
  Layout layout;
  std::map<std::string, std::string> expected = snapshot(layout.dir.path());
  const Outcome run = layout.page({"room", "old.html"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  expected["old.html"] = expected_page();
  EXPECT_EQ(snapshot(layout.dir.path()), expected);
}

TEST(Page, WhatItCantMakeIsOneLineAndEveryFileStaysAsItWas) {
  struct RefusalCase {
    const char* name;
    std::function<void(const Scratch&)> change;  // to the layout, before the run
    std::vector<std::string> args;
    std::string message;  // $SCRATCH is the scratch folder's full path
  };
  const std::string kLoads = ", which the program loads\n";
  const std::string kNoProgram =
      "$SCRATCH/bin/../share/walkthrough/walkthrough.html: error: no browser program (No such file or "
      "directory): the package installs it, and a build configured with -DWALKTHROUGH_WEB=ON makes it\n";
  const auto remove = [](std::vector<std::string> names) {
    return [names](const Scratch& dir) {
      for (const std::string& name : names) std::filesystem::remove(dir.file(name));
    };
  };
  const std::vector<RefusalCase> cases = {
      {"a folder without room.raw", remove({"room/room.raw"}), {"room", "old.html"},
       "room: error: it lacks room.raw" + kLoads},
      {"a folder without a texture", remove({"room/Images/door.jpg"}), {"room", "old.html"},
       "room: error: it lacks Images/door.jpg" + kLoads},
      {"a folder without the room and two textures",
       remove({"room/room.raw", "room/Images/wall2.jpg", "room/Images/roof.jpg"}), {"room", "old.html"},
       "room: error: it lacks room.raw, Images/wall2.jpg and Images/roof.jpg" + kLoads},
      {"a folder without Images/", [](const Scratch& dir) { std::filesystem::remove_all(dir.file("room/Images")); },
       {"room/", "old.html"},
       "room/: error: it lacks Images/wall2.jpg, Images/shelf2.jpg, Images/door.jpg, Images/fire2.jpg, "
       "Images/chair.jpg, Images/floor.jpg and Images/roof.jpg" + kLoads},
      {"a folder where a texture should be",
       [](const Scratch& dir) {
         std::filesystem::remove(dir.file("room/Images/fire2.jpg"));
         std::filesystem::create_directory(dir.file("room/Images/fire2.jpg"));
       },
       {"room", "old.html"}, "room: error: it lacks Images/fire2.jpg" + kLoads},
      {"no such folder", nullptr, {"nothing", "old.html"}, "nothing: error: it is not a folder\n"},
      {"a file for the folder", nullptr, {"room/room.raw", "old.html"}, "room/room.raw: error: it is not a folder\n"},
      {"no program beside the tool", remove({"share/walkthrough/walkthrough.html"}), {"room", "old.html"},
       kNoProgram},
      {"a program without the room's place",
       [](const Scratch& dir) { dir.write("share/walkthrough/walkthrough.html", kProgramHead + kProgramTail); },
       {"room", "old.html"},
       "$SCRATCH/bin/../share/walkthrough/walkthrough.html: error: it is not the walk-through's browser program\n"},
      {"a folder for the page", [](const Scratch& dir) { std::filesystem::create_directory(dir.file("pages")); },
       {"room", "pages"}, "pages: error: Is a directory\n"},
      {"the page in no folder", nullptr, {"room", "no/such.html"}, "no/such.html: error: No such file or directory\n"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    if (c.change) c.change(layout.dir);
    const std::map<std::string, std::string> before = snapshot(layout.dir.path());
    const Outcome run = layout.page(c.args);
    std::string message = c.message;
    for (size_t at; (at = message.find("$SCRATCH")) != std::string::npos;) {
      message.replace(at, 8, layout.dir.path());
    }
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(snapshot(layout.dir.path()), before);
  }
}

TEST(Page, TheHelpSaysWhatItWritesAndHowToOpenIt) {
  const Outcome run = run_in(".", {"page", "--help"});
  EXPECT_EQ(run.exit_status, 0);
  for (const char* words : {"Write FILE, one web page that walks DIR's room", "room.raw and seven textures",
                            "the program for the browser", "open it in a browser as a file or from any web server",
                            "it needs no network", "DIR", "FILE", "man walkthrough-room"}) {
    EXPECT_NE(run.out.find(words), std::string::npos) << words << " is not in\n" << run.out;
  }
}

}  // namespace
}  // namespace room_tool_test
