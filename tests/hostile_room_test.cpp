// Hostile room files, whole-program: rooms that break every rule the format
// is meant to keep, run through the real walkthrough binary. Each case states
// what the program does with it; under the sanitizers (the program binary is
// itself sanitized there) any read or write out of bounds ends the run with a
// report on standard error, which the cases check for.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Init_room_file.h"
#include "capture.h"
#include "frame_gate.h"
#include "garbage.h"
#include "image_files.h"
#include "process.h"
#include "room_record.h"
#include "walkthrough.h"
#include "xdisplay.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::capture_streams;
using testing_support::DrawnFrame;
using testing_support::FrameGate;
using testing_support::garbage_lines;
using testing_support::listing_of;
using testing_support::near_colour;
using testing_support::no_sanitizer_report;
using testing_support::Outcome;
using testing_support::Program;
using testing_support::Rgb;
using testing_support::Screenshot;
using testing_support::Streams;
using testing_support::TempDir;
using testing_support::XDisplay;

const char kTitle[] = "OpenGL/SDL Demo";
const char kJpegMissing[] = "Unable to load JPG file\n";

// llvmpipe renders in software, the sanitized program is slow, and several
// suites may share the machine.
constexpr auto kWindowTimeout = 60s;
constexpr auto kFrameTimeout = 30s;
constexpr auto kExitTimeout = 20s;

// Every run gets the same Images/: each slot a picture of its own colour,
// except slot 3, whose file is missing, so that slot draws untextured white
// (and the program prints one "Unable to load JPG file" line after the
// listing). A slot out of the table that were clamped or wrapped into it
// would show one of the colours instead of white.
struct SlotImage {
  const char* path;
  Rgb colour;
};
const SlotImage kSlotImages[] = {
    {"Images/wall2.jpg", {200, 30, 30}},  {"Images/shelf2.jpg", {30, 190, 30}},
    {"Images/door.jpg", {40, 40, 210}},   {"Images/chair.jpg", {200, 40, 200}},
    {"Images/floor.jpg", {40, 200, 200}}, {"Images/roof.jpg", {240, 140, 20}},
};
constexpr int kWhiteSlot = 3;  // Images/fire2.jpg is missing
constexpr int kBlueSlot = 2;
const Rgb kBlue = kSlotImages[2].colour;

void write_images(const TempDir& dir) {
  for (const SlotImage& image : kSlotImages) {
    dir.write(image.path, "");
    testing_support::write_jpeg(dir.file(image.path), 16, 16, 3,
                                testing_support::solid_rgb(16, 16, image.colour.r, image.colour.g, image.colour.b));
  }
}

// One upright quad in the plane z = -100, facing the start camera below the
// middle of the view, in the given slot with the given repeat.
std::string quad_rows(const std::string& slot, const std::string& repeat = "1") {
  return "-10,-35,-100," + slot + "," + repeat + "\n-10,-10,-100\n15,-10,-100\n15,-35,-100\n";
}

// One row of the listing: its quad's slot, the position of its first number
// and its numbers, each with six decimals and a tab.
std::string listed_row(int slot, int position, const std::vector<double>& numbers) {
  char head[64];
  std::snprintf(head, sizeof head, "\nTexture : %d\tI value %d\n", slot, position);
  std::string row = head;
  for (double number : numbers) {
    char text[512];
    std::snprintf(text, sizeof text, "%f\t", number);
    row += text;
  }
  return row;
}

std::string quad_listing(int slot) {
  return listed_row(slot, 0, {-10, -35, -100}) + listed_row(slot, 3, {-10, -10, -100}) +
         listed_row(slot, 6, {15, -10, -100}) + listed_row(slot, 9, {15, -35, -100});
}

// What the picture of a run must look like.
enum class Look {
  kRoofOnly,    // nothing of the room is drawn: only the two roof triangles
  kWhiteQuad,   // the one quad, untextured, as in slot kWhiteSlot
  kBlueQuad,    // the one quad in slot kBlueSlot's texture
  kNotCompared, // corners or repeats whose picture is no decided matter
};

// The well-formed room whose picture a case's picture must equal exactly.
std::string reference_room(Look look) {
  switch (look) {
    case Look::kWhiteQuad:
      return "4,3\n" + quad_rows(std::to_string(kWhiteSlot));
    case Look::kBlueQuad:
      return "4,3\n" + quad_rows(std::to_string(kBlueSlot));
    default:
      return "";  // an empty file: an empty room
  }
}

