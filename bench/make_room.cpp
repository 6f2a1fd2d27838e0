// make_room QUADS PATH: writes the benchmarks' wall room of QUADS quads.
#include <cstdio>
#include <cstdlib>

#include "generated_room.h"

int main(int argc, char** argv) {
  if (argc != 3 || atol(argv[1]) < 0) {
    fprintf(stderr, "usage: %s QUADS PATH\n", argv[0]);
    return 2;
  }
  if (!bench::write_wall_room(argv[2], atol(argv[1]))) {
    perror(argv[2]);
    return 1;
  }
  return 0;
}
