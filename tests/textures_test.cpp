// The texture upload and the texture set under a real OpenGL context: files
// written by the test, textures read back texel by texel, their parameters
// queried, and the loaders' messages read from the standard streams.
#include <fcntl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <SDL/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Init.h"
#include "gl_window.h"
#include "image_files.h"
#include "capture.h"
#include "process.h"
#include "walkthrough.h"

using testing_support::bound_texture;
using testing_support::capture_streams;
using testing_support::describe;
using testing_support::near_colour;
using testing_support::read_texture;
using testing_support::TextureLevel;
using testing_support::read_file;
using testing_support::Streams;
using testing_support::WorkingDirectory;
using testing_support::Rgb;
using testing_support::solid_rgb;
using testing_support::TempDir;
using testing_support::write_jpeg;

namespace {


// ---- Pictures and files -----------------------------------------------------

// height rows of width RGB pixels, top row first.
struct Picture {
  int width;
  int height;
  // width * height * 3 bytes without row padding, which is the size write_jpeg insists on for
  // three components.
  std::vector<uint8_t> rgb;
};

// Asks for the colours row by row, left to right, so the bytes of pixel (x, y) start at (y * width
// + x) * 3: pixel (2, 1) of a picture 4 wide starts at byte 18.
Picture picture_of(int width, int height, const std::function<Rgb(int x, int y)>& colour_at) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb colour = colour_at(x, y);
      picture.rgb.insert(picture.rgb.end(), {colour.r, colour.g, colour.b});
    }
  }
  return picture;
}

// A lossless 24-bit bitmap, saved by SDL itself.
void write_bmp(const std::string& path, const Picture& picture) {
  // The surface borrows the picture's bytes instead of copying them, with a pitch of width * 3
  // because the rows are unpadded. On a little-endian machine the mask 0x0000FF selects the first
  // byte of each pixel, so red, green and blue are taken in the order in which Picture stores
  // them.
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(const_cast<uint8_t*>(picture.rgb.data()), picture.width,
                                                  picture.height, 24, picture.width * 3, 0x0000FF, 0x00FF00,
                                                  0xFF0000, 0);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  const int saved = SDL_SaveBMP(surface, path.c_str());
  // Freed before the result is checked, because a failing ASSERT returns from the function at
  // once.
  SDL_FreeSurface(surface);
  ASSERT_EQ(saved, 0) << SDL_GetError();
}

// JPEG coding is lossy, so textures made from these files are compared with a wider tolerance than
// an exact picture would need.
void write_colour_jpeg(const std::string& path, const Picture& picture) {
  write_jpeg(path, picture.width, picture.height, 3, picture.rgb);
}

// ---- Reading textures back ----------------------------------------------------

// Compares every texel that expected_at has a colour for; reports the first
// few that differ and returns how many did.
int count_wrong_texels(const TextureLevel& texture, const std::function<std::optional<Rgb>(int x, int y)>& expected_at,
                       int tolerance) {
  int wrong = 0;
  for (int y = 0; y < texture.height; ++y) {
    for (int x = 0; x < texture.width; ++x) {
      const std::optional<Rgb> want = expected_at(x, y);
      // An empty optional means that the caller makes no claim about this texel, so it counts
      // neither as right nor as wrong.
      if (!want || near_colour(texture.at(x, y), *want, tolerance)) continue;
      // Counting goes on after the fifth report, so the caller's comparison with 0 shows the full
      // extent while the log stays short.
      if (++wrong <= 5) {
        ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << describe(texture.at(x, y)) << ", want "
                      << describe(*want);
      }
    }
  }
  return wrong;
}

// n & (n - 1) clears the lowest set bit, which leaves 0 only for a single bit: 64 & 63 is 0, but
// 48 & 47 is 32. The test for n > 0 keeps out 0, which would pass the bit test.
bool is_power_of_two(GLint n) { return n > 0 && (n & (n - 1)) == 0; }

