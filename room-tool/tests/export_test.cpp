// export on the demo room and on small rooms: what Assimp writes, the
// textures beside it, and the round trip back through import.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "room_compare.h"
#include "tool_run.h"

namespace room_tool_test {
namespace {

// Nine significant digits are enough for any single-precision value to be read back as the same
// value, so a mismatch after a round trip can't come from the text written here. The longest
// result, such as -1.23456789e-38, fits the buffer with room to spare.
std::string number(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Writes the room file's text: a line with the row count and the 3 coordinates, then one line a
// row. Expects four rows for each entry in slots and repeats, as generated_room makes them.
std::string room_text(const RoomRows& room) {
  std::string text = std::to_string(room.rows.size()) + ",3\n";
  for (size_t r = 0; r < room.rows.size(); ++r) {
    const auto& row = room.rows[r];
    text += number(row[0]) + "," + number(row[1]) + "," + number(row[2]);
    // Only the first row of a quad carries its slot and repeat: row 4 takes slots[1] and
    // repeats[1], and rows 5 to 7 hold coordinates alone.
    if (r % 4 == 0) text += "," + std::to_string(room.slots[r / 4]) + "," + std::to_string(room.repeats[r / 4]);
    text += "\n";
  }
  return text;
}

// Parallelograms of every size and direction, in both windings, some of them
// triangles written as quads; every slot, repeats from 1 to 12.
RoomRows generated_room(unsigned seed, int quads) {
  // The generator is seeded by the caller, so a seed named in a failure gives the same room again
  // with the same standard library.
  std::mt19937 random(seed);
  // A corner is at most one place and two edges from zero, so coordinates stay within 40 + 9 + 9 =
  // 58.
  std::uniform_real_distribution<float> place(-40, 40), edge(-9, 9);
  std::uniform_int_distribution<int> slot(0, 6), repeat(1, 12), kind(0, 3);
  RoomRows room;
  room.coords = 3;
  // Each pass adds four rows, one slot and one repeat, which keeps the three lists in step; 60
  // quads make 240 rows.
  while (static_cast<int>(room.slots.size()) < quads) {
    // The values in braces are drawn from left to right, so the order of these three lines is part
    // of what a seed means.
    const float p[3] = {place(random), place(random), place(random)};
    const float a[3] = {edge(random), edge(random), edge(random)};
    const float b[3] = {edge(random), edge(random), edge(random)};
    // The corners go round the outline as p, p + a, p + a + b, p + b. Adding them in another order
    // would make the quad cross itself.
    std::vector<std::vector<float>> corners(4);
    for (int i = 0; i < 3; ++i) {
      corners[0].push_back(p[i]);
      corners[1].push_back(p[i] + a[i]);
      corners[2].push_back(p[i] + a[i] + b[i]);
      corners[3].push_back(p[i] + b[i]);
    }
    // Kinds 0 and 3 leave the parallelogram as it is, so about half the quads are plain and a
    // quarter each are reversed or triangles.
    const int k = kind(random);
    // Swapping the second and fourth corners reverses the winding and keeps the first corner, the
    // one whose row carries the slot and repeat.
    if (k == 1) std::swap(corners[1], corners[3]);
    // The third corner written twice leaves the triangle p, p + a, p + a + b, still in four rows.
    if (k == 2) corners[3] = corners[2];
    room.rows.insert(room.rows.end(), corners.begin(), corners.end());
    room.slots.push_back(slot(random));
    room.repeats.push_back(repeat(random));
  }
  return room;
}

// A model to write and the further arguments its export needs. The import that follows gets the
// file name alone.
struct Format {
  const char* file;
  std::vector<std::string> extra;
};

// The extension picks the format whatever its case.
const std::vector<Format> kExactFormats = {{"model.obj", {}}, {"model.gltf", {}}, {"model.glb", {}},
                                           {"model.dae", {}}, {"MODEL.OBJ", {}}, {"model.GLB", {}}};
// Assimp's text FBX writes fewer digits than a single-precision number
// needs: only numbers as short as the demo's come back exactly.
const Format kTextFbx = {"model.fbx", {"--format", "fbxa"}};

// Exports the room once for each format, imports the model into back.raw and compares that with
// the room as first read. A failed ASSERT ends this function, so the formats after it are not
// tried, but the calling test goes on.
void expect_round_trip(const Scratch& dir, const std::string& room, const std::vector<Format>& formats) {
  const RoomRows original = read_room(dir.file(room));
  for (const Format& format : formats) {
    SCOPED_TRACE(format.file);
    std::vector<std::string> args = {"export", room, "-o", format.file};
    args.insert(args.end(), format.extra.begin(), format.extra.end());
    const Outcome out = run_in(dir.path(), args);
    ASSERT_EQ(out.exit_status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    const Outcome in = run_in(dir.path(), {"import", format.file, "-o", "back.raw"});
    ASSERT_EQ(in.exit_status, 0) << in.err;
    // A warning fails the round trip too, even with status 0.
    EXPECT_EQ(in.err, "");
    EXPECT_EQ(difference(original, read_room(dir.file("back.raw"))), "");
  }
}

// The demo's room file and its textures, in a directory of the test's own.
void copy_demo(const Scratch& dir) {
  // The single quotes keep a path with spaces in one piece. The copies keep their own names, and
  // the tests rely on the room arriving as room.raw.
  const Outcome copy = run_in(dir.path(), {"-c", std::string("cp -r '") + DEMO_ROOM + "' '" + DEMO_IMAGES + "' ."},
                              "/bin/sh");
  ASSERT_EQ(copy.exit_status, 0) << copy.err;
}

// The one round trip that includes the text FBX, since the demo's numbers are short enough for it.
TEST(RoundTrip, DemoRoomComesBackAsItWas) {
  Scratch dir;
  copy_demo(dir);
  std::vector<Format> formats = kExactFormats;
  formats.push_back(kTextFbx);
  expect_round_trip(dir, "room.raw", formats);
}

TEST(RoundTrip, GeneratedRoomsComeBackAsTheyWere) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scratch dir;
    copy_demo(dir);
    // Replaces the demo's room but keeps its textures beside it, since the generated quads use
    // slots from 0 to 6.
    dir.write("room.raw", room_text(generated_room(seed, 60)));
    // Checked first, so that a fault in the generated text shows here and not as a failed export.
    ASSERT_EQ(run_in(dir.path(), {"check", "room.raw"}).exit_status, 0);
    expect_round_trip(dir, "room.raw", kExactFormats);
  }
}

TEST(Export, ObjWithItsMaterialsAndTexturesBeside) {
  Scratch dir;
  // Two quads: the first has slot 5, the floor, with repeat 2, the second slot 6, the roof, with
  // repeat 1. No quad uses wall2.jpg.
  dir.write("in/room.raw", "8,3\n0,0,0,5,2\n0,0,-30\n10,0,-30\n10,0,0\n0,10,0,6,1\n0,10,-30\n10,10,-30\n10,10,0\n");
  dir.write("in/Images/floor.jpg", "floor bytes");
  dir.write("in/Images/roof.jpg", "roof bytes");
  dir.write("in/Images/wall2.jpg", "wall bytes, not used");
  // The model goes to another folder than the room, so a texture found there must have been
  // copied.
  std::filesystem::create_directories(dir.file("out"));
  Outcome run = run_in(dir.path(), {"export", "in/room.raw", "-o", "out/model.obj"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("out/Images/floor.jpg"), "floor bytes");
  EXPECT_EQ(dir.read("out/Images/roof.jpg"), "roof bytes");
  EXPECT_FALSE(dir.exists("out/Images/wall2.jpg"));
  // Exported again, the model takes the textures as they are now.
  dir.write("in/Images/floor.jpg", "new floor bytes");
  run = run_in(dir.path(), {"export", "in/room.raw", "-o", "out/model.obj"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("out/Images/floor.jpg"), "new floor bytes");
  // The texture paths are relative to the model's folder, so they start at Images and not at
  // in/Images.
  const std::string mtl = dir.read("out/model.mtl");
  EXPECT_NE(mtl.find("newmtl floor\n"), std::string::npos) << mtl;
  EXPECT_NE(mtl.find("map_Kd Images/floor.jpg\n"), std::string::npos) << mtl;
  EXPECT_NE(mtl.find("newmtl roof\n"), std::string::npos) << mtl;
  EXPECT_NE(mtl.find("map_Kd Images/roof.jpg\n"), std::string::npos) << mtl;
  const std::string obj = dir.read("out/model.obj");
  EXPECT_NE(obj.find("mtllib model.mtl"), std::string::npos);
  EXPECT_NE(obj.find("usemtl floor"), std::string::npos);
  // The corners' (s, 1 - t) for the floor's repeat of 2: OBJ's v runs up the
  // image, the program's t down it.
  EXPECT_NE(obj.find("vt 0 1 0\nvt 0 3 0\nvt -2 3 0\nvt -2 1 0\n"), std::string::npos) << obj;
}

// The folder given is written into the material as it stands and need not exist here. The exact
// listing at the end shows that no Images folder was made.
TEST(Export, ImagesFolderIsReferredToAndNothingCopied) {
  Scratch dir;
  dir.write("room.raw", "4,3\n0,0,0,2,1\n1,0,0\n1,0,1\n0,0,1\n");
  std::filesystem::create_directories(dir.file("out"));
  const Outcome run = run_in(dir.path(), {"export", "room.raw", "-o", "out/model.obj", "--images", "/srv/tex"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(dir.read("out/model.mtl").find("map_Kd /srv/tex/door.jpg\n"), std::string::npos);
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"out/model.mtl", "out/model.obj", "room.raw"}));
}

TEST(Export, OnlyTheDrawnQuadsWithACountOfTheRest) {
  Scratch dir;
  // Rows 5 and 6 begin a second quad that is never completed. The warning counts rows, not quads:
  // 6 - 4 = 2.
  dir.write("room.raw", "6,3\n0,0,0,2,1\n1,0,0\n1,0,1\n0,0,1\n5,5,5,1,1\n6,6,6\n");
  Outcome run = run_in(dir.path(), {"export", "room.raw", "-o", "model.obj", "--images", "tex"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "room.raw: warning: 2 rows that the program does not draw are left out\n");
  ASSERT_EQ(run_in(dir.path(), {"import", "model.obj", "-o", "back.raw"}).exit_status, 0);
  EXPECT_EQ(read_room(dir.file("back.raw")).rows.size(), 4u);

  // Two coordinates a row instead of three: four rows are there, yet none is drawn, and that is an
  // error rather than an empty model.
  dir.write("flat.raw", "4,2\n0,0,2,1\n1,0\n1,1\n0,1\n");
  run = run_in(dir.path(), {"export", "flat.raw", "-o", "flat.obj"});
  EXPECT_EQ(run.exit_status, 1);
  // Searched for rather than compared whole, so other lines may stand beside the error.
  EXPECT_NE(run.err.find("flat.raw: error: the room draws no quad\n"), std::string::npos) << run.err;
  EXPECT_FALSE(dir.exists("flat.obj"));
}

// A model past the file size limit: one line, status 1, and nothing of it,
// whole or in part, beside the room.
TEST(Export, AModelThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
  Scratch dir;
  // The demo's room, because the model has to outgrow a limit of one block, which is 512 or 1024
  // bytes depending on the shell.
  dir.write("room.raw", testing_support::read_file(DEMO_ROOM));
  // After -c and its script, sh takes the next argument as $0 and the rest as $@, so the tool's
  // path and arguments need no quoting. exec puts the tool in the shell's place, which makes the
  // status or signal seen here the tool's own.
  const Outcome run = run_in(dir.path(),
                             {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", ROOM_TOOL_BIN, "export", "room.raw", "-o",
                              "model.glb", "--images", "tex"},
                             "/bin/sh");
  // Writing past the limit raises SIGXFSZ, which by default kills the process. The tool has to
  // outlive it to report the error, so a death by signal is told apart from a wrong status.
  EXPECT_TRUE(run.exited) << "killed by signal " << run.signal;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "model.glb: error: File too large\n");
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"room.raw"}));
}

