// Start-up services: the window and its fixed rendering state, the room file
// loader, the image decoders and the upload of an image into a texture.
#pragma once

#include <cstdio>

#include "room.h"

// ---- Window and rendering setup -------------------------------------------
// Called once each, in this order. The first two end the process with status 1
// and one line on standard error when SDL fails.
void init_SDL();
void init_SDL_Screen();
void init_Grab_Inputs();
void init_SDL_proj_mod();

// ---- Room file ------------------------------------------------------------
// Never returns null: a missing or unreadable file gives an empty room. A
// line longer than 64 MiB ends the reading, with one line on standard error.
load_ret* read_raw(const char* path);
// The parser behind read_raw, on an open stream that name stands for in the
// message; the stream stays open.
load_ret* read_raw_stream(FILE* file, const char* name);

// ---- Image loaders ----------------------------------------------------------
// height tightly packed rows of width pixels, top row first, channels bytes
// per pixel. Released by the caller: data first, then the record.
struct image_data {
  int channels;
  int width;
  int height;
  unsigned char* data;
};

// Both return null when the file can't be loaded, after a message.
image_data* loadBMP(const char* path);
image_data* loadJPG(const char* path);
void free_image(image_data* image);

// ---- Textures ---------------------------------------------------------------
// Generates a texture name into table[slot], binds it and fills it from the
// file when one of the loaders can read it. Needs a current GL context.
void load_image_into_texture(const char* path, unsigned int* table, int slot);
