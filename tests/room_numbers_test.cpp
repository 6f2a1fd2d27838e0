// The room's numbers as text, both ways: the listing against printf's own
// "%f" and "%i" of the same values, and the loader's reading of every field
// against strtof and atof on the same text.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "first_row.h"
#include "room_record.h"
#include "walkthrough.h"

using namespace std::string_literals;
using testing_support::listing_of;

namespace {

float from_bits(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// A room of these numbers, `coords` to a row, with one slot per quad.
struct HandMadeRoom {
  std::vector<float> vertices;
  std::vector<int> slots;
  std::vector<int> repeats;
  load_ret room{};

  HandMadeRoom(std::vector<float> numbers, int coords, std::vector<int> quad_slots)
      : vertices(std::move(numbers)), slots(std::move(quad_slots)), repeats(slots.size(), 1) {
    room.vertices = vertices.data();
    room.texture_ids = slots.data();
    room.texture_repeat = repeats.data();
    room.coords_per_vertex = coords;
    room.vertex_count = static_cast<int>(vertices.size()) / coords;
  }
};

// What the listing printed with printf for the same room.
std::string printf_listing(const load_ret& room) {
  std::string text;
  char piece[128];
  for (int row = 0; row < room.vertex_count; ++row) {
    snprintf(piece, sizeof piece, "\nTexture : %i\tI value %i\n", room.texture_ids[row / 4],
             row * room.coords_per_vertex);
    text += piece;
    for (int i = 0; i < room.coords_per_vertex; ++i) {
      snprintf(piece, sizeof piece, "%f\t", room.vertices[row * room.coords_per_vertex + i]);
      text += piece;
    }
  }
  return text;
}

// The first place where the listing parts from printf's, with its
// surroundings: a whole listing in a failure message would be megabytes.
void expect_printf_listing(const load_ret& room) {
  const std::string listing = listing_of(&room);
  const std::string expected = printf_listing(room);
  size_t at = 0;
  while (at < listing.size() && at < expected.size() && listing[at] == expected[at]) ++at;
  if (at == listing.size() && at == expected.size()) return;
  const size_t from = at < 60 ? 0 : at - 60;
  ADD_FAILURE() << "the listing parts from printf's at byte " << at << " of " << expected.size()
                << "\nlisting: " << testing::PrintToString(listing.substr(from, 120))
                << "\nprintf:  " << testing::PrintToString(expected.substr(from, 120));
}

// Pads the numbers to whole quads of rows of three.
std::vector<float> whole_quads(std::vector<float> numbers) {
  while (numbers.size() % 12 != 0) numbers.push_back(0.0f);
  return numbers;
}

TEST(RoomListing, PrintsWhatPrintfPrintsForAwkwardNumbers) {
  const std::vector<float> awkward = whole_quads({
      NAN, -NAN, from_bits(0x7fc0007b), from_bits(0xffa00001), from_bits(0x7f800001),  // NaNs, quiet and signalling
      INFINITY, -INFINITY, 0.0f, -0.0f,
      FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, from_bits(1), -from_bits(1), from_bits(0x007fffff),
      // Ties at the sixth decimal, which round to even, and their neighbours.
      0.0078125f, 0.0234375f, -0.0078125f, 1.0f / 256, 2.5e-7f, 5e-7f, 4.9999999e-7f, 5.0000006e-7f,
      0.9999995f, 0.99999994f, 999999.94f, 1e7f, 16777216.0f, 16777218.0f, 123456.789f, -30.0f,
      1e-6f, 1.5e-6f, -1e-6f, 3.4e38f, 1e38f, 1e20f, 0.1f, 0.3f,
  });
  HandMadeRoom hand(awkward, 3, {0, -1, INT_MAX, INT_MIN});
  expect_printf_listing(hand.room);
}

// Every 65 521st bit pattern (a prime stride, so every exponent and all the
// low mantissa bits are met), with both signs.
TEST(RoomListing, PrintsWhatPrintfPrintsAcrossTheWholeRange) {
  std::vector<float> numbers;
  for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 65521) numbers.push_back(from_bits(static_cast<uint32_t>(bits)));
  numbers = whole_quads(numbers);
  std::vector<int> slots(numbers.size() / 12);
  for (size_t q = 0; q < slots.size(); ++q) slots[q] = static_cast<int>(q % 9) - 1;
  HandMadeRoom hand(numbers, 3, slots);
  expect_printf_listing(hand.room);
  // Far more than one block of the listing's buffer.
  EXPECT_GT(listing_of(&hand.room).size(), size_t{1} << 20);
}

// Below 2^43 the six decimals are worked out in integers, so every rounding
// there is checked: the exact halves (odd multiples of 2^-7, which printf
// rounds to even) and a dense sweep of both signs.
TEST(RoomListing, RoundsSixDecimalsAsPrintfDoes) {
  std::vector<float> numbers;
  for (uint32_t m = 1; m < (1u << 24); m += 2 * 97) {
    numbers.push_back(std::ldexp(static_cast<float>(m), -7));
    numbers.push_back(-std::ldexp(static_cast<float>(m), -7));
  }
  constexpr uint32_t kFirstPatternAbove2To43 = (127u + 43) << 23;
  for (uint32_t bits = 0; bits < kFirstPatternAbove2To43 + 4096; bits += 4093) {
    numbers.push_back(from_bits(bits));
    numbers.push_back(from_bits(bits | 0x80000000u));
  }
  numbers = whole_quads(numbers);
  HandMadeRoom hand(numbers, 3, std::vector<int>(numbers.size() / 12, 1));
  expect_printf_listing(hand.room);
}

TEST(RoomListing, RowsOfOtherWidthsPrintWhatPrintfPrints) {
  for (const int coords : {1, 2, 4, 7}) {
    SCOPED_TRACE(coords);
    std::vector<float> numbers(static_cast<size_t>(coords) * 8);
    for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<float>(i) * -1.25f + 0.001f;
    HandMadeRoom hand(numbers, coords, {3, 6});
    expect_printf_listing(hand.room);
  }
}

// The listing is written through the stream it is given, after what the
// stream already holds and before what follows, whatever its buffering.
TEST(RoomListing, KeepsItsPlaceAmongTheStreamsOtherOutput) {
  std::vector<float> numbers(3 * 4 * 3000);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<float>(i) / 7.0f;
  HandMadeRoom hand(numbers, 3, std::vector<int>(3000, 2));
  const std::string expected = "before\n" + printf_listing(hand.room) + "Unable to load JPG file\n";
  for (const int mode : {_IOFBF, _IOLBF, _IONBF}) {
    SCOPED_TRACE(mode);
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    setvbuf(out, nullptr, mode, 512);
    fputs("before\n", out);
    print_room_listing(&hand.room, out);
    fputs("Unable to load JPG file\n", out);
    rewind(out);
    std::string written;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, out)) > 0;) written.append(chunk, got);
    fclose(out);
    EXPECT_EQ(written, expected);
  }
}

