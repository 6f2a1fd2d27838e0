// The room file loader and the room listing: room texts fed through
// read_raw_stream (fmemopen), real files through read_raw, and the listing's
// exact bytes through open_memstream.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Init_room_file.h"
#include "capture.h"
#include "example_room.h"
#include "process.h"
#include "room_record.h"
#include "walkthrough.h"

using namespace std::string_literals;
using testing_support::listing_of;
using testing_support::TempDir;

namespace {

// fmemopen is given the size, so embedded NUL bytes are part of the text.
RoomPtr load_text(const std::string& text) {
  // Copied because fmemopen takes a writable buffer and the text is const. The stream reads
  // straight from this block, so it must outlive the stream, which is closed before the function
  // returns.
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');  // fmemopen wants a buffer even for an empty text
  // The length is the text's own, without the byte pushed on above, so the loader meets the end of
  // the stream right after the last character of the text.
  FILE* stream = fmemopen(bytes.data(), text.size(), "r");
  if (stream == nullptr) {
    ADD_FAILURE() << "fmemopen failed";
    return nullptr;
  }
  // The name isn't opened here; it is what the loader puts in its message about a line that is too
  // long. The loader leaves the stream open, so closing it stays with the caller.
  RoomPtr room(read_raw_stream(stream, "room.raw"));
  fclose(stream);
  return room;
}


// Puts a carriage return before each line feed: the 4 bytes "8,3\n" become the 5 bytes "8,3\r\n".
// Meant for text with bare line feeds, since one that already has CRLF would get a second carriage
// return.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// One quad of zeros whose first row carries this slot and repeat text.
std::string quad_with(const std::string& slot, const std::string& repeat) {
  // Slot and repeat come in as text, not as numbers, so that spellings such as "nan", "1e10" or
  // "2.9" reach the loader's parser unchanged. They are fields 4 and 5 of the quad's first row;
  // the other three rows have no such fields.
  return "4,3\n0,0,0," + slot + "," + repeat + "\n0,0,0\n0,0,0\n0,0,0\n";
}

// Must stay above kExampleRows, which is cut from it: constants like these are initialised in the
// order they are defined in the file.
const std::string kExample = testing_support::kExampleRoom;
// The example without its header line.
const std::string kExampleRows = kExample.substr(kExample.find('\n') + 1);

// Eight rows of three numbers, one quad to a source line: the first 12 numbers lie at y = 0, the
// last 12 at y = 10. example_cut_after_first_quad relies on the first 12 being exactly the first
// quad.
const std::vector<float> kExampleVertices = {
    0, 0, 0,  0, 0,  -30, 10, 0,  -30, 10, 0,  0,
    0, 10, 0, 0, 10, -30, 10, 10, -30, 10, 10, 0,
};

using testing_support::kExampleListing;

// One room text with the record it must give. The vectors must have the sizes that follow from the
// counts: vertex_count times coords_per_vertex numbers, and one slot and one repeat per quad, an
// incomplete last one included. expect_room fails an entry that breaks this.
struct RoomCase {
  const char* name;
  // A std::string, so that it can hold NUL bytes. An entry with a NUL inside needs the s suffix on
  // its literal; without it the text would end at the first NUL.
  std::string text;
  int vertex_count;
  int coords_per_vertex;
  std::vector<float> vertices;
  std::vector<int> texture_ids;
  std::vector<int> texture_repeat;
  const char* listing;  // exact listing bytes; nullptr where not checked
};

// For texts that differ from the example in spelling or in ignored parts, and so must give the
// same record and the same listing byte for byte.
RoomCase example_case(const char* name, const std::string& text) {
  return {name, text, 8, 3, kExampleVertices, {5, 6}, {2, 1}, kExampleListing};
}

// An empty room has both counts 0, even where the header gave one good number: "0,3" must not
// leave 3 numbers per row. The listing is "", which is compared, unlike nullptr, which skips the
// check. The text "65536,32768" belongs here because its product, 2147483648, is one more than
// INT_MAX.
RoomCase empty_case(const char* name, const std::string& text) {
  return {name, text, 0, 0, {}, {}, {}, ""};
}

// The text holds the spelling, and slot and repeat the ints it must turn into. The two fields
// round differently: 3.99999999 is expected as slot 4, since the nearest float is 4, but as repeat
// 3, as a double keeps the fraction and truncates.
RoomCase zero_quad_case(const char* name, const std::string& text, int slot, int repeat,
                        const char* listing = nullptr) {
  // Four rows of three zeros. The parentheses matter: in braces, 12 and 0.0f would make a vector
  // of two numbers.
  return {name, text, 4, 3, std::vector<float>(12, 0.0f), {slot}, {repeat}, listing};
}

const std::vector<RoomCase>& room_cases() {
  // The odd rows below follow one rule: read a number, or 0 where none stands, then skip exactly
  // one character. So "1 ,2,3,5,2" reads 1 and skips the blank, reads 0 at the comma and skips it,
  // then reads 2, 3 and 5: vertices 1, 0, 2, slot 3, repeat 5. Blanks before a number are skipped
  // with it, which is why "8, 3" shifts nothing.
  static const std::vector<RoomCase> cases = {
      // ---- The example and its spellings ------------------------------------
      example_case("nine-line example", kExample),
      example_case("last line without line feed", kExample.substr(0, kExample.size() - 1)),
      example_case("CRLF lines", with_crlf(kExample)),
      example_case("CRLF lines, last without line ending",
                   with_crlf(kExample).substr(0, with_crlf(kExample).size() - 2)),
      example_case("header 8;3", "8;3\n" + kExampleRows),
      example_case("header 8 3", "8 3\n" + kExampleRows),
      example_case("header 8<tab>3", "8\t3\n" + kExampleRows),
      example_case("blank-separated rows",
                   "8 3\n0 0 0 5 2\n0 0 -30\n10 0 -30\n10 0 0\n"
                   "0 10 0 6 1\n0 10 -30\n10 10 -30\n10 10 0\n"),
      example_case("semicolons and tabs",
                   "8;3\n0;0;0;5;2\n0\t0\t-30\n10;0\t-30\n10\t0;0\n"
                   "0;10;0;6;1\n0;10;-30\n10;10;-30\n10;10;0\n"),
      example_case("blank after each comma skipped",
                   "8, 3\n0, 0, 0, 5, 2\n0, 0, -30\n10, 0, -30\n10, 0, 0\n"
                   "0, 10, 0, 6, 1\n0, 10, -30\n10, 10, -30\n10, 10, 0\n"),
      example_case("extra fields ignored",
                   "8,3,99\n0,0,0,5,2,77,88\n0,0,-30,99\n10,0,-30,99,98\n10,0,0,1,1,1\n"
                   "0,10,0,6,1,x\n0,10,-30,5,5\n10,10,-30,5\n10,10,0,5,5,5,5\n"),
      example_case("row count 8.9 truncated", "8.9,3\n" + kExampleRows),
      example_case("lines after the last row never read",
                   kExample + "99,99,99,99,99\n1,2,3,4,5,6,7\nnot a row\n"),
      example_case("huge line after the last row never read",
                   kExample + std::string(1 << 20, '7') + "\n1,1,1\n"),

      // ---- Field rules --------------------------------------------------------
      zero_quad_case("slot 2.9, repeat -2.5", quad_with("2.9", "-2.5"), 2, -2),
      zero_quad_case("slot -2.9, repeat 2.5", quad_with("-2.9", "2.5"), -2, 2),
      zero_quad_case("slot and repeat 3.99999999", quad_with("3.99999999", "3.99999999"), 4, 3),
      {"row count 3.99999999",
       "3.99999999,3\n1,2,3,5,2\n4,5,6\n7,8,9\n10,11,12\n",
       4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {5}, {2}, nullptr},
      {"numbers per row 3.99999999",
       "4,3.99999999\n1,2,3,5,2\n4,5,6\n7,8,9\n10,11,12\n",
       4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {5}, {2}, nullptr},
      {"blank before a comma shifts the fields",
       "4,3\n1 ,2,3,5,2\n1 ,2,3\n0,0,0\n0,0,0\n",
       4, 3, {1, 0, 2, 1, 0, 2, 0, 0, 0, 0, 0, 0}, {3}, {5}, nullptr},
      {"two commas read a zero field",
       "4,3\n1,,2,5,2\n1,,2\n0,0,0\n0,0,0\n",
       4, 3, {1, 0, 2, 1, 0, 2, 0, 0, 0, 0, 0, 0}, {5}, {2}, nullptr},
      {"text where a number belongs reads 0",
       "4,3\nx,2,3,4,1\nabc\n ,5,6\n1,2,3\n",
       4, 3, {0, 0, 2, 0, 0, 0, 0, 0, 5, 1, 2, 3}, {3}, {4}, nullptr},
      {"every form strtof accepts",
       "4,3\n+1.5,-2e1,.25,0x10,1e0\n 7, \t8,9\n-0.5E1,1e-1,3\n0,0,0\n",
       4, 3, {1.5f, -20, 0.25f, 7, 8, 9, -5, 0.1f, 3, 0, 0, 0}, {16}, {1}, nullptr},
      {"four numbers per row",
       "4,4\n1,2,3,4,5,6\n5,6,7,8\n9,10,11,12\n13,14,15,16\n",
       4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {5}, {6},
       "\nTexture : 5\tI value 0\n1.000000\t2.000000\t3.000000\t4.000000\t"
       "\nTexture : 5\tI value 4\n5.000000\t6.000000\t7.000000\t8.000000\t"
       "\nTexture : 5\tI value 8\n9.000000\t10.000000\t11.000000\t12.000000\t"
       "\nTexture : 5\tI value 12\n13.000000\t14.000000\t15.000000\t16.000000\t"},

      // ---- Slots and repeats beyond the int range ---------------------------
      zero_quad_case("slot 1e10, repeat -1e10", quad_with("1e10", "-1e10"), INT_MAX, INT_MIN,
                     "\nTexture : 2147483647\tI value 0\n0.000000\t0.000000\t0.000000\t"
                     "\nTexture : 2147483647\tI value 3\n0.000000\t0.000000\t0.000000\t"
                     "\nTexture : 2147483647\tI value 6\n0.000000\t0.000000\t0.000000\t"
                     "\nTexture : 2147483647\tI value 9\n0.000000\t0.000000\t0.000000\t"),
      zero_quad_case("slot -1e10, repeat 1e10", quad_with("-1e10", "1e10"), INT_MIN, INT_MAX),
      zero_quad_case("slot and repeat nan", quad_with("nan", "nan"), 0, 0),
      zero_quad_case("slot -nan, repeat -nan", quad_with("-nan", "-nan"), 0, 0),
      zero_quad_case("slot inf, repeat -inf", quad_with("inf", "-inf"), INT_MAX, INT_MIN),
      zero_quad_case("slot 2147483648, repeat -2147483649",
                     quad_with("2147483648", "-2147483649"), INT_MAX, INT_MIN),
      zero_quad_case("slot -2147483649, repeat 2147483648",
                     quad_with("-2147483649", "2147483648"), INT_MIN, INT_MAX),
      zero_quad_case("repeat just inside the int range",
                     quad_with("0", "2147483647.9"), 0, INT_MAX),
      zero_quad_case("negative repeat just inside the int range",
                     quad_with("0", "-2147483648.9"), 0, INT_MIN),

      // ---- Rooms that are empty -----------------------------------------------
      empty_case("empty text", ""),
      empty_case("header with only the row count", "8\n" + kExampleRows),
      empty_case("header with only the row count and no line feed", "8"),
      empty_case("header with row count and separator only", "8,\n" + kExampleRows),
      empty_case("row count 0", "0,3\n" + kExampleRows),
      empty_case("row count 0.9", "0.9,3\n" + kExampleRows),
      empty_case("row count -0.5", "-0.5,3\n" + kExampleRows),
      empty_case("row count negative", "-8,3\n" + kExampleRows),
      empty_case("row count nan", "nan,3\n" + kExampleRows),
      empty_case("row count text", "x,3\n" + kExampleRows),
      empty_case("numbers per row 0", "8,0\n" + kExampleRows),
      empty_case("numbers per row 0.9", "8,0.9\n" + kExampleRows),
      empty_case("numbers per row negative", "8,-3\n" + kExampleRows),
      empty_case("numbers per row nan", "8,nan\n" + kExampleRows),
      empty_case("numbers per row text", "8,x\n" + kExampleRows),
      empty_case("100000 rows of 100000", "100000,100000\n" + kExampleRows),
      empty_case("product just past the int range", "65536,32768\n" + kExampleRows),
      empty_case("row count 1e10", "1e10,3\n" + kExampleRows),
      empty_case("numbers per row 1e10", "8,1e10\n" + kExampleRows),

      // ---- Rows the file doesn't supply -------------------------------------
      {"file shorter than announced",
       "8,3\n0,0,0,5,2\n0,0,-30\n10,0,-30\n",
       8, 3,
       {0, 0, 0, 0, 0, -30, 10, 0, -30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {5, 0}, {2, 0},
       "\nTexture : 5\tI value 0\n0.000000\t0.000000\t0.000000\t"
       "\nTexture : 5\tI value 3\n0.000000\t0.000000\t-30.000000\t"
       "\nTexture : 5\tI value 6\n10.000000\t0.000000\t-30.000000\t"
       "\nTexture : 5\tI value 9\n0.000000\t0.000000\t0.000000\t"
       "\nTexture : 0\tI value 12\n0.000000\t0.000000\t0.000000\t"
       "\nTexture : 0\tI value 15\n0.000000\t0.000000\t0.000000\t"
       "\nTexture : 0\tI value 18\n0.000000\t0.000000\t0.000000\t"
       "\nTexture : 0\tI value 21\n0.000000\t0.000000\t0.000000\t"},
      {"header alone", "4,3\n", 4, 3, std::vector<float>(12, 0.0f), {0}, {0},
       "\nTexture : 0\tI value 0\n0.000000\t0.000000\t0.000000\t"
       "\nTexture : 0\tI value 3\n0.000000\t0.000000\t0.000000\t"
       "\nTexture : 0\tI value 6\n0.000000\t0.000000\t0.000000\t"
       "\nTexture : 0\tI value 9\n0.000000\t0.000000\t0.000000\t"},
      {"blank line is a row of zeros and counts toward its quad",
       "8,3\n\n1,1,1\n2,2,2\n3,3,3\n4,4,4,6,1\n5,5,5\n6,6,6\n7,7,7\n",
       8, 3, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7},
       {0, 6}, {0, 1}, nullptr},
      {"five rows: the fifth row's own slot and repeat",
       "5,3\n1,1,1,2,1\n2,2,2\n3,3,3\n4,4,4\n5,5,5,3,2\n",
       5, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5}, {2, 3}, {1, 2},
       "\nTexture : 2\tI value 0\n1.000000\t1.000000\t1.000000\t"
       "\nTexture : 2\tI value 3\n2.000000\t2.000000\t2.000000\t"
       "\nTexture : 2\tI value 6\n3.000000\t3.000000\t3.000000\t"
       "\nTexture : 2\tI value 9\n4.000000\t4.000000\t4.000000\t"
       "\nTexture : 3\tI value 12\n5.000000\t5.000000\t5.000000\t"},
      {"five rows, the fifth missing",
       "5,3\n1,1,1,2,1\n2,2,2\n3,3,3\n4,4,4\n",
       5, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0, 0, 0}, {2, 0}, {1, 0},
       "\nTexture : 2\tI value 0\n1.000000\t1.000000\t1.000000\t"
       "\nTexture : 2\tI value 3\n2.000000\t2.000000\t2.000000\t"
       "\nTexture : 2\tI value 6\n3.000000\t3.000000\t3.000000\t"
       "\nTexture : 2\tI value 9\n4.000000\t4.000000\t4.000000\t"
       "\nTexture : 0\tI value 12\n0.000000\t0.000000\t0.000000\t"},