struct RoomCase {
  const char* id;  // the test's name
  std::string text;  // room.raw's bytes
  bool directory;  // room.raw is a directory instead of a file
  // What read_raw makes of it.
  int vertex_count;
  int coords_per_vertex;
  std::optional<int> first_slot;
  // The exact listing; when absent, the listing is checked row by row for
  // its frame and against the in-process listing of the same file.
  std::optional<std::string> listing;
  Look look;
  // What the program writes on standard error, with "room.raw" for the file.
  std::string err = "";
  // Made when the case runs, in place of text: texts of 64 MiB and more.
  std::string (*make_text)() = nullptr;
  // room.raw is a symbolic link to this path.
  const char* link_target = nullptr;
};

RoomCase empty_room_case(const char* id, const std::string& text) {
  return {id, text, false, 0, 0, std::nullopt, "", Look::kRoofOnly};
}

std::string quad_then_rest() { return quad_rows("2") + quad_rows("4"); }

std::string hundred_thousand_rows_listing() {
  std::string listing = quad_listing(kBlueSlot);
  for (int row = 4; row < 100000; ++row) listing += listed_row(0, 3 * row, {0, 0, 0});
  return listing;
}

// The longest line the loader reads: 64 MiB of text before the line feed.
constexpr size_t kLongestLine = size_t{64} << 20;
const char kLinePastTheLimit[] = "Couldn't read room.raw  : line %d is longer than 64 MiB\n";

std::string line_past_the_limit(int line) {
  char text[128];
  std::snprintf(text, sizeof text, kLinePastTheLimit, line);
  return text;
}

// The quad's first row, with the separator after its repeat, filled up to
// exactly the longest line.
std::string quad_with_first_row_at_the_limit() {
  std::string rows = quad_rows("2");
  const size_t first_row_end = rows.find('\n');
  rows.insert(first_row_end, "," + std::string(kLongestLine - first_row_end - 1, '7'));
  return "4,3\n" + rows;
}

// A line one byte past the limit between the two quads: the second quad is
// never read.
std::string quad_then_line_past_the_limit() {
  return "8,3\n" + quad_rows("2") + std::string(kLongestLine + 1, '7') + "\n" + quad_rows("4");
}

std::string quad_then_four_zero_rows_listing() {
  std::string listing = quad_listing(kBlueSlot);
  for (int row = 4; row < 8; ++row) listing += listed_row(0, 3 * row, {0, 0, 0});
  return listing;
}

