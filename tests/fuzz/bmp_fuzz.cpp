// The bitmap loader on arbitrary bytes: SDL's decoder, then the loader's own
// walk over the decoded surface.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Init_images.h"
#include "input_file.h"
#include "quiet_stderr.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::quiet_program_stderr(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::InputFile file;
  free_image(loadBMP(file.hold(data, size)));
  return 0;
}
