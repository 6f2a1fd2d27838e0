/*
 * Starts a program with posix_spawn, its output going to files in a temporary directory, and turns
 * its end into an Outcome. The constructor leaves the child's id in pid_; running, both waits and
 * kill_now learn of its end through reap, which fills status_ and peak_kilobytes_ and sets
 * reaped_. A child can be reaped just once, so they check reaped_ first. collect then builds the
 * result from those fields and the two files.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

::testing::AssertionResult no_sanitizer_report(const std::string& err) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "SUMMARY:"}) {
    if (err.find(mark) != std::string::npos) {
      return ::testing::AssertionFailure() << "sanitizer report on standard error:\n" << err;
    }
  }
  return ::testing::AssertionSuccess();
}

namespace {

// This process's environment with env's entries set (an empty value unsets one).
std::vector<std::string> environment_with(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name is the text before the equals sign. With env {A: "", B: "2"}, inherited A and B are
    // both dropped here and only B=2 is added below.
    if (env.count(text.substr(0, text.find('='))) == 0) entries.push_back(text);
  }
  for (const auto& [name, value] : env) {
    if (!value.empty()) entries.push_back(name + "=" + value);
  }
  return entries;
}

// The pointers lead into texts, which must outlive the result unchanged. The closing null marks
// the end of an argument or environment list for posix_spawn.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& text : texts) out.push_back(const_cast<char*>(text.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

// Spawned, not forked: the program's peak resident set is its own, not
// that of a copy of this process.
Program::Program(const std::string& working_dir, const std::map<std::string, std::string>& env,
                 const std::string& binary, const std::vector<std::string>& args) {
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  const std::vector<std::string> entries = environment_with(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, streams_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, streams_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The child runs these actions in order: the stream files are opened before the directory
  // changes, and a relative binary path is looked up from working_dir afterwards.
  posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  const int failed =
      posix_spawn(&pid_, binary.c_str(), &actions, nullptr, pointers(words).data(), pointers(entries).data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (failed != 0) throw std::runtime_error("cannot start " + binary + ": " + strerror(failed));
}

Program::~Program() { kill_now(); }

bool Program::reap(int options) {
  rusage usage{};
  pid_t done;
  while ((done = wait4(pid_, &status_, options, &usage)) < 0 && errno == EINTR) {
  }
  // With WNOHANG, wait4 gives 0 while the child still runs, so nothing is recorded yet.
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
  // Does nothing once the child is reaped. If it ended just after the last poll, its real exit
  // status is still the one reported.
  kill_now();
  return collect(status_);
}

Outcome Program::wait() {
  if (!reaped_) reap(0);
  return collect(status_);
}

std::string Program::out_so_far() const { return read_file(streams_.file("out")); }

void Program::kill_now() {
  // After reaping, the system may give the same id to another process, which must not get the
  // signal.
  if (reaped_ || pid_ <= 0) return;
  // SDL turns SIGTERM into a close request, which the program ignores.
  ::kill(pid_, SIGKILL);
  reap(0);
  reaped_ = true;
}

Outcome Program::collect(int status) {
  Outcome outcome;
  // Exit code 3 gives exited true and exit_status 3; a SIGKILL leaves exited false and exit_status
  // -1, with signal 9.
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
