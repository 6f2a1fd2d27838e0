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
// material is shown in the mean colour of the part it uses. A face uses the
// whole image when its coordinates span at least 0.95 of a unit in s and in
// t (a tiled face spans more); the material uses part only when none of its
// faces does. Faces with coordinates that are not finite are left out; with
// none left it is false.
bool covers_part_only(const std::vector<UvBox>& faces);

// The mean colour of the whole image, and of the part the faces cover: the
// union of the faces' boxes, each wrapped into 0..1 as the tiling repeats it
// (a box that runs over an edge goes on from the other side; one spanning a
// unit or more covers the whole width or height), every pixel the box
// touches counted once. With no finite face it is the whole image's mean; an
// empty image is black.
Colour mean_colour(const RgbImage& image);
Colour mean_colour(const RgbImage& image, const std::vector<UvBox>& faces);

// A picture of one colour, 8 x 8 pixels, each channel clamped to 0..1.
RgbImage swatch(Colour colour);

// A square of one colour with a darker line along its border: 128 x 128
// pixels, the outermost ring of 4 at kGridLineShade of the colour. Tiled once
// per metre over a face, it draws the face's edges and a grid of its size.
constexpr double kGridLineShade = 0.5;
RgbImage grid(Colour colour);

// The image with every pixel at factor (0 to 1) of its value.
RgbImage shaded(const RgbImage& image, double factor);

// Writes the image as a baseline JPEG with libjpeg, quality 90, whole or
// not at all: into a temporary file beside the path, then renamed over it.
// On failure it is false with the reason, the path keeps what it held and
// the temporary file is gone.
bool write_jpeg(const std::string& path, const RgbImage& image, std::string& reason);

}  // namespace room_tool
