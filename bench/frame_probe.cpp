// Preloaded (LD_PRELOAD) into walkthrough or the frame floor by the frame-rate
// probe. Around SDL_GL_SwapBuffers it counts the frames shown and notes when
// the first one came; around malloc and its kin it counts the heap
// allocations made between two chosen swaps, and sorts them by the library
// that asked for them.
//   WALKTHROUGH_PROBE_OUT           file rewritten four times a second and at exit
//   WALKTHROUGH_PROBE_ALLOC_FROM    the swap that opens the counted window (none when unset)
//   WALKTHROUGH_PROBE_ALLOC_FRAMES  frames in the window (1000)
// The backtraces of the first allocations in the window go to OUT.stacks.
// Times in OUT are seconds on CLOCK_BOOTTIME, the clock of /proc/uptime; with
// each swap's time go the CPU times of the swapping thread and the process.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// Who asked: the first caller on the stack outside the probe and the C and
// C++ runtimes.
enum Source { kOurs, kSdl, kGl, kX11, kRuntime, kOther, kSourceCount };
const char* const kSourceNames[kSourceCount] = {"ours", "sdl", "gl", "x11", "runtime", "other"};

constexpr int kKeptStacks = 8;
constexpr int kStackDepth = 24;

const char* out_path = nullptr;
long alloc_from = 0;
long alloc_frames = 1000;

double load_time = 0;   // seconds when the probe was loaded
double age_at_load = 0; // seconds from process start (fork) to then
long swaps = 0;
double first_swap = 0;
double last_swap = 0;
double last_swap_thread_cpu = 0;   // CPU seconds of the swapping thread at the last swap
double last_swap_process_cpu = 0;  // and of the whole process, driver threads included
double last_write = 0;
pid_t swap_thread = 0;

void* main_base = nullptr;  // the executable's load address
void* self_base = nullptr;

// 0 before the window, 1 inside, 2 after it.
std::atomic<int> window{0};
std::atomic<long> allocs[kSourceCount];
std::atomic<long> other_thread_allocs{0};
std::atomic<int> kept{0};
void* stacks[kKeptStacks][kStackDepth];
int depths[kKeptStacks];

__thread bool in_probe __attribute__((tls_model("initial-exec"))) = false;

// The clock of /proc/uptime, so that a script can compare with it.
double now(clockid_t clock = CLOCK_BOOTTIME) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

pid_t thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

Source classify(void* const* frames, int depth) {
  for (int i = 1; i < depth; ++i) {
    Dl_info info;
    if (dladdr(frames[i], &info) == 0 || info.dli_fbase == self_base) continue;
    if (info.dli_fbase == main_base) return kOurs;
    const char* name = info.dli_fname ? strrchr(info.dli_fname, '/') : nullptr;
    name = name ? name + 1 : (info.dli_fname ? info.dli_fname : "");
    if (starts_with(name, "libc.so") || starts_with(name, "libstdc++") || starts_with(name, "libgcc_s") ||
        starts_with(name, "ld-linux") || starts_with(name, "libm.so")) {
      continue;
    }
    if (strstr(name, "SDL")) return kSdl;
    if (strstr(name, "GL") || strstr(name, "dri") || strstr(name, "gallium") || strstr(name, "LLVM") ||
        strstr(name, "glapi")) {
      return kGl;
    }
    if (strstr(name, "X11") || strstr(name, "xcb") || strstr(name, "Xext")) return kX11;
    return kOther;
  }
  return kRuntime;
}

void note_allocation() {
  if (window.load(std::memory_order_relaxed) != 1 || in_probe) return;
  in_probe = true;
  if (thread_id() != swap_thread) {
    ++other_thread_allocs;
  } else {
    void* frames[kStackDepth];
    const int depth = backtrace(frames, kStackDepth);
    ++allocs[classify(frames, depth)];
    const int slot = kept.fetch_add(1);
    if (slot < kKeptStacks) {
      memcpy(stacks[slot], frames, sizeof frames);
      depths[slot] = depth;
    }
  }
  in_probe = false;
}

long vm_hwm_kb() {
  char text[4096];
  const int fd = open("/proc/self/status", O_RDONLY);
  if (fd < 0) return -1;
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return -1;
  text[length] = '\0';
  const char* line = strstr(text, "VmHWM:");
  return line ? strtol(line + 6, nullptr, 10) : -1;
}

