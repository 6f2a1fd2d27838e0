// import reads the model in a confined child process: every way the child
// can end is one line and status 1 with the old room left as it was, the
// filter stops what a parser taken over by its file might try, and results
// no sound model gives are refused. The test build of the tool makes its
// child misbehave on WALKTHROUGH_ROOM_TEST_CHILD; real hostile files do the
// rest.
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "room_compare.h"
#include "tool_run.h"

using room_tool_test::Outcome;
using room_tool_test::read_room;
using room_tool_test::run_in;
using room_tool_test::Scratch;

namespace {

const char kQuad[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
const char kOffQuad[] = "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n";
// 189 bytes that announce two billion faces.
const char kHugePly[] =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 2000000000\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
const char kHostile[] = "; the file is damaged or hostile\n";

// Off, the tool runs as on a kernel without Landlock, which leaves its child
// to the filter and its other confinement alone.
enum class Landlock { kOn, kOff };

// The tool, or its test build told to misbehave, run by env so that the
// variable reaches the child and nothing else.
Outcome import(const Scratch& dir, const std::string& model, const std::string& misbehaviour,
               const std::vector<std::string>& extra = {}, Landlock landlock = Landlock::kOn) {
  std::vector<std::string> args = {misbehaviour.empty() ? ROOM_TOOL_BIN : ROOM_TOOL_HOOKS_BIN, "import", model,
                                   "-o", "out.raw"};
  if (landlock == Landlock::kOff) args.insert(args.begin(), WITHOUT_LANDLOCK_BIN);
  if (!misbehaviour.empty()) args.insert(args.begin(), "WALKTHROUGH_ROOM_TEST_CHILD=" + misbehaviour);
  args.insert(args.end(), extra.begin(), extra.end());
  return run_in(dir.path(), args, "/usr/bin/env");
}

struct EndCase {
  const char* name;
  const char* model;
  std::string bytes;
  const char* misbehaviour;
  std::vector<std::string> extra;
  std::string message;  // after "MODEL: error: "
};

TEST(Confinement, EveryEndOfTheChildIsOneLineAndLeavesTheRoomAsItWas) {
  const std::vector<EndCase> cases = {
      {"a parser that crashes", "room.obj", kQuad, "segfault", {},
       std::string("the importer crashed (segmentation fault)") + kHostile},
#if defined(__SANITIZE_ADDRESS__)
      // The sanitizer's allocator ends the child itself, with a report,
      // where the C++ allocator would throw.
      {"a file that asks for more memory than the limit", "huge.ply", kHugePly, "", {},
       std::string("the importer crashed (it ended with status 1)") + kHostile},
#else
      {"a file that asks for more memory than the limit", "huge.ply", kHugePly, "", {},
       "the importer needs more than 2 GiB\n"},
#endif
      {"a parser that loops", "room.obj", kQuad, "loop", {"--time-limit", "1"},
       "the importer took longer than 1 s\n"},
      {"a result that is malformed", "room.obj", kQuad, "malformed", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a sound result whose material has a picture and no faces", "room.obj", kQuad, "wire-sound", {},
       "the model holds no faces\n"},
      {"a picture wider than the child makes", "room.obj", kQuad, "wire-picture-too-wide", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a picture with fewer bytes than it says", "room.obj", kQuad, "wire-picture-short", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a picture with a width and no height", "room.obj", kQuad, "wire-picture-without-height", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a colour that is not a number", "room.obj", kQuad, "wire-colour-not-finite", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a colour above one", "room.obj", kQuad, "wire-colour-above-one", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a colour below zero", "room.obj", kQuad, "wire-colour-below-zero", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a unit of zero metres", "room.obj", kQuad, "wire-unit-zero", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a unit that is not finite", "room.obj", kQuad, "wire-unit-not-finite", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a text whose length runs past the bytes left", "room.obj", kQuad, "wire-text-past-the-end", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a corner index equal to the vertex count", "room.obj", kQuad, "wire-corner-at-the-vertex-count", {},
       std::string("the importer's result is malformed") + kHostile},
      {"face sizes that don't add up to the corners sent", "room.obj", kQuad, "wire-face-sizes-off", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a mesh whose material index is the material count", "room.obj", kQuad, "wire-material-at-the-count", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a sound result with one byte more after it", "room.obj", kQuad, "wire-one-byte-past-the-end", {},
       std::string("the importer's result is malformed") + kHostile},
      {"more materials than the tool takes", "room.obj", kQuad, "wire-materials-past-the-limit", {},
       std::string("the importer's result is malformed") + kHostile},
      {"more meshes than the tool takes", "room.obj", kQuad, "wire-meshes-past-the-limit", {},
       std::string("the importer's result is malformed") + kHostile},
      {"a format outside the common ones", "room.off", kOffQuad, "", {},
       "the file is for Assimp's OFF Importer, not one of the common formats; --any-format lets it read "
       "the file\n"},
      {"that format under a common one's extension", "room.ply", kOffQuad, "", {},
       "the file is for Assimp's OFF Importer, not one of the common formats; --any-format lets it read "
       "the file\n"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    dir.write(c.model, c.bytes);
    dir.write("out.raw", "old room\n");
    const std::vector<std::string> before = dir.listing();
    const Outcome run = import(dir, c.model, c.misbehaviour, c.extra);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, std::string(c.model) + ": error: " + c.message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.read("out.raw"), "old room\n");
    EXPECT_EQ(dir.listing(), before);
  }
}

// Each of these would succeed, and most would leave a trace, without the
// filter; with it the child is killed at the call, Landlock or none: an open
// for reading and writing, one for reading that would empty the file, typing
// into a terminal or pasting into the console (TIOCSTI, TIOCLINUX, on a
// descriptor that is neither, which without the filter fails and goes on),
// and a call that no reader needs and the filter does not list.
TEST(Confinement, TheFilterStopsWhatATakenOverParserTries) {
  const char* const kMisbehaviours[] = {"open-for-writing", "open-for-reading-and-writing", "open-truncating",
                                        "mkdir", "rename", "unlink", "socket", "exec", "fork", "ptrace",
                                        "type-into-the-terminal", "paste-into-the-console", "read-a-keyring"};
  for (const char* misbehaviour : kMisbehaviours) {
    SCOPED_TRACE(misbehaviour);
    Scratch dir;
    dir.write("room.obj", kQuad);
    dir.write("out.raw", "old room\n");
    const Outcome run = import(dir, "room.obj", misbehaviour, {}, Landlock::kOff);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              std::string("room.obj: error: the importer was stopped: it tried to write or create a file, "
                          "reach the network or start a program") + kHostile);
    EXPECT_EQ(dir.read("out.raw"), "old room\n");
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"out.raw", "room.obj"}));
  }
}

