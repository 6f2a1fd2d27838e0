// The room reader's numbers against strtof and atof on the fuzzer's bytes: the
// bytes are a quad's first row, and every field must start and end where the
// C library's reading puts it and store the value it gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "first_row.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string row(reinterpret_cast<const char*>(data), size);
  const testing_support::FirstRow expected = testing_support::expected_first_row(row);
  const testing_support::FirstRow read = testing_support::read_first_row(row);
  if (!(read == expected)) {
    fprintf(stderr, "read:     %s\nexpected: %s\n", describe(read).c_str(), describe(expected).c_str());
    abort();
  }
  return 0;
}
