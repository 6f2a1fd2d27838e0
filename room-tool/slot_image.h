// The pictures a room folder's slots get: a material's own texture, or a
// small picture of its colour, written as the JPEG files the program loads.
#pragma once

#include <string>
#include <vector>

#include "rgb_image.h"

namespace room_tool {

// The bounds of one face's texture coordinates, as the model gives them
// (t counts up from the image's bottom row).
struct UvBox {
  double s0 = 0, t0 = 0, s1 = 0, t1 = 0;
};

// True when the faces use only part of the image, as faces on a texture
// atlas do: the room tiles a whole texture over each quad, so such a
// material is shown in the mean colour of the part it uses.
bool covers_part_only(const std::vector<UvBox>& faces);

// The mean colour of the whole image, and of the part the faces cover.
Colour mean_colour(const RgbImage& image);
Colour mean_colour(const RgbImage& image, const std::vector<UvBox>& faces);

// A small picture of one colour.
RgbImage swatch(Colour colour);

// Writes the image as a baseline JPEG with libjpeg, whole or not at all.
bool write_jpeg(const std::string& path, const RgbImage& image, std::string& reason);

}  // namespace room_tool
