// Places are compared as the kernel finds them (symbolic links followed,
// .. resolved) and also with DIR's own last name kept, since a rename
// replaces that entry and not where a link there leads.
#include "target_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "printable.h"
#include "room_file.h"
#include "texture_slots.h"

namespace fs = std::filesystem;

namespace room_tool {

namespace {

constexpr char kNotThere[] = "; new won't put a room in its place";
constexpr char kOnlyRooms[] = "; --force replaces only a room folder (room.raw and Images/) or an empty folder";

// The path without a trailing slash, which names the same place.
fs::path without_slash(fs::path path) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// DIR as typed (out/, ./out, out/.) as the one name of the folder to make.
fs::path plain(const std::string& dir) { return without_slash(fs::path(dir).lexically_normal()); }

// Where path is, as the kernel resolves it and with its last name kept; a
// way that can't be resolved (a folder on it unreadable) is left out.
std::vector<fs::path> places(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = without_slash(fs::absolute(path, error).lexically_normal());
  std::vector<fs::path> found;
  if (const fs::path resolved = fs::weakly_canonical(absolute, error); !error) found.push_back(without_slash(resolved));
  if (absolute.has_filename()) {
    const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
    if (!error) found.push_back(folder / absolute.filename());
  }
  return found;
}

// folder is path, or a folder above it.
bool holds(const fs::path& folder, const fs::path& path) {
  auto f = folder.begin(), p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

// "is" when dir is where path is, "holds" when it is above it, else "".
std::string relation(const fs::path& dir, const fs::path& path) {
  std::string found;
  for (const fs::path& d : places(dir)) {
    for (const fs::path& p : places(path)) {
      if (d == p) return "is";
      if (holds(d, p)) found = "holds";
    }
  }
  return found;
}

bool is_there(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool is_slot_picture(const std::string& name) {
  return std::any_of(std::begin(kTextureSlots), std::end(kTextureSlots),
                     [&](const TextureSlot& slot) { return "Images/" + name == slot.file; });
}

// What is in the folder that new does not write: names as found under dir,
// a folder's with a slash. room and images: room.raw and Images/ are there.
// A failure ends the listing there, since the next increment() clears error.
bool strangers_in(const fs::path& dir, std::vector<std::string>& strangers, bool& room, bool& images,
                  std::string& reason) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename();
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    if (name == "room.raw" && fs::is_regular_file(status)) {
      room = true;
    } else if (name == "Images" && fs::is_directory(status)) {
      images = true;
      for (fs::directory_iterator picture(it->path(), error); !error && picture != end; picture.increment(error)) {
        const std::string file = picture->path().filename();
        const fs::file_status kind = picture->symlink_status(error);
        if (error) break;
        if (!fs::is_regular_file(kind) || !is_slot_picture(file)) {
          strangers.push_back("Images/" + file + (fs::is_directory(kind) ? "/" : ""));
        }
      }
      if (error) break;
    } else {
      strangers.push_back(name + (fs::is_directory(status) ? "/" : ""));
    }
  }
  if (error) reason = "it can't be read: " + error.message();
  return !error;
}

// Why --force may not replace dir, which is there and not an empty folder.
std::string in_the_way(const fs::path& dir) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(dir, error);
  if (fs::is_symlink(status)) return std::string("it is a symbolic link, not a folder") + kOnlyRooms;
  if (!fs::is_directory(status)) return std::string("it is a file, not a folder") + kOnlyRooms;
  std::vector<std::string> strangers;
  bool room = false, images = false;
  std::string reason;
  if (!strangers_in(dir, strangers, room, images, reason)) return reason;
  if (!strangers.empty()) {
    std::sort(strangers.begin(), strangers.end());
    const size_t more = strangers.size() - 1;
    return "it holds " + printable(strangers[0]) +
           (more == 0 ? ", which new doesn't write" : " and " + std::to_string(more) + " more that new doesn't write") +
           kOnlyRooms;
  }
  if (!room) return std::string("it has no room.raw") + kOnlyRooms;
  if (!images) return std::string("it has no Images/") + kOnlyRooms;
  return "";
}

// Makes the folders of path that are missing, as mkdir -p does; made lists
// them, the outermost first.
bool make_folders(const fs::path& path, std::vector<fs::path>& made, std::string& reason) {
  std::vector<fs::path> missing;
  for (fs::path p = path; !p.empty() && !is_there(p); p = p.parent_path()) missing.push_back(p);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), 0777) != 0) {
      reason = "can't make the folder " + it->string() + ": " + strerror(errno);
      return false;
    }
    made.push_back(*it);
  }
  return true;
}

