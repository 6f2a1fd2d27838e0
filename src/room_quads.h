// The loaded room and the facts of its quads that drawing and reading share:
// which quads are drawn and their corners' texture coordinates. Nothing here
// draws, so the room tool and the reader use it without GL.
#pragma once

#include <climits>

#include "texture_slots.h"

struct load_ret {
  float* vertices;      // vertex_count * coords_per_vertex numbers, row after row
  int* texture_ids;     // per quad: the slot into the texture table
  int* texture_repeat;  // per quad: how often the texture is laid along each edge
  int vertex_count;
  int coords_per_vertex;
};

// The texture coordinates run to -repeat; negating INT_MIN would overflow.
inline int negated_repeat(int repeat) { return repeat == INT_MIN ? INT_MAX : -repeat; }

// The texture coordinates of a quad's four corners, in multiples of -repeat.
inline constexpr int kCornerTexCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// The quads that are drawn: only complete ones, and none when a row is too
// short to hold x, y and z. Everything they read lies within the arrays.
inline int drawable_quad_count(const load_ret* room) {
  return room->coords_per_vertex < 3 ? 0 : room->vertex_count / 4;
}
