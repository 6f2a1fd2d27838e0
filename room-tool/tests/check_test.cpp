// check and info on small rooms: every kind of finding at its line and
// column, the exit statuses, and the loader reading alike with and without
// the watcher that check uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Init_room_file.h"
#include "tool_run.h"

using room_tool_test::Outcome;
using room_tool_test::run_in;
using room_tool_test::Scratch;

namespace {

// A unit square quad in the plane y = 0 with this first row's tail (after
// x, y, z): slot and repeat.
std::string square(const std::string& tail = "5,1") {
  return "0,0,0," + tail + "\n1,0,0\n1,0,1\n0,0,1\n";
}

// One line that check is expected to print. Line and column count from 1, as in the tool's own
// output. The severity must match exactly, while message need only occur in the rest of the line,
// so a case may quote just the part that matters to it.
struct Finding {
  int line;
  int column;
  const char* severity;
  const char* message;  // a part of the message
};

// A room's whole text with the exit status and the complete list of findings, in the order they
// are printed. In these cases one error makes the status 1, while warnings alone leave it at 0.
struct CheckCase {
  const char* name;
  std::string room;
  int status;
  std::vector<Finding> findings;
};

// Splits text at line feeds without making an empty line out of the final one: "a\nb\n" gives two
// lines and "" gives none. The number of lines therefore equals the number of findings printed. A
// blank line in the middle is kept as an empty string.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Without a further line feed, end is npos and the count is far larger than what remains;
    // substr cuts it to the rest of the text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    // After a final line feed, start equals the size of the text, which ends the loop.
    start = end + 1;
  }
  return lines;
}