// A texture that got no image: bound, with its filters, but no level 0.
void expect_name_without_image(unsigned int name) {
  EXPECT_NE(name, 0u);
  // Checked before read_texture is called, so that the binding and the filter are seen as the
  // loader left them; the filter query answers for whichever texture is bound.
  EXPECT_EQ(bound_texture(), static_cast<GLint>(name));
  GLint min_filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
  // GL's default here is GL_NEAREST_MIPMAP_LINEAR, so this value shows that the loader set the
  // filter even though it had no image to upload.
  EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(read_texture(name).width, 0);
}

// Every texel of level 0 within tolerance of one colour.
void expect_solid_texture(unsigned int name, const Rgb& colour, int tolerance = 8) {
  const TextureLevel texture = read_texture(name);
  // Without these two checks an empty texture would pass, since no texel would be compared and
  // none counted wrong.
  ASSERT_GT(texture.width, 0);
  ASSERT_GT(texture.height, 0);
  EXPECT_EQ(count_wrong_texels(texture, [&](int, int) { return std::optional<Rgb>(colour); }, tolerance), 0);
}

// Three components: the format asked for, and no alpha stored.
void expect_rgb_internal_format(const TextureLevel& texture) {
  // GL accepts the bare component count 3 as an internal format, and a driver may report that,
  // GL_RGB or the sized format it chose.
  EXPECT_TRUE(texture.internal_format == 3 || texture.internal_format == GL_RGB ||
              texture.internal_format == GL_RGB8)
      << "internal format 0x" << std::hex << texture.internal_format;
  // The starting values fail the checks below, so a query that writes nothing can't pass as a
  // right answer.
  GLint red = 0, green = 0, blue = 0, alpha = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &green);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BLUE_SIZE, &blue);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
  EXPECT_GT(red, 0);
  EXPECT_GT(green, 0);
  EXPECT_GT(blue, 0);
  EXPECT_EQ(alpha, 0);
}

// Every test opens the program's window first and leaves no GL error behind.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::open_program_window();
    // Reading the error also clears it, so one raised while the window opens is reported here and
    // not blamed on the test's own calls.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

// The two suites add nothing to the fixture; they group the tests by the function they call.
class LoadImageIntoTexture : public GlTest {};
class LoadImage : public GlTest {};

// ---- One file into one slot ---------------------------------------------------

// Rows of one colour each, different from row to row and channel to channel.
Rgb row_colour(int y) {
  // Holds for rows 0 to 63, where y * 4 reaches at most 252 and fits a byte. Row 10 gives 40, 215
  // and (370 + 11) % 256 = 125. Neighbouring rows differ by 4 in red and green and by at least 37
  // in blue, so a shift by one row exceeds the bitmap's tolerance of 1.
  return Rgb{static_cast<uint8_t>(y * 4), static_cast<uint8_t>(255 - y * 4), static_cast<uint8_t>((y * 37 + 11) % 256)};
}

// Bands of 16 rows, one whole block row of the JPEG coder each.
const Rgb kBandColours[] = {{230, 30, 30}, {30, 200, 60}, {40, 40, 220}, {220, 200, 40}};

