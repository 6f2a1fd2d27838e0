// Hostile input, whole-program: room files that break every rule the format
// is meant to keep, run through the real walkthrough binary, and image files
// that break their formats, handed to the texture upload in this process.
// Each case states what the program does with it; under the sanitizers
// (the program binary is itself sanitized there) any read or write out of
// bounds ends the run with a report on standard error, which the cases
// check for.
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Init.h"
#include "capture.h"
#include "gl_window.h"
#include "jpeg_writer.h"
#include "process.h"
#include "room_record.h"
#include "walkthrough.h"
#include "xdisplay.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_UNDER_ASAN 1
#endif
#endif
#ifndef HOSTILE_UNDER_ASAN
#define HOSTILE_UNDER_ASAN 0
#endif

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::capture_streams;
using testing_support::listing_of;
using testing_support::Outcome;
using testing_support::Program;
using testing_support::Rgb;
using testing_support::Screenshot;
using testing_support::Streams;
using testing_support::TempDir;
using testing_support::XDisplay;

// ---- Rooms ------------------------------------------------------------------

const char kTitle[] = "OpenGL/SDL Demo";
const char kJpegMissing[] = "Unable to load JPG file\n";

// llvmpipe renders in software, the sanitized program is slow, and several
// suites may share the machine.
constexpr auto kWindowTimeout = 60s;
constexpr auto kSettleTimeout = 30s;
constexpr auto kExitTimeout = 20s;
constexpr auto kStillInterval = 200ms;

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

// Deterministic bytes of every value, in lines, each line also holding the
// bytes a text reader is likeliest to stumble on: NUL, 0xFF and CR.
std::string garbage_lines(int lines, uint32_t seed) {
  std::string text;
  uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 23);
  };
  for (int line = 0; line < lines; ++line) {
    const int length = 20 + next() % 120;
    for (int i = 0; i < length; ++i) {
      const uint8_t byte = next();
      text += byte == '\n' ? '\xFF' : static_cast<char>(byte);
      if (i == length / 3) text += "\0\xFF\r"s;
    }
    text += '\n';
  }
  return text;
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

bool near_colour(Rgb p, Rgb want, int tolerance) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance;
}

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



// The words the sanitizers open their reports with.
::testing::AssertionResult no_sanitizer_report(const std::string& err) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "SUMMARY:"}) {
    if (err.find(mark) != std::string::npos) {
      return ::testing::AssertionFailure() << "sanitizer report on standard error:\n" << err;
    }
  }
  return ::testing::AssertionSuccess();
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
  bool drew = false;  // a window showed a still picture with drawn content
};

