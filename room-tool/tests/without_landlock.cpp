// without-landlock PROGRAM ARGS...: runs the program as on a kernel built
// without Landlock, where its calls fail with ENOSYS, so that the tests see
// what the child's other confinement holds by itself.
#include <seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  bool ok = filter != nullptr;
  for (int call : {SCMP_SYS(landlock_create_ruleset), SCMP_SYS(landlock_add_rule), SCMP_SYS(landlock_restrict_self)}) {
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0) == 0;
  }
  ok = ok && seccomp_load(filter) == 0;
  if (filter != nullptr) seccomp_release(filter);
  if (!ok) {
    std::fprintf(stderr, "%s: the filter that hides Landlock could not be installed\n", argv[0]);
    return 1;
  }
  execv(argv[1], argv + 1);
  std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
  return 1;
}
