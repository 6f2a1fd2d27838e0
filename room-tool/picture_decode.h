// A texture file's bytes decoded by stb (PNG, JPEG, BMP, TGA, GIF, PSD, HDR,
// PIC, PNM), 3 bytes a pixel, rows top first.
#pragma once

#include <cstddef>
#include <string>

namespace room_tool {

// The pixels, to be freed with free_picture, or null with the reason of the
// decoder that took the bytes ("unknown image type" when none did).
unsigned char* decode_picture(const unsigned char* bytes, size_t size, int& width, int& height,
                              std::string& reason);
void free_picture(unsigned char* pixels);

}  // namespace room_tool
