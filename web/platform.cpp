// What the browser's SDL and WebGL lack, in the program's own terms.
// Every function here stands in for one that the program calls:
//   run_web_loop        (src/web_loop.h) the main loop as a browser callback,
//                       since the page must get control back every frame
//   SDL_EventState      the event states, kept here: the loop leaves the
//                       ignored types out when it takes the queue
//   SDL_GetMouseState,  under pointer lock the browser reports motion only;
//   SDL_WarpMouse       the pointer is kept here, as a grabbed one would be
//   gluLookAt,          GLU's matrices, on the matrix stacks kept here
//   gluPerspective
//   gluBuild2DMipmaps   GLU's scaling to powers of two, then GL's mipmaps
//   glBegin, glEnd,     immediate mode, which WebGL lacks: the polygons are
//   glTexCoord2i,       gathered into runs that share a texture and a
//   glVertex3f(v),      matrix, each drawn with one call
//   glBindTexture,
//   glPushMatrix,       the matrix stacks, and the projection and model-view
//   glPopMatrix,        that each run is drawn with
//   glMatrixMode,
//   glLoadIdentity,
//   glMultMatrixd
//   glPolygonMode,      the fixed pipeline's state, which the run's shader
//   glEnable,           stands in for
//   glTexEnvf
//   SDL_GL_SwapBuffers  where the last run of the frame is drawn
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL/SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <webgl/webgl1.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

// GLU's look-at: the rotation onto the line of sight, then the eye moved to the origin.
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

namespace {

// The texture bound, as the program last bound it, and those given an image.
GLuint bound_texture = 0;
std::unordered_set<GLuint> textures_with_images;

}  // namespace

// WebGL repeats and mipmaps only power-of-two textures, so the image is scaled
// to one first, as GLU does, and the levels below are made from it. WebGL
// wants the internal format to be the format.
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
  textures_with_images.insert(bound_texture);
  return 0;
}

// ---- Immediate mode over WebGL ----------------------------------------------
//
// WebGL draws from vertex buffers only. The program begins, draws and ends
// each polygon; here its polygons are gathered, as triangles of a fan over
// their corners, into a run that shares one texture and one matrix, and the
// run is drawn with one call when either changes, and at the swap. The
// program sets every other state before its first frame, and clears each
// frame before its first polygon, so no run is pending then.

namespace {

// Column-major, as GL keeps its matrices.
using Matrix = std::array<double, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix product(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      for (int k = 0; k < 4; ++k) m[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    }
  }
  return m;
}

// A matrix and the number of the change that made it: a push and its pop
// with no change between them give back the same number, so the polygons on
// either side stay in one run.
struct NumberedMatrix {
  Matrix matrix = kIdentity;
  unsigned long change = 0;
};

unsigned long changes = 0;
std::vector<NumberedMatrix> modelview(1);
std::vector<NumberedMatrix> projection(1);
std::vector<NumberedMatrix>* matrix_mode = &modelview;

// What the fixed pipeline did for the program: the corner through both
// matrices, the texture under it modulated by the current colour, which the
// program leaves white. A texture without an image leaves the colour alone,
// as the fixed pipeline does; WebGL would sample it black.
constexpr const char* kVertexShader = R"(
attribute vec3 position;
attribute vec2 texture_position;
uniform mat4 matrix;
varying highp vec2 texel;
void main() {
  texel = texture_position;
  gl_Position = matrix * vec4(position, 1.0);
})";
constexpr const char* kFragmentShader = R"(
precision highp float;
uniform sampler2D picture;
uniform bool textured;
varying vec2 texel;
void main() { gl_FragColor = textured ? texture2D(picture, texel) : vec4(1.0); })";

enum Attribute : GLuint { kPosition, kTexturePosition };

struct Corner {
  GLfloat x, y, z, s, t;
};

struct Pipeline {
  GLuint program;
  GLuint buffer;
  GLint matrix;
  GLint textured;
};

