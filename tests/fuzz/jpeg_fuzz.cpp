// The JPEG loader on arbitrary bytes. On a fatal error in the data libjpeg
// prints its message and ends the process through exit(), which is the
// loader's intended behaviour, not a finding. libFuzzer would report such an
// exit as a crash and save the input, once every few inputs; instead, an exit
// from inside the loader ends the process quietly with status 0, and tools/fuzz
// runs this target in fork mode (-fork=N), where a job that ends is followed
// by the next. Sanitizer reports, timeouts, leaks and memory limits don't go
// through exit() and are reported as usual.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Init_images.h"
#include "input_file.h"
#include "quiet_stderr.h"

namespace {

// Standard error as it was before the program's own output was silenced.
int report_fd = 2;
volatile bool inside_loader = false;
size_t executions = 0;

// Registered at the first input, after libFuzzer's own exit handler, so it
// runs before that one.
void end_quietly_after_libjpeg() {
  if (!inside_loader) return;
  // The fork-mode parent counts a job's inputs from this line of its log,
  // which libFuzzer itself would print at a normal end.
  char note[256];
  const int length = snprintf(note, sizeof note,
                              "INFO: libjpeg ended the process on a fatal error in the data "
                              "(expected; run with -fork=N to go on fuzzing)\n"
                              "stat::number_of_executed_units: %zu\n",
                              executions);
  if (length > 0 && write(report_fd, note, static_cast<size_t>(length)) < 0) {
    // Nothing more to tell.
  }
  _Exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  report_fd = dup(2);
  if (report_fd < 0) report_fd = 2;
  fuzzing::quiet_program_stderr(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ++executions;
  // libFuzzer tries an empty input first in every process, and on an empty
  // file libjpeg ends the process: every fork job would end before it fuzzed.
  if (size == 0) return 0;
  static fuzzing::InputFile file;
  static const bool registered = atexit(end_quietly_after_libjpeg) == 0;
  if (!registered) abort();
  const char* path = file.hold(data, size);
  inside_loader = true;
  image_data* image = loadJPG(path);
  inside_loader = false;
  free_image(image);
  return 0;
}