// A signal to another process fails; the child goes on and the tool lives.
TEST(Confinement, TheChildCannotSignalTheTool) {
  Scratch dir;
  dir.write("room.obj", kQuad);
  const Outcome run = import(dir, "room.obj", "kill-the-tool");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "out.raw: 1 quad from room.obj\n");
}

bool kernel_has_landlock() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

// What a parser taken over might read beyond its model, where the user can:
// another process's memory, a file beside the model's folder (both kept from
// it by Landlock), the terminal (the tool is started on one, which the child
// leaves) and the tool's standard input (a pipe, in place of which the child
// has /dev/null), the last two with Landlock off; that input once more with
// the tool started under a hard limit of 32 open files, below the one the
// child sets itself. Each attempt fails, the child goes on and the room is
// made; a child that succeeds ends with status 9 instead.
TEST(Confinement, TheChildReadsNothingBeyondTheModelsFolder) {
  struct ReachCase {
    const char* misbehaviour;
    Landlock landlock;
    bool on_a_terminal;
    const char* before;  // what the shell runs the tool after
  };
  const ReachCase cases[] = {{"open-process-memory", Landlock::kOn, false, ""},
                             {"open-outside-the-folder", Landlock::kOn, false, ""},
                             {"open-the-terminal", Landlock::kOff, true, ""},
                             {"read-the-tools-input", Landlock::kOff, false, "echo secret |"},
                             {"read-the-tools-input", Landlock::kOff, false, "echo secret | prlimit --nofile=32:32"}};
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(std::string(c.misbehaviour) + " " + c.before);
    if (c.landlock == Landlock::kOn && !kernel_has_landlock()) {
      RecordProperty(c.misbehaviour, "not tried: this kernel has no Landlock");
      continue;
    }
    Scratch dir;
    dir.write("model/room.obj", kQuad);
    dir.write("outside.txt", "the user's own\n");
    const std::string command = std::string(c.before) + " env WALKTHROUGH_ROOM_TEST_CHILD=" + c.misbehaviour + " " +
                                (c.landlock == Landlock::kOff ? WITHOUT_LANDLOCK_BIN " " : "") + ROOM_TOOL_HOOKS_BIN +
                                " import model/room.obj -o out.raw";
    // script gives the tool a terminal of its own as its controlling terminal.
    const Outcome run = c.on_a_terminal ? run_in(dir.path(), {"-qec", command, "/dev/null"}, "/usr/bin/script")
                                        : run_in(dir.path(), {"-c", command}, "/bin/sh");
    EXPECT_EQ(run.exit_status, 0) << run.err << run.out;
    EXPECT_EQ(read_room(dir.file("out.raw")).rows.size(), 4u);
  }
}

