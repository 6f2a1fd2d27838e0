// frame_gate: preloaded (LD_PRELOAD) into walkthrough, it lets a controller
// step the program frame by frame. Motion and turning are per frame, so a
// walk driven by frames, not by time, gives the same pictures on any machine.
//
// WALKTHROUGH_FRAME_GATE names a directory that holds two FIFOs made by the
// controller: after each frame's swap the gate writes one byte to "shown" and
// then waits for one byte from "go" before the program goes on. Input the
// controller sends while the program waits is taken before the next frame.
// Once the controller closes "go" the gate lets every frame through.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool started = false;
int shown_fd = -1;
int go_fd = -1;
bool open_gate = false;  // no controller, or it has gone: frames run free

void open_fifos() {
  const char* dir = std::getenv("WALKTHROUGH_FRAME_GATE");
  if (dir == nullptr || *dir == '\0') {
    open_gate = true;
    return;
  }
  // A controller that goes away must not take the program down with it.
  signal(SIGPIPE, SIG_IGN);
  // The same order as the controller's, so that neither waits for the other.
  shown_fd = open((std::string(dir) + "/shown").c_str(), O_WRONLY | O_CLOEXEC);
  go_fd = open((std::string(dir) + "/go").c_str(), O_RDONLY | O_CLOEXEC);
  open_gate = shown_fd < 0 || go_fd < 0;
}

void wait_for_go() {
  if (!started) {
    started = true;
    open_fifos();
  }
  if (open_gate) return;
  const char frame = '\n';
  char go = 0;
  if (write(shown_fd, &frame, 1) != 1 || read(go_fd, &go, 1) != 1) open_gate = true;
}

}  // namespace

extern "C" void SDL_GL_SwapBuffers() {
  using Swap = void (*)();
  static const Swap real_swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  real_swap();
  wait_for_go();
}
