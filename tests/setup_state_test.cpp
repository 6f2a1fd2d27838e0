// The window and the fixed rendering state that the four set-up calls leave
// behind, read back from SDL, from a second X client and from OpenGL itself.
// Each test case runs in a process and an X server of its own.
// gtest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "Init.h"
#include "walkthrough.h"
#include "xdisplay.h"

using namespace std::chrono_literals;

namespace {

constexpr char kCaption[] = "OpenGL/SDL Demo";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// 800/600 formed in single precision, then widened.
constexpr double kAspect = 1.3333333730697632;
constexpr double kFieldOfViewDegrees = 40.0;
constexpr double kNear = 0.5;
constexpr double kFar = 500.0;

// Runs the program's four set-up calls once per process, in main's order, with
// standard output sent to a file; returns what they wrote there. (The shared
// open_program_window selects the model-view matrix after the calls, which
// would hide a set-up that left another matrix current.)
const std::string& open_window_as_main_does() {
  static bool opened = false;
  static std::string written;
  if (opened) return written;
  opened = true;

  fflush(stdout);
  FILE* sink = tmpfile();
  if (sink == nullptr) {
    ADD_FAILURE() << "tmpfile failed";
    init_SDL();
    init_SDL_Screen();
    init_Grab_Inputs();
    init_SDL_proj_mod();
    return written;
  }
  const int saved_stdout = dup(STDOUT_FILENO);
  dup2(fileno(sink), STDOUT_FILENO);

  init_SDL();
  init_SDL_Screen();
  init_Grab_Inputs();
  init_SDL_proj_mod();

  fflush(stdout);
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  rewind(sink);
  char chunk[256];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, sink)) > 0) written.append(chunk, got);
  fclose(sink);
  return written;
}

// The matrix gluPerspective multiplies in, column-major, from its formula.
std::array<double, 16> perspective(double fovy_degrees, double aspect, double near, double far) {
  const double f = 1.0 / std::tan(fovy_degrees * M_PI / 360.0);
  std::array<double, 16> m{};
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (far + near) / (near - far);
  m[11] = -1.0;
  m[14] = 2.0 * far * near / (near - far);
  return m;
}

std::array<double, 16> read_matrix(GLenum which) {
  std::array<double, 16> m{};
  glGetDoublev(which, m.data());
  return m;
}

// GL keeps its matrices in single precision: a few units in the last place.
void expect_matrix_near(const std::array<double, 16>& actual, const std::array<double, 16>& expected) {
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    EXPECT_NEAR(actual[i], expected[i], 1e-6 * std::max(1.0, std::abs(expected[i])));
  }
}

std::array<GLint, 4> read_viewport() {
  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  return viewport;
}

// What a resize must leave alone: the viewport, the projection and the mode.
void expect_view_of_800_by_600() {
  EXPECT_EQ(read_viewport(), (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
  expect_matrix_near(read_matrix(GL_PROJECTION_MATRIX), perspective(kFieldOfViewDegrees, kAspect, kNear, kFar));
  const SDL_Surface* surface = SDL_GetVideoSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, kWidth);
  EXPECT_EQ(surface->h, kHeight);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

TEST(SetupState, WritesNothingToStandardOutput) {
  EXPECT_EQ(open_window_as_main_does(), "");
}

TEST(SetupState, OpensAnOpenGlWindowOf800By600WithTheCaption) {
  open_window_as_main_does();
  const SDL_Surface* surface = SDL_GetVideoSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, kWidth);
  EXPECT_EQ(surface->h, kHeight);
  EXPECT_TRUE(surface->flags & SDL_OPENGL);

  char* title = nullptr;
  char* icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, kCaption);
  EXPECT_EQ(icon, nullptr) << "no icon title is set";

  // The same window as another X client sees it.
  testing_support::XDisplay x;
  const Window window = x.wait_for_window(kCaption, 5s);
  ASSERT_NE(window, 0u) << "no mapped window titled " << kCaption;
  int width = 0;
  int height = 0;
  x.size(window, width, height);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);

  // Resizable: the window doesn't pin its size for the window manager, as SDL
  // does for a window without SDL_RESIZABLE (which SDL on top of SDL2 leaves
  // out of the surface's flags either way).
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(x.raw(), window, &hints, &supplied)) {
    const bool pinned = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                        hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    EXPECT_FALSE(pinned) << "the window's size is fixed at " << hints.min_width << "x" << hints.min_height;
  }
}