      // ---- Reading stops at the end of the line's text ----------------------
      // Each short line follows a longer one, whose bytes past the short
      // line's end would read as slot 7 and repeat 8 (or a 3rd number 222).
      {"first row without slot and repeat",
       "4,3,0007,8\n1,2,3\n4,5,6\n7,8,9\n1,1,1\n",
       4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 1, 1}, {0}, {0}, nullptr},
      {"first row without slot and repeat, last line without line feed",
       "4,3,0007,8\n1,2,3",
       4, 3, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0}, {0}, nullptr},
      {"second quad's first row short after a longer row",
       "8,3\n0,0,0,5,2\n0,0,0\n0,0,0\n9,9,9,0007,8\n1,2,3",
       8, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {5, 0}, {2, 0}, nullptr},
      {"short row after a longer row",
       "4,3\n11,222,33,5,2\n1\n2,2\n3,3,3\n",
       4, 3, {11, 222, 33, 1, 0, 0, 2, 2, 0, 3, 3, 3}, {5}, {2}, nullptr},

      // ---- An embedded NUL is an ordinary character ---------------------------
      {"NUL as the separator after a number",
       "4,3\n1\0" "2,3,5,2\n0,0,0\n0,0,0\n0,0,0\n"s,
       4, 3, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5}, {2}, nullptr},
      {"NUL where a number belongs",
       "4,3\n1,\0" "2,3,4\n0,0,0\n0,0,0\n0,0,0\n"s,
       4, 3, {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {3}, {4}, nullptr},
      {"NUL as the header's separator",
       "4\0" "3\n1,2,3,5,2\n0,0,0\n0,0,0\n0,0,0\n"s,
       4, 3, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5}, {2}, nullptr},
  };
  return cases;
}