TEST_F(LoadImageIntoTexture, RowsOf750BytesAreReadAsTheyLie) {
  // 250 pixels of 3 bytes: rows read 4-byte aligned would start 2 bytes
  // later with every row and slide into the next one. GLU widens each row to
  // a power of two and keeps the height of 64, so a uniform picture row stays
  // a uniform texel row.
  constexpr int kWidth = 250;
  // 64 rows make four bands of 16, so y / 16 stays within the four band colours, and row_colour
  // stays within a byte.
  constexpr int kHeight = 64;
  // GLU's scaler on this system gives the last input row no weight when the
  // height is kept, so the texture's last row comes out black whatever the
  // upload does; it is left out of the comparison.
  constexpr int kLastComparedRow = kHeight - 2;
  TempDir dir;
  struct RowsCase {
    const char* name;
    std::string path;
    // Gives the colour that a whole texel row must have, or nothing for a row that isn't compared.
    std::function<std::optional<Rgb>(int y)> row_expected;
    int tolerance;
  };
  const std::string bmp_path = dir.file("rows-250x64.bmp");
  write_bmp(bmp_path, picture_of(kWidth, kHeight, [](int, int y) { return row_colour(y); }));
  const std::string jpg_path = dir.file("bands-250x64.jpg");
  write_colour_jpeg(jpg_path, picture_of(kWidth, kHeight, [](int, int y) { return kBandColours[y / 16]; }));
  const RowsCase cases[] = {
      {"bitmap, a colour per row", bmp_path,
       [](int y) { return y <= kLastComparedRow ? std::optional<Rgb>(row_colour(y)) : std::nullopt; }, 1},
      // Rows next to a band edge pick up the neighbour's colour in decoding.
      {"JPEG, bands of 16 rows", jpg_path,
       [](int y) {
         // Rows 3 to 12 of each band are compared: in the second band, rows 19 to 28 are checked,
         // while 16 to 18 and 29 to 31 are left out.
         const int in_band = y % 16;
         return in_band >= 3 && in_band <= 12 ? std::optional<Rgb>(kBandColours[y / 16]) : std::nullopt;
       },
       12},
  };
  for (const RowsCase& rows : cases) {
    SCOPED_TRACE(rows.name);
    unsigned int table[1] = {0};
    const Streams streams = capture_streams([&] { load_image_into_texture(rows.path.c_str(), table, 0); });
    // The loaders report failures on these streams, so silence on both is part of a successful
    // load.
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(streams.err, "");
    const TextureLevel texture = read_texture(table[0]);
    EXPECT_TRUE(is_power_of_two(texture.width)) << texture.width;
    ASSERT_EQ(texture.height, kHeight);  // already a power of two: not scaled
    EXPECT_EQ(count_wrong_texels(texture, [&](int, int y) { return rows.row_expected(y); }, rows.tolerance), 0);
  }
}

TEST_F(LoadImageIntoTexture, NonPowerOfTwoPictureIsShownWhole) {
  constexpr int kWidth = 300;
  constexpr int kHeight = 200;
  const Rgb quadrants[2][2] = {{{230, 20, 20}, {20, 20, 230}}, {{20, 200, 40}, {240, 240, 240}}};
  // The first index picks the lower half and the second the right half: (200, 50) lies at [0][1],
  // which is blue.
  const auto quadrant = [&](int x, int y) { return quadrants[y >= kHeight / 2][x >= kWidth / 2]; };
  TempDir dir;
  const std::string path = dir.file("quadrants-300x200.jpg");
  write_colour_jpeg(path, picture_of(kWidth, kHeight, quadrant));
  unsigned int table[1] = {0};
  const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
  EXPECT_EQ(streams.out, "");
  EXPECT_EQ(streams.err, "");

  const TextureLevel texture = read_texture(table[0]);
  EXPECT_TRUE(is_power_of_two(texture.width)) << texture.width;
  EXPECT_TRUE(is_power_of_two(texture.height)) << texture.height;
  // The mapping below divides by both sides, so a texture without an image has to stop the test
  // here.
  ASSERT_GT(texture.width, 0);
  ASSERT_GT(texture.height, 0);
  expect_rgb_internal_format(texture);
  // Each texel shows the picture at the same fraction of its width and height;
  // near the middle lines scaling and lossy coding blend the quadrants.
  int checked = 0;
  const int wrong = count_wrong_texels(
      texture,
      [&](int x, int y) -> std::optional<Rgb> {
        // Maps the texel's centre, (x + 1/2) / width, to a picture column in whole numbers. With a
        // texture 256 wide, texel 0 gives 300 / 512 = 0, texel 128 gives 77100 / 512 = 150 and
        // texel 255 gives 153300 / 512 = 299, so the result stays within the picture.
        const int source_x = (2 * x + 1) * kWidth / (2 * texture.width);
        const int source_y = (2 * y + 1) * kHeight / (2 * texture.height);
        // Leaves out the 23 columns 139 to 161 and the 23 rows 89 to 111 around the middle lines.
        if (std::abs(source_x - kWidth / 2) < 12 || std::abs(source_y - kHeight / 2) < 12) return std::nullopt;
        ++checked;
        return quadrant(source_x, source_y);
      },
      14);
  EXPECT_EQ(wrong, 0);
  // Guards the comparison itself: the skipped strips leave about four fifths of the picture, so a
  // lower count would mean that the zero above rests on too few texels.
  EXPECT_GT(checked, texture.width * texture.height / 2);

  // The chain halves down to 1 x 1 and stops there.
  GLint level = 0;
  GLint width = texture.width;
  GLint height = texture.height;
  // A side that reaches 1 first stays there while the other goes on halving: 256 x 128 is 2 x 1 at
  // level 7 and 1 x 1 at level 8.
  while (width > 1 || height > 1) {
    ++level;
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
    const TextureLevel mip = read_texture(table[0], level);
    EXPECT_EQ(mip.width, width) << "level " << level;
    EXPECT_EQ(mip.height, height) << "level " << level;
  }
  // A level that was never defined reads back with width 0.
  EXPECT_EQ(read_texture(table[0], level + 1).width, 0);
}

