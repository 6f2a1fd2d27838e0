// The child is a fork of the tool. Before the function runs, the child leaves
// the tool's session and so its terminal, puts its standard streams on
// /dev/null and its result on descriptor 3 and closes everything else,
// lowers its limits, keeps its reading to what it was given where the kernel
// has Landlock, and installs a seccomp filter that allows only the calls below.
// The parent reads the pipe, waits for the child, and says how it ended.
#include "sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
// This C library's header declares pidfd_open without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace room_tool {

namespace {

constexpr rlim_t kOpenFileLimit = 64;
// How the child ends by itself when the function can't run or finish.
constexpr int kOutOfMemoryStatus = 3;
constexpr int kNotConfinedStatus = 4;

// ---------------------------------------------------------------------------
// The child: confinement

// Out of the tool's session: no controlling terminal to open as /dev/tty, and
// killed with the tool.
bool leave_the_session(pid_t tool) {
  return setsid() >= 0 && prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == tool;
}

// Descriptors 0 to 2 on /dev/null, the pipe on 3, nothing else open.
bool keep_only_the_pipe(int pipe_fd) {
  const int high = fcntl(pipe_fd, F_DUPFD, 10);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open("/dev/null", O_WRONLY);
  if (high < 0 || in < 0 || out < 0) return false;
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || dup2(high, kConfinedResultFd) < 0) return false;
  return close_range(kConfinedResultFd + 1, ~0u, 0) == 0;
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
  const rlim_t memory = mapped_bytes() + kConfinedMemoryLimit;
  // Past the soft processor limit the kernel sends SIGXCPU, past the hard one
  // SIGKILL. The open files keep their hard limit, which valgrind won't let a
  // program change; more descriptors would only read.
  return lower_limit(RLIMIT_AS, memory, memory) && lower_limit(RLIMIT_CPU, seconds, seconds + 1) &&
         lower_limit(RLIMIT_NOFILE, kOpenFileLimit, RLIM_INFINITY) && lower_limit(RLIMIT_FSIZE, 0, 0) &&
         lower_limit(RLIMIT_CORE, 0, 0);
}

// Reading only the files beneath those folders and those files, and no
// other process's memory through ptrace or /proc: a Landlock domain. A
// kernel without Landlock leaves that to the filter and to the function's
// own keeping to its files.
bool keep_to(const std::vector<std::string>& readable) {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return errno == ENOSYS || errno == EOPNOTSUPP;
  landlock_ruleset_attr ruleset{};
  ruleset.handled_access_fs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // every right of the first version
  if (abi >= 2) ruleset.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
  const int rules = static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  bool ok = rules >= 0;
  for (const std::string& path : readable) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    struct stat status;
    ok = ok && fd >= 0 && fstat(fd, &status) == 0;
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
    if (ok && S_ISDIR(status.st_mode)) beneath.allowed_access |= LANDLOCK_ACCESS_FS_READ_DIR;
    beneath.parent_fd = fd;
    ok = ok && syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    if (fd >= 0) close(fd);
  }
  ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, rules, 0) == 0;
  if (rules >= 0) close(rules);
  return ok;
}

// What the child may do, and nothing more: read files, map memory, run
// threads, tell and wait for the time, write to the descriptors it has (the
// pipe and /dev/null), signal itself and exit. Any other call kills it;
// ioctl, which a file or a pipe never needs, fails, but for TIOCSTI and
// TIOCLINUX, which would type into a terminal, and kill it.
bool install_filter() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) return false;
  bool ok = true;
  auto rule = [&](uint32_t action, int call, unsigned count, scmp_arg_cmp compare) {
    ok = ok && (count == 0 ? seccomp_rule_add(filter, action, call, 0)
                           : seccomp_rule_add(filter, action, call, 1, compare)) == 0;
  };
  const scmp_arg_cmp none{};
  for (int call :
       {// files, for reading
        SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(preadv), SCMP_SYS(lseek),
        SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(newfstatat),
        SCMP_SYS(statx), SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink),
        SCMP_SYS(readlinkat), SCMP_SYS(getdents64), SCMP_SYS(getcwd), SCMP_SYS(fcntl), SCMP_SYS(dup),
        // the pipe and /dev/null; a pipe of its own, with which the sanitizers
        // test whether memory is readable
        SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(pipe), SCMP_SYS(pipe2),
        // memory
        SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
        SCMP_SYS(madvise),
        // threads and signals
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(set_tid_address),
        SCMP_SYS(gettid), SCMP_SYS(getpid), SCMP_SYS(getppid), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
        SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
        SCMP_SYS(restart_syscall),
        // time
        SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),
        SCMP_SYS(gettimeofday), SCMP_SYS(time),
        // the rest the C library asks at times
        SCMP_SYS(getrandom), SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid),
        SCMP_SYS(uname),
        // the end
        SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
    rule(SCMP_ACT_ALLOW, call, 0, none);
  }
  // Opening for reading only: no flag that writes, creates, empties or appends.
  constexpr scmp_datum_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
  rule(SCMP_ACT_ALLOW, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kWriting, 0));
  rule(SCMP_ACT_ALLOW, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, kWriting, 0));
  // Limits read, not set.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A2(SCMP_CMP_EQ, 0));
  // Threads, not processes. clone3 hides its flags from the filter: it fails,
  // and the C library makes its threads with clone instead.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
  rule(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0, none);
  // Signals to itself (its main thread's id is its process id); to another
  // process they fail.
  const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
  for (int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)}) {
    rule(SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, self));
    rule(SCMP_ACT_ERRNO(EPERM), call, 1, SCMP_A0(SCMP_CMP_NE, self));
  }
  // Every ioctl request but the two fails; those two match no rule and kill.
  rule(SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_LT, TIOCSTI));
  rule(SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_GT, TIOCLINUX));
  for (scmp_datum_t request = TIOCSTI + 1; request < TIOCLINUX; ++request) {
    rule(SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_EQ, request));
  }
  // libseccomp sets no_new_privs before it loads, which is what lets an
  // unprivileged process, in a container too, install a filter at all.
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

