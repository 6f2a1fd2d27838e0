#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

::testing::AssertionResult no_sanitizer_report(const std::string& err) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "SUMMARY:"}) {
    if (err.find(mark) != std::string::npos) {
      return ::testing::AssertionFailure() << "sanitizer report on standard error:\n" << err;
    }
  }
  return ::testing::AssertionSuccess();
}

Program::Program(const std::string& working_dir, const std::map<std::string, std::string>& env,
                 const std::string& binary, const std::vector<std::string>& args) {
  const std::string out = streams_.file("out");
  const std::string err = streams_.file("err");
  std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (chdir(working_dir.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
}

Program::~Program() { kill_now(); }

bool Program::reap(int options) {
  rusage usage{};
  pid_t done;
  while ((done = wait4(pid_, &status_, options, &usage)) < 0 && errno == EINTR) {
  }
  if (done != pid_) return false;
  reaped_ = true;
  peak_kilobytes_ = usage.ru_maxrss;
  return true;
}

bool Program::running() { return !reaped_ && !reap(WNOHANG); }

Outcome Program::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill_now();
  return collect(status_);
}

Outcome Program::wait() {
  if (!reaped_) reap(0);
  return collect(status_);
}

std::string Program::out_so_far() const { return read_file(streams_.file("out")); }

void Program::kill_now() {
  if (reaped_ || pid_ <= 0) return;
  // SDL turns SIGTERM into a close request, which the program ignores.
  ::kill(pid_, SIGKILL);
  reap(0);
  reaped_ = true;
}

Outcome Program::collect(int status) {
  Outcome outcome;
  outcome.exited = WIFEXITED(status);
  if (outcome.exited) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.peak_kilobytes = peak_kilobytes_;
  outcome.out = read_file(streams_.file("out"));
  outcome.err = read_file(streams_.file("err"));
  return outcome;
}

Outcome run_in(const std::string& working_dir, const std::vector<std::string>& args, const std::string& binary) {
  return Program(working_dir, {}, binary, args).wait();
}

}  // namespace testing_support