// Three tests walk this table: the one that compares findings, the one that rewrites line ends and
// the one that compares the loader with and without a watcher. A new case has to hold in all
// three, so a room that isn't empty must also make the loader report its header exactly once.
const std::vector<CheckCase>& check_cases() {
  static const std::vector<CheckCase> cases = {
      {"clean example", "8,3\n0,0,0,5,2\n0,0,-30\n10,0,-30\n10,0,0\n0,10,0,6,1\n0,10,-30\n10,10,-30\n10,10,0\n", 0, {}},
      {"clean with carriage returns", "4,3\r\n0,0,0,5,1\r\n1,0,0\r\n1,0,1\r\n0,0,1\r\n", 0, {}},
      {"clean triangle as a quad", "4,3\n0,0,0,0,1\n1,0,0\n1,1,0\n1,1,0\n", 0, {}},
      {"empty file", "", 0, {}},
      {"text for a number", "4,3\n0,x,0,5,1\n1,0,0\n1,0,1\n0,0,1\n", 1,
       // The letter and the comma after it each take a field: the rest shifts.
       {{2, 3, "error", "'x' is not a number: it reads as 0"},
        {2, 9, "warning", "'1' after the last field that is read is ignored"}}},
      {"a word is one finding", "4,3\n0,0,0,5,1\n1,0,0\n1,0,1\nabc,0,1\n", 1,
       {{5, 1, "error", "'abc' is not a number"}, {5, 4, "warning", "',0,1' after the last field"}}},
      {"blank before a comma", "4,3\n0,0,0,5,1\n1 ,0,0\n1,0,1\n0,0,1\n", 1,
       {{3, 3, "error", "',' is not a number"}, {3, 6, "warning", "'0' after the last field"}}},
      {"two commas", "4,3\n0,0,0,5,1\n1,,0\n1,0,1\n0,0,1\n", 1, {{3, 3, "error", "',' is not a number"}}},
      {"short row", "4,3\n0,0,0,5,1\n1,0\n1,0,1\n0,0,1\n", 1,
       {{3, 4, "error", "a row needs 3 numbers; it has 2: the missing ones read as 0"}}},
      {"first row without slot and repeat", "4,3\n0,0,0\n1,0,0\n1,0,1\n0,0,1\n", 1,
       {{2, 6, "error", "the first row of a quad needs 3 numbers, a slot and a repeat; it has 3 fields"}}},
      {"blank line for a row", "4,3\n" + square() .substr(0, square().rfind("0,0,1")) + "\n", 1,
       {{5, 1, "error", "a row needs 3 numbers; it has 0"}}},
      {"missing rows", "8,3\n" + square(), 1,
       {{6, 1, "error", "the file ends after 4 of the 8 announced rows: the 4 missing rows read as zeros"}}},
      {"one missing row", "4,3\n0,0,0,5,1\n1,0,0\n1,0,1\n", 1,
       {{5, 1, "error", "the file ends after 3 of the 4 announced rows: the missing row reads as zeros"}}},
      {"rows not a multiple of 4", "6,3\n" + square() + "0,0,0,5,1\n0,0,0\n", 1,
       {{1, 1, "error", "6 rows are not a multiple of 4: the last 2 rows are listed but not drawn"}}},
      {"one row past the last quad", "5,3\n" + square() + "0,0,0,5,1\n", 1,
       {{1, 1, "error", "5 rows are not a multiple of 4: the last row is listed but not drawn"}}},
      {"three rows past the last quad", "7,3\n" + square() + "0,0,0,5,1\n0,0,0\n0,0,0\n", 1,
       {{1, 1, "error", "7 rows are not a multiple of 4: the last 3 rows are listed but not drawn"}}},
      {"more rows than the program can hold", "2000000000,3\n" + square(), 1,
       {{1, 1, "error", "2000000000 rows of 3 numbers are more than the program can hold: the room is empty"}}},
      {"fewer than three numbers per row", "4,2\n0,0,5,1\n1,0\n1,1\n0,1\n", 1,
       {{1, 3, "error", "2 numbers per row are fewer than x, y and z: nothing is drawn"}}},
      {"row count of zero above rows", "0,3\n" + square(), 1,
       {{1, 1, "error", "a row count of 0: the room is empty and the rows below are never read"}}},
      {"negative row count above rows", "-4,3\n" + square(), 1, {{1, 1, "error", "a row count of -4"}}},
      {"numbers per row of zero above rows", "4,0\n" + square(), 1, {{1, 3, "error", "numbers per row of 0"}}},
      {"header alone with zero rows", "0,3\n", 0, {}},
      {"slot above the table", "4,3\n" + square("7,1"), 1,
       {{2, 7, "error", "slot 7 is outside 0..6: the quad is drawn untextured"}}},
      {"negative slot", "4,3\n" + square("-1,1"), 1, {{2, 7, "error", "slot -1 is outside 0..6"}}},
      {"not flat", "4,3\n0,0,0,5,1\n1,0,0.2\n1,1,0\n0,1,0.2\n", 1,
       {{2, 1, "error", "the quad is not flat: a corner lies 0.1 from its best plane (tolerance 0.000142829)"}}},
      {"crosses itself", "4,3\n0,0,0,5,1\n1,1,0\n1,0,0\n0,1,0\n", 1, {{2, 1, "error", "the quad crosses itself"}}},
      {"not convex", "4,3\n0,0,0,5,1\n2,0,0\n1,0.5,0\n1,2,0\n", 1, {{2, 1, "error", "the quad is not convex"}}},
      // The second corner turns the outline inwards by a sine of 1.2e-6, then of
      // 0.8e-6: below 1e-6 a corner lies on a straight edge.
      {"a corner turned in past straight", "4,3\n0,0,0,5,1\n1,0.0000006,0\n2,0,0\n1,2,0\n", 1,
       {{2, 1, "error", "the quad is not convex"}}},
      {"a corner within rounding of straight", "4,3\n0,0,0,5,1\n1,0.0000004,0\n2,0,0\n1,2,0\n", 0, {}},
      {"findings at each quad's first row",
       "24,3\n" + square() + square("7,0") + "0,0,0,5,1\n1,0,0.2\n1,1,0\n0,1,0.2\n" +
           "0,0,0,5,1\n2,0,0\n1,0.5,0\n1,2,0\n" + "0,0,0,5,1\n1,0,0\n2,0,0\n3,0,0\n" +
           "0,0,0,5,1\n1,1,0\n1,0,0\n0,1,0\n",
       1,
       {{6, 7, "error", "slot 7 is outside 0..6"},
        {6, 9, "warning", "a repeat of 0"},
        {10, 1, "error", "the quad is not flat"},
        {14, 1, "error", "the quad is not convex"},
        {18, 1, "warning", "the quad has zero area"},
        {22, 1, "error", "the quad crosses itself"}}},
      {"corner not a number", "4,3\n0,0,0,5,1\nnan,0,0\n1,0,1\n0,0,1\n", 1,
       {{2, 1, "error", "a corner of the quad is not a finite number"}}},
      {"lines after the last row", "4,3\n" + square() + "9,9,9\n\n7\n", 0,
       {{6, 1, "warning", "2 lines after the last announced row are never read"}}},
      {"repeat of zero", "4,3\n" + square("5,0"), 0,
       {{2, 9, "warning", "a repeat of 0: the texture is not laid across the quad as it should be"}}},
      {"negative repeat", "4,3\n" + square("5,-2"), 0, {{2, 9, "warning", "a repeat of -2"}}},
      {"zero area", "4,3\n0,0,0,5,1\n1,0,0\n2,0,0\n3,0,0\n", 0,
       {{2, 1, "warning", "the quad has zero area: nothing of it is seen"}}},
      {"numbers beyond those read", "4,3\n0,0,0,5,1,9\n1,0,0,7\n1,0,1\n0,0,1\n", 0,
       {{2, 11, "warning", "'9' after the last field that is read is ignored"},
        {3, 7, "warning", "'7' after the last field that is read is ignored"}}},
      {"findings in file order", "5,3\n0,0,0,9,1\n1,x\n1,0,1\n0,0,1\n0,0,0,5,1\n", 1,
       {{1, 1, "error", "not a multiple of 4"},
        {2, 7, "error", "slot 9"},
        {3, 3, "error", "'x'"},
        {3, 4, "error", "a row needs 3 numbers; it has 1"}}},
  };
  return cases;
}