[[noreturn]] void run_child(const std::function<int()>& work, const Confinement& confinement, pid_t tool,
                            int pipe_fd) {
  if (!leave_the_session(tool) || !keep_only_the_pipe(pipe_fd) || !set_limits(confinement.time_limit) ||
      !keep_to(confinement.readable) || !install_filter()) {
    _exit(kNotConfinedStatus);
  }
  // A library that catches the allocator's exception would report it as
  // something else.
  std::set_new_handler([] { _exit(kOutOfMemoryStatus); });
  // _exit, not exit: nothing of the tool's own runs again in the child.
  _exit(work());
}

// ---------------------------------------------------------------------------
// The parent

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

struct Waited {
  bool timed_out = false;
  bool too_much = false;
  int status = 0;
  double cpu_seconds = 0;
};

// Everything the child sends, then how it ended. A child still at work at the
// deadline, or one that sends more than it may, is killed.
Waited collect(pid_t child, int pipe_fd, const Confinement& confinement, ChildBytes& bytes) {
  Waited end;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(confinement.time_limit);
  const int child_fd = pidfd_open(child, 0);
  char chunk[1 << 16];
  bool stop = false;
  while (!stop) {
    const Clock::time_point wake =
        confinement.watch ? std::min(deadline, Clock::now() + confinement.watch_tick) : deadline;
    if (!wait_readable(pipe_fd, wake)) {
      if (Clock::now() < deadline) {
        confinement.watch(bytes.view());
        continue;
      }
      end.timed_out = true;
      break;
    }
    const ssize_t n = read(pipe_fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    stop = n <= 0;
    if (n > 0 && (static_cast<size_t>(n) > confinement.most_bytes - bytes.size() ||
                  !bytes.append(chunk, static_cast<size_t>(n)))) {
      end.too_much = stop = true;
    }
    if (n > 0 && !end.too_much && confinement.watch) confinement.watch(bytes.view());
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

void classify(const Waited& waited, const Confinement& confinement, ConfinedEnd& end) {
  using How = ConfinedEnd::How;
  if (waited.timed_out) {
    end.how = How::kTimedOut;
  } else if (waited.too_much) {
    end.how = How::kTooMuch;
  } else if (WIFSIGNALED(waited.status)) {
    end.status = WTERMSIG(waited.status);
    const bool out_of_time = end.status == SIGXCPU ||
                             (end.status == SIGKILL && waited.cpu_seconds >= confinement.time_limit);
    end.how = out_of_time ? How::kTimedOut : end.status == SIGSYS ? How::kStopped : How::kCrashed;
  } else {
    end.status = WEXITSTATUS(waited.status);
    end.how = end.status == kOutOfMemoryStatus  ? How::kOutOfMemory
              : end.status == kNotConfinedStatus ? How::kNotConfined
                                                 : How::kExited;
  }
}

}  // namespace

ChildBytes::~ChildBytes() { free(data_); }

bool ChildBytes::append(const char* data, size_t size) {
  if (size > capacity_ - size_) {
    const size_t capacity = std::max({2 * capacity_, size_ + size, size_t{1} << 16});
    char* grown = static_cast<char*>(realloc(data_, capacity));
    if (grown == nullptr) return false;
    data_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, data, size);
  size_ += size;
  return true;
}

bool run_confined(const std::function<int()>& work, const Confinement& confinement, ConfinedEnd& end,
                  std::string& reason) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    reason = strerror(errno);
    return false;
  }
  const pid_t tool = getpid();
  const pid_t child = fork();
  if (child == 0) run_child(work, confinement, tool, pipe_fds[1]);
  close(pipe_fds[1]);
  if (child < 0) {
    reason = strerror(errno);
    close(pipe_fds[0]);
    return false;
  }
  const Waited waited = collect(child, pipe_fds[0], confinement, end.bytes);
  close(pipe_fds[0]);
  classify(waited, confinement, end);
  return true;
}

}  // namespace room_tool
