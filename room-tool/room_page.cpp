// The page is the program's own (web/index.html, built with the program and
// its WebAssembly inlined) with one script added where it marks the room's
// place: every file the program loads, in base64 by its name, which the
// page's preRun writes into the program's file system before it starts.
#include "room_page.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "room_file.h"
#include "texture_slots.h"

namespace room_tool {

namespace {

// web/index.html's mark of where the room goes.
constexpr const char kRoomMark[] = "<!-- the room -->";

// The files the program loads from its working directory.
std::vector<std::string> loaded_files() {
  std::vector<std::string> files{"room.raw"};
  for (const TextureSlot& slot : kTextureSlots) files.emplace_back(slot.file);
  return files;
}

bool is_file(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool read_bytes(const std::string& path, std::string& bytes, std::string& reason) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    reason = errno != 0 ? strerror(errno) : "it cannot be read";
    return false;
  }
  bytes = text.str();
  return true;
}

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    }
    for (size_t k = 0; k < 4; ++k) text += k <= n ? kDigits[group >> (18 - 6 * k) & 63] : '=';
  }
  return text;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string browser_program_path() {
  std::array<char, PATH_MAX> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  std::string tool = n > 0 ? std::string(self.data(), static_cast<size_t>(n)) : "";
  return tool.substr(0, tool.rfind('/') + 1) + "../share/walkthrough/walkthrough.html";
}

int write_page(const std::string& dir, const std::string& file, const std::string& program, FILE* out,
               FILE* err) {
  struct stat status;
  if (stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    fprintf(err, "%s: error: it is not a folder\n", dir.c_str());
    return 1;
  }
  const std::vector<std::string> files = loaded_files();
  std::vector<std::string> missing;
  for (const std::string& name : files) {
    if (!is_file(dir + "/" + name)) missing.push_back(name);
  }
  if (!missing.empty()) {
    fprintf(err, "%s: error: it lacks %s, which the program loads\n", dir.c_str(), listed(missing).c_str());
    return 1;
  }
  std::string page, reason;
  if (!read_bytes(program, page, reason)) {
    fprintf(err, "%s: error: no browser program (%s): the package installs it, and a build configured with "
                 "-DWALKTHROUGH_WEB=ON makes it\n", program.c_str(), reason.c_str());
    return 1;
  }
  const size_t mark = page.find(kRoomMark);
  if (mark == std::string::npos) {
    fprintf(err, "%s: error: it is not the walk-through's browser program\n", program.c_str());
    return 1;
  }
  // File names from the slot table, which need no quoting in JavaScript.
  std::string room = "<script>\nvar walkthroughRoom = {\n";
  for (const std::string& name : files) {
    std::string bytes;
    if (!read_bytes(dir + "/" + name, bytes, reason)) {
      fprintf(err, "%s/%s: error: %s\n", dir.c_str(), name.c_str(), reason.c_str());
      return 1;
    }
    room += "\"" + name + "\": \"" + base64(bytes) + "\",\n";
  }
  room += "};\n</script>";
  page.replace(mark, strlen(kRoomMark), room);
  if (!write_whole(file, page, reason)) {
    fprintf(err, "%s: error: %s\n", file.c_str(), reason.c_str());
    return 1;
  }
  fprintf(out, "%s: the page of %s, %zu bytes: open it in a browser, from the file or any web server\n",
          file.c_str(), dir.c_str(), page.size());
  return 0;
}

void register_page(CLI::App& app, int& status) {
  struct Command {
    std::string dir, file;
  };
  auto command = std::make_shared<Command>();
  CLI::App* verb = add_verb(app, "page",
                            "Write FILE, one web page that walks DIR's room (its room.raw and seven textures, "
                            "with the program for the browser): open it in a browser as a file or from any web "
                            "server; it needs no network");
  verb->add_option("DIR", command->dir, "room folder")->required();
  verb->add_option("FILE", command->file, "the page to write, e.g. house.html")->required();
  verb->callback([command, &status] {
    status = write_page(command->dir, command->file, browser_program_path(), stdout, stderr);
  });
}

}  // namespace room_tool
