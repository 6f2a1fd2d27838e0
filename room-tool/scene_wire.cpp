// The message, in the machine's own byte order (both ends are one program on
// one machine), every field 32 bits:
//   "WRS1" kind text-length text
//   metres-per-unit[64 bits] unit-declared
//   materials { name-length name colour[3 floats] texture-length texture
//               problem-length problem file-length file
//               width height pixels[3 w h bytes] }
//   meshes { material vertices has-uv positions[3 v] uvs[2 v if has-uv]
//            faces face-sizes[faces] corners corner-indices[corners] }
// A refusal has no materials and no meshes. Nothing may follow the last mesh.
// The reader sizes nothing from a count until the bytes its records need at
// least are there, so that what it allocates stays within a small multiple of
// the bytes it was given.
#include "scene_wire.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace room_tool {

namespace {

constexpr char kMagic[4] = {'W', 'R', 'S', '1'};
constexpr char kProgressMagic[4] = {'W', 'R', 'P', '1'};
constexpr size_t kProgressBytes = sizeof kProgressMagic + 3 * sizeof(uint32_t);
constexpr size_t kFlushBytes = 1 << 20;

// The field methods return nothing: a failure is kept in ok_ and comes out of flush. There is no
// flush on destruction, so bytes still in the buffer are lost unless the caller ends with one. The
// descriptor stays the caller's to close.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}

  void bytes(const void* data, size_t size) {
    if (size == 0) return;  // an empty vector's data may be null
    buffer_.append(static_cast<const char*>(data), size);
    if (buffer_.size() >= kFlushBytes) flush();
  }
  void u32(uint32_t value) { bytes(&value, sizeof value); }
  void text(const std::string& value) {
    u32(static_cast<uint32_t>(value.size()));
    bytes(value.data(), value.size());
  }
  template <typename T>
  void array(const std::vector<T>& values) {
    bytes(values.data(), values.size() * sizeof(T));
  }

  // A pipe may take fewer bytes than offered, so the loop goes on from done until all are out, and
  // tries again after an interrupting signal.
  bool flush() {
    size_t done = 0;
    while (ok_ && done < buffer_.size()) {
      const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (errno != EINTR) {
        ok_ = false;
      }
    }
    // Emptied after a failure too, so a message to a dead pipe doesn't pile up in memory.
    buffer_.clear();
    return ok_;
  }

