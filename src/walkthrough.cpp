// The room listing, the texture set, the event dispatch and the frame.
#include "walkthrough.h"

#include <GL/gl.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Init.h"

unsigned int test_textures[kTextureSlotCount];

// ---- Room listing -----------------------------------------------------------

namespace {

constexpr uint64_t kMillion = 1000000;

// A float is m * 2^e with a 24-bit m, so its value in millionths, m * 10^6 *
// 2^e, is found exactly in 64-bit integers for every float below 2^43 and
// rounded half to even as printf rounds it. Larger floats, infinities and NaN,
// which rooms hardly hold, are left to printf itself.
bool in_millionths(float value, uint64_t* millionths) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  const int field = static_cast<int>((bits >> 23) & 0xff);
  constexpr int kBias = 127 + 23;        // the field of m * 2^0, m taken as an integer
  if (field > kBias + 19) return false;  // m * 10^6 < 2^44, shifted by up to 19
  const uint64_t m = (bits & 0x7fffff) | (field != 0 ? 0x800000 : 0);
  const int exponent = (field != 0 ? field : 1) - kBias;
  const uint64_t product = m * kMillion;
  if (exponent >= 0) {
    *millionths = product << exponent;
  } else if (-exponent > 44) {
    *millionths = 0;  // less than half a millionth
  } else {
    const int shift = -exponent;
    const uint64_t whole = product >> shift;
    const uint64_t rest = product & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    *millionths = whole + (rest > half || (rest == half && (whole & 1) != 0));
  }
  return true;
}

// The listing is formatted into a block of our own and handed to the stream a
// block at a time: printf's parsing of its format for every number cost
// several times the conversion itself. The bytes are printf's.
class ListingWriter {
 public:
  explicit ListingWriter(FILE* out) : out_(out) {}
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;
  ~ListingWriter() { flush(); }

  // "\nTexture : %i\tI value %i\n"
  void heading(int slot, int position) {
    make_room();
    append("\nTexture : ");
    at_ = std::to_chars(at_, end(), slot).ptr;
    append("\tI value ");
    at_ = std::to_chars(at_, end(), position).ptr;
    *at_++ = '\n';
  }

  // "%f\t" of the number widened to double: fixed notation with six
  // decimals, NaN, infinities and -0 included, writes what printf writes.
  void number(float value) {
    make_room();
    uint64_t millionths;
    if (in_millionths(value, &millionths)) {
      if (std::signbit(value)) *at_++ = '-';
      at_ = std::to_chars(at_, end(), millionths / kMillion).ptr;
      *at_ = '.';
      uint64_t decimals = millionths % kMillion;
      for (int i = 6; i > 0; --i, decimals /= 10) at_[i] = static_cast<char>('0' + decimals % 10);
      at_ += 7;
    } else {
      at_ += snprintf(at_, static_cast<size_t>(end() - at_), "%f", static_cast<double>(value));
    }
    *at_++ = '\t';
  }

 private:
  // The longest item: a heading, or a float's 39 integer digits with sign,
  // point, six decimals and tab.
  static constexpr ptrdiff_t kLongestItem = 64;

  template <size_t N>
  void append(const char (&text)[N]) {
    memcpy(at_, text, N - 1);
    at_ += N - 1;
  }
  void make_room() {
    if (end() - at_ < kLongestItem) flush();
  }
  void flush() {
    if (at_ > block_) fwrite(block_, 1, static_cast<size_t>(at_ - block_), out_);
    at_ = block_;
  }
  char* end() { return block_ + sizeof block_; }

  FILE* out_;
  char block_[1 << 16];
  char* at_ = block_;
};

}  // namespace

void print_room_listing(const load_ret* room, FILE* out) {
  const int coords = room->coords_per_vertex;
  // Rows without numbers make an empty room, whatever the row count says.
  const int rows = coords > 0 ? room->vertex_count : 0;
  ListingWriter listing(out);
  for (int row = 0; row < rows; ++row) {
    // Every row of a quad shows its quad's slot.
    listing.heading(room->texture_ids[row / 4], row * coords);
    const float* numbers = room->vertices + static_cast<size_t>(row) * coords;
    for (int i = 0; i < coords; ++i) listing.number(numbers[i]);
  }
}

// ---- Texture set ------------------------------------------------------------

void load_image() {
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    load_image_into_texture(kTextureSlots[slot].file, test_textures, slot);
  }
}

// ---- Events -----------------------------------------------------------------

namespace {

constexpr Uint8 kLeftButton = SDL_BUTTON_LEFT;
constexpr Uint8 kRightButton = SDL_BUTTON_RIGHT;

void set_button(Uint8 button, bool held, ButtonState& buttons) {
  if (button == kLeftButton) buttons.left_button_held = held;
  if (button == kRightButton) buttons.right_button_held = held;
}

}  // namespace

void dispatch_event(const SDL_Event& event, ButtonState& buttons) {
  switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_ESCAPE) {
        SDL_Quit();
        exit(1);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      set_button(event.button.button, true, buttons);
      break;
    case SDL_MOUSEBUTTONUP:
      set_button(event.button.button, false, buttons);
      break;
    default:
      // Closing or resizing the window ends nothing and changes nothing.
      break;
  }
}

// ---- Frame ------------------------------------------------------------------

namespace {

// Motion per drawn frame, as a fraction of the line of sight.
constexpr float kBackwardStep = -0.01f;
constexpr float kForwardStep = 0.01f;

// One gable of the roof, in the plane z; its texture lies twice along each axis.
void draw_gable(float z) {
  glPushMatrix();
  glBegin(GL_POLYGON);
  glTexCoord2i(0, 0);
  glVertex3f(-0.2f, 10.0f, z);
  glTexCoord2i(0, -2);
  glVertex3f(5.0f, 12.0f, z);
  glTexCoord2i(-2, -2);
  glVertex3f(10.2f, 10.0f, z);
  glEnd();
  glPopMatrix();
}

}  // namespace

void draw_roof_triangles() {
  glBindTexture(GL_TEXTURE_2D, test_textures[kRoofSlot]);
  draw_gable(0.0f);
  draw_gable(-30.0f);
}

void draw_frame(Camera& camera, load_ret* room, const ButtonState& buttons) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  if (buttons.left_button_held) camera.Move_Camera(kBackwardStep);
  if (buttons.right_button_held) camera.Move_Camera(kForwardStep);
  camera.Set_View_By_Mouse();
  camera.Poistion_Camera();
  glVertexPtr(room, test_textures);
  draw_roof_triangles();
  SDL_GL_SwapBuffers();
}