// Findings are compared by position, so their order is tested as well as their text. They belong
// on standard error; standard output has to stay empty even when there are errors.
TEST(Check, ReportsEachFindingAtItsLineAndColumn) {
  Scratch dir;
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so the name at the start of a finding is the same
    // throughout the table.
    dir.write("room.raw", c.room);
    const Outcome run = run_in(dir.path(), {"check", "room.raw"});
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = lines_of(run.err);
    // This has to be an ASSERT: the loop below indexes c.findings by the number of lines printed
    // and would run past its end if there were more lines than findings. A failure here leaves the
    // test, so later cases are not tried.
    ASSERT_EQ(lines.size(), c.findings.size()) << run.err;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Finding& f = c.findings[i];
      // For {2, 7, "error"} this is "room.raw:2:7: error: ", with the space before the message
      // included.
      const std::string prefix = "room.raw:" + std::to_string(f.line) + ":" + std::to_string(f.column) +
                                 ": " + f.severity + ": ";
      EXPECT_EQ(lines[i].substr(0, prefix.size()), prefix) << lines[i];
      // The search starts behind the prefix, so a short message can't be matched by the file name,
      // the position or the severity.
      EXPECT_NE(lines[i].find(f.message, prefix.size()), std::string::npos) << lines[i];
    }
  }
}

