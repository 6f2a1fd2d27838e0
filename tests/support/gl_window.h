// The program's own window and rendering state inside a test process, opened
// with the program's set-up calls, and read-back of what was drawn.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xdisplay.h"

namespace testing_support {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

// Runs init_SDL, init_SDL_Screen, init_Grab_Inputs and init_SDL_proj_mod once
// per process; later calls only make sure the model-view matrix is current.
void open_program_window();

// The colour buffer being drawn (the back buffer), top row first.
Screenshot read_back_buffer();

// One level of a texture as GL holds it.
struct TextureLevel {
  GLint width = 0;
  GLint height = 0;
  GLint internal_format = 0;
  std::vector<uint8_t> rgb;  // rows from t = 0 up, tightly packed

  Rgb at(int x, int y) const {
    const size_t i = 3 * (static_cast<size_t>(y) * width + x);
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Binds name and reads one of its levels; a level without an image has
// width 0 and no texels.
TextureLevel read_texture(GLuint name, GLint level = 0);

// The name bound to GL_TEXTURE_2D.
GLint bound_texture();

// Takes every pending SDL event, so that a test starts from an empty queue.
void drain_events();

}  // namespace testing_support
