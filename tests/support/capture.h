// What the C streams of the test process write, caught byte for byte, and a
// working directory for the length of a scope.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

struct Streams {
  std::string out;
  std::string err;
};

// Runs action with file descriptors 1 and 2 sent to files. Nothing inside
// action may report a test failure, since gtest itself writes to standard output.
Streams capture_streams(const std::function<void()>& action);

// Makes dir the working directory until the end of the scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string saved_;
};

}  // namespace testing_support
