/*
 * Output is caught at descriptor level, so writes that bypass stdio land in the files too; the
 * files are read back only after the real descriptors are restored. The directory guard similarly
 * saves the old path before switching and returns to it on destruction.
 */
#include "capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "process.h"

namespace testing_support {

Streams capture_streams(const std::function<void()>& action) {
  TempDir dir;
  const std::string out_path = dir.file("stdout");
  const std::string err_path = dir.file("stderr");
  fflush(stdout);
  fflush(stderr);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  action();
  // Output of action still in the stdio buffers would otherwise appear on the restored
  // descriptors.
  fflush(stdout);
  fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(out_fd);
  close(err_fd);
  close(saved_out);
  close(saved_err);
  return Streams{read_file(out_path), read_file(err_path)};
}

WorkingDirectory::WorkingDirectory(const std::string& dir) : saved_(std::filesystem::current_path().string()) {
  if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
}

WorkingDirectory::~WorkingDirectory() {
  if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_;
}

}  // namespace testing_support
