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
// The program keeps its room to the end; tools and tests release theirs.
void free_room(load_ret* room);
// The parser behind read_raw, on an open stream that name stands for in the
// message; the stream stays open.
load_ret* read_raw_stream(FILE* file, const char* name);

// What the parser meets as it reads, for tools that point at a place in the
// file: each line as it was read, the header's counts once they are
// known, every field where it starts and where its number ends (the same
// place when no number could be read, the line's end when the line has run
// out) and what is left unread of each line. The program reads without one.
class RoomReadWatcher {
 public:
  enum class Field { kRowCount, kNumbersPerRow, kNumber, kSlot, kRepeat };
  virtual ~RoomReadWatcher() = default;
  virtual void line(const char* text, size_t length) = 0;
  virtual void header(int rows, int coords) = 0;
  virtual void field(Field field, const char* at, const char* after) = 0;
  virtual void line_end(const char* rest, const char* end) = 0;
};
load_ret* read_raw_stream(FILE* file, const char* name, RoomReadWatcher& watcher);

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
