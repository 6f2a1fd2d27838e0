// The floor's frame: exactly the GL calls that walkthrough makes for a room
// each frame, with nothing around them (no events, no pointer, no camera
// maths: the start camera's look-at, which walkthrough's camera keeps while
// the pointer stays still), and the swap. Shared by the floor loop of the
// frame-rate probe and the frame benchmark.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL/SDL.h>

#include "room.h"
#include "walkthrough.h"

namespace bench {

// The camera as the program starts it, made once.
inline const Camera& start_view() {
  static const Camera start = start_camera();
  return start;
}

inline void draw_floor_gable(float z) {
  glPushMatrix();
  glBegin(GL_POLYGON);
  glTexCoord2i(0, 0);
  glVertex3f(-0.2f, 10.0f, z);
  glTexCoord2i(0, -2);
  glVertex3f(5.0f, 12.0f, z);
  glTexCoord2i(-2, -2);
  glVertex3f(10.2f, 10.0f, z);
  glEnd();
  glPopMatrix();
}

// textures: the texture names by slot.
inline void draw_floor_frame(const load_ret* room, const GLuint* textures) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  const Camera& start = start_view();
  gluLookAt(start.Position.x, start.Position.y, start.Position.z, start.View.x, start.View.y, start.View.z,
            start.Up_Vector.x, start.Up_Vector.y, start.Up_Vector.z);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const int coords = room->coords_per_vertex;
  const int quads = coords >= 3 ? room->vertex_count / 4 : 0;
  const float* row = room->vertices;
  for (int q = 0; q < quads; ++q) {
    const GLint n = -room->texture_repeat[q];
    glBindTexture(GL_TEXTURE_2D, textures[room->texture_ids[q]]);
    glPushMatrix();
    glBegin(GL_POLYGON);
    glTexCoord2i(0, 0);
    glVertex3fv(row);
    row += coords;
    glTexCoord2i(0, n);
    glVertex3fv(row);
    row += coords;
    glTexCoord2i(n, n);
    glVertex3fv(row);
    row += coords;
    glTexCoord2i(n, 0);
    glVertex3fv(row);
    row += coords;
    glEnd();
    glPopMatrix();
  }
  glBindTexture(GL_TEXTURE_2D, textures[kRoofSlot]);
  draw_floor_gable(0.0f);
  draw_floor_gable(-30.0f);
  SDL_GL_SwapBuffers();
}

}  // namespace bench