// Compares the record with the numbers of the case; the text and the listing are not looked at, so
// callers may pass any text. A failed ASSERT here leaves this helper only, and the calling test
// runs on.
void expect_room(const load_ret* room, const RoomCase& c) {
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->vertex_count, c.vertex_count);
  EXPECT_EQ(room->coords_per_vertex, c.coords_per_vertex);
  if (room->vertex_count != c.vertex_count || room->coords_per_vertex != c.coords_per_vertex) {
    return;  // the arrays can't be compared safely
  }
  // The cast comes first so that the multiplication is done in size_t and not in int.
  const size_t numbers = static_cast<size_t>(c.vertex_count) * c.coords_per_vertex;
  // Rounds up, since an incomplete last quad has its own slot and repeat: 8 rows give 11 / 4 = 2,
  // 5 rows give 8 / 4 = 2, and 0 rows give 0.
  const size_t quads = static_cast<size_t>(c.vertex_count + 3) / 4;
  ASSERT_EQ(c.vertices.size(), numbers) << "table entry is inconsistent";
  ASSERT_EQ(c.texture_ids.size(), quads) << "table entry is inconsistent";
  ASSERT_EQ(c.texture_repeat.size(), quads) << "table entry is inconsistent";
  if (numbers == 0) return;  // an empty room's arrays are never touched
  // Exact comparison of floats, with no tolerance. It takes -0 and 0 as equal, and a NaN would
  // never match, so table entries can't expect one.
  EXPECT_EQ(std::vector<float>(room->vertices, room->vertices + numbers), c.vertices);
  EXPECT_EQ(std::vector<int>(room->texture_ids, room->texture_ids + quads), c.texture_ids);
  EXPECT_EQ(std::vector<int>(room->texture_repeat, room->texture_repeat + quads),
            c.texture_repeat);
}

