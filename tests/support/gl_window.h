// The program's own window and rendering state inside a test process, opened
// with the program's set-up calls, and read-back of what was drawn.
#pragma once

#include <GL/gl.h>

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

// Takes every pending SDL event, so that a test starts from an empty queue.
void drain_events();

}  // namespace testing_support