std::vector<RoomCase> room_cases() {
  const std::string megabyte_of_nines(1 << 20, '9');
  return {
      // ---- Counts that make an empty room ------------------------------------
      empty_room_case("NegativeRowCount", "-8,3\n" + quad_then_rest()),
      empty_room_case("NegativeNumbersPerRow", "8,-3\n" + quad_then_rest()),
      empty_room_case("ZeroRows", "0,3\n" + quad_then_rest()),
      empty_room_case("ZeroNumbersPerRow", "8,0\n" + quad_then_rest()),
      // 100000 x 100000 numbers would be 40 GB; the product passes the int range.
      empty_room_case("HundredThousandRowsOfHundredThousand", "100000,100000\n" + quad_then_rest()),
      empty_room_case("MaxIntRowsOfMaxInt", "2147483647,2147483647\n" + quad_then_rest()),
      // 1e30 saturates to 2147483647 rows, times 3 numbers past the int range.
      empty_room_case("RowCount1e30", "1e30,3\n" + quad_then_rest()),
      empty_room_case("RowCountMinus1e30", "-1e30,3\n" + quad_then_rest()),
      empty_room_case("NumbersPerRow1e30", "4,1e30\n" + quad_then_rest()),
      empty_room_case("NanRowCount", "nan,3\n" + quad_then_rest()),
      empty_room_case("NanNumbersPerRow", "8,nan\n" + quad_then_rest()),
      // The row count reads as infinity (2147483647 rows), and the line holds
      // no second number: no numbers per row.
      empty_room_case("MegabyteHeaderOfDigits", megabyte_of_nines + "\n" + quad_then_rest()),
      // The first byte is no number: the row count reads as 0.
      empty_room_case("BinaryGarbage", garbage_lines(12, 7)),
      {"RoomFileIsADirectory", "", true, 0, 0, std::nullopt, "", Look::kRoofOnly},

      // ---- Rows too short to draw: listed, never drawn -------------------------
      {"OneNumberPerRow", "4,1\n-10,3,1\n-10\n15\n15\n", false, 4, 1, 3,
       listed_row(3, 0, {-10}) + listed_row(3, 1, {-10}) + listed_row(3, 2, {15}) + listed_row(3, 3, {15}),
       Look::kRoofOnly},
      {"TwoNumbersPerRow", "4,2\n-10,-35,3,1\n-10,-10\n15,-10\n15,-35\n", false, 4, 2, 3,
       listed_row(3, 0, {-10, -35}) + listed_row(3, 2, {-10, -10}) + listed_row(3, 4, {15, -10}) +
           listed_row(3, 6, {15, -35}),
       Look::kRoofOnly},
      // The whole file is one line to the loader: the header holds it all, and
      // the four rows it announces are never supplied.
      {"CarriageReturnsOnly", "4,3\r" + std::string("-10,-35,-100,2,1\r-10,-10,-100\r15,-10,-100\r15,-35,-100\r"),
       false, 4, 3, 0,
       listed_row(0, 0, {0, 0, 0}) + listed_row(0, 3, {0, 0, 0}) + listed_row(0, 6, {0, 0, 0}) +
           listed_row(0, 9, {0, 0, 0}),
       Look::kRoofOnly},

      // ---- Slots outside the table: drawn untextured ------------------------------
      {"SlotMinusOne", "4,3\n" + quad_rows("-1"), false, 4, 3, -1, quad_listing(-1), Look::kWhiteQuad},
      {"SlotSeven", "4,3\n" + quad_rows("7"), false, 4, 3, 7, quad_listing(7), Look::kWhiteQuad},
      {"Slot1e10", "4,3\n" + quad_rows("1e10"), false, 4, 3, INT_MAX, quad_listing(INT_MAX), Look::kWhiteQuad},
      {"SlotMinus1e10", "4,3\n" + quad_rows("-1e10"), false, 4, 3, INT_MIN, quad_listing(INT_MIN),
       Look::kWhiteQuad},

      // ---- Rows beyond the last complete quad, and long lines ----------------------
      // The fifth row is listed with the slot of its own quad, and left out
      // of the drawing.
      {"FiveRows", "5,3\n" + quad_rows("2") + "1,2,3,4,5\n", false, 5, 3, 2,
       quad_listing(kBlueSlot) + listed_row(4, 12, {1, 2, 3}), Look::kBlueQuad},
      {"MegabyteAfterTheRepeat", "4,3\n-10,-35,-100,2,1," + std::string(1 << 20, '7') + "\n-10,-10,-100\n"
       "15,-10,-100\n15,-35,-100\n", false, 4, 3, 2, quad_listing(kBlueSlot), Look::kBlueQuad},
      {"MegabyteAfterTheHeader", "4,3," + std::string(1 << 20, 'x') + "\n" + quad_rows("2"), false, 4, 3, 2,
       quad_listing(kBlueSlot), Look::kBlueQuad},
      // Announced rows the file doesn't supply are zeros, listed with slot 0
      // and drawn as quads of no area.
      {"HundredThousandRowsAnnouncedFourSupplied", "100000,3\n" + quad_rows("2"), false, 100000, 3, 2,
       hundred_thousand_rows_listing(), Look::kBlueQuad},

      // ---- Numbers whose picture is no decided matter --------------------------------
      {"MegabyteNumber", "4,3\n" + megabyte_of_nines + "\n-10,-10,-100\n15,-10,-100\n15,-35,-100\n", false, 4, 3,
       0,
       "\nTexture : 0\tI value 0\ninf\t0.000000\t0.000000\t" + listed_row(0, 3, {-10, -10, -100}) +
           listed_row(0, 6, {15, -10, -100}) + listed_row(0, 9, {15, -35, -100}),
       Look::kNotCompared},
      {"NanAndInfiniteCorners", "4,3\nnan,nan,nan,2,1\ninf,-inf,inf\n1e39,-1e39,0\n15,-35,-100\n", false, 4, 3, 2,
       "\nTexture : 2\tI value 0\nnan\tnan\tnan\t"
       "\nTexture : 2\tI value 3\ninf\t-inf\tinf\t"
       "\nTexture : 2\tI value 6\ninf\t-inf\t0.000000\t" +
           listed_row(2, 9, {15, -35, -100}),
       Look::kNotCompared},
      // The texture coordinates of the most negative repeat run to 2147483647.
      {"RepeatMinus1e10", "4,3\n" + quad_rows("2", "-1e10"), false, 4, 3, 2, quad_listing(kBlueSlot),
       Look::kNotCompared},
      {"GarbageRows", "8,3\n" + garbage_lines(8, 11), false, 8, 3, std::nullopt, std::nullopt,
       Look::kNotCompared},

      // ---- Lines up to 64 MiB and past it ----------------------------------------------
      {"LineOf64MiB", "", false, 4, 3, 2, quad_listing(kBlueSlot), Look::kBlueQuad, "",
       quad_with_first_row_at_the_limit},
      // The reading ends as at the end of the file: the rows not read list
      // and draw as zeros.
      {"LinePast64MiB", "", false, 8, 3, 2, quad_then_four_zero_rows_listing(), Look::kBlueQuad,
       line_past_the_limit(6), quad_then_line_past_the_limit},
      // One endless line without a line feed.
      {"RoomFileIsDevZero", "", false, 0, 0, std::nullopt, "", Look::kRoofOnly, line_past_the_limit(1), nullptr,
       "/dev/zero"},
  };
}

