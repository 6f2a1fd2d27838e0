/*
 * Tests draw through the program's own SDL and OpenGL set-up, then use these functions to copy
 * pixels or texels out of GL into plain vectors. Everything acts on the one current GL context, so
 * open_program_window has to run before any read-back. The pack alignment is saved and restored
 * around each read, while the read buffer and texture binding stay as the calls leave them.
 */
#include "gl_window.h"

#include <SDL/SDL.h>

#include "Init.h"

namespace testing_support {

void open_program_window() {
  static bool opened = false;
  if (!opened) {
    init_SDL();
    init_SDL_Screen();
    init_Grab_Inputs();
    init_SDL_proj_mod();
    opened = true;
  }
  glMatrixMode(GL_MODELVIEW);
}

Screenshot read_back_buffer() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3);
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // SDL on top of SDL2 has the program draw into a framebuffer object of its
  // own, which each swap stretches onto the window; its colour is attachment 0.
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glReadBuffer(framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
  glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  Screenshot shot;
  shot.width = kWindowWidth;
  shot.height = kWindowHeight;
  shot.pixels.resize(static_cast<size_t>(kWindowWidth) * kWindowHeight);
  // GL rows run bottom up.
  for (int y = 0; y < kWindowHeight; ++y) {
    // GL row 0 is the bottom one, so y = 0 takes row 599 and y = 599 takes row 0.
    const uint8_t* row = bytes.data() + static_cast<size_t>(kWindowHeight - 1 - y) * kWindowWidth * 3;
    for (int x = 0; x < kWindowWidth; ++x) {
      shot.pixels[static_cast<size_t>(y) * kWindowWidth + x] = Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
  }
  return shot;
}

void drain_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
}

// The texture is still bound on return; a test that depends on the earlier binding can note it
// with bound_texture first.
TextureLevel read_texture(GLuint name, GLint level) {
  TextureLevel texture;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &texture.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &texture.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &texture.internal_format);
  if (texture.width > 0 && texture.height > 0) {
    texture.rgb.resize(3 * static_cast<size_t>(texture.width) * texture.height);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows must be packed without gaps to fit rgb: at an alignment of 4, a 3 by 2 image would need
    // 12 + 9 = 21 bytes, but the vector holds 18.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texture.rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  }
  return texture;
}

GLint bound_texture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return name;
}

}  // namespace testing_support
