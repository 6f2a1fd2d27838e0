// What the browser's SDL and GL emulation lack, in the program's own terms.
// Every function here stands in for one that the program calls:
//   run_web_loop        (src/web_loop.h) the main loop as a browser callback,
//                       since the page must get control back every frame
//   SDL_EventState      the event states, kept here: the loop leaves the
//                       ignored types out when it takes the queue
//   SDL_GetMouseState,  under pointer lock the browser reports motion only;
//   SDL_WarpMouse       the pointer is kept here, as a grabbed one would be
//   gluLookAt           the emulation's own never reaches the matrix
//   gluBuild2DMipmaps   GLU's scaling to powers of two, then GL's mipmaps
//   glTexEnvf           the emulation ignores the float form; the integer
//                       form takes effect
// and include/GL/gl.h names GL_TRIANGLE_FAN for GL_POLYGON, which the
// emulation does not draw.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL/SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

#include "web_loop.h"

// ---- Events -----------------------------------------------------------------

namespace {

std::unordered_set<Uint32> ignored_types;

bool event_enabled(Uint32 type) { return ignored_types.count(type) == 0; }

}  // namespace

// The browser's queue has no bound, so an ignored type is simply left out
// when the loop takes the queue.
Uint8 SDL_EventState(Uint32 type, int state) {
  const Uint8 before = event_enabled(type) ? SDL_ENABLE : SDL_IGNORE;
  if (state == SDL_IGNORE) ignored_types.insert(type);
  if (state == SDL_ENABLE) ignored_types.erase(type);
  return before;
}

// ---- Pointer ----------------------------------------------------------------
//
// Under pointer lock the browser reports motion only, never a position. The
// pointer is kept here as a grabbed one would be: where it was last warped to,
// plus the motion since, within the window.

namespace {

int pointer_x = kPointerCentreX;
int pointer_y = kPointerCentreY;
Uint8 pointer_buttons = 0;

Uint8 sdl_buttons(unsigned short dom_buttons) {
  Uint8 mask = 0;
  if (dom_buttons & 1) mask |= SDL_BUTTON(SDL_BUTTON_LEFT);
  if (dom_buttons & 2) mask |= SDL_BUTTON(SDL_BUTTON_RIGHT);
  if (dom_buttons & 4) mask |= SDL_BUTTON(SDL_BUTTON_MIDDLE);
  return mask;
}

bool pointer_locked() {
  EmscriptenPointerlockChangeEvent lock;
  return emscripten_get_pointerlock_status(&lock) == EMSCRIPTEN_RESULT_SUCCESS && lock.isActive;
}

// Every mouse event tells the buttons held; motion counts only while the
// page holds the pointer, so before the click that takes it the view stays.
EM_BOOL pointer_event(int type, const EmscriptenMouseEvent* event, void*) {
  pointer_buttons = sdl_buttons(event->buttons);
  const SDL_Surface* window = SDL_GetVideoSurface();
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE && window != nullptr && pointer_locked()) {
    pointer_x = std::clamp(pointer_x + static_cast<int>(event->movementX), 0, window->w - 1);
    pointer_y = std::clamp(pointer_y + static_cast<int>(event->movementY), 0, window->h - 1);
  }
  return EM_FALSE;  // SDL sees the event too
}

// From here on the pointer that SDL_GetMouseState reports follows the page's
// mouse.
void follow_pointer() {
  const char* const page = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
  emscripten_set_mousemove_callback(page, nullptr, EM_FALSE, pointer_event);
  emscripten_set_mousedown_callback(page, nullptr, EM_FALSE, pointer_event);
  emscripten_set_mouseup_callback(page, nullptr, EM_FALSE, pointer_event);
}

}  // namespace

Uint8 SDL_GetMouseState(int* x, int* y) {
  if (x != nullptr) *x = pointer_x;
  if (y != nullptr) *y = pointer_y;
  return pointer_buttons;
}

void SDL_WarpMouse(Uint16 x, Uint16 y) {
  pointer_x = x;
  pointer_y = y;
}

// ---- GL and GLU -------------------------------------------------------------

namespace {

struct Vec3 {
  double x, y, z;
};

Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 normalised(Vec3 v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0.0) return v;
  return {v.x / length, v.y / length, v.z / length};
}

double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// The emulation's own look-at never reaches the matrix; this is GLU's: the
// rotation onto the line of sight, then the eye moved to the origin.
void gluLookAt(GLdouble eye_x, GLdouble eye_y, GLdouble eye_z, GLdouble centre_x, GLdouble centre_y,
               GLdouble centre_z, GLdouble up_x, GLdouble up_y, GLdouble up_z) {
  const Vec3 eye{eye_x, eye_y, eye_z};
  const Vec3 forward = normalised({centre_x - eye_x, centre_y - eye_y, centre_z - eye_z});
  const Vec3 side = normalised(cross(forward, {up_x, up_y, up_z}));
  const Vec3 up = cross(side, forward);
  const GLdouble m[16] = {
      side.x, up.x, -forward.x, 0.0,  //
      side.y, up.y, -forward.y, 0.0,  //
      side.z, up.z, -forward.z, 0.0,  //
      -dot(side, eye), -dot(up, eye), dot(forward, eye), 1.0,
  };
  glMultMatrixd(m);
}

