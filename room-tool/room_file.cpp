#include "room_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace room_tool {

std::vector<Point> quad_corners(const load_ret* room, int quad) {
  std::vector<Point> corners;
  const float* row = room->vertices + static_cast<size_t>(quad) * 4 * room->coords_per_vertex;
  for (int corner = 0; corner < 4; ++corner, row += room->coords_per_vertex) {
    corners.push_back({row[0], row[1], row[2]});
  }
  return corners;
}

std::string room_number(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

mode_t creation_mask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

namespace {

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool write_whole(const std::string& path, const std::string& bytes, std::string& reason) {
  // Past a file size limit (ulimit -f) the write fails with EFBIG and the
  // temporary file is removed, instead of the signal ending the tool with it
  // left beside the room.
  signal(SIGXFSZ, SIG_IGN);
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    reason = strerror(errno);
    return false;
  }
  // mkstemp makes the file private; a room is an ordinary file.
  fchmod(fd, 0666 & ~creation_mask());
  bool ok = write_all(fd, bytes) && fsync(fd) == 0;
  if (!ok) reason = strerror(errno);
  if (close(fd) != 0 && ok) {
    ok = false;
    reason = strerror(errno);
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    reason = strerror(errno);
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace room_tool
