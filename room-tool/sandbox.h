// A function run in a child process of its own that may read the files it is
// given, use memory, threads and time, write to a pipe and exit, and do
// nothing else, within limits of memory, processor time and open files. The
// parent hands back the bytes the function wrote and how the child ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace room_tool {

constexpr unsigned long long kConfinedMemoryLimit = 2ull << 30;  // bytes the child may map beyond the tool's own
constexpr const char* kConfinedMemoryLimitText = "2 GiB";

struct Confinement {
  // What the child may read: folders with what is beneath them, and files.
  std::vector<std::string> readable;
  int time_limit = 0;           // seconds of processor time, and of waiting for the child
  size_t most_bytes = 0;        // more than this and the child is killed
  // Shown all the child has sent so far whenever more arrives, and at least
  // every watch_tick while it is quiet; none when empty.
  std::function<void(std::string_view sent)> watch;
  std::chrono::milliseconds watch_tick{250};
};

// The bytes the child sent, grown in place: realloc moves a large block's
// pages instead of copying them, so that the tool holds the bytes once.
class ChildBytes {
 public:
  ChildBytes() = default;
  ChildBytes(const ChildBytes&) = delete;
  ChildBytes& operator=(const ChildBytes&) = delete;
  ~ChildBytes();
  bool append(const char* data, size_t size);  // false when there is no memory for them
  size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

struct ConfinedEnd {
  enum class How {
    kExited,       // by itself, with status
    kCrashed,      // by signal
    kStopped,      // by the filter, at a call outside what the child may do
    kTimedOut,     // past its processor time or the waiting
    kTooMuch,      // it sent more than most_bytes
    kOutOfMemory,  // an allocation past the memory limit
    kNotConfined,  // the limits or the filter were refused, and the function never ran
  };
  How how = How::kExited;
  int status = 0;  // the exit status, or the signal
  ChildBytes bytes;
};

// The result descriptor the function writes to; every other one but 0 to 2
// (on /dev/null) is closed.
constexpr int kConfinedResultFd = 3;

// Runs work (which returns the child's exit status) confined and fills end,
// which starts empty; false with the reason when no child could be started.
bool run_confined(const std::function<int()>& work, const Confinement& confinement, ConfinedEnd& end,
                  std::string& reason);

}  // namespace room_tool