// ---- Looking at a run -----------------------------------------------------------

long count_pixels(const Screenshot& shot, Rgb colour, int tolerance) {
  long count = 0;
  for (const Rgb& p : shot.pixels) count += near_colour(p, colour, tolerance);
  return count;
}

bool has_drawn_content(const Screenshot& shot) {
  for (const Rgb& p : shot.pixels) {
    if (p.r > 100 || p.g > 100 || p.b > 100) return true;
  }
  return false;
}

// Checks the frame of every row of a listing whose numbers are not known in
// advance: rows rows of C numbers, positions 0, C, 2C and so on.
void expect_listing_frame(const std::string& listing, int rows, int coords) {
  size_t at = 0;
  for (int row = 0; row < rows; ++row) {
    SCOPED_TRACE("listed row " + std::to_string(row));
    ASSERT_LT(at, listing.size());
    ASSERT_EQ(listing.compare(at, 11, "\nTexture : "), 0) << listing.substr(at, 40);
    const size_t value = listing.find("\tI value ", at);
    ASSERT_NE(value, std::string::npos);
    const size_t line_end = listing.find('\n', value);
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_EQ(listing.substr(value + 9, line_end - value - 9), std::to_string(row * coords));
    at = line_end + 1;
    for (int i = 0; i < coords; ++i) {
      const size_t tab = listing.find('\t', at);
      ASSERT_NE(tab, std::string::npos);
      const std::string number = listing.substr(at, tab - at);
      char* end = nullptr;
      std::strtod(number.c_str(), &end);
      EXPECT_TRUE(!number.empty() && *end == '\0') << "not a number: " << number;
      at = tab + 1;
    }
  }
  EXPECT_EQ(at, listing.size()) << "more after the last announced row";
}

struct ProgramRun {
  Outcome outcome;
  Screenshot still;
  bool drew = false;  // the window showed a still picture with drawn content
};

class HostileRoom : public ::testing::TestWithParam<RoomCase> {
 protected:
  // Starts the real program in dir through the frame gate, captures its
  // second frame (the first may reach a window not yet on screen), which the
  // third must show again, and ends it with Escape.
  ProgramRun run_program(const TempDir& dir) {
    ProgramRun run;
    FrameGate gate;
    Program program(dir.path(), gate.environment());
    gate.program_started();
    Window window = 0;
    const auto window_deadline = std::chrono::steady_clock::now() + kWindowTimeout;
    while (window == 0 && program.running() && std::chrono::steady_clock::now() < window_deadline) {
      window = x_.wait_for_window(kTitle, 100ms);
    }
    if (window == 0) {
      run.outcome = program.wait(0ms);
      ADD_FAILURE() << "no window; the program "
                    << (run.outcome.exited ? "exited with status " + std::to_string(run.outcome.exit_status)
                                           : "ended by signal " + std::to_string(run.outcome.signal))
                    << "\nstandard error:\n" << run.outcome.err;
      return run;
    }
    DrawnFrame frame;
    if (gate.wait_for_frame(frame, kFrameTimeout) && gate.next_frame(frame, kFrameTimeout)) {
      Screenshot second = x_.capture(window);
      if (gate.next_frame(frame, kFrameTimeout) && x_.capture(window) == second && has_drawn_content(second)) {
        run.still = std::move(second);
        run.drew = true;
      }
    }
    EXPECT_TRUE(run.drew) << "the picture did not hold still with drawn content";
    x_.tap_key("Escape");
    gate.open();
    run.outcome = program.wait(kExitTimeout);
    // The next run must not find this run's window.
    const auto gone_deadline = std::chrono::steady_clock::now() + kExitTimeout;
    while (x_.wait_for_window(kTitle, 0ms) != 0 && std::chrono::steady_clock::now() < gone_deadline) {
      std::this_thread::sleep_for(20ms);
    }
    return run;
  }

