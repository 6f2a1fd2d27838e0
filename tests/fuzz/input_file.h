// One file per fuzzing process that holds the current input, for the loaders
// that take a path. It lives in memory and has no name in any directory, so a
// process that dies leaves nothing behind; the loaders open it anew through
// /proc/self/fd.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzing {

class InputFile {
 public:
  InputFile() : fd_(memfd_create("fuzz-input", 0)) {
    if (fd_ < 0) {
      perror("memfd_create");
      abort();
    }
    snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
  }

  // Replaces the file's whole content.
  const char* hold(const uint8_t* data, size_t size) {
    if (ftruncate(fd_, 0) != 0) abort();
    size_t written = 0;
    while (written < size) {
      const ssize_t n = pwrite(fd_, data + written, size - written, static_cast<off_t>(written));
      if (n <= 0) abort();
      written += static_cast<size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  char path_[64];
};

}  // namespace fuzzing