GLuint compiled(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// Made once the window's context exists, at the first run drawn.
const Pipeline& pipeline() {
  static const Pipeline made = [] {
    Pipeline p;
    p.program = glCreateProgram();
    glAttachShader(p.program, compiled(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(p.program, compiled(GL_FRAGMENT_SHADER, kFragmentShader));
    glBindAttribLocation(p.program, kPosition, "position");
    glBindAttribLocation(p.program, kTexturePosition, "texture_position");
    glLinkProgram(p.program);
    glUseProgram(p.program);
    p.matrix = glGetUniformLocation(p.program, "matrix");
    p.textured = glGetUniformLocation(p.program, "textured");
    glGenBuffers(1, &p.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, p.buffer);
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kTexturePosition);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(Corner), nullptr);
    glVertexAttribPointer(kTexturePosition, 2, GL_FLOAT, GL_FALSE, sizeof(Corner),
                          reinterpret_cast<const void*>(offsetof(Corner, s)));
    return p;
  }();
  return made;
}

// The polygons gathered since the last draw, with the matrices they share;
// the texture they share is the one bound.
struct Run {
  std::vector<Corner> triangles;
  unsigned long modelview_change = 0;
  unsigned long projection_change = 0;
  Matrix matrix = kIdentity;  // projection times model-view
};
Run run;

std::vector<Corner> polygon;
GLfloat texture_s = 0;
GLfloat texture_t = 0;

void draw_run() {
  if (run.triangles.empty()) return;
  const Pipeline& p = pipeline();
  GLfloat matrix[16];
  std::copy(run.matrix.begin(), run.matrix.end(), matrix);
  glUniformMatrix4fv(p.matrix, 1, GL_FALSE, matrix);
  glUniform1i(p.textured, textures_with_images.count(bound_texture) > 0);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(run.triangles.size() * sizeof(Corner)),
               run.triangles.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(run.triangles.size()));
  run.triangles.clear();
}

void set_matrix(const Matrix& m) { matrix_mode->back() = {m, ++changes}; }

}  // namespace

// Everything the program begins is a flat convex polygon (GL_POLYGON), drawn
// as the fan of triangles over its corners.
void glBegin(GLenum) { polygon.clear(); }

void glTexCoord2i(GLint s, GLint t) {
  texture_s = static_cast<GLfloat>(s);
  texture_t = static_cast<GLfloat>(t);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { polygon.push_back({x, y, z, texture_s, texture_t}); }

void glVertex3fv(const GLfloat* v) { glVertex3f(v[0], v[1], v[2]); }

void glEnd() {
  if (polygon.size() < 3) return;
  const NumberedMatrix& view = modelview.back();
  const NumberedMatrix& lens = projection.back();
  if (view.change != run.modelview_change || lens.change != run.projection_change) {
    draw_run();
    run.modelview_change = view.change;
    run.projection_change = lens.change;
    run.matrix = product(lens.matrix, view.matrix);
  }
  for (size_t i = 2; i < polygon.size(); ++i) {
    run.triangles.insert(run.triangles.end(), {polygon[0], polygon[i - 1], polygon[i]});
  }
}

void glBindTexture(GLenum target, GLuint texture) {
  if (texture == bound_texture) return;
  draw_run();
  bound_texture = texture;
  emscripten_glBindTexture(target, texture);
}

// WebGL fills every triangle, and the program asks for nothing else.
void glPolygonMode(GLenum, GLenum) {}

void glMatrixMode(GLenum mode) { matrix_mode = mode == GL_PROJECTION ? &projection : &modelview; }

void glLoadIdentity() { set_matrix(kIdentity); }

void glMultMatrixd(const GLdouble* m) {
  Matrix factor;
  std::copy(m, m + 16, factor.begin());
  set_matrix(product(matrix_mode->back().matrix, factor));
}

void glPushMatrix() { matrix_mode->push_back(matrix_mode->back()); }

// A pop of a stack's last matrix is GL's underflow, which changes nothing.
void glPopMatrix() {
  if (matrix_mode->size() > 1) matrix_mode->pop_back();
}

// GLU's: the frustum of the vertical field of view in degrees.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble near, GLdouble far) {
  const double cotangent = 1.0 / std::tan(fovy * M_PI / 360.0);
  const double depth = far - near;
  const GLdouble m[16] = {
      cotangent / aspect, 0, 0, 0,  //
      0, cotangent, 0, 0,           //
      0, 0, -(far + near) / depth, -1,
      0, 0, -2 * near * far / depth, 0,
  };
  glMultMatrixd(m);
}

// WebGL knows no GL_TEXTURE_2D capability: the shader textures every polygon
// whose texture has an image, which is what the program enables it for.
void glEnable(GLenum capability) {
  if (capability != GL_TEXTURE_2D) emscripten_glEnable(capability);
}

// The shader modulates, the mode the program sets.
void glTexEnvf(GLenum, GLenum, GLfloat) {}

// The browser shows the canvas when the frame's callback returns.
void SDL_GL_SwapBuffers() { draw_run(); }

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
