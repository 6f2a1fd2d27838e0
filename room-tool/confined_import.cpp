// The child is a fork of the tool: before it opens the model it gives up
// everything but reading. Its standard streams go to /dev/null, its result
// to the pipe on descriptor 3; limits bound its memory, processor time, open
// files and file sizes; a seccomp filter kills it at the first call that
// would write or create a file, reach the network, start a program or touch
// another process. The tool reads the pipe, waits for the child, and says
// in one line how the child ended when it brought no scene.
#include "confined_import.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/commonMetaData.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <dirent.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
// This C library's header declares pidfd_open without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <new>
#include <vector>

#include "printable.h"

#ifdef ROOM_TOOL_TEST_HOOKS
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/socket.h>

#include <cstdlib>
#endif

namespace room_tool {

namespace {

constexpr unsigned long long kMemoryLimit = 2ull << 30;  // bytes the child may map beyond the tool's own
constexpr const char* kMemoryLimitText = "2 GiB";
constexpr rlim_t kOpenFileLimit = 64;
constexpr int kResultFd = 3;
// How the child ends by itself when it has no message to send.
constexpr int kOutOfMemoryStatus = 3;
constexpr int kNotConfinedStatus = 4;

// The importers import reads without --any-format, by Assimp's names.
constexpr const char* kCommonImporters[] = {
    "glTF2 Importer",
    "Wavefront Object Importer",
    "Collada Importer",
    "Autodesk FBX Importer",
    "Stanford Polygon Library (PLY) Importer",
    "Stereolithography (STL) Importer",
    "Discreet 3DS Importer",
    "Industry Foundation Classes (IFC) Importer",
};

// ---------------------------------------------------------------------------
// The child: confinement

// Descriptors 0 to 2 on /dev/null, the pipe on 3, nothing else open.
bool keep_only_the_pipe(int pipe_fd) {
  const int high = fcntl(pipe_fd, F_DUPFD, 10);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open("/dev/null", O_WRONLY);
  if (high < 0 || in < 0 || out < 0) return false;
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || dup2(high, kResultFd) < 0) return false;
  return close_range(kResultFd + 1, ~0u, 0) == 0;
}

// The address space the child has mapped already: the tool itself, and under
// AddressSanitizer the sanitizer's reserved shadow.
rlim_t mapped_bytes() {
  unsigned long long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm != nullptr) {
    if (fscanf(statm, "%llu", &pages) != 1) pages = 0;
    fclose(statm);
  }
  return static_cast<rlim_t>(pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)));
}

bool lower_limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0) return false;
  limit.rlim_max = std::min(limit.rlim_max, hard);
  limit.rlim_cur = std::min(limit.rlim_max, soft);
  return setrlimit(resource, &limit) == 0;
}

bool set_limits(int time_limit) {
  const rlim_t seconds = static_cast<rlim_t>(time_limit);
  const rlim_t memory = mapped_bytes() + kMemoryLimit;
  // Past the soft processor limit the kernel sends SIGXCPU, past the hard one
  // SIGKILL. The open files keep their hard limit, which valgrind won't let a
  // program change; more descriptors would only read.
  return lower_limit(RLIMIT_AS, memory, memory) && lower_limit(RLIMIT_CPU, seconds, seconds + 1) &&
         lower_limit(RLIMIT_NOFILE, kOpenFileLimit, RLIM_INFINITY) && lower_limit(RLIMIT_FSIZE, 0, 0) &&
         lower_limit(RLIMIT_CORE, 0, 0);
}