// The model the user names is read even where it is a link that leads out
// of its folder: that rule keeps what the model names to the folder.
TEST(Confinement, AModelThatIsALinkToElsewhereIsRead) {
  Scratch dir;
  dir.write("elsewhere/room.obj", kQuad);
  std::filesystem::create_directory(dir.file("model"));
  std::filesystem::create_symlink(dir.file("elsewhere/room.obj"), dir.file("model/room.obj"));
  const Outcome run = import(dir, "model/room.obj", "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "out.raw: 1 quad from model/room.obj\n");
}

// A child that claims more records than it sends is refused, and nothing is
// sized from the claim: neither for as many materials as its 16 MiB could
// hold, each at least 36 bytes (which the tool held at once as 184 bytes a
// material, 86 MB more), nor for a gibibyte of them. The tool's peak stays
// within 80 MB of its peak on a sound model, which holds its own code and
// (under the sanitizers) their shadow of it.
TEST(Confinement, AClaimOfMoreRecordsThanSentIsRefusedWithoutSizingForIt) {
  Scratch sound_dir;
  sound_dir.write("room.obj", kQuad);
  const Outcome sound = import(sound_dir, "room.obj", "none");
  ASSERT_EQ(sound.exit_status, 0) << sound.err;
  ASSERT_GT(sound.peak_kilobytes, 0);
  for (const char* misbehaviour : {"wire-materials-the-bytes-could-hold", "wire-materials-of-a-gibibyte"}) {
    SCOPED_TRACE(misbehaviour);
    Scratch dir;
    dir.write("room.obj", kQuad);
    const Outcome run = import(dir, "room.obj", misbehaviour);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, std::string("room.obj: error: the importer's result is malformed") + kHostile);
    EXPECT_LT(run.peak_kilobytes, sound.peak_kilobytes + 80 * 1000);
  }
}

TEST(Confinement, TheTestBuildLeftAloneImportsAsTheTool) {
  Scratch dir;
  dir.write("room.obj", kQuad);
  const Outcome hooked = import(dir, "room.obj", "none");
  ASSERT_EQ(hooked.exit_status, 0) << hooked.err;
  const std::string room = dir.read("out.raw");
  const Outcome plain = import(dir, "room.obj", "");
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_EQ(dir.read("out.raw"), room);
}

// Assimp picks the importer by the file's content: a common format under
// any name is read, another format only with --any-format.
TEST(Confinement, CommonFormatsByContentAndTheRestWithAnyFormat) {
  struct FormatCase {
    const char* name;
    const char* model;
    const char* bytes;
    std::vector<std::string> extra;
  };
  const std::vector<FormatCase> cases = {
      {"OBJ under another extension", "room.model", kQuad, {}},
      {"OFF with --any-format", "room.off", kOffQuad, {"--any-format"}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    dir.write(c.model, c.bytes);
    const Outcome run = import(dir, c.model, "", c.extra);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "out.raw: 1 quad from " + std::string(c.model) + "\n");
    EXPECT_EQ(read_room(dir.file("out.raw")).rows.size(), 4u);
  }
}

// A broken file that a parser reads past its data gives repeats in the
// billions or coordinates near 1e20; the bounds are 1000 repeats from texture
// coordinates and 1e6 units after scaling, both allowed up to the bound.
TEST(Confinement, ResultsNoSoundModelGivesAreRefusedAsDamaged) {
  struct AbsurdCase {
    const char* name;
    const char* obj;
    std::vector<std::string> extra;
    const char* message;  // nullptr: imported
  };
  const std::vector<AbsurdCase> cases = {
      {"repeat at the bound", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1000 0\nvt 0 1\nf 1/1 2/2 3/3\n", {}, nullptr},
      {"repeat above the bound", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1001 0\nvt 0 1\nf 1/1 2/2 3/3\n", {},
       "a repeat of 1001 from the texture coordinates is beyond 1000; the model is damaged"},
      {"the same span in tiles", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1001 0\nvt 0 1\nf 1/1 2/2 3/3\n",
       {"--tile", "1"}, nullptr},
      {"coordinate at the bound", "v 0 0 0\nv 1000000 0 0\nv 0 -1000000 0\nf 1 2 3\n", {}, nullptr},
      {"coordinate beyond the bound", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv -2.6e20 0 0\nv 0 0 1e20\nf 1 2 3\nf 1 4 5\n", {},
       "a coordinate of 2.6e+20 is beyond 1e+06 units; the model is damaged"},
      {"beyond the bound in z alone", "v 0 0 1.5e6\nv 1 0 1.5e6\nv 1 1 1.5e6\nf 1 2 3\n", {},
       "a coordinate of 1.5e+06 is beyond 1e+06 units; the model is damaged"},
      {"beyond the bound after scaling", "v 0 0 0\nv 1000 0 0\nv 0 1000 0\nf 1 2 3\n", {"--scale", "1001"},
       "a coordinate of 1.001e+06 is beyond 1e+06 units; the model is damaged"},
  };
  for (const AbsurdCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    // Of a material that shows a texture, so that its coordinates count.
    dir.write("room.mtl", "newmtl painted\nmap_Kd painted.png\n");
    dir.write("room.obj", "mtllib room.mtl\nusemtl painted\n" + std::string(c.obj));
    dir.write("out.raw", "old room\n");
    const Outcome run = import(dir, "room.obj", "", c.extra);
    if (c.message == nullptr) {
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_EQ(read_room(dir.file("out.raw")).rows.size(), 4u);
    } else {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.err, "room.obj: error: " + std::string(c.message) + "\n");
      EXPECT_EQ(dir.read("out.raw"), "old room\n");
    }
  }
}

}  // namespace
