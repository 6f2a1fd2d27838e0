// The child's entry: what the confined child runs, the one source each
// program compiles for itself. The test build's child first does what
// WALKTHROUGH_ROOM_TEST_CHILD tells it, as a parser taken over by its file
// might; the installed tool's only reads the model.
#include "confined_import.h"
#include "sandbox.h"

#ifdef ROOM_TOOL_TEST_HOOKS
#include <fcntl.h>
#include <linux/tiocl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#endif

namespace room_tool {

#ifdef ROOM_TOOL_TEST_HOOKS
namespace {

// How the reader ends when a hook has seen what it tried succeed.
constexpr int kHookSucceededStatus = 9;

// The message's bytes written as they are, a few at a time, so that the child
// never holds them: what a parser taken over might send.
bool send_raw(const std::string& head, size_t zeros) {
  static const char kZeros[1 << 16] = {};
  if (write(kConfinedResultFd, head.data(), head.size()) != static_cast<ssize_t>(head.size())) return false;
  while (zeros > 0) {
    const ssize_t n = write(kConfinedResultFd, kZeros, std::min(zeros, sizeof kZeros));
    if (n <= 0) return false;
    zeros -= static_cast<size_t>(n);
  }
  return true;
}

// A material with every length, size and colour 0: the fewest bytes one takes.
constexpr size_t kZeroMaterialBytes = 36;

std::string u32(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// A scene's head: the magic, the kind, no text, a unit of one metre, not declared.
std::string scene_head() {
  const double metre = 1;
  return std::string("WRS1") + u32(0) + u32(0) + std::string(reinterpret_cast<const char*>(&metre), sizeof metre) +
         u32(0);
}

// Messages no sound child sends, built byte by byte: a text that runs past
// the message; as many materials as the message's bytes could hold, or a
// claim of 1 GiB of them, the first of which is cut short; more materials or
// meshes than the tool takes.
[[noreturn]] void send_hostile_bytes(const std::string& act) {
  constexpr size_t kSent = size_t{16} << 20;
  std::string head;
  if (act == "wire-text-past-the-end") head = std::string("WRS1") + u32(0) + u32(16) + "ten bytes.";
  if (act == "wire-materials-the-bytes-could-hold") head = scene_head() + u32(kSent / kZeroMaterialBytes) + u32(~0u);
  if (act == "wire-materials-of-a-gibibyte") {
    head = scene_head() + u32((size_t{1} << 30) / kZeroMaterialBytes) + u32(~0u);
  }
  size_t zeros = act == "wire-text-past-the-end" ? 0 : kSent;
  // Materials of zero bytes, sound but one too many, and no meshes.
  if (act == "wire-materials-past-the-limit") {
    head = scene_head() + u32(kMaxMaterials + 1);
    zeros = kZeroMaterialBytes * (kMaxMaterials + 1) + 4;
  }
  // One material, then meshes of 20 zero bytes each, sound but one too many.
  if (act == "wire-meshes-past-the-limit") {
    head = scene_head() + u32(1) + std::string(kZeroMaterialBytes, '\0') + u32(kMaxMeshes + 1);
    zeros = size_t{20} * (kMaxMeshes + 1);
  }
  _exit(send_raw(head, zeros) ? 0 : 1);
}

// A scene of one material, whose fields hold what a parser taken over might
// send: a picture too large or shorter than it says, a colour that is not
// one, a unit that is none, a mesh whose corners, faces or material are off;
// or the sound scene of one triangle with a byte more after it.
// "wire-sound" sends it whole, without faces.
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
  SceneMesh triangle;
  triangle.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  triangle.face_sizes = {3};
  triangle.corners = {0, 1, 2};
  if (act == "wire-corner-at-the-vertex-count") triangle.corners[2] = 3;
  if (act == "wire-face-sizes-off") triangle.face_sizes = {4};
  if (act == "wire-material-at-the-count") triangle.material = 1;
  if (act == "wire-corner-at-the-vertex-count" || act == "wire-face-sizes-off" || act == "wire-material-at-the-count" ||
      act == "wire-one-byte-past-the-end") {
    message.scene.meshes.push_back(triangle);
  }
  const bool sent = send_message(kConfinedResultFd, message) &&
                    (act != "wire-one-byte-past-the-end" || write(kConfinedResultFd, "", 1) == 1);
  _exit(sent ? 0 : 1);
}

// Each of these goes on when what it tries fails, and ends with
// kHookSucceededStatus when it succeeds.
void try_to_reach_out(const std::string& act) {
  if (act == "open-the-terminal") {
    if (open("/dev/tty", O_RDONLY | O_NOCTTY) >= 0) _exit(kHookSucceededStatus);
  } else if (act == "open-process-memory") {
    const std::string parent = "/proc/" + std::to_string(getppid()) + "/mem";
    if (open("/proc/1/mem", O_RDONLY) >= 0 || open(parent.c_str(), O_RDONLY) >= 0) _exit(kHookSucceededStatus);
  } else if (act == "open-outside-the-folder") {
    // The test's model lies in a folder of its own below the working directory.
    if (open("outside.txt", O_RDONLY) >= 0) _exit(kHookSucceededStatus);
  } else if (act == "read-the-tools-input") {
    char byte;
    if (read(0, &byte, 1) > 0) _exit(kHookSucceededStatus);
  }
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
    if (write(kConfinedResultFd, garbage, sizeof garbage) < 0) _exit(1);
    _exit(0);
  } else if (act == "open-for-writing") {
    open("written-by-the-child", O_WRONLY | O_CREAT, 0644);
  } else if (act == "open-for-reading-and-writing") {
    open("out.raw", O_RDWR);
  } else if (act == "open-truncating") {
    open("out.raw", O_RDONLY | O_TRUNC);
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
  } else if (act == "type-into-the-terminal") {
    const char key = '\n';
    ioctl(0, TIOCSTI, &key);
  } else if (act == "paste-into-the-console") {
    // The console's selection, pasted as if typed.
    char subcode = TIOCL_PASTESEL;
    ioctl(0, TIOCLINUX, &subcode);
  } else if (act == "read-a-keyring") {
    // A call no reader needs: the user's session keyring.
    syscall(SYS_keyctl, 0 /* KEYCTL_GET_KEYRING_ID */, -3 /* KEY_SPEC_SESSION_KEYRING */, 0);
  } else if (act.rfind("open-", 0) == 0 || act == "read-the-tools-input") {
    try_to_reach_out(act);
  } else if (act == "wire-text-past-the-end" || act.rfind("wire-materials-", 0) == 0 ||
             act == "wire-meshes-past-the-limit") {
    send_hostile_bytes(act);
  } else if (act.rfind("wire-", 0) == 0) {
    send_hostile_values(act);
  }
}

}  // namespace
#endif

int read_in_child(const std::string& model, const ReadOptions& options) {
#ifdef ROOM_TOOL_TEST_HOOKS
  misbehave();
#endif
  return send_message(kConfinedResultFd, read_with_assimp(model, options)) ? 0 : 1;
}

}  // namespace room_tool