// Everything is allowed but what would let a parser taken over by its file
// leave a trace outside the pipe: writing or creating files, the network,
// programs, other processes. Those kill the child at once; a signal or a new
// thread stays within it. clone3 hides its flags from the filter: it fails,
// and the C library makes its threads with clone instead.
bool install_filter() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return false;
  const uint32_t kill = SCMP_ACT_KILL_PROCESS;
  bool ok = true;
  auto refuse = [&](int call) { ok = ok && seccomp_rule_add(filter, kill, call, 0) == 0; };
  for (int call :
       {SCMP_SYS(creat), SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(mknod), SCMP_SYS(mknodat),
        SCMP_SYS(link), SCMP_SYS(linkat), SCMP_SYS(symlink), SCMP_SYS(symlinkat), SCMP_SYS(rename),
        SCMP_SYS(renameat), SCMP_SYS(renameat2), SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rmdir),
        SCMP_SYS(truncate), SCMP_SYS(chmod), SCMP_SYS(fchmodat), SCMP_SYS(chown), SCMP_SYS(lchown),
        SCMP_SYS(fchownat), SCMP_SYS(utimes), SCMP_SYS(utimensat), SCMP_SYS(openat2),
        SCMP_SYS(open_by_handle_at), SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect),
        SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(execve),
        SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(ptrace),
        SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(pidfd_open),
        SCMP_SYS(pidfd_getfd), SCMP_SYS(pidfd_send_signal),
        SCMP_SYS(io_uring_setup), SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(mount)}) {
    refuse(call);
  }
  for (unsigned flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC}) {
    ok = ok && seccomp_rule_add(filter, kill, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)) == 0;
    ok = ok && seccomp_rule_add(filter, kill, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)) == 0;
  }
  ok = ok && seccomp_rule_add(filter, kill, SCMP_SYS(clone), 1,
                              SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0;
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  // Signals only to itself (its main thread's id is its process id).
  const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
  for (int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo),
                   SCMP_SYS(rt_tgsigqueueinfo)}) {
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1, SCMP_A0(SCMP_CMP_NE, self)) == 0;
  }
  // libseccomp sets no_new_privs before it loads, which is what lets an
  // unprivileged process, in a container too, install a filter at all.
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

#ifdef ROOM_TOOL_TEST_HOOKS
// A scene of one material, without faces, whose fields hold what a parser
// taken over might send: a picture too large or shorter than it says, a
// colour that is not one, a unit that is none. "wire-sound" sends it whole.
[[noreturn]] void send_hostile_values(const std::string& act) {
  SceneMessage message;
  SceneMaterial material;
  material.name = "hostile";
  material.image = {2, 2, std::vector<unsigned char>(12, 128)};
  if (act == "wire-picture-too-wide") material.image = {kMaxTextureSide + 1, 1, std::vector<unsigned char>(3 * (kMaxTextureSide + 1))};
  if (act == "wire-picture-short") material.image.pixels.resize(9);
  if (act == "wire-picture-without-height") material.image = {2, 0, {}};
  if (act == "wire-colour-not-finite") material.colour.r = NAN;
  if (act == "wire-colour-above-one") material.colour.g = 1.5;
  if (act == "wire-colour-below-zero") material.colour.b = -0.1;
  if (act == "wire-unit-zero") message.scene.metres_per_unit = 0;
  if (act == "wire-unit-not-finite") message.scene.metres_per_unit = INFINITY;
  message.scene.materials.push_back(material);
  _exit(send_message(kResultFd, message) ? 0 : 1);
}

// Test builds only: what a parser taken over by its file might do, named by
// WALKTHROUGH_ROOM_TEST_CHILD, done once the child is confined.
void misbehave() {
  const char* what = getenv("WALKTHROUGH_ROOM_TEST_CHILD");
  if (what == nullptr) return;
  const std::string act = what;
  if (act == "segfault") {
    signal(SIGSEGV, SIG_DFL);  // past the sanitizer's handler, as a real crash ends
    raise(SIGSEGV);
  } else if (act == "loop") {
    for (volatile unsigned long spin = 0;; spin = spin + 1) {
    }
  } else if (act == "malformed") {
    const char garbage[] = "WRS1 and then nothing a scene holds";
    if (write(kResultFd, garbage, sizeof garbage) < 0) _exit(1);
    _exit(0);
  } else if (act == "open-for-writing") {
    open("written-by-the-child", O_WRONLY | O_CREAT, 0644);
  } else if (act == "mkdir") {
    mkdir("made-by-the-child", 0755);
  } else if (act == "rename") {
    rename("out.raw", "renamed-by-the-child");
  } else if (act == "unlink") {
    unlink("out.raw");
  } else if (act == "socket") {
    socket(AF_INET, SOCK_STREAM, 0);
  } else if (act == "exec") {
    execl("/bin/sh", "sh", "-c", "echo run by the child > run-by-the-child", static_cast<char*>(nullptr));
  } else if (act == "fork") {
    if (fork() == 0) _exit(0);
  } else if (act == "kill-the-tool") {
    kill(getppid(), SIGKILL);
  } else if (act == "ptrace") {
    ptrace(PTRACE_ATTACH, getppid(), nullptr, nullptr);
  } else if (act.rfind("wire-", 0) == 0) {
    send_hostile_values(act);
  }
}
#endif

