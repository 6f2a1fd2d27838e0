// walk_player: takes walkthrough on a walk, one frame at a time, and saves
// what its window shows on the way (tools/screenshot runs it):
//   walk_player PROGRAM WALK_FILE ROOT
// in the program's working directory, under an X server. The program runs
// with the frame gate preloaded, which holds it after every frame until the
// player lets the next one come; input goes in between two frames, through
// the XTest extension. One step a line, '#' starts a comment:
//   hold right N | hold left N   hold that mouse button for N frames
//   turn DX DY                   move the pointer by DX, DY pixels: the next
//                                frame turns the view by it
//   wait N                       N frames with nothing held
//   shoot FILE                   save the last frame shown as PNG (relative
//                                to ROOT unless absolute)
// The first frame is shown before the first step. At the end Escape ends the
// program; the player ends with status 0 after any end of the program, 1
// when a frame or the window does not come, 2 for a walk it can't read.
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame_gate.h"
#include "xdisplay.h"

extern char** environ;

using testing_support::DrawnFrame;
using testing_support::FrameGate;
using testing_support::Screenshot;
using testing_support::XDisplay;

namespace {

constexpr char kTitle[] = "OpenGL/SDL Demo";
constexpr auto kFrameTimeout = std::chrono::seconds(60);
constexpr auto kWindowTimeout = std::chrono::seconds(30);

[[noreturn]] void fail(int status, const std::string& message) {
  fprintf(stderr, "%s\n", message.c_str());
  exit(status);
}

enum class Action { kHold, kTurn, kWait, kShoot };

struct Step {
  Action action;
  unsigned button = 0;  // kHold: X's button number
  long frames = 0;      // kHold, kWait
  int dx = 0, dy = 0;   // kTurn
  std::string file;     // kShoot
};

bool whole_number(const std::string& text, bool sign_allowed, long* value) {
  if (text.empty()) return false;
  size_t at = sign_allowed && text[0] == '-' ? 1 : 0;
  if (at == text.size()) return false;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  *value = strtol(text.c_str(), nullptr, 10);
  return true;
}

long frame_count(const std::string& text) {
  long count = 0;
  if (!whole_number(text, false, &count)) fail(2, "not a frame count: " + text);
  return count;
}

int pixel_offset(const std::string& text) {
  long offset = 0;
  if (!whole_number(text, true, &offset)) fail(2, "not a pixel offset: " + text);
  return static_cast<int>(offset);
}

// The whole walk, read before the program starts.
std::vector<Step> read_walk(const std::string& path, const std::string& root) {
  std::ifstream in(path);
  if (!in) fail(2, "no walk file " + path);
  std::vector<Step> steps;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, a, b;
    words >> word >> a >> b;
    if (word.empty() || word[0] == '#') continue;
    Step step{};
    if (word == "hold") {
      step.action = Action::kHold;
      if (a == "left") {
        step.button = 1;
      } else if (a == "right") {
        step.button = 3;
      } else {
        fail(2, "no button " + a);
      }
      step.frames = frame_count(b);
    } else if (word == "turn") {
      step.action = Action::kTurn;
      step.dx = pixel_offset(a);
      step.dy = pixel_offset(b);
    } else if (word == "wait") {
      step.action = Action::kWait;
      step.frames = frame_count(a);
    } else if (word == "shoot") {
      step.action = Action::kShoot;
      step.file = !a.empty() && a[0] == '/' ? a : root + "/" + a;
    } else {
      fail(2, "unknown step: " + word);
    }
    steps.push_back(step);
  }
  return steps;
}

void save_png(const Screenshot& shot, const std::string& path) {
  std::vector<png_byte> rgb;
  rgb.reserve(shot.pixels.size() * 3);
  for (const auto& p : shot.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(shot.width);
  image.height = static_cast<png_uint_32>(shot.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    fail(1, path + ": " + image.message);
  }
}

// The program, its listing sent away, its standard error left to ours; the
// gate's ends of the pipes are the descriptors it inherits.
pid_t start_program(const std::string& program, const FrameGate& gate) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : gate.environment()) env[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) fail(1, "cannot start " + program);
  return pid;
}

class Walk {
 public:
  explicit Walk(const std::string& program) : pid_(start_program(program, gate_)) {
    gate_.program_started();
    DrawnFrame frame;
    if (!gate_.wait_for_frame(frame, kFrameTimeout)) stop("no frame 1 from walkthrough");
    frame_ = 1;
    window_ = display_.wait_for_window(kTitle, kWindowTimeout);
    if (window_ == 0) stop("no window titled " + std::string(kTitle));
  }

  void take(const Step& step) {
    switch (step.action) {
      case Action::kHold:
        display_.press_button(step.button);
        frames(step.frames);
        display_.release_button(step.button);
        break;
      case Action::kTurn:
        display_.move_pointer_by(step.dx, step.dy);
        frames(1);
        break;
      case Action::kWait:
        frames(step.frames);
        break;
      case Action::kShoot:
        save_png(display_.capture(window_), step.file);
        printf("frame %ld: %s\n", frame_, step.file.c_str());
        fflush(stdout);
        break;
    }
  }

  // Escape, and the gate opened so that the program takes it; its status.
  int end() {
    display_.tap_key("Escape");
    gate_.open();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  long frame() const { return frame_; }

 private:
  void frames(long count) {
    DrawnFrame frame;
    for (long i = 0; i < count; ++i) {
      if (!gate_.next_frame(frame, kFrameTimeout)) stop("no frame " + std::to_string(frame_ + 1) + " from walkthrough");
      ++frame_;
    }
  }

  [[noreturn]] void stop(const std::string& message) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    fail(1, message);
  }

  FrameGate gate_;
  pid_t pid_;
  XDisplay display_;
  Window window_ = 0;
  long frame_ = 0;
};

}  // namespace

// Nothing here expects an X error: it is said, and the walk goes on.
void testing_support::report_x_error(const std::string& text) { fprintf(stderr, "X error: %s\n", text.c_str()); }

int main(int argc, char** argv) {
  if (argc != 4) fail(2, std::string("usage: ") + argv[0] + " PROGRAM WALK_FILE ROOT");
  const std::vector<Step> steps = read_walk(argv[2], argv[3]);
  Walk walk(argv[1]);
  for (const Step& step : steps) walk.take(step);
  const int status = walk.end();
  printf("walkthrough ran under Xvfb for %ld frames and ended with status %d after Escape.\n", walk.frame(), status);
  return 0;
}
