// Runs a real binary of the project (the walkthrough program unless named) in
// a directory of its own and collects what it writes and how it ends: the one
// runner of the tests and of the room tool's tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace testing_support {

// Fails, with the whole text, when err holds the words that the sanitizers
// open their reports with.
::testing::AssertionResult no_sanitizer_report(const std::string& err);

struct Outcome {
  bool exited = false;   // ended through exit; otherwise killed by a signal
  int exit_status = -1;  // when exited
  int signal = 0;        // when not exited
  std::string out;
  std::string err;
  long peak_kilobytes = 0;  // the largest resident set of the program or of a process it waited for
};

// A program started in a working directory with standard input on /dev/null
// and its standard output and error sent to files outside that directory, so
// that they never show in its listing.
class Program {
 public:
  // env entries are set (an empty value unsets the variable); args follow the
  // program's name.
  Program(const std::string& working_dir, const std::map<std::string, std::string>& env = {},
          const std::string& binary = WALKTHROUGH_BIN, const std::vector<std::string>& args = {});
  ~Program();  // kills the program if it is still running
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool running();
  // Waits for the end; kills the program and reports it not exited on timeout.
  Outcome wait(std::chrono::milliseconds timeout);
  // Waits for the end, however long it takes.
  Outcome wait();
  // What the program has written to standard output so far.
  std::string out_so_far() const;
  void kill_now();

 private:
  Outcome collect(int status);
  // waitpid with the program's use of resources kept; true once reaped.
  bool reap(int options);

  TempDir streams_{"walkthrough-streams"};
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  long peak_kilobytes_ = 0;
};

// Runs binary with these arguments in working_dir to its end.
Outcome run_in(const std::string& working_dir, const std::vector<std::string>& args, const std::string& binary);

}  // namespace testing_support
