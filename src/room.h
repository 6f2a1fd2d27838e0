// The loaded room (room_quads.h) and its per-frame drawing. Each quad is one
// immediate-mode polygon with its own bind: nothing stays on the GL side
// between frames.
#pragma once

#include <GL/gl.h>

#include "room_quads.h"

// A slot outside the table draws with texture name 0, that is untextured.
inline GLuint texture_for_slot(const unsigned int* textures, int slot) {
  return slot >= 0 && slot < kTextureSlotCount ? textures[slot] : 0;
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
