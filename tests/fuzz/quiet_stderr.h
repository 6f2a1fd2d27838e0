// The loaders write a line to standard error for every input they refuse,
// which would bury the fuzzer's own report. libFuzzer writes through the same
// stream, so closing it here would silence the fuzzer too; instead its own
// -close_fd_mask=2 is turned on, which keeps a copy of standard error for the
// fuzzer's and the sanitizers' reports and sends the program's to /dev/null.
// An explicit -close_fd_mask on the command line wins.
#pragma once

#include <cstring>

namespace fuzzing {

inline void quiet_program_stderr(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (strncmp((*argv)[i], "-close_fd_mask=", 15) == 0) return;
  }
  // The new argument vector lives as long as the process: libFuzzer keeps it.
  static char flag[] = "-close_fd_mask=2";
  char** args = new char*[*argc + 2];
  args[0] = (*argv)[0];
  args[1] = flag;
  for (int i = 1; i < *argc; ++i) args[i + 1] = (*argv)[i];
  args[*argc + 1] = nullptr;
  *argv = args;
  ++*argc;
}

}  // namespace fuzzing
