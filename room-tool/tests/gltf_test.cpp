// Exported glTF and GLB files through the Khronos glTF validator, and their
// materials and texture coordinates read back from the files themselves: a
// viewer must lay the textures as the walk-through does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "room_compare.h"
#include "tool_run.h"

namespace room_tool_test {
namespace {

// Runs the tool's export in a scratch folder, has a Node script report on the model, and compares
// that report with the room file. A test fills the folder with copy_demo, exports there and calls
// validate, which turns the script's output lines into a Report. The corner check then walks room
// and report together, so it relies on corners coming in quad order. Both arrays here are indexed
// by slot number, so their order must match the slots in room.raw.
const char* const kSlotWords[] = {"wall", "shelf", "door", "fire", "chair", "floor", "roof"};
const char* const kTextures[] = {"wall2.jpg", "shelf2.jpg", "door.jpg", "fire2.jpg",
                                 "chair.jpg", "floor.jpg",  "roof.jpg"};
constexpr int kRepeatWrap = 10497;  // GL_REPEAT

struct Corner {
  std::string material;
  float x, y, z, s, t;
};

struct Report {
  // Both counts start at -1, so a run that prints no such line fails the comparison with 0.
  int errors = -1;
  int warnings = -1;
  std::string issues;
  std::vector<std::string> materials;  // "NAME URI WRAP-S WRAP-T"
  std::vector<Corner> corners;
};

Report validate(const Scratch& dir, const std::string& model) {
  // Node looks for modules in NODE_PATH; the 1 replaces a value already set, and it stays set for
  // the rest of the process.
  setenv("NODE_PATH", GLTF_VALIDATOR_MODULES, 1);
  const Outcome run = run_in(dir.path(), {VALIDATE_SCRIPT, model}, NODE_BIN);
  // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  Report report;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "errors") words >> report.errors;
    if (kind == "warnings") words >> report.warnings;
    if (kind == "issue") report.issues += line + "\n";
    // Drops the kind and the space after it: "material door A B C" is kept as "door A B C".
    if (kind == "material") report.materials.push_back(line.substr(kind.size() + 1));
    if (kind == "corner") {
      Corner c;
      // Reading stops at white space, so a material name must be one word here.
      words >> c.material >> c.x >> c.y >> c.z >> c.s >> c.t;
      report.corners.push_back(c);
    }
  }
  return report;
}

void copy_demo(const Scratch& dir) {
  const Outcome copy = run_in(dir.path(), {"-c", std::string("cp -r '") + DEMO_ROOM + "' '" + DEMO_IMAGES + "' ."},
                              "/bin/sh");
  ASSERT_EQ(copy.exit_status, 0) << copy.err;
}

// The corners of quad q as the renderer draws them: rows 4q..4q+3 with the
// texture coordinates (0,0), (0,-n), (-n,-n), (-n,0) for repeat n.
void expect_quads_drawn_as_the_program_does(const RoomRows& room, const Report& report) {
  // Must stop here on a mismatch, since the loop indexes six corners for each quad.
  ASSERT_EQ(report.corners.size(), room.slots.size() * 6);  // two triangles per quad
  // The triangles share the diagonal from 0 to 2. Quad 1, for example, has report corners 6 to 11
  // and room rows 4 to 7.
  const int kTriangleCorners[6] = {0, 1, 2, 0, 2, 3};
  for (size_t q = 0; q < room.slots.size(); ++q) {
    SCOPED_TRACE("quad " + std::to_string(q));
    const float n = static_cast<float>(room.repeats[q]);
    const float st[4][2] = {{0, 0}, {0, -n}, {-n, -n}, {-n, 0}};
    for (int i = 0; i < 6; ++i) {
      const int k = kTriangleCorners[i];
      const Corner& c = report.corners[q * 6 + i];
      const std::vector<float>& row = room.rows[q * 4 + k];
      EXPECT_EQ(c.material, kSlotWords[room.slots[q]]);
      EXPECT_EQ((std::vector<float>{c.x, c.y, c.z}), (std::vector<float>{row[0], row[1], row[2]}));
      EXPECT_EQ(c.s, st[k][0]);
      EXPECT_EQ(c.t, st[k][1]);
    }
  }
}

TEST(GltfExport, DemoRoomPassesTheValidatorAndDrawsAsTheProgramDoes) {
  for (const char* model : {"demo.gltf", "demo.glb"}) {
    SCOPED_TRACE(model);
    Scratch dir;
    copy_demo(dir);
    const Outcome run = run_in(dir.path(), {"export", "room.raw", "-o", model});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Report report = validate(dir, model);
    EXPECT_EQ(report.errors, 0) << report.issues;
    EXPECT_EQ(report.warnings, 0) << report.issues;
    std::vector<std::string> materials = report.materials;
    // Sorting both lists leaves the order of the materials free.
    std::sort(materials.begin(), materials.end());
    std::vector<std::string> expected;
    for (int slot = 0; slot < 7; ++slot) {
      expected.push_back(std::string(kSlotWords[slot]) + " Images/" + kTextures[slot] + " " +
                         std::to_string(kRepeatWrap) + " " + std::to_string(kRepeatWrap));
      EXPECT_NE(dir.read(std::string("Images/") + kTextures[slot]), "");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(materials, expected);
    expect_quads_drawn_as_the_program_does(read_room(dir.file("room.raw")), report);
  }
}

TEST(GltfExport, UntexturedQuadsAndATriangleValidate) {
  Scratch dir;
  copy_demo(dir);
  // Three quads: slots 9 and -3 lie outside 0 to 6, and the third, in slot 4, repeats its last
  // corner to make a triangle.
  dir.write("room.raw", "12,3\n0,0,0,9,1\n1,0,0\n1,0,1\n0,0,1\n0,1,0,-3,2\n1,1,0\n1,1,1\n0,1,1\n"
                        "0,2,0,4,3\n1,2,0\n1,2,1\n1,2,1\n");
  const Outcome run = run_in(dir.path(), {"export", "room.raw", "-o", "room.gltf"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Report report = validate(dir, "room.gltf");
  EXPECT_EQ(report.errors, 0) << report.issues;
  // The two quads without a slot share one material, and unused slots add none. Nothing is sorted,
  // so the order counts too.
  EXPECT_EQ(report.materials, (std::vector<std::string>{"untextured - - -", "chair Images/chair.jpg 10497 10497"}));
}

}  // namespace
}  // namespace room_tool_test