// Lines ended by a carriage return and a line feed read as lines ended by a
// line feed alone, so every finding keeps its line and column.
TEST(Check, CarriageReturnsMoveNoFinding) {
  Scratch dir;
  // The two runs are compared with each other and not with the table, so this test says only that
  // the line ends make no difference; whether the findings are right is left to the test above.
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.name);
    std::string crlf;
    // Only line feeds are changed. The case that already has carriage returns therefore ends its
    // lines in "\r\r\n", and a doubled carriage return must be read alike too.
    for (char ch : c.room) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    dir.write("room.raw", c.room);
    const Outcome lf_run = run_in(dir.path(), {"check", "room.raw"});
    // The second text goes under the same name, since the name is part of each finding and the two
    // outputs are compared whole.
    dir.write("room.raw", crlf);
    const Outcome crlf_run = run_in(dir.path(), {"check", "room.raw"});
    EXPECT_EQ(crlf_run.exit_status, lf_run.exit_status);
    EXPECT_EQ(crlf_run.err, lf_run.err);
  }
}

// Warnings don't raise the exit status, so status 0 alone would not show that the room is clean;
// the empty standard error does.
TEST(Check, DemoRoomIsClean) {
  Scratch dir;
  const Outcome run = run_in(dir.path(), {"check", DEMO_ROOM});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
}

