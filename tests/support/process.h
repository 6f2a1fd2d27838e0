// Runs the real walkthrough binary in a directory of its own and collects what
// it writes and how it ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>

namespace testing_support {

// A fresh temporary directory, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes name (creating its parent directories) with exactly these bytes.
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

struct Outcome {
  bool exited = false;   // ended through exit; otherwise killed by a signal
  int exit_status = -1;  // when exited
  int signal = 0;        // when not exited
  std::string out;
  std::string err;
};

// The walkthrough program started in a working directory, with its standard
// output and error sent to files there.
class Program {
 public:
  // env entries are set (an empty value unsets the variable).
  Program(const std::string& working_dir, const std::map<std::string, std::string>& env = {},
          const std::string& binary = WALKTHROUGH_BIN);
  ~Program();  // kills the program if it is still running
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool running();
  // Waits for the end; kills the program and reports it not exited on timeout.
  Outcome wait(std::chrono::milliseconds timeout);
  // What the program has written to standard output so far.
  std::string out_so_far() const;
  void kill_now();

 private:
  Outcome collect(int status);

  std::string dir_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace testing_support