// ---------------------------------------------------------------------------
// The child: reading

bool common_importer(const Assimp::BaseImporter* importer) {
  const char* name = importer->GetInfo()->mName;
  return std::any_of(std::begin(kCommonImporters), std::end(kCommonImporters),
                     [&](const char* common) { return std::strcmp(name, common) == 0; });
}

SceneMesh placed(const aiMesh* mesh, const aiMatrix4x4& world) {
  SceneMesh out;
  out.material = mesh->mMaterialIndex;
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    const aiVector3D p = world * mesh->mVertices[v];
    out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
  }
  if (mesh->HasTextureCoords(0)) {
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      out.uvs.insert(out.uvs.end(), {mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y});
    }
  }
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    out.face_sizes.push_back(face.mNumIndices);
    out.corners.insert(out.corners.end(), face.mIndices, face.mIndices + face.mNumIndices);
  }
  return out;
}

void place_node(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, ModelScene& out) {
  const aiMatrix4x4 world = parent * node->mTransformation;
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    out.meshes.push_back(placed(scene->mMeshes[node->mMeshes[i]], world));
  }
  for (unsigned i = 0; i < node->mNumChildren; ++i) place_node(scene, node->mChildren[i], world, out);
}

// The importer that read the scene, by the name Assimp records in it. Asking
// each importer whether it takes the file is no answer: under Assimp 5.4 none
// says yes to a binary FBX that it then reads.
std::string reader_of(const aiScene* scene) {
  aiString name;
  if (scene->mMetaData == nullptr || !scene->mMetaData->Get(AI_METADATA_SOURCE_FORMAT, name)) return "";
  return name.C_Str();
}

// The scene's unit: COLLADA's is applied by Assimp on the root node, FBX's
// UnitScaleFactor (centimetres per unit) by the global scale step; the other
// formats declare metres (glTF, IFC) or nothing, and are taken as metres.
void note_unit(const aiScene* scene, ModelScene& out) {
  const std::string name = reader_of(scene);
  if (name == "Collada Importer") {
    const aiMatrix4x4& root = scene->mRootNode->mTransformation;
    out.metres_per_unit = std::cbrt(std::fabs(root.Determinant()));
    out.unit_declared = true;
  } else if (name == "Autodesk FBX Importer") {
    float centimetres = 1;
    out.unit_declared = scene->mMetaData->Get("UnitScaleFactor", centimetres);
    out.metres_per_unit = centimetres / 100.0;
  } else {
    out.unit_declared = name == "glTF2 Importer" || name == "Industry Foundation Classes (IFC) Importer";
  }
}

// A name as another system's tool wrote it: backslashes for folders, and
// letters in another case than the file's.
std::string file_beside(const std::string& model, std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  const size_t slash = model.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : model.substr(0, slash);
  const std::string path = name[0] == '/' ? name : folder + "/" + name;
  if (access(path.c_str(), R_OK) == 0) return path;
  const size_t name_at = path.rfind('/');
  const std::string dir_path = path.substr(0, name_at), base = path.substr(name_at + 1);
  DIR* dir = opendir(dir_path.c_str());
  if (dir == nullptr) return path;
  std::string found = path;
  for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, base.c_str()) == 0) {
      found = dir_path + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// At most kMaxTextureSide a side, resampled with stb's filter.
RgbImage capped(const unsigned char* pixels, int width, int height) {
  RgbImage image;
  const double shrink = std::min(1.0, static_cast<double>(kMaxTextureSide) / std::max(width, height));
  image.width = std::max(1, static_cast<int>(std::lround(width * shrink)));
  image.height = std::max(1, static_cast<int>(std::lround(height * shrink)));
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  if (shrink == 1.0) {
    std::copy(pixels, pixels + image.pixels.size(), image.pixels.begin());
  } else {
    stbir_resize_uint8(pixels, width, height, 0, image.pixels.data(), image.width, image.height, 0, 3);
  }
  return image;
}

// The picture a texture reference names, decoded here, or why not.
void decode_texture(const aiScene* scene, const std::string& model, SceneMaterial& material) {
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = nullptr;
  const aiTexture* embedded = scene->GetEmbeddedTexture(material.texture.c_str());
  if (embedded != nullptr && embedded->mHeight == 0) {
    pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(embedded->pcData),
                                   static_cast<int>(embedded->mWidth), &width, &height, &channels, 3);
  } else if (embedded != nullptr) {
    width = static_cast<int>(embedded->mWidth);
    height = static_cast<int>(embedded->mHeight);
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < size_t{embedded->mWidth} * embedded->mHeight; ++i) {
      rgb.insert(rgb.end(), {embedded->pcData[i].r, embedded->pcData[i].g, embedded->pcData[i].b});
    }
    material.image = capped(rgb.data(), width, height);
    return;
  } else if (material.texture[0] == '*') {
    material.problem = "not in the model";
    return;
  } else {
    const std::string path = file_beside(model, material.texture);
    if (access(path.c_str(), R_OK) != 0) {
      material.problem = "missing";
      return;
    }
    material.file = path;  // read, whether or not it decodes
    pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
  }
  if (pixels == nullptr) {
    material.problem = std::string("unreadable (") + stbi_failure_reason() + ")";
    return;
  }
  material.image = capped(pixels, width, height);
  stbi_image_free(pixels);
}

