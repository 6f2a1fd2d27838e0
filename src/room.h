// The loaded room and its per-frame drawing. Each quad is one immediate-mode
// polygon with its own bind: nothing stays on the GL side between frames.
#pragma once

#include <GL/gl.h>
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
inline GLint negated_repeat(int repeat) { return repeat == INT_MIN ? INT_MAX : -repeat; }

// The texture coordinates of a quad's four corners, in multiples of -repeat.
inline constexpr GLint kCornerTexCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// A slot outside the table draws with texture name 0, that is untextured.
inline GLuint texture_for_slot(const unsigned int* textures, int slot) {
  return slot >= 0 && slot < kTextureSlotCount ? textures[slot] : 0;
}

// The quads that are drawn: only complete ones, and none when a row is too
// short to hold x, y and z. Everything they read lies within the arrays.
inline int drawable_quad_count(const load_ret* room) {
  return room->coords_per_vertex < 3 ? 0 : room->vertex_count / 4;
}

inline void glVertexPtr(load_ret* room, unsigned int* textures) {
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const int coords = room->coords_per_vertex;
  const int quads = drawable_quad_count(room);
  for (int q = 0; q < quads; ++q) {
    const GLint n = negated_repeat(room->texture_repeat[q]);
    glBindTexture(GL_TEXTURE_2D, texture_for_slot(textures, room->texture_ids[q]));
    glPushMatrix();
    glBegin(GL_POLYGON);
    const float* row = room->vertices + static_cast<long>(q) * 4 * coords;
    for (int corner = 0; corner < 4; ++corner, row += coords) {
      glTexCoord2i(kCornerTexCoords[corner][0] * n, kCornerTexCoords[corner][1] * n);
      glVertex3fv(row);
    }
    glEnd();
    glPopMatrix();
  }
}