TEST(ReadRaw, ReadsEachRoomTextIntoItsRecordAndListing) {
  for (const RoomCase& c : room_cases()) {
    SCOPED_TRACE(c.name);
    RoomPtr room = load_text(c.text);
    // Checked here as well as in expect_room, whose ASSERT wouldn't stop this test from handing a
    // null room to the listing.
    ASSERT_NE(room, nullptr);
    expect_room(room.get(), c);
    if (c.listing != nullptr) {
      EXPECT_EQ(listing_of(room.get()), c.listing);
    }
  }
}

// Reading the stream on after the loader shows where it stopped.
TEST(ReadRaw, LeavesLinesAfterTheLastRowUnread) {
  // Text placed after the complete example. A loader that took even one line too many would leave
  // "tail" as the next line, or nothing at all.
  struct Trailer {
    const char* name;
    std::string text;
  };
  const std::vector<Trailer> trailers = {
      {"a malformed line", ",,;;x\0y\n"s},
      {"a longer row", "9,9,9,9,9,9,9,9\n"},
      {"a huge line", std::string(1 << 20, '5') + "\n"},
  };
  for (const Trailer& t : trailers) {
    SCOPED_TRACE(t.name);
    // Not const, so fmemopen can work on the string itself; it must stay unchanged and alive until
    // the fclose below.
    std::string text = kExample + t.text + "tail\n";
    FILE* stream = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    RoomPtr room(read_raw_stream(stream, "room.raw"));
    expect_room(room.get(), example_case("example", kExample));

    char* line = nullptr;
    size_t capacity = 0;
    // Goes on with the same FILE, so anything stdio had buffered ahead for the loader is still
    // delivered here. With a null line and capacity 0, getline allocates the buffer, which has to
    // be freed below.
    const ssize_t length = getline(&line, &capacity, stream);
    ASSERT_GE(length, 0) << "the stream ended inside the loader";
    // Built from the length, not up to the first NUL, because the malformed line has a NUL in its
    // middle.
    EXPECT_EQ(std::string(line, length), t.text);
    free(line);
    fclose(stream);
  }
}