// The four failures share one folder, so the listing at the end shows that none of them left a
// model or part of one.
TEST(Export, UnreadableRoomsAndUnknownFormatsAreErrors) {
  Scratch dir;
  dir.write("room.raw", "4,3\n0,0,0,2,1\n1,0,0\n1,0,1\n0,0,1\n");
  Outcome run = run_in(dir.path(), {"export", "missing.raw", "-o", "model.obj"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "missing.raw: error: No such file or directory\n");
  // A folder opens but can't be read: no model, as check and info refuse it.
  dir.write("folder.raw/inside", "");
  run = run_in(dir.path(), {"export", "folder.raw", "-o", "model.obj"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "folder.raw: error: the file cannot be read to its end\n");
  // From here the room is sound and the output is at fault, so the message names the model instead
  // of the room.
  run = run_in(dir.path(), {"export", "room.raw", "-o", "model.unknown"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "model.unknown: error: no exporter writes this kind of file\n");
  // The extension alone would do for this model, but a format given by name is not passed over in
  // its favour.
  run = run_in(dir.path(), {"export", "room.raw", "-o", "model.obj", "--format", "nonsense"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "model.obj: error: no exporter is named nonsense\n");
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"folder.raw/inside", "room.raw"}));
}

}  // namespace
}  // namespace room_tool_test