TEST_F(LoadImageIntoTexture, TopRowOfThePictureLiesAtTZero) {
  constexpr int kSize = 64;
  const Rgb top{230, 30, 30};
  const Rgb bottom{30, 30, 230};
  const Picture picture = picture_of(kSize, kSize, [&](int, int y) { return y < kSize / 2 ? top : bottom; });
  TempDir dir;
  struct OrientationCase {
    const char* name;
    std::string path;
    int tolerance;
  };
  // The paths are fixed here and the files written just below, before the loop loads them. The
  // bitmap is lossless and gets a tolerance of 1; the JPEG needs 12.
  const OrientationCase cases[] = {{"bitmap", dir.file("top-red.bmp"), 1}, {"JPEG", dir.file("top-red.jpg"), 12}};
  write_bmp(cases[0].path, picture);
  write_colour_jpeg(cases[1].path, picture);
  for (const OrientationCase& orientation : cases) {
    SCOPED_TRACE(orientation.name);
    unsigned int table[1] = {0};
    load_image_into_texture(orientation.path.c_str(), table, 0);
    const TextureLevel texture = read_texture(table[0]);
    ASSERT_EQ(texture.width, kSize);
    ASSERT_EQ(texture.height, kSize);
    // glGetTexImage's first row is t = 0.
    EXPECT_EQ(count_wrong_texels(
                  texture,
                  [&](int, int y) -> std::optional<Rgb> {
                    // Eight rows at each edge are enough to tell an upright picture from a flipped
                    // one, and they stay clear of the colour change in the middle.
                    if (y < 8) return top;
                    if (y >= kSize - 8) return bottom;
                    return std::nullopt;
                  },
                  orientation.tolerance),
              0);
  }
}

