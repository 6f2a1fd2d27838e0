// The image decoders, BMP and JPEG, into plain pixel rows. A new format is a
// decoder here and one more test in load_image_file; the upload never changes.
#pragma once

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

// The decoder that the file's name asks for: loadJPG for a name holding
// ".jpg", loadBMP for one holding ".bmp" (the bitmap wins when it holds both).
// Null when neither can read it, or the name holds neither.
image_data* load_image_file(const char* path);
