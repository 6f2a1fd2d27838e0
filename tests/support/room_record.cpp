/*
 * Prints a room's listing into a memory stream and returns the text as a string.
 */
#include "room_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "walkthrough.h"

namespace testing_support {

std::string listing_of(const load_ret* room) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&bytes, &size);
  if (out == nullptr) {
    ADD_FAILURE() << "open_memstream failed";
    return "";
  }
  print_room_listing(room, out);
  // Closing brings bytes and size up to date; the buffer still has to be freed.
  fclose(out);
  std::string listing(bytes, size);
  free(bytes);
  return listing;
}

}  // namespace testing_support
