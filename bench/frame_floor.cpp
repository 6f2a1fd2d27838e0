// The floor of the frame-rate probe: the program's window, textures and room,
// and each frame exactly the program's GL calls for that room with nothing
// else around them (floor_frame.h). It runs in a directory laid out like the
// program's (room.raw, Images/) until it is killed. On standard error it names the GL
// driver and the texture levels it built, for the memory figures.
// With FRAME_FLOOR_POLL=1 it also empties SDL's event queue before each frame,
// which costs one SDL_PollEvent that finds nothing per frame, as the
// program's loop does: the floor of the design's loop rather than of its
// GL calls alone.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "Init.h"
#include "floor_frame.h"
#include "jpeg_floor.h"

namespace {

GLuint textures[kTextureSlotCount];

// Decoded with libjpeg's defaults and built with gluBuild2DMipmaps, filtered
// as the program's textures are.
void load_texture(const char* path, GLuint* texture) {
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  const bench::Decoded image = bench::decode_jpeg(path);
  if (image.data != nullptr) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, image.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    fprintf(stderr, "texture %s %dx%d", path, image.width, image.height);
    free(image.data);
    // What the driver was given: every level's size.
    long texels = 0;
    int levels = 0;
    for (GLint level = 0;; ++level, ++levels) {
      GLint w = 0;
      GLint h = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
      if (w == 0 || h == 0) break;
      if (level == 0) fprintf(stderr, " level0 %dx%d", w, h);
      texels += static_cast<long>(w) * h;
    }
    fprintf(stderr, " levels %d texels %ld\n", levels, texels);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

}  // namespace

int main() {
  load_ret* room = read_raw("room.raw");
  // The window, the grab (with the pointer at the centre) and the projection
  // are the program's own, so that the X server and the driver see the same.
  init_SDL();
  init_SDL_Screen();
  init_Grab_Inputs();
  init_SDL_proj_mod();
  fprintf(stderr, "gl_renderer %s\ngl_version %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
  for (int slot = 0; slot < kTextureSlotCount; ++slot) load_texture(kTextureSlots[slot].file, &textures[slot]);
  glLineWidth(2.0f);

  const char* poll_setting = getenv("FRAME_FLOOR_POLL");
  const bool poll = poll_setting != nullptr && poll_setting[0] == '1';
  SDL_Event event;
  for (;;) {
    while (poll && SDL_PollEvent(&event)) {
    }
    bench::draw_floor_frame(room, textures);
  }
}