// ---- Reading ----------------------------------------------------------------

// Fields on which a reader of plain decimals could part from strtof and atof.
const std::string kAwkwardFields[] = {
    // Plain decimals, and where they stop.
    "0", "-0", "1.5", "-30", ".25", "-.25", "1.", "-1.", "007", "1e5", "1E-5", "1.e3", "1e", "1e+", "1e-",
    "1.5e", "2e+3x", "1..2", "1.2.3", "12,34", "1;2", "1 2", "1-2", "1e5e5", "1e0000000000000000000000005",
    // Not a number at all: 0, and strtof's position (the field's start).
    "", ".", "-.", "-", "+", "--1", "+-1", "-+1", "e5", ".e5", "x", ",", "\xff", "\xd9\xa3",
    // What strtof accepts beyond plain decimals.
    " 1", "\t\n\v\f\r 1", "  -2.5", "+1", "+.5", "+0x10", "0x10", "-0x10", "0X1p4", "0x1P-3", "0x.8p1", "0x",
    "0xg", "00x1", "0x1p", "0x1.fffffep127", "-0x1p-149", "0x1p-150", "0x1.8p-150", "0x1p128", "1x", "1X",
    "inf", "-inf", "+inf", "INF", "Infinity", "-infinity", "infin", "in", "nan", "-nan", "+nan", "NaN",
    "nan(123)", "-nan(0x7f)", "nan(", "nan()", "nan(abc_1)", "nan(1 2)", "nanq",
    // Out of range: +-HUGE_VALF, denormals, 0.
    "3.4028235e38", "3.40282356e38", "3.4028236e38", "-3.5e38", "1e39", "1e99999999999999999999", "4e38",
    "1.17549435e-38", "1.1754942e-38", "1e-40", "1.4e-45", "7.006492321624085e-46", "7.0064923216240854e-46",
    "1e-46", "-1e-46", "1e-50", "-1e-50", "1e-99999999999999999999", "-0e999999999999",
    "1e308", "1.8e308", "-1e309", "1e-320", "2e-324", "-3e-324",
    // Rounding: halfway cases between floats, and doubles near whole numbers.
    "1.00000005960464477539062500001", "1.000000059604644775390625", "1.0000000596046447753906249999",
    "16777217", "16777217.000000001", "2.9999999999999999999", "2.99999999999999999", "-2.9999999999999999",
    "2147483647.5", "2147483648", "-2147483648.9", "-2147483649", "0.1", "0.3", "123456789012345678901234567890",
    "0." + std::string(400, '0') + "1e400", std::string(400, '9'), std::string(400, '0') + "1.5",
    // NUL bytes end the number as they end the text for strtof.
    "1\0"s "2", "\0"s "5", "-\0"s "1",
};

// Each field in all three places of a quad's first row: as a number (strtof,
// stored as a float), a slot (strtof, truncated) and a repeat (atof, truncated),
// next to itself and to commas, with and without the line feed after it.
TEST(RoomReading, ReadsEveryFieldAsStrtofAndAtofDo) {
  for (const std::string& field : kAwkwardFields) {
    const std::string rows[] = {
        field + "," + field + "," + field + "\n",
        field + field + field,
        "1," + field + "," + field + ",7\n",
        "1,2," + field,
        field + "\r\n",
    };
    for (const std::string& row : rows) {
      SCOPED_TRACE(testing::PrintToString(row));
      const testing_support::FirstRow expected = testing_support::expected_first_row(row);
      const testing_support::FirstRow read = testing_support::read_first_row(row);
      EXPECT_TRUE(read == expected) << "read:     " << describe(read) << "\nexpected: " << describe(expected);
    }
  }
}

// Every float's shortest and its %.9g text, both signs, read back to the same
// float and to the text's end: the texts room files hold.
TEST(RoomReading, ReadsPrintedFloatsBackAsStrtofDoes) {
  char text[64];
  for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 65521) {
    const float value = from_bits(static_cast<uint32_t>(bits));
    for (const char* format : {"%.9g", "%g", "%.3f", "%a"}) {
      snprintf(text, sizeof text, format, value);
      const std::string row = std::string(text) + "," + text + "," + text + "\n";
      const testing_support::FirstRow expected = testing_support::expected_first_row(row);
      const testing_support::FirstRow read = testing_support::read_first_row(row);
      ASSERT_TRUE(read == expected) << row << "read:     " << describe(read) << "\nexpected: " << describe(expected);
    }
  }
}

}  // namespace
