// Runs the real walkthrough-room in a directory of its own and collects what
// it writes and how it ends.
#pragma once

#include <string>
#include <vector>

namespace room_tool_test {

// A fresh temporary directory, removed with everything in it at destruction.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes name (creating its folders) with exactly these bytes.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Every file under the directory, relative to it, sorted.
  std::vector<std::string> listing() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Outcome {
  int status = -1;  // exit status; -1 when the tool did not exit by itself
  std::string out;
  std::string err;
};

// Runs program with these arguments in dir (the tool unless named).
Outcome run_in(const std::string& dir, const std::vector<std::string>& args,
           const std::string& program = ROOM_TOOL_BIN);

}  // namespace room_tool_test