 private:
  int fd_;
  std::string buffer_;
  bool ok_ = true;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool raw(void* out, size_t size) {
    if (size > bytes_.size() - at_) return false;
    if (size == 0) return true;  // an empty vector's data may be null
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool u32(uint32_t& value) { return raw(&value, sizeof value); }
  bool text(std::string& value) {
    uint32_t size;
    if (!u32(size) || size > left()) return false;
    value.assign(bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  // A count of records of at least record_bytes each, no more than most and
  // no more than the bytes left could hold.
  bool count(uint32_t& value, size_t record_bytes, uint32_t most) {
    return u32(value) && value <= most && value <= left() / record_bytes;
  }
  // count elements, checked against the bytes left before anything is allocated.
  template <typename T>
  bool array(std::vector<T>& values, uint64_t count) {
    if (count > left() / sizeof(T)) return false;
    values.resize(count);
    return raw(values.data(), count * sizeof(T));
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  size_t left() const { return bytes_.size() - at_; }

  std::string_view bytes_;
  size_t at_ = 0;
};

void put_material(Writer& out, const SceneMaterial& material) {
  out.text(material.name);
  const float colour[3] = {static_cast<float>(material.colour.r), static_cast<float>(material.colour.g),
                           static_cast<float>(material.colour.b)};
  out.bytes(colour, sizeof colour);
  out.text(material.texture);
  out.text(material.problem);
  out.text(material.file);
  out.u32(static_cast<uint32_t>(material.image.width));
  out.u32(static_cast<uint32_t>(material.image.height));
  out.array(material.image.pixels);
}

bool unit_fraction(float value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// The fewest bytes a material and a mesh take: their lengths, colour and
// sizes, their counts.
constexpr size_t kLeastMaterialBytes = 4 + 3 * 4 + 4 + 4 + 4 + 4 + 4;
constexpr size_t kLeastMeshBytes = 5 * 4;

// A picture no larger than the child makes, its bytes all there; none at all
// is 0 by 0.
bool get_material(Reader& in, SceneMaterial& material) {
  float colour[3];
  uint32_t width, height;
  if (!in.text(material.name) || !in.raw(colour, sizeof colour)) return false;
  for (float c : colour) {
    if (!unit_fraction(c)) return false;
  }
  material.colour = {colour[0], colour[1], colour[2]};
  if (!in.text(material.texture) || !in.text(material.problem) || !in.text(material.file)) return false;
  if (!in.u32(width) || !in.u32(height)) return false;
  if (width > kMaxTextureSide || height > kMaxTextureSide || (width == 0) != (height == 0)) return false;
  material.image.width = static_cast<int>(width);
  material.image.height = static_cast<int>(height);
  return in.array(material.image.pixels, uint64_t{3} * width * height);
}

// Beyond these no file's unit is meant: a kilometre down to a micrometre.
constexpr double kSmallestUnit = 1e-6, kLargestUnit = 1e3;

// The number of uvs isn't sent: get_mesh takes it as two per vertex, so uvs must be empty or hold
// exactly that, or every later field is read out of step.
void put_mesh(Writer& out, const SceneMesh& mesh) {
  const uint32_t vertices = static_cast<uint32_t>(mesh.positions.size() / 3);
  out.u32(mesh.material);
  out.u32(vertices);
  out.u32(mesh.uvs.empty() ? 0 : 1);
  out.array(mesh.positions);
  out.array(mesh.uvs);
  out.u32(static_cast<uint32_t>(mesh.face_sizes.size()));
  out.array(mesh.face_sizes);
  out.u32(static_cast<uint32_t>(mesh.corners.size()));
  out.array(mesh.corners);
}

bool get_mesh(Reader& in, size_t materials, SceneMesh& mesh) {
  uint32_t vertices, has_uv, faces, corners;
  if (!in.u32(mesh.material) || mesh.material >= materials) return false;
  if (!in.u32(vertices) || !in.u32(has_uv) || has_uv > 1) return false;
  // Widened first: 2,000,000,000 vertices need 6,000,000,000 floats, which 32 bits would wrap to
  // 1,705,032,704.
  if (!in.array(mesh.positions, uint64_t{3} * vertices)) return false;
  if (!in.array(mesh.uvs, uint64_t{2} * vertices * has_uv)) return false;
  if (!in.u32(faces) || !in.array(mesh.face_sizes, faces)) return false;
  if (!in.u32(corners) || !in.array(mesh.corners, corners)) return false;
  // Summed in 64 bits: two faces of 2^31 corners would wrap to 0 in 32 bits and match an empty
  // corner list.
  uint64_t announced = 0;
  for (uint32_t size : mesh.face_sizes) announced += size;
  if (announced != corners) return false;
  for (uint32_t index : mesh.corners) {
    if (index >= vertices) return false;
  }
  return true;
}

}  // namespace

bool send_message(int fd, const SceneMessage& message) {
  Writer out(fd);
  out.bytes(kMagic, sizeof kMagic);
  out.u32(static_cast<uint32_t>(message.kind));
  out.text(message.text);
  if (message.kind == SceneMessage::Kind::kScene) {
    out.bytes(&message.scene.metres_per_unit, sizeof message.scene.metres_per_unit);
    out.u32(message.scene.unit_declared ? 1 : 0);
    out.u32(static_cast<uint32_t>(message.scene.materials.size()));
    for (const SceneMaterial& material : message.scene.materials) put_material(out, material);
    out.u32(static_cast<uint32_t>(message.scene.meshes.size()));
    for (const SceneMesh& mesh : message.scene.meshes) put_mesh(out, mesh);
  }
  return out.flush();
}

bool parse_message(std::string_view bytes, SceneMessage& message) {
  Reader in(bytes);
  char magic[sizeof kMagic];
  uint32_t kind;
  if (!in.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
  if (!in.u32(kind) || kind > static_cast<uint32_t>(SceneMessage::Kind::kOtherFormat)) return false;
  message.kind = static_cast<SceneMessage::Kind>(kind);
  if (!in.text(message.text)) return false;
  if (message.kind == SceneMessage::Kind::kScene) {
    uint32_t declared, materials, meshes;
    double unit;
    if (!in.raw(&unit, sizeof unit) || !(unit >= kSmallestUnit && unit <= kLargestUnit)) return false;
    if (!in.u32(declared) || declared > 1) return false;
    message.scene.metres_per_unit = unit;
    message.scene.unit_declared = declared == 1;
    // Records are added as each is read whole: a count the bytes left could
    // hold may still be a lie, and nothing is sized from it.
    if (!in.count(materials, kLeastMaterialBytes, kMaxMaterials)) return false;
    for (uint32_t m = 0; m < materials; ++m) {
      if (!get_material(in, message.scene.materials.emplace_back())) return false;
    }
    if (!in.count(meshes, kLeastMeshBytes, kMaxMeshes)) return false;
    for (uint32_t m = 0; m < meshes; ++m) {
      if (!get_mesh(in, materials, message.scene.meshes.emplace_back())) return false;
    }
  }
  return in.at_end();
}

bool send_progress(int fd, const ProgressNote& note) {
  Writer out(fd);
  out.bytes(kProgressMagic, sizeof kProgressMagic);
  out.u32(static_cast<uint32_t>(note.stage));
  out.u32(note.done);
  out.u32(note.total);
  return out.flush();
}

Front take_progress(std::string_view& bytes, ProgressNote& note) {
  if (bytes.empty()) return Front::kPartNote;  // nothing yet says what comes
  const size_t seen = std::min(bytes.size(), sizeof kProgressMagic);
  if (std::memcmp(bytes.data(), kProgressMagic, seen) != 0) return Front::kMessage;
  if (bytes.size() < kProgressBytes) return Front::kPartNote;
  uint32_t fields[3];
  std::memcpy(fields, bytes.data() + sizeof kProgressMagic, sizeof fields);
  bytes.remove_prefix(kProgressBytes);
  // A note that makes no sense says nothing; the message is judged on its own.
  if (fields[0] > static_cast<uint32_t>(ProgressNote::Stage::kTextures) || fields[1] > fields[2]) {
    note = ProgressNote{};
  } else {
    note = {static_cast<ProgressNote::Stage>(fields[0]), fields[1], fields[2]};
  }
  return Front::kNote;
}

}  // namespace room_tool
