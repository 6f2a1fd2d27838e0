// Preloaded into the walkthrough program by tests that run it frame by frame.
// After each buffer swap the frame is made to reach the X server, its
// model-view matrix (the camera's look-at) is sent to the test, and the program
// waits for the test's word before it goes on with its loop. Once the test
// closes its end, the program runs freely.
#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Gate {
  int to_test = -1;
  int from_test = -1;
  bool open = true;
};

// WALKTHROUGH_FRAME_GATE holds the two inherited descriptors: "to_test,from_test".
Gate read_gate() {
  Gate gate;
  const char* fds = std::getenv("WALKTHROUGH_FRAME_GATE");
  if (fds != nullptr && std::sscanf(fds, "%d,%d", &gate.to_test, &gate.from_test) == 2) gate.open = false;
  return gate;
}

}  // namespace

extern "C" void SDL_GL_SwapBuffers(void) {
  using Swap = void (*)(void);
  static const Swap swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  static Gate gate = read_gate();
  GLfloat model_view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, model_view);
  swap();
  if (gate.open) return;
  // The test reads the picture from the window as soon as it hears of the frame.
  XSync(glXGetCurrentDisplay(), False);
  char word = 0;
  if (write(gate.to_test, model_view, sizeof model_view) != static_cast<ssize_t>(sizeof model_view) ||
      read(gate.from_test, &word, 1) != 1) {
    gate.open = true;
  }
}
