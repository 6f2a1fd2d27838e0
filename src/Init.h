// Start-up services: the window and its fixed rendering state and the upload
// of an image into a texture, with the room reader (Init_room_file.h) and the
// image decoders (Init_images.h) that main needs beside them.
#pragma once

#include "Init_images.h"
#include "Init_room_file.h"

// Called once each, in this order. The first two end the process with status 1
// and one line on standard error when SDL fails.
void init_SDL();
void init_SDL_Screen();
void init_Grab_Inputs();
void init_SDL_proj_mod();

// Generates a texture name into table[slot], binds it and fills it from the
// file when load_image_file can read it. Needs a current GL context.
void load_image_into_texture(const char* path, unsigned int* table, int slot);