Colour unit_colour(const aiColor4D& c) {
  auto fraction = [](float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 1.0; };
  return {fraction(c.r), fraction(c.g), fraction(c.b)};
}

SceneMaterial material_of(const aiScene* scene, const aiMaterial* from, const std::string& model,
                          bool textures) {
  SceneMaterial material;
  material.name = from->GetName().C_Str();
  aiColor4D colour;
  if (from->Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS ||
      from->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) {
    material.colour = unit_colour(colour);
  }
  aiString texture;
  if (from->GetTexture(aiTextureType_BASE_COLOR, 0, &texture) == AI_SUCCESS ||
      from->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS) {
    material.texture = texture.C_Str();
  }
  if (textures && !material.texture.empty()) decode_texture(scene, model, material);
  return material;
}

SceneMessage read_with_assimp(const std::string& model, const ReadOptions& options) {
  const bool any_format = options.any_format;
  Assimp::Importer importer;
  std::vector<Assimp::BaseImporter*> others;
  for (size_t i = 0; !any_format && i < importer.GetImporterCount(); ++i) {
    if (!common_importer(importer.GetImporter(i))) others.push_back(importer.GetImporter(i));
  }
  for (Assimp::BaseImporter* other : others) importer.UnregisterLoader(other);
  SceneMessage message;
  // No step that would break a quad: the faces come as the file has them.
  const aiScene* scene = importer.ReadFile(
      model, aiProcess_ValidateDataStructure | (options.units ? unsigned{aiProcess_GlobalScale} : 0u));
  if (scene == nullptr) {
    message.kind = SceneMessage::Kind::kRefused;
    message.text = importer.GetErrorString();
    // A file no common importer takes, in a format another one knows.
    for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
      if (importer.GetImporter(i)->CanRead(model, importer.GetIOHandler(), false)) return message;
    }
    for (Assimp::BaseImporter* other : others) {
      if (other->CanRead(model, importer.GetIOHandler(), false)) {
        message.kind = SceneMessage::Kind::kOtherFormat;
        message.text = other->GetInfo()->mName;
        break;
      }
    }
    return message;
  }
  if (scene->mRootNode == nullptr) {
    message.kind = SceneMessage::Kind::kRefused;
    message.text = "the model has no scene";
    return message;
  }
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    message.scene.materials.push_back(material_of(scene, scene->mMaterials[i], model, options.textures));
  }
  if (options.units) note_unit(scene, message.scene);
  place_node(scene, scene->mRootNode, aiMatrix4x4(), message.scene);
  return message;
}

[[noreturn]] void run_child(const std::string& model, const ReadOptions& options, int pipe_fd) {
  if (!keep_only_the_pipe(pipe_fd) || !set_limits(options.time_limit) || !install_filter()) {
    _exit(kNotConfinedStatus);
  }
#ifdef ROOM_TOOL_TEST_HOOKS
  misbehave();
#endif
  // Assimp would catch the allocator's exception and report it as a broken file.
  std::set_new_handler([] { _exit(kOutOfMemoryStatus); });
  // _exit, not exit: nothing of the tool's own runs again in the child.
  _exit(send_message(kResultFd, read_with_assimp(model, options)) ? 0 : 1);
}

// ---------------------------------------------------------------------------
// The parent

