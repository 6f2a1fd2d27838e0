// The room loader on arbitrary bytes, then the listing, then every read the
// renderer makes for the quads it draws, so that AddressSanitizer checks all of
// them against the arrays the loader sized.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Init_room_file.h"
#include "room.h"
#include "walkthrough.h"

namespace {

// A texture table of seven entries, like test_textures; a global, so that
// AddressSanitizer catches a slot read outside it.
const unsigned int kTextureNames[kTextureSlotCount] = {11, 12, 13, 14, 15, 16, 17};

volatile float float_sink;
volatile unsigned int int_sink;

// What glVertexPtr reads, in its order and with its indexing, without GL.
void read_like_the_renderer(const load_ret* room) {
  const int coords = room->coords_per_vertex;
  const int quads = drawable_quad_count(room);
  for (int q = 0; q < quads; ++q) {
    int_sink = int_sink + static_cast<unsigned int>(negated_repeat(room->texture_repeat[q]));
    int_sink = int_sink + texture_for_slot(kTextureNames, room->texture_ids[q]);
    const float* row = room->vertices + static_cast<long>(q) * 4 * coords;
    for (int corner = 0; corner < 4; ++corner, row += coords) {
      // glVertex3fv takes the row's first three numbers.
      float_sink = float_sink + row[0] + row[1] + row[2];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* const null_stream = fopen("/dev/null", "w");
  if (null_stream == nullptr) abort();
  // An empty input is an empty file: a stream at its end from the start.
  static char no_byte = 0;
  void* bytes = size > 0 ? const_cast<uint8_t*>(data) : static_cast<void*>(&no_byte);
  FILE* in = fmemopen(bytes, size, "r");
  if (in == nullptr) abort();

  load_ret* room = read_raw_stream(in, "room.raw");
  fclose(in);
  print_room_listing(room, null_stream);
  read_like_the_renderer(room);
  free_room(room);
  return 0;
}
