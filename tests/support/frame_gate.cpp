#include "frame_gate.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

double distance(Point3 a, Point3 b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

Point3 DrawnFrame::eye() const {
  // The matrix is the rotation R and then -R * eye; eye is -R^T times that.
  const float* m = model_view;
  Point3 p{};
  double* out[3] = {&p.x, &p.y, &p.z};
  for (int j = 0; j < 3; ++j) {
    for (int r = 0; r < 3; ++r) *out[j] -= double(m[4 * j + r]) * m[12 + r];
  }
  return p;
}

Point3 DrawnFrame::forward() const {
  // The look-at's third row is minus the line of sight, normalised.
  return Point3{-model_view[2], -model_view[6], -model_view[10]};
}

bool DrawnFrame::operator==(const DrawnFrame& other) const {
  return std::memcmp(model_view, other.model_view, sizeof model_view) == 0;
}

namespace {

void make_pipe(int& read_end, int& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  read_end = fds[0];
  write_end = fds[1];
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

FrameGate::FrameGate() {
  // A write to a program that has ended must fail, not end the test.
  signal(SIGPIPE, SIG_IGN);
  make_pipe(from_program_, program_writes_);
  make_pipe(program_reads_, to_program_);
  // Only the program's ends are handed on to it.
  fcntl(program_writes_, F_SETFD, 0);
  fcntl(program_reads_, F_SETFD, 0);
}

FrameGate::~FrameGate() {
  close_fd(to_program_);
  close_fd(from_program_);
  program_started();
}

std::map<std::string, std::string> FrameGate::environment() const {
  // The gate comes before whatever the suite preloads already, and before the
  // sanitizer's run-time in a sanitized build, which that run-time would
  // otherwise refuse.
  const char* preload = std::getenv("LD_PRELOAD");
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {
      {"LD_PRELOAD", std::string(FRAME_GATE_LIBRARY) + (preload != nullptr && *preload ? std::string(":") + preload : "")},
      {"WALKTHROUGH_FRAME_GATE", std::to_string(program_writes_) + "," + std::to_string(program_reads_)},
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
  };
}

void FrameGate::program_started() {
  close_fd(program_writes_);
  close_fd(program_reads_);
}

bool FrameGate::wait_for_frame(DrawnFrame& frame, std::chrono::milliseconds timeout) {
  // The gate writes one line a frame and then waits, so a line is all there is.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (line.empty() || line.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{from_program_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
    char bytes[512];
    const ssize_t n = read(from_program_, bytes, sizeof bytes);
    if (n <= 0) return false;
    line.append(bytes, static_cast<size_t>(n));
  }
  const char* pos = line.c_str();
  for (float& number : frame.model_view) {
    char* after = nullptr;
    number = std::strtof(pos, &after);
    if (after == pos) return false;
    pos = after;
  }
  return true;
}

bool FrameGate::next_frame(DrawnFrame& frame, std::chrono::milliseconds timeout) {
  const char word = 1;
  if (write(to_program_, &word, 1) != 1) return false;
  return wait_for_frame(frame, timeout);
}

void FrameGate::open() { close_fd(to_program_); }

}  // namespace testing_support