// ---- Lines too long -------------------------------------------------------------

// The longest line the loader reads: 64 MiB of text before the line feed.
constexpr size_t kLongestLine = size_t{64} << 20;

// The example's text up to the end of line `lines`.
std::string example_lines(int lines) {
  // Each round moves end just past the next line feed, so 5 gives the header and the first quad's
  // four rows, and 0 gives an empty text. lines must not exceed the example's line feeds: find
  // would return npos, and adding 1 wraps to 0.
  size_t end = 0;
  for (int i = 0; i < lines; ++i) end = kExample.find('\n', end) + 1;
  return kExample.substr(0, end);
}

// The example with its first quad only: the second's rows are zeros.
RoomCase example_cut_after_first_quad(const char* name, const std::string& text) {
  // Keeps the four rows of three that were read and fills up to 24 with zeros. The header has
  // already announced 8 rows, so the room keeps its full size when the reading ends early.
  std::vector<float> vertices(kExampleVertices.begin(), kExampleVertices.begin() + 12);
  vertices.resize(24, 0.0f);
  return {name, text, 8, 3, vertices, {5, 0}, {2, 0}, nullptr};
}

// The texts are made here, at the test's run, and held only while it runs.
TEST(ReadRaw, LineLongerThan64MiBEndsTheReadingAsTheFileEndWould) {
  // Pairs a room with the exact message. The expected room is the one a file ending before the
  // long line would give: empty if the header is too long, otherwise zeros from that row on.
  struct LongLineCase {
    RoomCase room;
    const char* message;  // on standard error, or "" for none
  };
  // One character past the limit, the shortest line that must be refused.
  const std::string sevens_past(kLongestLine + 1, '7');
  // Line 6, the second quad's first row, at exactly the limit: its fields,
  // then blanks up to 64 MiB, which the row ignores.
  const std::string row_at_limit = "0,10,0,6,1," + std::string(kLongestLine - 11, ' ') + "\n";
  // The 8 characters of "10,10,0," and the blanks add up to exactly 64 MiB. There is no slot or
  // repeat, as this is the last row of its quad and not the first.
  const std::string last_row_at_limit = "10,10,0," + std::string(kLongestLine - 8, ' ');
  const LongLineCase cases[] = {
      {empty_case("header past the limit", "8,3," + std::string(kLongestLine - 3, '0') + "\n" + kExampleRows),
       "Couldn't read walls.raw  : line 1 is longer than 64 MiB\n"},
      {example_cut_after_first_quad("row past the limit", example_lines(5) + sevens_past + "\n" + kExampleRows),
       "Couldn't read walls.raw  : line 6 is longer than 64 MiB\n"},
      {example_cut_after_first_quad("row past the limit, at the end of the file", example_lines(5) + sevens_past),
       "Couldn't read walls.raw  : line 6 is longer than 64 MiB\n"},
      {example_case("row at the limit", example_lines(5) + row_at_limit + kExample.substr(example_lines(6).size())),
       ""},
      {example_case("last row at the limit, without a line feed", example_lines(8) + last_row_at_limit), ""},
  };
  for (const LongLineCase& c : cases) {
    SCOPED_TRACE(c.room.name);
    // The cast saves another copy of more than 64 MiB, which load_text would make. It is sound
    // because a stream opened with "r" doesn't write to its buffer.
    FILE* stream = fmemopen(const_cast<char*>(c.room.text.data()), c.room.text.size(), "r");
    ASSERT_NE(stream, nullptr);
    RoomPtr room;
    // capture_streams returns what was printed, so the room leaves the lambda through the captured
    // RoomPtr, declared before it.
    const testing_support::Streams streams =
        testing_support::capture_streams([&] { room.reset(read_raw_stream(stream, "walls.raw")); });
    fclose(stream);
    EXPECT_EQ(streams.err, c.message);
    // The message belongs on standard error alone; nothing may reach standard output, not even for
    // the cases that fail to read a line.
    EXPECT_EQ(streams.out, "");
    expect_room(room.get(), c.room);
  }
}