// Seconds from the process's start (its fork) to now, at the clock tick's
// resolution.
double process_age() {
  char text[1024];
  const int fd = open("/proc/self/stat", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  // Field 22, counted after the command name's closing parenthesis.
  const char* at = strrchr(text, ')');
  for (int field = 2; at && field < 22; ++field) at = strchr(at + 1, ' ');
  if (at == nullptr) return 0;
  const double start_ticks = strtod(at + 1, nullptr);
  return now() - start_ticks / sysconf(_SC_CLK_TCK);
}

void write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

void write_stats() {
  if (out_path == nullptr) return;
  const bool was_in_probe = in_probe;
  in_probe = true;
  char text[2048];
  const int state = window.load();
  const double to_first = swaps > 0 ? first_swap - load_time : 0;
  int length = snprintf(text, sizeof text,
                        "swaps=%ld\nfirst_swap_s=%.6f\nlast_swap_s=%.6f\n"
                        "last_swap_thread_cpu_s=%.6f\nlast_swap_process_cpu_s=%.6f\n"
                        "first_swap_from_start_ms=%.1f\nfirst_swap_from_load_ms=%.3f\n"
                        "vm_hwm_kb=%ld\nalloc_from=%ld\nalloc_frames=%ld\nalloc_window=%s\n",
                        swaps, first_swap, last_swap, last_swap_thread_cpu, last_swap_process_cpu,
                        1000 * (age_at_load + to_first), 1000 * to_first,
                        vm_hwm_kb(), alloc_from, alloc_frames,
                        alloc_from <= 0 ? "none" : state == 0 ? "waiting" : state == 1 ? "open" : "done");
  long total = 0;
  for (int s = 0; s < kSourceCount; ++s) {
    total += allocs[s].load();
    length += snprintf(text + length, sizeof text - length, "allocs_%s=%ld\n", kSourceNames[s], allocs[s].load());
  }
  length += snprintf(text + length, sizeof text - length, "allocs_main_thread=%ld\nallocs_other_threads=%ld\n",
                     total, other_thread_allocs.load());
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.tmp", out_path);
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    write_all(fd, text, static_cast<size_t>(length));
    close(fd);
    rename(temporary, out_path);
  }
  in_probe = was_in_probe;
}

void write_stacks() {
  if (out_path == nullptr) return;
  in_probe = true;
  char path[4096];
  snprintf(path, sizeof path, "%s.stacks", out_path);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    const int count = kept.load() < kKeptStacks ? kept.load() : kKeptStacks;
    for (int i = 0; i < count; ++i) {
      char title[64];
      write_all(fd, title, static_cast<size_t>(snprintf(title, sizeof title, "allocation %d:\n", i + 1)));
      backtrace_symbols_fd(stacks[i] + 1, depths[i] - 1, fd);
    }
    close(fd);
  }
  in_probe = false;
}

void on_swap() {
  const double t = now();
  ++swaps;
  if (swaps == 1) {
    first_swap = t;
    swap_thread = thread_id();
  }
  last_swap = t;
  last_swap_thread_cpu = now(CLOCK_THREAD_CPUTIME_ID);
  last_swap_process_cpu = now(CLOCK_PROCESS_CPUTIME_ID);
  if (alloc_from > 0) {
    if (swaps == alloc_from) window.store(1);
    if (swaps == alloc_from + alloc_frames) {
      window.store(2);
      write_stacks();
      write_stats();
    }
  }
  if (swaps == 1 || t - last_write >= 0.25) {
    last_write = t;
    write_stats();
  }
}

__attribute__((constructor)) void start_probe() {
  load_time = now();
  age_at_load = process_age();
  out_path = getenv("WALKTHROUGH_PROBE_OUT");
  if (const char* from = getenv("WALKTHROUGH_PROBE_ALLOC_FROM")) alloc_from = strtol(from, nullptr, 10);
  if (const char* frames = getenv("WALKTHROUGH_PROBE_ALLOC_FRAMES")) alloc_frames = strtol(frames, nullptr, 10);
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(getauxval(AT_ENTRY)), &info)) main_base = info.dli_fbase;
  if (dladdr(reinterpret_cast<void*>(&start_probe), &info)) self_base = info.dli_fbase;
  // The first backtrace loads the unwinder, which allocates: do it now.
  void* frames[4];
  backtrace(frames, 4);
}

__attribute__((destructor)) void end_probe() { write_stats(); }

}  // namespace

extern "C" {

void SDL_GL_SwapBuffers(void) {
  static auto real = reinterpret_cast<void (*)(void)>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  real();
  on_swap();
}

void* malloc(size_t size) {
  note_allocation();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  note_allocation();
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  note_allocation();
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  note_allocation();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  note_allocation();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
  note_allocation();
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return 12;  // ENOMEM
  *result = block;
  return 0;
}

}  // extern "C"