TEST_F(LoadImageIntoTexture, WritesTheGivenSlotAndLeavesItBoundWithItsFilters) {
  TempDir dir;
  const std::string path = dir.file("slot.jpg");
  write_jpeg(path, 16, 16, 3, solid_rgb(16, 16, 200, 120, 40));
  constexpr unsigned int kUntouched = 0xDEADu;
  unsigned int table[7];
  // A marker in every slot makes a stray write visible. Slot 4 has neighbours on both sides, so an
  // index that is off by one still lands inside the table and is caught.
  for (unsigned int& name : table) name = kUntouched;
  // The unit's mode is set, not merely left at its default.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  load_image_into_texture(path.c_str(), table, 4);

  for (int slot = 0; slot < 7; ++slot) {
    if (slot != 4) {
      EXPECT_EQ(table[slot], kUntouched) << "slot " << slot;
    }
  }
  EXPECT_NE(table[4], 0u);
  // The marker isn't 0, so the check against 0 alone would pass for a slot that was never written.
  EXPECT_NE(table[4], kUntouched);
  EXPECT_EQ(glIsTexture(table[4]), GL_TRUE);
  EXPECT_EQ(bound_texture(), static_cast<GLint>(table[4]));
  GLint mag = 0, min = 0, wrap_s = 0, wrap_t = 0, mode = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  // Linear magnification and GL_REPEAT are also GL's defaults, so those checks only show that
  // nothing else was chosen. The minification filter and GL_MODULATE differ from what was in force
  // before the call, so they show that the loader set them.
  EXPECT_EQ(mag, GL_LINEAR);
  EXPECT_EQ(min, GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(wrap_s, GL_REPEAT);
  EXPECT_EQ(wrap_t, GL_REPEAT);
  EXPECT_EQ(mode, GL_MODULATE);
  expect_solid_texture(table[4], Rgb{200, 120, 40});
}

TEST_F(LoadImageIntoTexture, NameWithoutLowerCaseExtensionGetsNoImageSilently) {
  TempDir dir;
  // The match is case-sensitive and needs the exact letters: "pic.jpeg" fails because it doesn't
  // contain ".jpg".
  const char* const names[] = {"PIC.JPG", "pic.Jpg", "pic.jpeg", "pic.BMP", "pic.png", "picture"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A picture either loader would read, so only the name keeps it out.
    const std::string path = dir.file(name);
    // Only "pic.BMP" gets bitmap data. The others hold a JPEG, even "pic.png", which shows that
    // the contents don't decide the loader.
    if (std::string(name).find("BMP") != std::string::npos) {
      write_bmp(path, picture_of(8, 8, [](int, int) { return Rgb{200, 100, 50}; }));
    } else {
      write_jpeg(path, 8, 8, 3, solid_rgb(8, 8, 200, 100, 50));
    }
    unsigned int table[1] = {0};
    const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(streams.err, "");
    expect_name_without_image(table[0]);
  }
}

TEST_F(LoadImageIntoTexture, ExtensionIsFoundAnywhereInThePath) {
  TempDir dir;
  struct PathCase {
    const char* name;
    bool bitmap;
  };
  // In two of the cases the extension stands in the directory's name while the file's own name has
  // none, so a search of the last path component alone would miss it.
  const PathCase cases[] = {
      {"photo.jpg.old", false},
      {"shots.jpg/picture", false},
      {"scan.bmp.orig", true},
      {"scans.bmp/picture", true},
  };
  const Rgb colour{40, 180, 220};
  for (const PathCase& path_case : cases) {
    SCOPED_TRACE(path_case.name);
    const std::string path = dir.file(path_case.name);
    // The empty file is overwritten by the real picture below; neither picture writer creates
    // directories itself.
    dir.write(path_case.name, "");  // makes the parent directory
    if (path_case.bitmap) {
      write_bmp(path, picture_of(16, 16, [&](int, int) { return colour; }));
    } else {
      write_jpeg(path, 16, 16, 3, solid_rgb(16, 16, colour.r, colour.g, colour.b));
    }
    unsigned int table[1] = {0};
    const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(streams.err, "");
    expect_solid_texture(table[0], colour);
  }
}

TEST_F(LoadImageIntoTexture, JpegNamedAlsoBmpEndsWithTheBitmapLoadersResult) {
  TempDir dir;
  const std::string path = dir.file("a.bmp.jpg");
  write_jpeg(path, 16, 16, 3, solid_rgb(16, 16, 90, 200, 90));
  // SDL keeps its last error until it is replaced or cleared, so clearing it first ties the text
  // read below to this load.
  SDL_ClearError();
  unsigned int table[1] = {0};
  const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
  // The JPEG decodes without a word; then SDL refuses it as a bitmap.
  const std::string sdl_error = SDL_GetError();
  EXPECT_NE(sdl_error.find("not a Windows BMP"), std::string::npos) << sdl_error;
  // The expected line is built from SDL's own text, so the test follows SDL's wording apart from
  // the phrase searched for above.
  EXPECT_EQ(streams.err, "Couldn't load " + path + "  : " + sdl_error + "\n");
  EXPECT_EQ(streams.out, "");
  // Both loaders run for such a name, and the later bitmap failure decides: the slot has a name
  // but no image, although the JPEG itself was readable.
  expect_name_without_image(table[0]);
}

TEST_F(LoadImageIntoTexture, MissingFileNamedJpgAndBmpTriesBothLoaders) {
  TempDir dir;
  const std::string path = dir.file("a.bmp.jpg");
  SDL_ClearError();
  unsigned int table[1] = {0};
  const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
  // The two loaders report on different streams: the JPEG one on standard output without the path,
  // the bitmap one on standard error with the path and SDL's reason. Together the messages prove
  // that the first failure didn't keep the second loader from running.
  EXPECT_EQ(streams.out, "Unable to load JPG file\n");
  const std::string sdl_error = SDL_GetError();
  EXPECT_NE(sdl_error.find("Couldn't open"), std::string::npos) << sdl_error;
  EXPECT_EQ(streams.err, "Couldn't load " + path + "  : " + sdl_error + "\n");
  expect_name_without_image(table[0]);
}

// No window here: the forked child ends through exit, and with SDL running
// its exit handler would close the parent's window over the shared X
// connection. The JPEG loader ends the program before any GL call.
TEST(LoadImageIntoTextureDeathTest, BitmapNamedAlsoJpgEndsTheProgramInTheJpegLoader) {
  TempDir dir;
  const std::string path = dir.file("a.bmp.jpg");
  write_bmp(path, picture_of(8, 8, [](int, int) { return Rgb{10, 20, 30}; }));
  unsigned int table[1] = {0};
  // The predicate asks for a normal exit with a non-zero status, so a death by signal would fail.
  // The pattern is matched against the child's standard error, where libjpeg writes its message.
  EXPECT_EXIT(load_image_into_texture(path.c_str(), table, 0),
              [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "Not a JPEG file");
}

TEST_F(LoadImageIntoTexture, MissingFilesLeaveTheirSlotsEmptyAndLaterSlotsLoad) {
  TempDir dir;
  const std::string missing_jpg = dir.file("missing.jpg");
  const std::string missing_bmp = dir.file("missing.bmp");
  const std::string present = dir.file("present.jpg");
  write_jpeg(present, 16, 16, 3, solid_rgb(16, 16, 220, 60, 160));
  unsigned int table[3] = {0, 0, 0};

  // Each load fills its own slot of one shared table, so the failures in slots 0 and 1 come before
  // the good load in slot 2 and would show if they disturbed it.
  Streams jpg_streams = capture_streams([&] { load_image_into_texture(missing_jpg.c_str(), table, 0); });
  EXPECT_EQ(jpg_streams.out, "Unable to load JPG file\n");
  EXPECT_EQ(jpg_streams.err, "");
  expect_name_without_image(table[0]);

  SDL_ClearError();
  Streams bmp_streams = capture_streams([&] { load_image_into_texture(missing_bmp.c_str(), table, 1); });
  const std::string sdl_error = SDL_GetError();
  EXPECT_NE(sdl_error.find("Couldn't open"), std::string::npos) << sdl_error;
  EXPECT_EQ(bmp_streams.err, "Couldn't load " + missing_bmp + "  : " + sdl_error + "\n");
  EXPECT_EQ(bmp_streams.out, "");
  expect_name_without_image(table[1]);

  load_image_into_texture(present.c_str(), table, 2);
  expect_solid_texture(table[2], Rgb{220, 60, 160});
  // A set drops duplicates, so three entries mean that the failed loads also got names of their
  // own.
  EXPECT_EQ(std::set<unsigned int>(table, table + 3).size(), 3u);
}

TEST_F(LoadImageIntoTexture, GreyscaleJpegIsShownInGrey) {
  constexpr int kSize = 64;
  TempDir dir;
  const std::string path = dir.file("grey-bands.jpg");
  std::vector<uint8_t> grey;
  // Appends one row of kSize equal samples: 60 for rows 0 to 31 and 190 for rows 32 to 63.
  for (int y = 0; y < kSize; ++y) grey.insert(grey.end(), kSize, y < kSize / 2 ? 60 : 190);
  write_jpeg(path, kSize, kSize, 1, grey);
  unsigned int table[1] = {0};
  const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
  EXPECT_EQ(streams.out, "");
  EXPECT_EQ(streams.err, "");
  const TextureLevel texture = read_texture(table[0]);
  ASSERT_EQ(texture.width, kSize);
  ASSERT_EQ(texture.height, kSize);
  expect_rgb_internal_format(texture);
  int wrong = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Rgb texel = texture.at(x, y);
      const int level = y < kSize / 2 ? 60 : 190;
      // Exact equality, with no tolerance: one grey sample has to fill all three channels, so
      // coding loss may move the level but can't tint the texel.
      const bool grey_texel = texel.r == texel.g && texel.g == texel.b;
      // Rows 29 to 35 lie at the edge between the bands, where the level may blend. They are
      // excused from the level check only and must still be grey.
      const bool band_level = std::abs(y - kSize / 2) < 4 || std::abs(texel.r - level) <= 8;
      // Short-circuiting makes wrong grow only for a bad texel, and only the first five are
      // reported.
      if ((!grey_texel || !band_level) && ++wrong <= 5) {
        ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << describe(texel) << ", want grey " << level;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(LoadImageIntoTexture, FourComponentJpegIsRefusedWithItsChannelCount) {
  TempDir dir;
  const std::string path = dir.file("cmyk.jpg");
  std::vector<uint8_t> cmyk;
  // 256 pixels of four samples each, the 1024 bytes that write_jpeg expects for a 16 x 16 picture
  // with 4 components.
  for (int i = 0; i < 16 * 16; ++i) cmyk.insert(cmyk.end(), {10, 100, 200, 60});
  write_jpeg(path, 16, 16, 4, cmyk);
  unsigned int table[1] = {0};
  const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
  EXPECT_EQ(streams.err, "Can't use " + path + ": 4 channels per pixel\n");
  EXPECT_EQ(streams.out, "");
  // The refusal comes after the texture was named and its filters set, so the slot ends up as it
  // does for a missing file.
  expect_name_without_image(table[0]);
}

// ---- The seven slots ------------------------------------------------------------

struct SlotFile {
  const char* path;
  Rgb colour;
  int width;  // sizes differ from file to file, and no side is a power of two
  int height;
};

// The index is the slot number, so the order must match the order in which load_image fills
// test_textures. Any two colours differ by more than the tolerance of 8 in some channel, so
// swapped slots can't pass.
const SlotFile kSlotFiles[kTextureSlotCount] = {
    {"Images/wall2.jpg", {200, 40, 40}, 20, 12},   {"Images/shelf2.jpg", {40, 200, 40}, 27, 17},
    {"Images/door.jpg", {40, 40, 200}, 34, 22},    {"Images/fire2.jpg", {200, 200, 40}, 41, 27},
    {"Images/chair.jpg", {200, 40, 200}, 48, 33},  {"Images/floor.jpg", {40, 200, 200}, 55, 37},
    {"Images/roof.jpg", {230, 230, 230}, 62, 42},
};

// Writes Images/ with every slot's file but the skipped one.
void write_images(const TempDir& dir, int skipped_slot = -1) {
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    if (slot == skipped_slot) continue;
    const SlotFile& file = kSlotFiles[slot];
    // Creates Images/ on the way; write_jpeg then replaces the empty file.
    dir.write(file.path, "");
    write_jpeg(dir.file(file.path), file.width, file.height, 3,
               solid_rgb(file.width, file.height, file.colour.r, file.colour.g, file.colour.b));
  }
}

// test_textures belongs to the program and keeps its names from one test to the next, so the check
// that it starts out as zeros holds only until load_image has run once in this process.
bool load_image_ran = false;

Streams run_load_image(const TempDir& dir) {
  // The image paths are relative, so dir has to be the working directory while load_image runs.
  const WorkingDirectory inside(dir.path());
  load_image_ran = true;
  return capture_streams([] { load_image(); });
}

void expect_distinct_names() {
  const std::set<unsigned int> names(test_textures, test_textures + kTextureSlotCount);
  // Fewer entries than slots would mean that two slots share a name. 0 is tested apart, because GL
  // reserves it for the default texture and a single 0 would not be a duplicate.
  EXPECT_EQ(names.size(), static_cast<size_t>(kTextureSlotCount));
  EXPECT_EQ(names.count(0u), 0u);
}

TEST_F(LoadImage, FillsEverySlotWithTheTextureOfItsFile) {
  // Test order can be changed or filtered, so this is checked only when no earlier test has filled
  // the slots.
  if (!load_image_ran) {
    for (int slot = 0; slot < kTextureSlotCount; ++slot) EXPECT_EQ(test_textures[slot], 0u) << "slot " << slot;
  }
  TempDir dir;
  write_images(dir);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const Streams streams = run_load_image(dir);
  EXPECT_EQ(streams.out, "");
  EXPECT_EQ(streams.err, "");

  // Checked before the loop reads the textures back, while the binding is still the one load_image
  // left: that of the last slot it filled.
  EXPECT_EQ(bound_texture(), static_cast<GLint>(test_textures[6]));
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
  expect_distinct_names();
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    SCOPED_TRACE(kSlotFiles[slot].path);
    const TextureLevel texture = read_texture(test_textures[slot]);
    expect_rgb_internal_format(texture);
    GLint mag = 0, min = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(mag, GL_LINEAR);
    EXPECT_EQ(min, GL_LINEAR_MIPMAP_NEAREST);
    expect_solid_texture(test_textures[slot], kSlotFiles[slot].colour);
  }
}

TEST_F(LoadImage, MissingFileLeavesItsSlotEmptyAndLoadsTheRest) {
  // The index of Images/door.jpg in kSlotFiles; the two must be kept in step.
  constexpr int kDoorSlot = 2;
  TempDir dir;
  write_images(dir, kDoorSlot);
  const Streams streams = run_load_image(dir);
  // One line for the one missing file; a second would mean that another slot had failed too.
  EXPECT_EQ(streams.out, "Unable to load JPG file\n");
  EXPECT_EQ(streams.err, "");
  EXPECT_EQ(bound_texture(), static_cast<GLint>(test_textures[6]));
  expect_distinct_names();
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    SCOPED_TRACE(kSlotFiles[slot].path);
    if (slot == kDoorSlot) {
      // An earlier test may have put an image in this slot, so width 0 also shows that this run
      // gave it a new, empty texture.
      EXPECT_EQ(read_texture(test_textures[slot]).width, 0);
    } else {
      expect_solid_texture(test_textures[slot], kSlotFiles[slot].colour);
    }
  }
}

TEST_F(LoadImage, WithoutImagesEverySlotGetsANameWithoutImage) {
  TempDir dir;
  const Streams streams = run_load_image(dir);
  std::string seven_lines;
  // One message for each slot, so a loader that gave up after the first missing file would print
  // too few.
  for (int i = 0; i < kTextureSlotCount; ++i) seven_lines += "Unable to load JPG file\n";
  EXPECT_EQ(streams.out, seven_lines);
  EXPECT_EQ(streams.err, "");
  expect_distinct_names();
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    SCOPED_TRACE(kSlotFiles[slot].path);
    EXPECT_EQ(read_texture(test_textures[slot]).width, 0);
  }
}

}  // namespace