// ---- read_raw on paths ------------------------------------------------------

int open_descriptor_count() {
  // The count takes in the entries "." and ".." and the descriptor opendir itself holds, so it
  // means something only against another call's count, where these extras cancel out. It is -1 if
  // the directory can't be opened.
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// Runs load with standard output and error sent to a file, and returns what
// was written there.
template <typename Load>
std::string output_of(Load load) {
  TempDir dir;
  const std::string path = dir.file("output");
  // Text still buffered from before must go out to the real output now; otherwise it would land in
  // the file and be returned as if load had printed it.
  fflush(stdout);
  fflush(stderr);
  const int sink = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Copies of the real outputs, kept so that descriptors 1 and 2 can be put back after load has
  // run.
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  // Both outputs share one open file and so one write position: text from either goes after what
  // is there and doesn't overwrite it.
  dup2(sink, 1);
  dup2(sink, 2);
  load();
  // Flushed while 1 and 2 still point at the file. After the restore below, buffered text would go
  // to the real output and be missing from the result.
  fflush(stdout);
  fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  // Everything opened here must be closed again, since ReadsRealFileSilentlyAndClosesIt counts
  // descriptors around a call of this function.
  close(saved_out);
  close(saved_err);
  close(sink);
  return testing_support::read_file(path);
}

TEST(ReadRaw, MissingFileGivesEmptyRoomSilently) {
  TempDir dir;
  RoomPtr room;
  // Captures both outputs, so a message on standard error would fail the test as well: a missing
  // file is an ordinary empty room, unlike a line that is too long.
  const std::string printed = output_of([&] { room.reset(read_raw(dir.file("room.raw").c_str())); });
  expect_room(room.get(), empty_case("missing", ""));
  EXPECT_EQ(listing_of(room.get()), "");
  EXPECT_EQ(printed, "");
}

TEST(ReadRaw, DirectoryGivesEmptyRoomAndIsClosed) {
  TempDir dir;
  const int before = open_descriptor_count();
  // On Linux a directory can be opened for reading, but reading from it fails. This takes a
  // different path from the missing file, with a descriptor that must be closed.
  RoomPtr room(read_raw(dir.path().c_str()));
  // Counted while the room still exists, so the record itself can't be holding the file open
  // either.
  EXPECT_EQ(open_descriptor_count(), before);
  expect_room(room.get(), empty_case("directory", ""));
  EXPECT_EQ(listing_of(room.get()), "");
}

TEST(ReadRaw, EmptyFileGivesEmptyRoomAndIsClosed) {
  TempDir dir;
  dir.write("room.raw", "");
  const int before = open_descriptor_count();
  // The file opens and its end comes at once, before any header: the same result as the table's
  // empty text, but here read_raw has a file to close.
  RoomPtr room(read_raw(dir.file("room.raw").c_str()));
  EXPECT_EQ(open_descriptor_count(), before);
  expect_room(room.get(), empty_case("empty file", ""));
  EXPECT_EQ(listing_of(room.get()), "");
}

TEST(ReadRaw, ReadsRealFileSilentlyAndClosesIt) {
  const std::string path = TEST_DATA_DIR "/read_raw-nine-line-example.raw";
  // Ties the file on disk to the text in the code. An ASSERT, because with a changed fixture the
  // checks below would blame the loader.
  ASSERT_EQ(testing_support::read_file(path), kExample) << "fixture changed";
  const int before = open_descriptor_count();
  RoomPtr room;
  // output_of opens and closes files of its own between the two counts, so the comparison below
  // holds only if it leaves none behind.
  const std::string printed = output_of([&] { room.reset(read_raw(path.c_str())); });
  EXPECT_EQ(open_descriptor_count(), before);
  EXPECT_EQ(printed, "");
  expect_room(room.get(), example_case("fixture", kExample));
  EXPECT_EQ(listing_of(room.get()), kExampleListing);
}

// An endless line without a line feed: the reading ends at the limit.
TEST(ReadRaw, DevZeroGivesAnEmptyRoomWithOneLine) {
  RoomPtr room;
  const std::string printed = output_of([&] { room.reset(read_raw("/dev/zero")); });
  expect_room(room.get(), empty_case("/dev/zero", ""));
  EXPECT_EQ(listing_of(room.get()), "");
  EXPECT_EQ(printed, "Couldn't read /dev/zero  : line 1 is longer than 64 MiB\n");
}

TEST(ReadRaw, ReadsCrlfFileLikeLfFile) {
  TempDir dir;
  // The table already covers this text through a memory stream; here it goes through read_raw's
  // own opening of a file, where the carriage returns must be ignored as well.
  dir.write("room.raw", with_crlf(kExample));
  RoomPtr room(read_raw(dir.file("room.raw").c_str()));
  expect_room(room.get(), example_case("CRLF file", kExample));
  EXPECT_EQ(listing_of(room.get()), kExampleListing);
}

// ---- The listing of hand-made records -----------------------------------------

TEST(RoomListing, PrintsNumbersWidenedWithSixDecimals) {
  // Values whose printed form shows how they are held: 123.456f as a double is about 123.456001,
  // -0.0f keeps its sign, 1e-7f vanishes at six decimals, and 0.0000015f rounds up to 0.000002.
  float vertices[] = {
      1.5f,    -0.25f,        1000000.0f,  // plain values
      123.456f, -0.0f,        1e-7f,       // single-precision value widened
      -1e10f,  16777217.0f,   0.0000015f,  // 16777217 is held as 16777216
      2.0f,    3.0f,          4.0f,
  };
  // One slot and one repeat suffice, as four rows make one quad. The repeat 9 must not turn up in
  // the listing, which shows the slot only.
  int slots[] = {4};
  int repeats[] = {9};
  // The record points at the local arrays and owns nothing, so it is a plain load_ret and not a
  // RoomPtr, which would try to release them.
  load_ret room{vertices, slots, repeats, 4, 3};
  EXPECT_EQ(listing_of(&room),
            "\nTexture : 4\tI value 0\n1.500000\t-0.250000\t1000000.000000\t"
            "\nTexture : 4\tI value 3\n123.456001\t-0.000000\t0.000000\t"
            "\nTexture : 4\tI value 6\n-10000000000.000000\t16777216.000000\t0.000002\t"
            "\nTexture : 4\tI value 9\n2.000000\t3.000000\t4.000000\t");
}

TEST(RoomListing, EmptyRoomPrintsNothing) {
  // Real arrays with a slot of 3, not null pointers, so that a listing which ignored the counts
  // would print something and be noticed.
  float vertices[12] = {};
  int slots[] = {3};
  int repeats[] = {1};
  struct Empty {
    const char* name;
    int vertex_count;
    int coords_per_vertex;
  };
  // Either count being 0 makes the room empty. Four rows of no numbers must not even print their
  // "Texture" headings.
  const Empty empties[] = {
      {"no rows, no numbers", 0, 0},
      {"no rows of three", 0, 3},
      {"four rows of no numbers", 4, 0},
  };
  for (const Empty& e : empties) {
    SCOPED_TRACE(e.name);
    load_ret room{vertices, slots, repeats, e.vertex_count, e.coords_per_vertex};
    EXPECT_EQ(listing_of(&room), "");
  }
}

}  // namespace
