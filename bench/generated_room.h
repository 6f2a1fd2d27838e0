// Rooms of any size for the benchmarks and the frame-rate probe: one wall at
// z = -5, facing the start camera and centred on its line of sight, tiled by
// n square quads of one fixed size (about 1.5 pixels from the start camera),
// so that a larger room is more of the same quads and not smaller ones. Each
// row of tiles wears one texture (slots 0 to 5 in turn), as a wall tiled by
// hand would, so neighbouring quads mostly share their texture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

constexpr double kTileSize = 0.1;
constexpr double kWallCentreX = 2.0;
constexpr double kWallCentreY = 4.0;
constexpr double kWallAspect = 1.6;  // width over height
constexpr double kWallZ = -5.0;
constexpr int kWallSlots = 6;

// Writes a room of `quads` quads (4 rows each, 3 numbers per row) to path.
inline bool write_wall_room(const std::string& path, long quads) {
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  const long columns = std::max(1L, std::lround(std::sqrt(quads * kWallAspect)));
  const long tile_rows = (quads + columns - 1) / columns;
  const double left = kWallCentreX - columns * kTileSize / 2;
  const double bottom = kWallCentreY - tile_rows * kTileSize / 2;
  const double s = kTileSize;
  fprintf(out, "%ld,3\n", quads * 4);
  for (long q = 0; q < quads; ++q) {
    const long row = q / columns;
    const double x = left + (q % columns) * s;
    const double y = bottom + row * s;
    fprintf(out, "%.6g,%.6g,%g,%ld,1\n", x, y, kWallZ, row % kWallSlots);
    fprintf(out, "%.6g,%.6g,%g\n", x, y + s, kWallZ);
    fprintf(out, "%.6g,%.6g,%g\n", x + s, y + s, kWallZ);
    fprintf(out, "%.6g,%.6g,%g\n", x + s, y, kWallZ);
  }
  return fclose(out) == 0;
}

}  // namespace bench