  XDisplay x_;
};

TEST_P(HostileRoom, RunsWithItsDecidedRoomAndEndsOnEscape) {
  const RoomCase& c = GetParam();
  TempDir dir;
  write_images(dir);
  if (c.directory) {
    std::filesystem::create_directory(dir.file("room.raw"));
  } else if (c.link_target != nullptr) {
    std::filesystem::create_symlink(c.link_target, dir.file("room.raw"));
  } else {
    dir.write("room.raw", c.make_text != nullptr ? c.make_text() : c.text);
  }

  // The room the loader makes of the file, in this process.
  RoomPtr room;
  const std::string path = dir.file("room.raw");
  const Streams loaded = capture_streams([&] { room.reset(read_raw(path.c_str())); });
  ASSERT_NE(room, nullptr);
  std::string loader_err = c.err;
  if (!loader_err.empty()) loader_err.replace(loader_err.find("room.raw"), 8, path);
  EXPECT_EQ(loaded.err, loader_err);
  EXPECT_EQ(room->vertex_count, c.vertex_count);
  EXPECT_EQ(room->coords_per_vertex, c.coords_per_vertex);
  if (c.first_slot && room->vertex_count > 0 && room->coords_per_vertex > 0) {
    EXPECT_EQ(room->texture_ids[0], *c.first_slot);
  }
  const std::string loaded_listing = listing_of(room.get());

  // The real program on the same file.
  const ProgramRun run = run_program(dir);
  const Outcome& outcome = run.outcome;
  ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.signal << "\n" << outcome.err;
  EXPECT_EQ(outcome.exit_status, 1) << outcome.err;
  EXPECT_TRUE(no_sanitizer_report(outcome.err));
  EXPECT_EQ(outcome.err, c.err);

  // Standard output: the listing, then the one missing image's line.
  const std::string tail = kJpegMissing;
  ASSERT_GE(outcome.out.size(), tail.size());
  ASSERT_EQ(outcome.out.substr(outcome.out.size() - tail.size()), tail);
  const std::string listing = outcome.out.substr(0, outcome.out.size() - tail.size());
  if (c.listing) {
    EXPECT_EQ(listing.size(), c.listing->size());
    if (c.listing->size() > 4096) {
      // Compared in pieces, so that a difference shows where it lies.
      EXPECT_EQ(listing.substr(0, 4096), c.listing->substr(0, 4096));
      EXPECT_EQ(listing.substr(listing.size() - std::min<size_t>(4096, listing.size())),
                c.listing->substr(c.listing->size() - 4096));
      EXPECT_TRUE(listing == *c.listing) << "the listings differ in the middle";
    } else {
      EXPECT_EQ(listing, *c.listing);
    }
  } else {
    expect_listing_frame(listing, c.vertex_count, c.coords_per_vertex);
  }
  EXPECT_TRUE(listing == loaded_listing) << "the program listed another room than the loader read";

  if (c.look == Look::kNotCompared || !run.drew) return;
  // The picture: exactly that of the well-formed room it stands for.
  const long white = count_pixels(run.still, Rgb{255, 255, 255}, 0);
  const long blue = count_pixels(run.still, kBlue, 16);
  switch (c.look) {
    case Look::kRoofOnly:
      EXPECT_EQ(white, 0);
      EXPECT_EQ(blue, 0);
      break;
    case Look::kWhiteQuad:
      EXPECT_GT(white, 1000);
      EXPECT_EQ(blue, 0);
      break;
    case Look::kBlueQuad:
      EXPECT_EQ(white, 0);
      EXPECT_GT(blue, 1000);
      break;
    case Look::kNotCompared:
      break;
  }
  TempDir reference_dir;
  write_images(reference_dir);
  reference_dir.write("room.raw", reference_room(c.look));
  const ProgramRun reference = run_program(reference_dir);
  ASSERT_TRUE(reference.drew);
  EXPECT_TRUE(run.still == reference.still) << "the picture differs from that of the well-formed room";
  if (!(run.still == reference.still)) {
    run.still.save_ppm(std::string("/tmp/hostile-") + c.id + ".ppm");
    reference.still.save_ppm(std::string("/tmp/hostile-") + c.id + "-reference.ppm");
  }
}

// Names the case in test listings, instead of its bytes.
void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.id; }

INSTANTIATE_TEST_SUITE_P(Rooms, HostileRoom, ::testing::ValuesIn(room_cases()),
                         [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.id); });

}  // namespace
