// frame_gate: preloaded (LD_PRELOAD) into walkthrough, it runs the program one
// frame at a time for a controller, the screenshot walk or a test. Motion and
// turning are per frame, so what is driven by frames, not by time, comes out
// the same on any machine.
//
// WALKTHROUGH_FRAME_GATE holds two inherited descriptors, "SHOWN,GO". After
// each buffer swap, once the frame is in the window, the gate writes one line
// to SHOWN: the frame's model-view matrix, 16 numbers column by column in C's
// hexadecimal float notation, so they read back exactly. It then waits for one
// byte on GO; input sent meanwhile is taken before the next frame. Once the
// controller closes its end of GO, the program runs freely.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Gate {
  int shown = -1;
  int go = -1;
  bool open = true;  // no controller, or it has gone
};

Gate read_gate() {
  Gate gate;
  const char* fds = std::getenv("WALKTHROUGH_FRAME_GATE");
  if (fds != nullptr && std::sscanf(fds, "%d,%d", &gate.shown, &gate.go) == 2) {
    gate.open = false;
    // A controller that goes away must not take the program down with it.
    signal(SIGPIPE, SIG_IGN);
  }
  return gate;
}

// Writes the whole line; false if the controller has gone.
bool send_matrix(int fd, const GLfloat (&m)[16]) {
  char line[16 * 24 + 1];
  int length = 0;
  for (int i = 0; i < 16; ++i) {
    length += std::snprintf(line + length, sizeof line - length, "%a%c", static_cast<double>(m[i]), i < 15 ? ' ' : '\n');
  }
  for (int sent = 0; sent < length;) {
    const ssize_t n = write(fd, line + sent, length - sent);
    if (n <= 0) return false;
    sent += static_cast<int>(n);
  }
  return true;
}

}  // namespace

extern "C" void SDL_GL_SwapBuffers(void) {
  using Swap = void (*)(void);
  static const Swap swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  static Gate gate = read_gate();
  GLfloat model_view[16];
  if (!gate.open) glGetFloatv(GL_MODELVIEW_MATRIX, model_view);
  swap();
  if (gate.open) return;
  // The controller reads the picture from the window as soon as it hears of the frame.
  XSync(glXGetCurrentDisplay(), False);
  char go = 0;
  if (!send_matrix(gate.shown, model_view) || read(gate.go, &go, 1) != 1) gate.open = true;
}