// The statuses rank as 0 for a clean file, 1 for a file with an error and 2 for one that can't be
// read. The highest one is the exit status wherever its file stands among the arguments.
TEST(Check, StatusOfSeveralFilesIsTheWorst) {
  Scratch dir;
  dir.write("clean.raw", "4,3\n" + square());
  dir.write("bad.raw", "4,3\n" + square("8,1"));
  Outcome run = run_in(dir.path(), {"check", "clean.raw", "bad.raw"});
  EXPECT_EQ(run.exit_status, 1);
  // rfind with position 0 can match only at the start, so this also shows that clean.raw, which
  // was checked first, printed nothing.
  EXPECT_EQ(run.err.rfind("bad.raw:2:7: error: slot 8", 0), 0u) << run.err;
  // The missing file stands in the middle, so that a status of 2 must survive the clean file after
  // it, and the findings of bad.raw must still be printed.
  run = run_in(dir.path(), {"check", "bad.raw", "missing.raw", "clean.raw"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.err.find("missing.raw: error: No such file or directory\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("bad.raw:2:7: error:"), std::string::npos) << run.err;
  // An error in a later file does not lower the status of one that can't be read.
  run = run_in(dir.path(), {"check", "missing.raw", "bad.raw"});
  EXPECT_EQ(run.exit_status, 2);
  // The whole text is compared here: messages come in the order of the arguments, and a file that
  // can't be read doesn't keep the next one from being checked.
  EXPECT_EQ(run.err, "missing.raw: error: No such file or directory\nbad.raw:2:7: error: slot 8 is outside 0..6: "
                     "the quad is drawn untextured\n");
}

// Covers two ways to fail, a name that doesn't exist and a name that is a folder. Only the start
// of the message is compared, because the reason after it differs between the two.
TEST(Check, FileThatCannotBeReadIsStatusTwo) {
  Scratch dir;
  // Writing a file below folder.raw is what makes folder.raw a folder.
  dir.write("folder.raw/inside", "");
  for (const char* name : {"missing.raw", "folder.raw"}) {
    SCOPED_TRACE(name);
    const Outcome run = run_in(dir.path(), {"check", name});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err.rfind(std::string(name) + ": error: ", 0), 0u) << run.err;
  }
}

// A wrong command line shares status 2 with a file that can't be read, so a caller can tell both
// from a room with errors, which gives 1.
TEST(Cli, UsageErrorsAreStatusTwo) {
  Scratch dir;
  struct UsageError {
    std::vector<std::string> args;
    std::string start;  // of the message's first line
    std::string names;  // and what else it names
  };
  // The test writes no file into its folder, so the model.obj and room.raw named here don't exist
  // there. The expected message must come from the arguments alone, before a missing file is
  // complained of.
  const std::vector<UsageError> usage_errors = {
      {{}, "A subcommand is required", ""},
      {{"nonsense"}, "A subcommand is required", ""},
      {{"check"}, "ROOM is required", ""},
      {{"info"}, "ROOM is required", ""},
      {{"import", "model.obj"}, "--output is required", ""},
      {{"export", "room.raw"}, "--output is required", ""},
      {{"import", "model.obj", "-o", "room.raw", "--scale", "-1"}, "--scale: ", "-1"},
      {{"import", "model.obj", "-o", "room.raw", "--tile", "0"}, "--tile: ", "0 "},
      {{"import", "model.obj", "-o", "room.raw", "--slot", "brick=9"},
       "--slot: the slot of brick=9 is not one of 0..6 or a slot word", ""},
      {{"import", "model.obj", "-o", "room.raw", "--slot", "=wall"}, "--slot: expected NAME=SLOT, not =wall", ""},
      {{"info", "a.raw", "--colour"}, "The following argument was not expected: --colour", ""},
      {{"new", "model.obj"}, "DIR is required", ""},
      {{"new", "model.obj", "room", "--unit", "furlong"}, "--unit: furlong not in {mm,cm,m,in,ft}", ""},
      {{"new", "model.obj", "room", "--unit", "cm", "--scale", "2"}, "--unit excludes --scale", ""},
      {{"new", "model.obj", "room", "--scale", "0"}, "--scale: ", "0"},
      {{"new", "model.obj", "room", "--up", "x"}, "Could not convert: --up = x", ""},
      {{"new", "model.obj", "room", "--eye-height", "-1"}, "--eye-height: ", "-1"},
      {{"new", "model.obj", "room", "--quads", "0"}, "--quads: expected a count of quads, 1 or more, or all, not 0", ""},
      {{"new", "model.obj", "room", "--quads", "-5"}, "--quads: expected a count of quads, 1 or more, or all, not -5", ""},
      {{"new", "model.obj", "room", "--quads", "many"}, "--quads: expected a count of quads, 1 or more, or all, not many", ""},
      {{"new", "model.obj", "room", "--slot", "brick=7"},
       "--slot: the slot of brick=7 is not one of 0..6 or a slot word", ""}};
  for (const UsageError& usage : usage_errors) {
    std::string trace;
    for (const std::string& arg : usage.args) trace += " " + arg;
    // The trace is empty only for the case without arguments, which would otherwise fail without a
    // label.
    SCOPED_TRACE(trace.empty() ? "no arguments" : trace);
    const Outcome run = run_in(dir.path(), usage.args);
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    // Only the first line is compared, so what the tool prints after it may change freely. If
    // there is no line feed, the whole output is taken.
    const std::string first_line = run.err.substr(0, run.err.find('\n'));
    EXPECT_EQ(first_line.substr(0, usage.start.size()), usage.start) << run.err;
    // names is looked for behind start, so a value such as -1 has to appear in the part of the
    // message that start doesn't cover. A case with no further name to look for passes as soon as
    // start matches.
    EXPECT_NE(first_line.find(usage.names, usage.start.size()), std::string::npos) << run.err;
  }
}

// Each verb's help gives its usage, names every option it takes, one line
// each, and says where the rules are; asking for it is no error.
TEST(Cli, EachVerbsHelpNamesItsOptionsAndTheManualPage) {
  Scratch dir;
  // The test looks only for the names listed here. An option added to a verb has to be added to
  // this table as well, or its help line goes untested.
  const std::map<std::string, std::vector<std::string>> options = {
      {"check", {"ROOM"}},
      {"info", {"ROOM", "--json"}},
      {"import", {"MODEL", "--output", "--scale", "--tile", "--slot", "--time-limit", "--any-format"}},
      {"export", {"ROOM", "--output", "--format", "--images"}},
      {"new",
       {"MODEL", "DIR", "--force", "--unit", "--scale", "--up", "--eye-height", "--inside", "--plain", "--quads", "--slot",
        "--time-limit", "--any-format", "--texture-list"}}};
  const Outcome tool = run_in(dir.path(), {"--help"});
  EXPECT_EQ(tool.exit_status, 0);
  for (const auto& [verb, names] : options) {
    SCOPED_TRACE(verb);
    // The indent before the verb and the space after it make sure that the verb has a line of its
    // own, and isn't just mentioned in a sentence or part of a longer word.
    EXPECT_NE(tool.out.find("\n  " + verb + " "), std::string::npos) << tool.out;
    const Outcome run = run_in(dir.path(), {verb, "--help"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Usage: walkthrough-room " + verb + " "), std::string::npos) << run.out;
    for (const std::string& name : names) {
      // The line that names it, "  NAME ..." or "  -o,NAME ...", holds what
      // it does too: words after a gap.
      std::istringstream lines(run.out);
      std::string line, naming;
      while (naming.empty() && std::getline(lines, line)) {
        // Takes the indent and the first word: the search for a space starts at 2 to step over the
        // indent. "  -o,--output TEXT" gives "  -o,--output".
        const std::string first = line.substr(0, line.find(' ', 2));
        // The name must be the whole word or follow a comma. For --output and "  -o,--output", 13
        // - 8 - 1 = 4 is where ",--output" starts. The size test comes first because the
        // subtraction is unsigned and would wrap for a word shorter than the name.
        if (first == "  " + name || (first.size() > name.size() && first.substr(first.size() - name.size() - 1) == "," + name)) {
          naming = line;
        }
      }
      // Two spaces in a row mark the gap before the description; a single space, as before an
      // option's value, doesn't count. If no line named the option, naming is empty, gap is npos
      // and the check below fails.
      const size_t gap = naming.find("  ", 2);
      EXPECT_TRUE(gap != std::string::npos && naming.find_first_not_of(' ', gap) != std::string::npos)
          << name << " in\n" << run.out;
    }
    // Starting the search at size - 2 steps over the final line feed, so rfind finds the one
    // before the last line. For "a\nb\n" it finds index 1, and the text from index 2 is "b\n".
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), "The rules, with examples: man walkthrough-room\n")
        << run.out;
  }
}

// A room with the exact output that info must print for it, once as text and once as JSON. Both
// are compared whole, so a change to a label, a space or the order of the fields shows up here.
struct InfoCase {
  const char* name;
  std::string room;
  std::string text;
  std::string json;
};

// A room of one quad of slot floor, reported with this box and area.
InfoCase one_floor_quad(const char* name, const std::string& room, const std::string& box,
                        const std::string& area, const std::string& json_box, const std::string& json_area) {
  // The box and the area are passed separately for text and JSON because the two print some values
  // differently: an infinite bound is inf in the text and null in JSON. The counts are fixed, so
  // the room passed in must have the header 4,3 and one quad in slot 5, the sixth name in the
  // list.
  return {name, room,
          "rows: 4\nnumbers per row: 3\nquads drawn: 1\n"
          "quads per slot: wall 0 shelf 0 door 0 fire 0 chair 0 floor 1 roof 0, untextured 0\n"
          "bounding box: " + box + "\ntotal area: " + area + "\n",
          "{\n  \"rows\": 4,\n  \"numbers_per_row\": 3,\n  \"quads\": 1,\n"
          "  \"quads_per_slot\": {\"wall\": 0, \"shelf\": 0, \"door\": 0, \"fire\": 0, \"chair\": 0, "
          "\"floor\": 1, \"roof\": 0, \"untextured\": 0},\n"
          "  \"bounding_box\": " + json_box + ",\n  \"area\": " + json_area + "\n}\n"};
}

// Whatever the corners hold, --json prints numbers JSON reads, or null.
const std::vector<InfoCase>& info_cases() {
  // In the first case each quad measures 10 by 30, so the area is 2 * 300 = 600, and slot 9 is
  // counted as untextured. The ninth row, 7,7,7, belongs to no quad: if it were measured, the box
  // would reach z = 7 and not 0. In the last case 3e38 * 3e38 = 9e76 is past the largest float, so
  // the area has to be computed in a wider type.
  static const std::vector<InfoCase> cases = {
      {"example with an untextured quad and a row left over",
       "9,3\n0,0,0,5,2\n0,0,-30\n10,0,-30\n10,0,0\n0,10,0,9,1\n0,10,-30\n10,10,-30\n10,10,0\n7,7,7\n",
       "rows: 9\nnumbers per row: 3\nquads drawn: 2\n"
       "quads per slot: wall 0 shelf 0 door 0 fire 0 chair 0 floor 1 roof 0, untextured 1\n"
       "bounding box: 0 0 -30 to 10 10 0\ntotal area: 600\n",
       "{\n  \"rows\": 9,\n  \"numbers_per_row\": 3,\n  \"quads\": 2,\n"
       "  \"quads_per_slot\": {\"wall\": 0, \"shelf\": 0, \"door\": 0, \"fire\": 0, \"chair\": 0, "
       "\"floor\": 1, \"roof\": 0, \"untextured\": 1},\n"
       "  \"bounding_box\": {\"min\": [0, 0, -30], \"max\": [10, 10, 0]},\n  \"area\": 600\n}\n"},
      one_floor_quad("away from the origin", "4,3\n5,-3,100,5,1\n6,-3,100\n6,-3,101\n5,-3,101\n",
                     "5 -3 100 to 6 -3 101", "1", "{\"min\": [5, -3, 100], \"max\": [6, -3, 101]}", "1"),
      one_floor_quad("infinite corners", "4,3\n0,0,0,5,1\ninf,0,0\n1,0,1\n-inf,0,1\n",
                     "-inf 0 0 to inf 0 1", "0", "{\"min\": [null, 0, 0], \"max\": [null, 0, 1]}", "0"),
      one_floor_quad("corners that are not numbers",
                     "4,3\nnan,nan,nan,5,1\nnan,nan,nan\nnan,nan,nan\nnan,nan,nan\n",
                     "nan nan nan to nan nan nan", "0",
                     "{\"min\": [null, null, null], \"max\": [null, null, null]}", "0"),
      one_floor_quad("an area beyond the float range", "4,3\n0,0,0,5,1\n3e38,0,0\n3e38,0,3e38\n0,0,3e38\n",
                     "0 0 0 to 3e+38 0 3e+38", "9e+76", "{\"min\": [0, 0, 0], \"max\": [3e+38, 0, 3e+38]}",
                     "9.00000003e+76"),
  };
  return cases;
}

// info describes a room and doesn't judge it: it exits with 0 and a silent standard error even for
// rooms with a row left over, a slot outside the table or corners that aren't finite, which check
// reports as errors.
TEST(Info, CountsAndMeasuresTheRoom) {
  Scratch dir;
  for (const InfoCase& c : info_cases()) {
    SCOPED_TRACE(c.name);
    dir.write("room.raw", c.room);
    Outcome run = run_in(dir.path(), {"info", "room.raw"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, c.text);
    EXPECT_EQ(run.err, "");
    // The same file is read again, so the text and the JSON describe one and the same room.
    run = run_in(dir.path(), {"info", "--json", "room.raw"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, c.json);
    EXPECT_EQ(run.err, "");
  }
}

// A file of no bytes is a valid room with no quads and ends in status 0, while a file that can't
// be read ends in 2 and prints nothing on standard output.
TEST(Info, EmptyAndMissingRooms) {
  Scratch dir;
  dir.write("empty.raw", "");
  Outcome run = run_in(dir.path(), {"info", "--json", "empty.raw"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("\"quads\": 0,"), std::string::npos) << run.out;
  // Without a corner there is no box to give, so the whole value is null, unlike the room with
  // corners that aren't numbers, where min and max are present and hold nulls.
  EXPECT_NE(run.out.find("\"bounding_box\": null,"), std::string::npos) << run.out;
  run = run_in(dir.path(), {"info", "missing.raw"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "missing.raw: error: No such file or directory\n");
  // A folder opens but can't be read: as check does, status 2.
  dir.write("folder.raw/inside", "");
  run = run_in(dir.path(), {"info", "folder.raw"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "folder.raw: error: the file cannot be read to its end\n");
}

// Whatever the watcher is told, the record is the one the program reads.
class CountingWatcher : public RoomReadWatcher {
 public:
  void line(const char*, size_t) override { ++lines; }
  void header(int, int) override { ++headers; }
  void field(Field, const char*, const char*) override { ++fields; }
  void line_end(const char*, const char*) override { ++ends; }
  // The counts start at zero and are never reset, so each room needs a watcher of its own.
  int lines = 0, headers = 0, fields = 0, ends = 0;
};

// Runs the loader over text held in memory, through the overload that takes a watcher or, when
// watcher is null, the one without. The caller owns the room returned and gives it to free_room.
load_ret* read_text(const std::string& text, RoomReadWatcher* watcher) {
  // fmemopen needs a buffer it may write to, hence the copy. The added zero byte keeps the buffer
  // from being empty; the stream is given text.size(), so the loader doesn't see that byte.
  std::string bytes = text + '\0';
  FILE* stream = fmemopen(bytes.data(), text.size(), "r");
  load_ret* room = watcher ? read_raw_stream(stream, "room.raw", *watcher) : read_raw_stream(stream, "room.raw");
  // The stream reads straight out of bytes, so it is closed before bytes goes out of scope.
  fclose(stream);
  return room;
}

// Reads each room of the table twice and compares the two records number by number, then checks
// that the watcher's calls are paired as they should be.
TEST(ReadRawWatcher, ReadsTheSameRoomAsTheProgram) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.name);
    CountingWatcher watcher;
    load_ret* plain = read_text(c.room, nullptr);
    load_ret* watched = read_text(c.room, &watcher);
    // These two are ASSERTs because the sizes of the first room bound the loops that index the
    // arrays of both.
    ASSERT_EQ(plain->vertex_count, watched->vertex_count);
    ASSERT_EQ(plain->coords_per_vertex, watched->coords_per_vertex);
    // Headers such as 4,0 are in the table. Taking such a room as 0 rows keeps both loops from
    // running; otherwise 4 rows would still make the second loop look at a quad, and two negative
    // counts would multiply to a positive number.
    const int rows = plain->coords_per_vertex > 0 ? plain->vertex_count : 0;
    for (int i = 0; i < rows * plain->coords_per_vertex; ++i) {
      // The bits are compared and not the values, since a nan is not equal to itself and the table
      // has a room with one. This also tells 0 from -0.
      EXPECT_EQ(std::memcmp(&plain->vertices[i], &watched->vertices[i], sizeof(float)), 0);
    }
    // The division drops rows left over: with 6 rows only quad 0 has its slot and repeat compared.
    for (int q = 0; q < rows / 4; ++q) {
      EXPECT_EQ(plain->texture_ids[q], watched->texture_ids[q]);
      EXPECT_EQ(plain->texture_repeat[q], watched->texture_repeat[q]);
    }
    // Each line the loader announces must also be ended, including a last line cut short by the
    // end of the file.
    EXPECT_EQ(watcher.lines, watcher.ends);
    // The header is reported once even when its counts are zero, negative or too large; only a
    // file with no bytes has none.
    EXPECT_EQ(watcher.headers, c.room.empty() ? 0 : 1);
    free_room(plain);
    free_room(watched);
  }
}

}  // namespace
