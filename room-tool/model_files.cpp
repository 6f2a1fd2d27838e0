#include "model_files.h"

#include <assimp/IOStream.hpp>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace room_tool {

namespace {

// A reference made a name inside the folder: itself when it stays inside,
// else its last part.
struct InsideName {
  std::string name;
  bool was_outside = false;
};

InsideName inside_name(std::string reference) {
  std::replace(reference.begin(), reference.end(), '\\', '/');
  const bool drive = reference.size() >= 2 && std::isalpha(static_cast<unsigned char>(reference[0])) &&
                     reference[1] == ':';
  bool outside = drive || reference.empty() || reference[0] == '/';
  for (size_t start = 0; !outside && start <= reference.size();) {
    const size_t end = std::min(reference.find('/', start), reference.size());
    outside = reference.compare(start, end - start, "..") == 0;
    start = end + 1;
  }
  if (!outside) return {reference, false};
  return {reference.substr(reference.rfind('/') + 1), true};
}

std::string real_path_of(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

bool beneath(const std::string& path, const std::string& folder) {
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// The path with its last part in the case a file of the folder has it, as
// another system's tool may have written it; "" when there is none.
std::string in_any_case(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir_path = path.substr(0, slash), base = path.substr(slash + 1);
  DIR* dir = opendir(dir_path.c_str());
  if (dir == nullptr) return "";
  std::string found;
  for (dirent* entry = readdir(dir); entry != nullptr && found.empty(); entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, base.c_str()) == 0) found = dir_path + "/" + entry->d_name;
  }
  closedir(dir);
  return found;
}

// Whether a part of the path below the folder is a symbolic link, which may
// lead anywhere.
bool through_a_link(const std::string& folder, const std::string& path) {
  for (size_t end = path.find('/', folder.size() + 1);; end = path.find('/', end + 1)) {
    struct stat status;
    if (lstat(path.substr(0, end).c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return true;
    if (end == std::string::npos) return false;
  }
}

constexpr const char kLinkOut[] = "a link that does not lead to a file in the model's folder";

std::string unreadable(int error) { return std::string("unreadable (") + strerror(error) + ")"; }

// An Assimp stream on a file of the folder, for reading.
class FileStream : public Assimp::IOStream {
 public:
  explicit FileStream(FILE* file) : file_(file) {}
  ~FileStream() override { fclose(file_); }
  size_t Read(void* buffer, size_t size, size_t count) override { return fread(buffer, size, count, file_); }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
    return fseek(file_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
  }
  size_t Tell() const override { return static_cast<size_t>(std::max(0L, ftell(file_))); }
  size_t FileSize() const override {
    struct stat status;
    return fstat(fileno(file_), &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
  }
  void Flush() override {}

 private:
  FILE* file_;
};

}  // namespace

ModelFolder::ModelFolder(const std::string& model) : model_(model) {
  const size_t slash = model.rfind('/');
  path_ = slash == std::string::npos ? "." : slash == 0 ? "/" : model.substr(0, slash);
  real_path_ = real_path_of(path_);
  if (real_path_.empty()) real_path_ = path_;
}

int ModelFolder::open(const std::string& reference, std::string& why_not, std::string* opened) const {
  const InsideName inside = inside_name(reference);
  const std::string named = (path_.back() == '/' ? path_ : path_ + "/") + inside.name;
  std::string path = named;
  std::string real = real_path_of(path);
  if (real.empty() && errno == ENOENT) {
    path = in_any_case(named);
    if (!path.empty()) real = real_path_of(path);
  }
  // Where a link leads is not told: missing and unreadable are said only of
  // what lies in the folder.
  if (real.empty() || !beneath(real, real_path_)) {
    const int error = errno;
    if (through_a_link(path_, path.empty() ? named : path)) {
      why_not = kLinkOut;
    } else if (real.empty() && error != ENOENT) {
      why_not = unreadable(error);
    } else {
      why_not = inside.was_outside ? "outside the model's folder, and not beside the model by its name" : "missing";
    }
    return -1;
  }
  const int fd = open_regular(real, why_not);
  if (fd >= 0 && opened != nullptr) *opened = path;
  return fd;
}

std::vector<std::string> ModelFolder::readable() const {
  std::vector<std::string> paths = {real_path_};
  const std::string model = real_path_of(model_);
  if (!model.empty() && !beneath(model, real_path_)) paths.push_back(model);
  return paths;
}

// Only regular files: a FIFO would block, a device or a terminal must not be
// read at all. The descriptor never blocks and is checked again, in case the
// file changed between the two.
int ModelFolder::open_regular(const std::string& real, std::string& why_not) const {
  struct stat status;
  if (stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    why_not = "not a regular file";
    return -1;
  }
  const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why_not = unreadable(errno);
    return -1;
  }
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    why_not = "not a regular file";
    return -1;
  }
  return fd;
}

int ModelFolder::open_path(const std::string& path, std::string& why_not) const {
  if (path == model_) return open_regular(model_, why_not);
  const std::string prefix = path_.back() == '/' ? path_ : path_ + "/";
  const bool in_folder = path_ != "." && path.compare(0, prefix.size(), prefix) == 0;
  return open(in_folder ? path.substr(prefix.size()) : path, why_not);
}

bool ModelFolderIO::Exists(const char* file) const {
  std::string why_not;
  const int fd = folder_.open_path(file, why_not);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

Assimp::IOStream* ModelFolderIO::Open(const char* file, const char* mode) {
  if (std::strpbrk(mode, "wa+") != nullptr) return nullptr;
  std::string why_not;
  const int fd = folder_.open_path(file, why_not);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    close(fd);
    return nullptr;
  }
  return new FileStream(stream);
}

void ModelFolderIO::Close(Assimp::IOStream* file) { delete file; }

}  // namespace room_tool
