// The walk-through's own steps that main strings together: the room listing,
// the texture set, the event dispatch and the frame. They live outside
// main.cpp so that the tests link the very same code.
#pragma once

#include <SDL/SDL.h>

#include <cstdio>

#include "camera.h"
#include "room.h"

// Texture names by slot, all 0 until load_image fills them.
extern unsigned int test_textures[kTextureSlotCount];

// Prints every announced row of the room: its quad's slot, the position of its
// first number, then its numbers. An empty room prints nothing.
void print_room_listing(const load_ret* room, FILE* out);

// Fills every slot of test_textures from its file under Images/.
void load_image();

struct ButtonState {
  bool left_button_held = false;
  bool right_button_held = false;
};

// Acts on one event: the buttons set and clear their flags, Escape ends the
// process with status 1, everything else is dropped.
void dispatch_event(const SDL_Event& event, ButtonState& buttons);

// The two fixed roof triangles, in slot 6's texture.
void draw_roof_triangles();

// One frame: clear, move and turn the camera, draw, swap.
void draw_frame(Camera& camera, load_ret* room, const ButtonState& buttons);