TEST(SetupState, ContextIsDoubleBufferedWithADepthBuffer) {
  open_window_as_main_does();
  // SDL on top of SDL2 has the program draw into a framebuffer object of its
  // own, which GL reports single-buffered; SDL answers for the window's.
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  if (framebuffer == 0) {
    GLboolean double_buffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &double_buffered);
    EXPECT_EQ(double_buffered, GL_TRUE);
  }
  int sdl_double_buffered = 0;
  EXPECT_EQ(SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &sdl_double_buffered), 0);
  EXPECT_EQ(sdl_double_buffered, 1);
  GLint depth_bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  EXPECT_GE(depth_bits, 16);
}

TEST(SetupState, GrabsTheInputAndHidesThePointer) {
  open_window_as_main_does();
  EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_ON);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  // A second X client can take neither the pointer nor the keyboard.
  testing_support::XDisplay x;
  Display* display = x.raw();
  const Window root = DefaultRootWindow(display);
  const int pointer = XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                   None, None, CurrentTime);
  if (pointer == GrabSuccess) XUngrabPointer(display, CurrentTime);
  const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (keyboard == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
  XSync(display, False);
  EXPECT_EQ(pointer, AlreadyGrabbed);
  EXPECT_EQ(keyboard, AlreadyGrabbed);
}

TEST(SetupState, ViewportCoversTheWholeWindow) {
  open_window_as_main_does();
  EXPECT_EQ(read_viewport(), (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
}

TEST(SetupState, ProjectionIsA40DegreePerspectiveOfTheWindowsAspect) {
  open_window_as_main_does();
  expect_matrix_near(read_matrix(GL_PROJECTION_MATRIX), perspective(kFieldOfViewDegrees, kAspect, kNear, kFar));
  GLint depth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

TEST(SetupState, LeavesAnIdentityModelViewCurrent) {
  open_window_as_main_does();
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(read_matrix(GL_MODELVIEW_MATRIX), identity);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

TEST(SetupState, EnablesOnlyDepthTestAndTexturing) {
  open_window_as_main_does();
  const struct {
    const char* name;
    GLenum capability;
    bool enabled;
  } cases[] = {
      {"depth test", GL_DEPTH_TEST, true},  {"2D texturing", GL_TEXTURE_2D, true},
      {"lighting", GL_LIGHTING, false},     {"blending", GL_BLEND, false},
      {"face culling", GL_CULL_FACE, false}, {"fog", GL_FOG, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(glIsEnabled(c.capability) == GL_TRUE, c.enabled);
  }
}

TEST(SetupState, KeepsOpenGlsInitialDepthFunctionClearColourAndShading) {
  open_window_as_main_does();
  GLint depth_function = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depth_function);
  EXPECT_EQ(depth_function, GL_LESS);
  std::array<GLfloat, 4> clear{1, 1, 1, 1};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
  EXPECT_EQ(clear, (std::array<GLfloat, 4>{0, 0, 0, 0}));
  GLint shading = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shading);
  EXPECT_EQ(shading, GL_SMOOTH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(SetupState, ResizingTheWindowKeepsViewportAndProjection) {
  open_window_as_main_does();
  testing_support::XDisplay x;
  const Window window = x.wait_for_window(kCaption, 5s);
  ASSERT_NE(window, 0u);
  x.resize(window, 640, 480);

  // Every event goes through the program's dispatch, as its loop does.
  ButtonState buttons;
  bool resize_seen = false;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!resize_seen && std::chrono::steady_clock::now() < deadline) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_VIDEORESIZE) {
        resize_seen = true;
        EXPECT_EQ(event.resize.w, 640);
        EXPECT_EQ(event.resize.h, 480);
      }
      dispatch_event(event, buttons);
    }
    SDL_Delay(10);
  }
  ASSERT_TRUE(resize_seen) << "SDL never reported the resize";

  expect_view_of_800_by_600();
  EXPECT_FALSE(buttons.left_button_held);
  EXPECT_FALSE(buttons.right_button_held);
}

TEST(SetupState, AResizeEventKeepsViewportAndProjection) {
  open_window_as_main_does();
  SDL_Event resize{};
  resize.type = SDL_VIDEORESIZE;
  resize.resize.w = 1024;
  resize.resize.h = 768;
  ASSERT_EQ(SDL_PushEvent(&resize), 0);

  ButtonState buttons;
  bool resize_seen = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    resize_seen = resize_seen || event.type == SDL_VIDEORESIZE;
    dispatch_event(event, buttons);
  }
  ASSERT_TRUE(resize_seen);

  expect_view_of_800_by_600();
  EXPECT_FALSE(buttons.left_button_held);
  EXPECT_FALSE(buttons.right_button_held);
}