namespace {

// GLU's choice of side: the nearest power of two, a tie (3 times a power of
// two) going up.
int nearest_power_of_two(int value) {
  int power = 1;
  for (;;) {
    if (value <= 1) return power;
    if (value == 3) return power * 4;
    value >>= 1;
    power *= 2;
  }
}

int bytes_per_pixel(GLenum format) {
  switch (format) {
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 1;
  }
}

// GLU's box filter: every output pixel is the area-weighted mean of the input
// pixels under it, the input wrapping round at its edges.
std::vector<GLubyte> scale_image(const GLubyte* in, int in_w, int in_h, size_t in_stride, int out_w,
                                 int out_h, int components) {
  std::vector<GLubyte> out(static_cast<size_t>(out_w) * out_h * components);
  const double conv_x = double(in_w) / out_w;
  const double conv_y = double(in_h) / out_h;
  const double half_x = in_w > out_w ? conv_x / 2 : 0.5;
  const double half_y = in_h > out_h ? conv_y / 2 : 0.5;
  std::vector<double> totals(components);
  for (int i = 0; i < out_h; ++i) {
    const double low_y = conv_y * (i + 0.5) - half_y;
    const double high_y = conv_y * (i + 0.5) + half_y;
    for (int j = 0; j < out_w; ++j) {
      const double low_x = conv_x * (j + 0.5) - half_x;
      const double high_x = conv_x * (j + 0.5) + half_x;
      std::fill(totals.begin(), totals.end(), 0.0);
      double area = 0.0;
      for (double y = low_y, y_int = std::floor(low_y); y < high_y; y = ++y_int) {
        const int row = (static_cast<int>(y_int) % in_h + in_h) % in_h;
        const double y_part = std::min(high_y, y_int + 1) - y;
        for (double x = low_x, x_int = std::floor(low_x); x < high_x; x = ++x_int) {
          const int column = (static_cast<int>(x_int) % in_w + in_w) % in_w;
          const double part = (std::min(high_x, x_int + 1) - x) * y_part;
          area += part;
          const GLubyte* pixel = in + row * in_stride + static_cast<size_t>(column) * components;
          for (int k = 0; k < components; ++k) totals[k] += pixel[k] * part;
        }
      }
      GLubyte* pixel = &out[(static_cast<size_t>(i) * out_w + j) * components];
      for (int k = 0; k < components; ++k) pixel[k] = static_cast<GLubyte>((totals[k] + 0.5) / area);
    }
  }
  return out;
}

}  // namespace

// Missing from the emulation. WebGL repeats and mipmaps only power-of-two
// textures, so the image is scaled to one first, as GLU does, and the levels
// below are made from it. WebGL wants the internal format to be the format.
GLint gluBuild2DMipmaps(GLenum target, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* data) {
  if (type != GL_UNSIGNED_BYTE || width < 1 || height < 1) return GLU_INVALID_ENUM;
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  const int components = bytes_per_pixel(format);
  const size_t row_bytes = static_cast<size_t>(width) * components;
  const size_t stride = (row_bytes + alignment - 1) / alignment * alignment;
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (max_size < 1) return GLU_INVALID_VALUE;
  const int out_w = std::min(nearest_power_of_two(width), max_size);
  const int out_h = std::min(nearest_power_of_two(height), max_size);
  const std::vector<GLubyte> scaled =
      scale_image(static_cast<const GLubyte*>(data), width, height, stride, out_w, out_h, components);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(target, 0, format, out_w, out_h, 0, format, type, scaled.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glGenerateMipmap(target);
  return 0;
}

// The emulation warns on the float form of the environment mode and ignores
// it; the integer form takes effect.
void glTexEnvf(GLenum target, GLenum name, GLfloat value) {
  glTexEnvi(target, name, static_cast<GLint>(value));
}

// ---- Main loop --------------------------------------------------------------

namespace {

// Lives outside main's frame: handing the loop over unwinds main's stack.
struct Walk {
  Camera camera;
  load_ret* room;
  ButtonState buttons;
};
std::optional<Walk> walk;

bool is_escape(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
}

void take_events_and_draw() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (!event_enabled(event.type)) continue;
    // A loop still scheduled keeps the runtime alive, and exit would not end it.
    if (is_escape(event)) emscripten_cancel_main_loop();
    dispatch_event(event, walk->buttons);
  }
  draw_frame(walk->camera, walk->room, walk->buttons);
}

}  // namespace

void run_web_loop(const Camera& camera, load_ret* room, const ButtonState& buttons) {
  walk.emplace(Walk{camera, room, buttons});
  follow_pointer();
  // 0: once per display frame, as the browser paces them.
  emscripten_set_main_loop(take_events_and_draw, 0, 1);
  __builtin_unreachable();
}