class HostileRoom : public ::testing::TestWithParam<RoomCase> {
 protected:
  // Starts the real program in dir, lets it draw until its picture holds
  // still, captures it and ends it with Escape.
  ProgramRun run_program(const TempDir& dir) {
    ProgramRun run;
    Program program(dir.path());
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
    // Frames follow each other without pause: a picture that holds still
    // over two captures has been drawn many times over.
    const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
    Screenshot last = x_.capture(window);
    while (std::chrono::steady_clock::now() < deadline && program.running()) {
      std::this_thread::sleep_for(kStillInterval);
      Screenshot next = x_.capture(window);
      if (next == last && has_drawn_content(next)) {
        run.still = std::move(next);
        run.drew = true;
        break;
      }
      last = std::move(next);
    }
    EXPECT_TRUE(run.drew) << "the picture never held still with drawn content";
    x_.tap_key("Escape");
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

// ---- Image files --------------------------------------------------------------

// Encodes a picture into JPEG bytes with any component count libjpeg takes.
std::string encode_jpeg(int width, int height, int components, J_COLOR_SPACE space,
                        const std::vector<uint8_t>& pixels, bool progressive = false) {
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string jpeg(reinterpret_cast<char*>(bytes), size);
  free(bytes);
  return jpeg;
}

std::string solid_jpeg(int width, int height, Rgb colour) {
  return encode_jpeg(width, height, 3, JCS_RGB, testing_support::solid_rgb(width, height, colour.r, colour.g, colour.b));
}

std::string uniform_jpeg(int width, int height, int components, J_COLOR_SPACE space) {
  return encode_jpeg(width, height, components, space,
                     std::vector<uint8_t>(static_cast<size_t>(width) * height * components, 120));
}

// The same JPEG with the frame header claiming another size; its coded data
// stays that of the small picture.
std::string with_frame_size(std::string jpeg, int width, int height) {
  size_t frame = jpeg.find("\xFF\xC0");
  if (frame == std::string::npos) frame = jpeg.find("\xFF\xC2");
  if (frame == std::string::npos) {
    ADD_FAILURE() << "no frame header";
    return jpeg;
  }
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

size_t scan_start(const std::string& jpeg) {
  const size_t scan = jpeg.find("\xFF\xDA");
  if (scan == std::string::npos) ADD_FAILURE() << "no scan header";
  return scan;
}

void put_u16(std::string& bytes, uint32_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put_u32(std::string& bytes, uint32_t value) {
  put_u16(bytes, value & 0xFFFF);
  put_u16(bytes, value >> 16);
}

struct BitmapHeader {
  int32_t width = 4;
  int32_t height = 2;
  uint16_t bits = 24;
  uint32_t pixel_offset = 54;
  uint32_t colours = 0;
  const char* magic = "BM";
  uint32_t info_size = 40;  // the newer headers' added fields stay zero
};

// A Windows bitmap with an info header, whatever its fields claim, followed
// by pixels.
std::string bitmap(const BitmapHeader& h, const std::string& pixels) {
  std::string bytes = h.magic;
  put_u32(bytes, static_cast<uint32_t>(54 + pixels.size()));
  put_u32(bytes, 0);
  put_u32(bytes, h.pixel_offset);
  put_u32(bytes, h.info_size);
  put_u32(bytes, static_cast<uint32_t>(h.width));
  put_u32(bytes, static_cast<uint32_t>(h.height));
  put_u16(bytes, 1);
  put_u16(bytes, h.bits);
  put_u32(bytes, 0);  // no compression
  put_u32(bytes, static_cast<uint32_t>(pixels.size()));
  put_u32(bytes, 2835);
  put_u32(bytes, 2835);
  put_u32(bytes, h.colours);
  put_u32(bytes, 0);
  bytes.resize(14 + std::max<uint32_t>(h.info_size, 40), '\0');
  return bytes + pixels;
}

// One 24-bit row of width pixels of one colour, padded to 4 bytes.
std::string bitmap_row_of(int width, Rgb colour) {
  std::string row;
  for (int x = 0; x < width; ++x) row += {static_cast<char>(colour.b), static_cast<char>(colour.g), static_cast<char>(colour.r)};
  row.resize((row.size() + 3) / 4 * 4, '\0');
  return row;
}

// 24-bit rows of one colour each, in file order, blue, green, red per pixel,
// each row 4 pixels and so 12 bytes, needing no padding.
std::string bitmap_rows(const std::vector<Rgb>& row_colours) {
  std::string pixels;
  for (const Rgb& colour : row_colours) pixels += bitmap_row_of(4, colour);
  return pixels;
}

const Rgb kRed{230, 20, 20};
const Rgb kGreen{30, 160, 90};
const Rgb kDeepBlue{20, 20, 230};

// ---- Reading textures back ------------------------------------------------------

struct TextureLevel {
  GLint width = 0;
  GLint height = 0;
  std::vector<uint8_t> rgb;  // rows from t = 0 up
  Rgb at(int x, int y) const {
    const size_t i = 3 * (static_cast<size_t>(y) * width + x);
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

TextureLevel read_level_zero(GLuint name) {
  TextureLevel texture;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texture.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texture.height);
  if (texture.width > 0 && texture.height > 0) {
    texture.rgb.resize(3 * static_cast<size_t>(texture.width) * texture.height);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texture.rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  }
  return texture;
}

GLint bound_texture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return name;
}

std::string describe(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// What the upload of an image file leaves in its slot.
enum class Upload {
  kNoImage,        // a name, bound, with its filters, and no image
  kAnyImage,       // an image, whatever its texels
  kTopRowColour,   // an image whose row at t = 0 is `colour`
  kGreyHalves,     // a grey image, dark on the left and light on the right
};

// What the upload writes on standard error.
enum class Message {
  kNone,
  kText,         // exactly `text`, with <path> for the file's path
  kSdlRefusal,   // "Couldn't load <path>  : <SDL's text>", SDL's text holding `text`
};

struct ImageCase {
  const char* name;
  const char* file_name;
  std::string bytes;
  Message message;
  std::string text;
  Upload upload;
  Rgb colour = {0, 0, 0};
  // SDL 1.2 on top of SDL2 decodes bitmaps with SDL2's decoder, which takes
  // this file: its outcome belongs to the library, not to the program.
  bool classic_sdl_only = false;
};

// SDL 1.2 on top of SDL2 calls itself 1.2.50 or later.
bool classic_sdl() { return SDL_Linked_Version()->patch < 50; }

constexpr uint8_t kDarkGrey = 50;
constexpr uint8_t kLightGrey = 200;
constexpr int kGreyWidth = 33;  // rows of 33 bytes: no multiple of 4
constexpr int kGreyHeight = 24;

std::string grey_halves_jpeg() {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kGreyHeight; ++y) {
    for (int x = 0; x < kGreyWidth; ++x) pixels.push_back(x < kGreyWidth / 2 ? kDarkGrey : kLightGrey);
  }
  return encode_jpeg(kGreyWidth, kGreyHeight, 1, JCS_GRAYSCALE, pixels);
}

std::string replace_path(std::string text, const std::string& path) {
  const size_t at = text.find("<path>");
  if (at != std::string::npos) text.replace(at, 6, path);
  return text;
}

std::vector<ImageCase> image_cases() {
  const std::string whole = solid_jpeg(64, 48, kGreen);
  const size_t scan = scan_start(whole);
  const std::string pixels_4x2 = bitmap_rows({kRed, kRed});
  return {
      // ---- JPEGs libjpeg decodes, with a warning or none ------------------------
      {"JPEG cut in the middle of its coded data", "cut.jpg", whole.substr(0, scan + (whole.size() - scan) / 2),
       Message::kText, "Premature end of JPEG file\n", Upload::kTopRowColour, kGreen},
      {"JPEG cut right after its scan header", "no-coded-data.jpg", whole.substr(0, scan + 14), Message::kText,
       "Premature end of JPEG file\n", Upload::kAnyImage},
      {"greyscale JPEG with rows of 33 bytes", "grey-33x24.jpg", grey_halves_jpeg(), Message::kNone, "",
       Upload::kGreyHalves},
      // ---- JPEGs the upload refuses by their channel count ---------------------------
      {"two-component JPEG", "two-components.jpg", uniform_jpeg(8, 8, 2, JCS_UNKNOWN), Message::kText,
       "Can't use <path>: 2 channels per pixel\n", Upload::kNoImage},
      {"four-component JPEG 5x3", "cmyk-5x3.jpg", uniform_jpeg(5, 3, 4, JCS_CMYK), Message::kText,
       "Can't use <path>: 4 channels per pixel\n", Upload::kNoImage},
      // ---- JPEGs past the size limit, refused before decoding --------------------------
      {"JPEG announcing 65500 x 65500", "huge.jpg", with_frame_size(uniform_jpeg(8, 8, 3, JCS_RGB), 65500, 65500),
       Message::kText, "Couldn't load <path>  : image of 65500 x 65500 pixels is too large\n", Upload::kNoImage},
      {"progressive JPEG announcing 65500 x 65500", "huge-progressive.jpg",
       with_frame_size(encode_jpeg(8, 8, 3, JCS_RGB, std::vector<uint8_t>(8 * 8 * 3, 120), true), 65500, 65500),
       Message::kText, "Couldn't load <path>  : image of 65500 x 65500 pixels is too large\n", Upload::kNoImage},
      {"JPEG announcing 16385 x 8", "wide.jpg", with_frame_size(uniform_jpeg(8, 8, 3, JCS_RGB), 16385, 8),
       Message::kText, "Couldn't load <path>  : image of 16385 x 8 pixels is too large\n", Upload::kNoImage},
      {"JPEG of 16384 x 8, at the limit", "at-limit.jpg", solid_jpeg(16384, 8, kGreen), Message::kNone, "",
       Upload::kTopRowColour, kGreen},
      // ---- Bitmaps SDL refuses ---------------------------------------------------------
      {"bitmap cut inside its pixels", "cut.bmp",
       bitmap({16, 16}, std::string(16 * 16 * 3, '\x40')).substr(0, 54 + 16 * 16 * 3 / 2), Message::kSdlRefusal,
       "Error reading from datastream", Upload::kNoImage},
      // SDL reads the missing header fields as whatever its read leaves
      // there; its words vary with them.
      {"bitmap cut inside its header", "cut-header.bmp", bitmap({}, pixels_4x2).substr(0, 30),
       Message::kSdlRefusal, "", Upload::kNoImage},
      {"bitmap with the magic MB", "bad-magic.bmp", bitmap({4, 2, 24, 54, 0, "MB"}, pixels_4x2),
       Message::kSdlRefusal, "not a Windows BMP", Upload::kNoImage},
      {"bitmap whose pixels lie past its end", "offset-past-end.bmp", bitmap({4, 2, 24, 100000}, pixels_4x2),
       Message::kSdlRefusal, "Error reading from datastream", Upload::kNoImage},
      {"bitmap whose pixels lie 4 GB in", "offset-4gb.bmp", bitmap({4, 2, 24, 0xFFFFFFFFu}, pixels_4x2),
       Message::kSdlRefusal, "Error seeking", Upload::kNoImage},
      // ---- Bitmaps the loader refuses by their headers --------------------------------
      {"bitmap 2147483647 pixels wide", "wide.bmp", bitmap({INT_MAX, 1}, pixels_4x2), Message::kText,
       "Couldn't load <path>  : image of 2147483647 x 1 pixels is too large\n", Upload::kNoImage},
      {"bitmap 100000 x 100000", "huge.bmp", bitmap({100000, 100000}, pixels_4x2), Message::kText,
       "Couldn't load <path>  : image of 100000 x 100000 pixels is too large\n", Upload::kNoImage},
      {"bitmap 16385 x 1", "wide-by-one.bmp", bitmap({16385, 1}, bitmap_row_of(16385, kRed)), Message::kText,
       "Couldn't load <path>  : image of 16385 x 1 pixels is too large\n", Upload::kNoImage},
      // Rows stored top row first, as a negative height says; the height
      // 2147483648 is past the limit whichever way it is read.
      {"bitmap of height -2147483648", "min-height.bmp", bitmap({4, INT_MIN}, pixels_4x2), Message::kText,
       "Couldn't load <path>  : image of 4 x 2147483648 pixels is too large\n", Upload::kNoImage},
      // SDL 1.2 would read the palette from the header's own colour fields.
      {"palettised bitmap with a 108-byte header", "palette-v4.bmp",
       bitmap({4, 2, 8, 14 + 108 + 8, 2, "BM", 108}, "\x20\x20\xE0\0\xE0\x20\x20\0"s + std::string(8, '\x01')),
       Message::kText, "Couldn't load <path>  : palettised bitmap with a 108-byte header is not supported\n",
       Upload::kNoImage},
      {"bitmap -4 pixels wide", "negative-width.bmp", bitmap({-4, 2}, pixels_4x2), Message::kSdlRefusal,
       "bad dimensions", Upload::kNoImage},
      {"bitmap 0 x 0", "empty.bmp", bitmap({0, 0}, ""), Message::kSdlRefusal, "bad dimensions", Upload::kNoImage},
      {"bitmap of 7 bits per pixel", "seven-bits.bmp", bitmap({4, 2, 7}, pixels_4x2), Message::kSdlRefusal,
       "not supported", Upload::kNoImage},
      {"bitmap of a million palette colours", "million-colours.bmp", bitmap({4, 2, 8, 54, 1000000}, pixels_4x2),
       Message::kSdlRefusal, "colors", Upload::kNoImage, {0, 0, 0}, true},
      // ---- Bitmaps SDL takes ---------------------------------------------------------
      // Rows stored top row first, as a negative height says.
      {"bitmap stored top down", "top-down.bmp", bitmap({4, -2}, bitmap_rows({kRed, kDeepBlue})), Message::kNone,
       "", Upload::kTopRowColour, kRed},
      // The pixels are read from the file's first byte: its header.
      {"bitmap whose pixels start at its first byte", "offset-0.bmp", bitmap({4, 2, 24, 0}, pixels_4x2),
       Message::kNone, "", Upload::kAnyImage},
      {"bitmap of 16383 x 2, within the limit", "wide-within.bmp",
       bitmap({16383, 2}, bitmap_row_of(16383, kRed) + bitmap_row_of(16383, kRed)), Message::kNone, "",
       Upload::kTopRowColour, kRed},
  };
}

class HostileImage : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::open_program_window();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

void expect_upload(const ImageCase& c, unsigned int name) {
  ASSERT_NE(name, 0u);
  EXPECT_EQ(bound_texture(), static_cast<GLint>(name));
  GLint min_filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
  EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_NEAREST);
  const TextureLevel texture = read_level_zero(name);
  if (c.upload == Upload::kNoImage) {
    EXPECT_EQ(texture.width, 0) << "an image was uploaded";
    return;
  }
  ASSERT_GT(texture.width, 0) << "no image was uploaded";
  ASSERT_GT(texture.height, 0);
  if (c.upload == Upload::kTopRowColour) {
    int wrong = 0;
    for (int x = 0; x < texture.width; ++x) {
      if (!near_colour(texture.at(x, 0), c.colour, 12) && ++wrong <= 3) {
        ADD_FAILURE() << "texel (" << x << ", 0) is " << describe(texture.at(x, 0)) << ", want " << describe(c.colour);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  if (c.upload == Upload::kGreyHalves) {
    // Rows read at the wrong stride would slide the edge sideways from row
    // to row; a quarter of the width on either side of it stays clear.
    int wrong = 0;
    for (int y = 0; y < texture.height; ++y) {
      for (int x = 0; x < texture.width; ++x) {
        const double source_x = (x + 0.5) * kGreyWidth / texture.width;
        const Rgb texel = texture.at(x, y);
        std::optional<int> level;
        if (source_x < kGreyWidth * 0.3) level = kDarkGrey;
        if (source_x > kGreyWidth * 0.7) level = kLightGrey;
        const bool grey = texel.r == texel.g && texel.g == texel.b;
        const bool right_level = !level || std::abs(texel.r - *level) <= 10;
        if ((!grey || !right_level) && ++wrong <= 3) {
          ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << describe(texel);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(HostileImage, EachFileGivesItsDecidedTextureAndMessage) {
  TempDir dir;
  for (const ImageCase& c : image_cases()) {
    SCOPED_TRACE(c.name);
    if (c.classic_sdl_only && !classic_sdl()) continue;
    const std::string path = dir.file(c.file_name);
    dir.write(c.file_name, c.bytes);
    SDL_ClearError();
    unsigned int table[1] = {0};
    const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
    EXPECT_EQ(streams.out, "");
    EXPECT_TRUE(no_sanitizer_report(streams.err));
    switch (c.message) {
      case Message::kNone:
        EXPECT_EQ(streams.err, "");
        break;
      case Message::kText:
        EXPECT_EQ(streams.err, replace_path(c.text, path));
        break;
      case Message::kSdlRefusal: {
        const std::string sdl_text = SDL_GetError();
        // The words are the decoder's; SDL2's has its own.
        if (classic_sdl()) {
          EXPECT_NE(sdl_text.find(c.text), std::string::npos) << sdl_text;
        }
        EXPECT_EQ(streams.err, "Couldn't load " + path + "  : " + sdl_text + "\n");
        break;
      }
    }
    expect_upload(c, table[0]);
  }
}

// ---- JPEGs libjpeg refuses: the program ends --------------------------------------

// No window here: a child's exit would run SDL's shutdown over the window's X
// connection. The JPEG loader ends the program before any GL call.
TEST(HostileImageDeathTest, JpegLibjpegRefusesEndsTheProgramWithItsMessage) {
  TempDir dir;
  struct RefusedCase {
    const char* name;
    std::string bytes;
    const char* message;  // libjpeg's own words
  };
  const std::string small = uniform_jpeg(8, 8, 3, JCS_RGB);
  std::string garbage = garbage_lines(40, 3);
  garbage[0] = '\x5A';  // no JPEG's first byte
  const RefusedCase cases[] = {
      {"binary garbage", garbage, "Not a JPEG file: starts with 0x5a"},
      {"start-of-image marker alone", "\xFF\xD8", "JPEG datastream contains no image"},
      {"start and end of image, nothing between", "\xFF\xD8\xFF\xD9", "JPEG datastream contains no image"},
      {"tables and frame header without a scan", small.substr(0, scan_start(small)), "missing SOS marker"},
      {"frame 0 pixels wide", with_frame_size(small, 0, 8), "Empty JPEG image"},
      {"frame 65535 pixels wide", with_frame_size(small, 65535, 8),
       "Maximum supported image dimension is 65500 pixels"},
      {"a PNG's first bytes", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "Not a JPEG file: starts with 0x89 0x50"},
  };
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(refused.name);
    const std::string path = dir.file("refused.jpg");
    dir.write("refused.jpg", refused.bytes);
    unsigned int table[1] = {0};
    EXPECT_EXIT(load_image_into_texture(path.c_str(), table, 0), ::testing::ExitedWithCode(EXIT_FAILURE),
                refused.message);
  }
}

// ---- JPEGs at the size limit, where memory runs out ------------------------------

// A frame header of 16384 x 10922 pixels over the coded data of 8 x 8: the
// largest colour picture the loaders take, whose decoded pixels would take
// 512 MiB at most. The case runs in a child whose memory is limited, so that
// an allocation that would succeed on this machine fails there, as it does on
// a smaller one: the address space, to its current size plus 256 MB; or under
// AddressSanitizer, whose shadow memory takes far more address space than any
// limit, the largest single allocation, to 256 MB.
constexpr int kLimitWidth = 16384;
constexpr int kLimitHeight = 10922;
constexpr long kChildHeadroomMegabytes = 256;
constexpr long kSanitizerLargestAllocationMegabytes = 256;

void limit_memory_in_child() {
#if !HOSTILE_UNDER_ASAN
  long pages = 0;
  if (FILE* statm = fopen("/proc/self/statm", "r")) {
    if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
    fclose(statm);
  }
  const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       (static_cast<rlim_t>(kChildHeadroomMegabytes) << 20);
  const rlimit limit{bytes, bytes};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
    fprintf(stderr, "could not limit the address space\n");
    _exit(3);
  }
#endif
}

// Sets the allocator's limit for the child processes started while it lives.
class SanitizerAllocatorLimit {
 public:
  SanitizerAllocatorLimit() {
#if HOSTILE_UNDER_ASAN
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options != nullptr) saved_ = options;
    const std::string limited = saved_.value_or("") + ":allocator_may_return_null=1:max_allocation_size_mb=" +
                                std::to_string(kSanitizerLargestAllocationMegabytes);
    setenv("ASAN_OPTIONS", limited.c_str(), 1);
#endif
  }
  ~SanitizerAllocatorLimit() {
#if HOSTILE_UNDER_ASAN
    if (saved_) {
      setenv("ASAN_OPTIONS", saved_->c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
#endif
  }
  SanitizerAllocatorLimit(const SanitizerAllocatorLimit&) = delete;
  SanitizerAllocatorLimit& operator=(const SanitizerAllocatorLimit&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The child starts afresh (gtest's threadsafe style runs the test again in a
// new process), so it makes its own directory; it ends without unwinding,
// and removes that directory on its way out.
std::string child_dir;
void remove_child_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(child_dir, ignored);
}

// AddressSanitizer says so when an allocation fails under its limit.
std::string without_allocator_warnings(const std::string& err) {
  std::string kept;
  size_t at = 0;
  while (at < err.size()) {
    const size_t end = std::min(err.find('\n', at), err.size() - 1);
    const std::string line = err.substr(at, end + 1 - at);
    if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos) kept += line;
    at = end + 1;
  }
  return kept;
}

// The baseline frame: the loader's buffer can't be had, so nothing is
// decoded, no image is uploaded and the slot keeps a name without an image.
// Only the allocator's own warning may stand on standard error.
void load_baseline_jpeg_at_the_limit_and_report(const std::string& path) {
  testing_support::open_program_window();
  limit_memory_in_child();
  unsigned int table[1] = {0};
  const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
  const std::string err = HOSTILE_UNDER_ASAN ? without_allocator_warnings(streams.err) : streams.err;
  const TextureLevel texture = read_level_zero(table[0]);
  const bool ok = table[0] != 0 && glIsTexture(table[0]) && texture.width == 0 && streams.out.empty() &&
                  err.empty() && glGetError() == GL_NO_ERROR;
  fprintf(stderr, "JPEG at the limit: name %u, level 0 width %d, stdout [%s], stderr [%s]\n%s\n", table[0], texture.width,
          streams.out.c_str(), streams.err.c_str(), ok ? "no image, the slot keeps a name" : "unexpected");
  remove_child_dir();
  _exit(ok ? 0 : 1);
}

TEST(HostileImageDeathTest, JpegAtTheSizeLimitGetsNoImageWhenItsBufferCantBeHad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  child_dir = dir.path();
  const std::string path = dir.file("at-limit.jpg");
  dir.write("at-limit.jpg", with_frame_size(uniform_jpeg(8, 8, 3, JCS_RGB), kLimitWidth, kLimitHeight));
  const SanitizerAllocatorLimit allocator_limit;
  EXPECT_EXIT(load_baseline_jpeg_at_the_limit_and_report(path), ::testing::ExitedWithCode(0),
              "no image, the slot keeps a name");
}

// The progressive frame: libjpeg itself needs a buffer of the whole picture's
// coefficients before the loader gets to allocate; when it can't be had,
// libjpeg's fatal error ends the program with its message.
void load_progressive_jpeg_at_the_limit(const std::string& path) {
  atexit(remove_child_dir);  // libjpeg's fatal error ends the child through exit
  limit_memory_in_child();
  unsigned int table[1] = {0};
  load_image_into_texture(path.c_str(), table, 0);
  fprintf(stderr, "the loader returned\n");
  remove_child_dir();
  _exit(0);
}

TEST(HostileImageDeathTest, ProgressiveJpegAtTheSizeLimitEndsInLibjpegsOutOfMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  child_dir = dir.path();
  const std::string path = dir.file("at-limit-progressive.jpg");
  const std::vector<uint8_t> grey(8 * 8 * 3, 120);
  dir.write("at-limit-progressive.jpg",
            with_frame_size(encode_jpeg(8, 8, 3, JCS_RGB, grey, true), kLimitWidth, kLimitHeight));
  const SanitizerAllocatorLimit allocator_limit;
  EXPECT_EXIT(load_progressive_jpeg_at_the_limit(path), ::testing::ExitedWithCode(EXIT_FAILURE), "Insufficient memory");
}

}  // namespace
