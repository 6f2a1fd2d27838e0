// The files a model may name: those of the folder that holds it and of its
// subfolders, and nothing else. A model copied from another machine keeps its
// textures beside it under names that pointed elsewhere there (an absolute
// Windows path, a folder above): such a name is looked for by its last part in
// the model's folder instead of being followed. Assimp opens the files a model
// refers to (an OBJ's MTL, a glTF's buffers) through the same rule.
#pragma once

#include <assimp/IOSystem.hpp>

#include <string>
#include <vector>

namespace room_tool {

class ModelFolder {
 public:
  explicit ModelFolder(const std::string& model);

  // What the model's reader needs to read: the folder as it really is, and
  // the model itself, which may be a link to elsewhere.
  std::vector<std::string> readable() const;

  // A descriptor open for reading on the regular file that a reference, a
  // name relative to the folder as a model gives it, names; or -1 with why
  // there is none: a phrase that says what the reference is and never
  // whether something outside the folder exists. opened, when given, is set
  // to the path of the file, the model's folder as its path names it.
  int open(const std::string& reference, std::string& why_not, std::string* opened = nullptr) const;
  // The same for a path that begins with the folder, as Assimp makes them,
  // or for the model as its path names it.
  int open_path(const std::string& path, std::string& why_not) const;

 private:
  int open_regular(const std::string& path, std::string& why_not) const;

  std::string model_, path_, real_path_;
};

// Assimp's files, opened by a ModelFolder; writing, creating and removing fail.
class ModelFolderIO : public Assimp::IOSystem {
 public:
  explicit ModelFolderIO(const ModelFolder& folder) : folder_(folder) {}

  bool Exists(const char* file) const override;
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* file, const char* mode) override;
  void Close(Assimp::IOStream* file) override;
  bool CreateDirectory(const std::string&) override { return false; }
  bool ChangeDirectory(const std::string&) override { return false; }
  bool DeleteFile(const std::string&) override { return false; }

 private:
  const ModelFolder& folder_;
};

}  // namespace room_tool