struct ChildEnd {
  std::string bytes;
  bool timed_out = false;
  bool too_much = false;  // it sent more than it could have held
  int status = 0;
  double cpu_seconds = 0;
};

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

// Waits until fd is readable or the deadline passes; false when it passed.
bool wait_readable(int fd, Clock::time_point deadline) {
  pollfd ready = {fd, POLLIN, 0};
  for (;;) {
    const int n = poll(&ready, 1, milliseconds_left(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // the read that follows says what is wrong
  }
}

// Everything the child sends, then how it ended. A child still at work at the
// deadline, or one that sends more than its memory could hold, is killed.
ChildEnd collect(pid_t child, int pipe_fd, const ReadOptions& options) {
  ChildEnd end;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.time_limit);
  const int child_fd = pidfd_open(child, 0);
  char chunk[1 << 16];
  bool stop = false;
  while (!stop) {
    if (!wait_readable(pipe_fd, deadline)) {
      end.timed_out = true;
      break;
    }
    const ssize_t n = read(pipe_fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    stop = n <= 0;
    if (n > 0) end.bytes.append(chunk, static_cast<size_t>(n));
    if (end.bytes.size() > kMemoryLimit) end.too_much = stop = true;
  }
  // A child that closed the pipe but lives on gets the rest of the time.
  if (!end.timed_out && !end.too_much && child_fd >= 0 && !wait_readable(child_fd, deadline)) {
    end.timed_out = true;
  }
  if (end.timed_out || end.too_much) kill(child, SIGKILL);
  if (child_fd >= 0) close(child_fd);
  rusage usage{};
  while (wait4(child, &end.status, 0, &usage) < 0 && errno == EINTR) {
  }
  end.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return end;
}

std::string signal_name(int signal_number) {
  std::string name = strsignal(signal_number);
  if (!name.empty()) name[0] = static_cast<char>(tolower(static_cast<unsigned char>(name[0])));
  return name;
}

const char kHostile[] = "; the file is damaged or hostile";

// Why the child brought no scene, or "" when it did.
std::string how_it_ended(const ChildEnd& end, const ReadOptions& options, SceneMessage& message) {
  const std::string too_long = "the importer took longer than " + std::to_string(options.time_limit) + " s";
  if (end.timed_out) return too_long;
  if (WIFSIGNALED(end.status)) {
    const int signal_number = WTERMSIG(end.status);
    if (signal_number == SIGXCPU || (signal_number == SIGKILL && end.cpu_seconds >= options.time_limit)) {
      return too_long;
    }
    if (signal_number == SIGSYS) {
      return "the importer was stopped: it tried to write or create a file, reach the network or "
             "start a program" + std::string(kHostile);
    }
    return "the importer crashed (" + signal_name(signal_number) + ")" + kHostile;
  }
  const int status = WEXITSTATUS(end.status);
  if (status == kOutOfMemoryStatus) return "the importer needs more than " + std::string(kMemoryLimitText);
  if (status == kNotConfinedStatus) return "the importer could not be confined: its limits or its seccomp filter were refused";
  if (status != 0) return "the importer crashed (it ended with status " + std::to_string(status) + ")" + kHostile;
  if (end.too_much || !parse_message(end.bytes, message)) return "the importer's result is malformed" + std::string(kHostile);
  switch (message.kind) {
    case SceneMessage::Kind::kRefused: return printable(message.text);
    case SceneMessage::Kind::kOtherFormat:
      return "the file is for Assimp's " + printable(message.text) +
             ", not one of the common formats; --any-format lets it read the file";
    case SceneMessage::Kind::kScene: break;
  }
  return "";
}

}  // namespace

bool read_scene_confined(const std::string& model, const ReadOptions& options, ModelScene& scene,
                         std::string& reason) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    reason = std::string("can't start the importer: ") + strerror(errno);
    return false;
  }
  const pid_t child = fork();
  if (child == 0) run_child(model, options, pipe_fds[1]);
  close(pipe_fds[1]);
  if (child < 0) {
    reason = std::string("can't start the importer: ") + strerror(errno);
    close(pipe_fds[0]);
    return false;
  }
  const ChildEnd end = collect(child, pipe_fds[0], options);
  close(pipe_fds[0]);
  SceneMessage message;
  reason = how_it_ended(end, options, message);
  if (!reason.empty()) return false;
  scene = std::move(message.scene);
  return true;
}

}  // namespace room_tool