// rmdir removes only an empty folder: nothing anyone put there meanwhile.
void remove_folders(const std::vector<fs::path>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
}

// Builds the room in a new private folder in parent, with the umask's mode.
bool build_beside(const fs::path& parent, const fs::path& name, const FolderWriter& write, std::string& temporary,
                  std::string& reason) {
  temporary = (parent / ("." + name.string() + ".new-XXXXXX")).string();
  if (mkdtemp(temporary.data()) == nullptr) {
    reason = std::string("can't make a folder beside it: ") + strerror(errno);
    temporary.clear();
    return false;
  }
  if (!write(temporary, reason)) return false;
  if (chmod(temporary.c_str(), 0777 & ~creation_mask()) != 0) {
    reason = std::string("can't set its mode: ") + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string refusal_before_reading(const std::string& model, const std::string& dir, bool force) {
  const fs::path target = plain(dir);
  if (const std::string r = relation(target, model); !r.empty()) return "it " + r + " the model" + kNotThere;
  std::error_code error;
  if (const std::string r = relation(target, fs::current_path(error)); !r.empty()) {
    return "it " + r + " the working directory" + kNotThere;
  }
  if (!is_there(target)) return "";
  if (fs::is_directory(fs::symlink_status(target, error)) && fs::is_empty(target, error) && !error) return "";
  if (!force) return "it is there and is not an empty folder; --force replaces it";
  return in_the_way(target);
}

std::string refusal_once_read(const std::string& model, const std::string& dir, bool force,
                              const ModelScene& scene) {
  if (std::string refusal = refusal_before_reading(model, dir, force); !refusal.empty()) return refusal;
  const fs::path target = plain(dir);
  if (!is_there(target)) return "";
  const fs::path folder = fs::path(model).parent_path();
  for (const SceneMaterial& material : scene.materials) {
    if (material.texture.empty() || material.texture[0] == '*') continue;  // embedded
    std::string name = material.texture;
    std::replace(name.begin(), name.end(), '\\', '/');
    // Where the name leads, and its base name beside the model, where a
    // reference that leads out of the model's folder is looked for.
    const fs::path named(name);
    for (const fs::path& candidate : {named.is_absolute() ? named : folder / named, folder / named.filename()}) {
      if (const std::string r = relation(target, candidate); !r.empty()) {
        return "it " + r + " the texture " + printable(material.texture) + " of material " +
               printable(material.name) + kNotThere;
      }
    }
  }
  return "";
}

Placed place_folder(const std::string& dir, bool force, const FolderWriter& write, std::string& reason) {
  const fs::path target = plain(dir);
  const fs::path parent = target.parent_path();  // "" for the working directory
  std::vector<fs::path> made;
  std::string temporary;
  bool ok = make_folders(parent, made, reason) && build_beside(parent, target.filename(), write, temporary, reason);
  bool swapped = false;
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    swapped = force && (errno == ENOTEMPTY || errno == EEXIST) &&
              renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
    if (!swapped) reason = std::string("can't put the room in place: ") + strerror(errno);
    ok = swapped;
  }
  if (!ok) {
    std::error_code ignored;
    if (!temporary.empty()) fs::remove_all(temporary, ignored);
    remove_folders(made);
    return Placed::kFailed;
  }
  if (!swapped) return Placed::kWhole;
  std::error_code error;
  fs::remove_all(temporary, error);  // the old room, swapped out
  if (!error) return Placed::kWhole;
  reason = "the new room is in place, but the old one could not be removed wholly: what is left of it is in " +
           temporary + " (" + error.message() + ")";
  return Placed::kOldLeft;
}

}  // namespace room_tool
