/*
 * Spawns a program with its standard output and error going to files, waits for it to end, and
 * only then reads the files back. With files rather than pipes, a program that writes a lot can't
 * block on a full pipe while the caller waits.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace room_tool_test {

Outcome run_in(const std::string& dir, const std::vector<std::string>& args, const std::string& program) {
  // The captured streams live outside dir, so that they never show in its listing.
  Scratch capture;
  const std::string out = capture.file("out"), err = capture.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so both captures are open before the directory
  // changes.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  // The pointers borrow from args, which outlives the spawn.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error instead of setting errno, and doesn't search PATH.
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Outcome run;
  run.peak_kilobytes = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = testing_support::read_file(out);
  run.err = testing_support::read_file(err);
  return run;
}

}  // namespace room_tool_test
