// The message, in the machine's own byte order (both ends are one program on
// one machine), every field 32 bits:
//   "WRS1" kind text-length text
//   materials { name-length name }
//   meshes { material vertices has-uv positions[3 v] uvs[2 v if has-uv]
//            faces face-sizes[faces] corners corner-indices[corners] }
// A refusal has no materials and no meshes. Nothing may follow the last mesh.
#include "scene_wire.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace room_tool {

namespace {

// Turns a SceneMessage into bytes on a file descriptor, and such bytes back into a message.
// send_message appends field after field to a Writer, which buffers them, writes when the buffer
// is full and reports any failure from its last flush. parse_message walks the received bytes with
// a Reader, which refuses to go past their end. put_mesh and get_mesh have to handle the same
// fields in the same order, since nothing in the bytes marks where a field begins.
constexpr char kMagic[4] = {'W', 'R', 'S', '1'};
// 1,048,576 bytes are gathered before a write, so the many 4-byte fields don't cost a system call
// each.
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

// Keeps a reference to the bytes, which must outlive it. at_ never passes their end, so the
// subtractions from bytes_.size() can't wrap.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  bool raw(void* out, size_t size) {
    // Compared with what is left, as at_ + size could overflow.
    if (size > bytes_.size() - at_) return false;
    if (size == 0) return true;  // an empty vector's data may be null
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool u32(uint32_t& value) { return raw(&value, sizeof value); }
  bool text(std::string& value) {
    uint32_t size;
    if (!u32(size) || size > bytes_.size() - at_) return false;
    value.assign(bytes_, at_, size);
    at_ += size;
    return true;
  }
  // count elements, checked against the bytes left before anything is allocated.
  template <typename T>
  bool array(std::vector<T>& values, uint64_t count) {
    // With 10 bytes left a count of 3 floats is refused, as 10 / 4 is 2. Dividing avoids the
    // overflow that count * sizeof(T) could have.
    if (count > (bytes_.size() - at_) / sizeof(T)) return false;
    values.resize(count);
    return raw(values.data(), count * sizeof(T));
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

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
    out.u32(static_cast<uint32_t>(message.scene.materials.size()));
    for (const std::string& name : message.scene.materials) out.text(name);
    out.u32(static_cast<uint32_t>(message.scene.meshes.size()));
    for (const SceneMesh& mesh : message.scene.meshes) put_mesh(out, mesh);
  }
  return out.flush();
}

bool parse_message(const std::string& bytes, SceneMessage& message) {
  Reader in(bytes);
  char magic[sizeof kMagic];
  uint32_t kind;
  if (!in.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
  // Checked before the cast, so kind is always a named value; this relies on kOtherFormat being
  // the last one.
  if (!in.u32(kind) || kind > static_cast<uint32_t>(SceneMessage::Kind::kOtherFormat)) return false;
  message.kind = static_cast<SceneMessage::Kind>(kind);
  if (!in.text(message.text)) return false;
  if (message.kind == SceneMessage::Kind::kScene) {
    uint32_t materials, meshes;
    // Each name takes at least its length, each mesh at least its counts.
    if (!in.u32(materials) || materials > bytes.size() / 4) return false;
    message.scene.materials.resize(materials);
    for (std::string& name : message.scene.materials) {
      if (!in.text(name)) return false;
    }
    // The 20 bytes are five 32-bit fields: material, vertices, has-uv, faces and corners. A
    // message of 100 bytes can't announce more than 5 meshes.
    if (!in.u32(meshes) || meshes > bytes.size() / 20) return false;
    message.scene.meshes.resize(meshes);
    for (SceneMesh& mesh : message.scene.meshes) {
      if (!get_mesh(in, materials, mesh)) return false;
    }
  }
  return in.at_end();
}

}  // namespace room_tool
