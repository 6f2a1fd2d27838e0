// make_textures: draws the demo house's seven textures and writes them as JPEG
// files, named as the program's slot table names them, into the directory
// named by its only argument (created if missing).
// Every picture is procedural, from fixed seeds, so each build writes the same
// files. The tiled ones wrap seamlessly, since the room repeats them.
#include <cstdio>  // before jpeglib.h, which uses FILE and size_t

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "texture_slots.h"

namespace {

// ---- Shared helpers -----------------------------------------------------------

struct Colour {
  float r, g, b;  // 0 to 255
};

Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scaled(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

float smoothstep(float edge0, float edge1, float v) {
  const float t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

// An RGB picture, top row first, as libjpeg wants its scanlines.
class Picture {
 public:
  Picture(int width, int height)
      : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3) {}

  int width() const { return width_; }
  int height() const { return height_; }

  void set(int x, int y, Colour c) {
    unsigned char* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    p[0] = to_byte(c.r);
    p[1] = to_byte(c.g);
    p[2] = to_byte(c.b);
  }

  // Paints every pixel with paint(x, y).
  template <typename Paint>
  void fill(Paint paint) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) set(x, y, paint(x, y));
  }

  const unsigned char* row(int y) const { return &rgb_[static_cast<size_t>(y) * width_ * 3]; }

 private:
  static unsigned char to_byte(float v) {
    return static_cast<unsigned char>(std::lround(std::min(255.0f, std::max(0.0f, v))));
  }

  int width_;
  int height_;
  std::vector<unsigned char> rgb_;
};

// A fixed hash of a seed and two integers, evenly spread over [0, 1).
float hash01(uint32_t seed, int x, int y) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
               static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

int wrap(int v, int period) { return ((v % period) + period) % period; }

// Smooth value noise in [0, 1) on a lattice of period_x by period_y cells that
// repeats, so a picture spanning whole periods tiles without seams.
float value_noise(uint32_t seed, float x, float y, int period_x, int period_y) {
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const float fx = smoothstep(0.0f, 1.0f, x - x0);
  const float fy = smoothstep(0.0f, 1.0f, y - y0);
  auto corner = [&](int dx, int dy) {
    return hash01(seed, wrap(x0 + dx, period_x), wrap(y0 + dy, period_y));
  };
  const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * fx;
  const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * fx;
  return top + (bottom - top) * fy;
}

// Octaves of value noise over the picture: u and v run 0 to 1 across it, the
// first octave has cells_x by cells_y cells. Result in [0, 1).
float fractal_noise(uint32_t seed, float u, float v, int cells_x, int cells_y, int octaves) {
  float sum = 0.0f;
  float weight = 0.5f;
  float total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * value_noise(seed + i, u * cells_x, v * cells_y, cells_x, cells_y);
    total += weight;
    weight *= 0.5f;
    cells_x *= 2;
    cells_y *= 2;
  }
  return sum / total;
}

// Wood whose grain runs along x: rings dark lines across the height, bent
// slowly by noise, over fine fibres. u and v run 0 to 1 across the tile, so
// the grain wraps.
Colour wood(uint32_t seed, float u, float v, Colour light, Colour dark, int rings) {
  const float bend = fractal_noise(seed, u, v, 2, 1, 3) - 0.5f;
  const float ring = v * rings + bend * 1.4f;
  const float band = 0.5f + 0.5f * std::sin(ring * 6.2831853f);
  const float fibre = fractal_noise(seed + 17, u, v, 3, 24 * rings, 2);
  return mix(light, dark, clamp01(0.6f * band * band * band + 0.5f * fibre - 0.1f));
}

bool write_jpeg(const std::string& path, const Picture& picture, int quality) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width());
  cinfo.image_height = static_cast<JDIMENSION>(picture.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

// ---- The pictures -----------------------------------------------------------

// Red bricks in stretcher bond with pale mortar: six courses of 40 pixels,
// bricks 120 long, every other course shifted by half a brick.
Picture wall_bricks() {
  Picture p(240, 240);
  constexpr int kCourse = 40;
  constexpr int kBrick = 120;
  constexpr int kMortar = 4;
  const Colour mortar{196, 188, 170};
  p.fill([&](int x, int y) {
    const int course = y / kCourse;
    const int shifted = x + (course % 2) * kBrick / 2;
    const int brick = wrap(shifted / kBrick, p.width() / kBrick);
    const int bx = wrap(shifted, kBrick);
    const int by = y % kCourse;
    const float u = float(x) / p.width();
    const float v = float(y) / p.height();
    const float grit = fractal_noise(11, u, v, 24, 24, 3);
    if (bx < kMortar || by < kMortar) return scaled(mortar, 0.85f + 0.3f * grit);
    const float tone = hash01(7, brick, course);
    const Colour brick_colour = mix(Colour{150, 58, 40}, Colour{186, 92, 60}, tone);
    // A little darker toward the lower edge, as weathered brick is.
    const float shade = 1.0f - 0.12f * float(by) / kCourse;
    return scaled(brick_colour, shade * (0.82f + 0.36f * grit));
  });
  return p;
}

// Light oak board, grain along the length: the shelf and the mantel.
Picture shelf_wood() {
  Picture p(400, 100);
  p.fill([&](int x, int y) {
    return wood(23, float(x) / p.width(), float(y) / p.height(), Colour{214, 170, 112},
                Colour{150, 100, 56}, 5);
  });
  return p;
}

// Darker walnut for the chair: legs, slats and rails all take it lengthwise.
Picture chair_wood() {
  Picture p(320, 80);
  p.fill([&](int x, int y) {
    return wood(41, float(x) / p.width(), float(y) / p.height(), Colour{128, 74, 44},
                Colour{66, 34, 20}, 4);
  });
  return p;
}

// A six-panel door of painted green wood with a brass knob near its left
// edge, the edge that swings. Laid once on the door, so it need not tile.
Picture panelled_door() {
  Picture p(160, 400);
  const Colour paint{46, 96, 66};
  struct Panel {
    int left, top, right, bottom;
  };
  const Panel panels[] = {{26, 26, 74, 120},  {86, 26, 134, 120},  {26, 140, 74, 250},
                          {86, 140, 134, 250}, {26, 270, 74, 376}, {86, 270, 134, 376}};
  constexpr int kBevel = 7;
  p.fill([&](int x, int y) {
    const float u = float(x) / p.width();
    const float v = float(y) / p.height();
    // Vertical grain under the paint.
    const float grain = fractal_noise(5, v, u, 6, 40, 2);
    float light = 0.9f + 0.2f * grain;
    for (const Panel& panel : panels) {
      if (x < panel.left || x >= panel.right || y < panel.top || y >= panel.bottom) continue;
      const int to_left = x - panel.left, to_right = panel.right - 1 - x;
      const int to_top = y - panel.top, to_bottom = panel.bottom - 1 - y;
      const int nearest = std::min(std::min(to_left, to_right), std::min(to_top, to_bottom));
      if (nearest < kBevel) {
        // The bevel catches light from the upper left.
        if (nearest == to_top || nearest == to_left) light *= 1.25f;
        else light *= 0.7f;
      } else {
        light *= 1.05f;
      }
    }
    // The gap between door and frame.
    if (x < 3 || x >= p.width() - 3 || y < 3 || y >= p.height() - 3) light *= 0.35f;
    Colour c = scaled(paint, light);
    // The knob: a brass disc lit from the upper left.
    const float dx = x - 14.0f, dy = y - 212.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r < 8.0f) {
      const float hl = clamp01(1.0f - std::sqrt((dx + 3) * (dx + 3) + (dy + 3) * (dy + 3)) / 8.0f);
      c = mix(Colour{150, 112, 40}, Colour{255, 236, 160}, hl);
    } else if (r < 9.5f) {
      c = scaled(paint, 0.4f);
    }
    return c;
  });
  return p;
}

// Flames rising from two logs in front of the sooty back of the hearth.
Picture hearth_fire() {
  Picture p(250, 250);
  const Colour soot{40, 30, 26};
  p.fill([&](int x, int y) {
    const float u = float(x) / p.width();
    const float v = float(y) / p.height();
    const float grit = fractal_noise(31, u, v, 16, 16, 3);
    // Dark bricks behind the fire, blacker toward the top.
    const bool joint = y % 25 < 2 || (x + (y / 25 % 2) * 30) % 60 < 2;
    Colour c = scaled(soot, (joint ? 0.55f : 1.0f) * (0.7f + 0.5f * grit) * (0.6f + 0.6f * v));
    // Heat: strongest low and in the middle, torn into tongues by noise.
    const float across = (u - 0.5f) / 0.42f;
    const float height = (0.9f - v) / 0.75f;
    const float tongues = fractal_noise(37, u, v * 0.6f, 7, 3, 4);
    const float heat = (1.0f - across * across) * (1.15f - height) - 0.55f * tongues * height -
                       0.15f;
    if (heat > 0.0f) {
      Colour flame;
      if (heat < 0.25f) flame = mix(Colour{120, 20, 8}, Colour{230, 80, 20}, heat / 0.25f);
      else if (heat < 0.5f) flame = mix(Colour{230, 80, 20}, Colour{255, 180, 40}, (heat - 0.25f) / 0.25f);
      else flame = mix(Colour{255, 180, 40}, Colour{255, 245, 190}, clamp01((heat - 0.5f) / 0.35f));
      c = mix(c, flame, smoothstep(0.0f, 0.08f, heat));
    }
    // Two logs across the bottom, lit from above by the fire.
    struct Log {
      float left, right, y, radius;
    };
    const Log logs[] = {{40.0f, 205.0f, 212.0f, 11.0f}, {22.0f, 228.0f, 234.0f, 13.0f}};
    for (const Log& log : logs) {
      const float along = std::min(log.right, std::max(log.left, float(x)));
      const float dx = x - along, dy = y - log.y;
      if (dx * dx + dy * dy >= log.radius * log.radius) continue;
      const float bark = fractal_noise(43, u, v, 30, 8, 3);
      const float up = -dy / log.radius;  // 1 on top, -1 underneath
      c = scaled(Colour{88, 56, 34}, (0.45f + 0.5f * bark) * (0.75f + 0.35f * up));
      if (up > 0.55f) c = mix(c, Colour{240, 120, 40}, 0.45f * (up - 0.55f) / 0.45f);
      if (bark > 0.72f) c = mix(c, Colour{255, 140, 30}, 0.8f);  // embers in the bark
    }
    return c;
  });
  return p;
}

// Stone flags, for the floor inside and the ground outside alike: two courses
// across each tile, each course cut into two flags at its own places, with
// dark joints where moss grows. Every flag has its own tone of sandstone.
Picture stone_flags() {
  Picture p(256, 256);
  constexpr int kCourse = 128;
  constexpr int kJoint = 5;
  // Where each course's two flags meet and where the tile wraps into the next.
  const int cuts[][2] = {{40, 168}, {104, 226}};
  p.fill([&](int x, int y) {
    const int course = y / kCourse;
    const int* cut = cuts[course];
    const int flag = (x >= cut[0] && x < cut[1]) ? 1 : 0;
    const int to_cut = std::min(std::abs(x - cut[0]), std::abs(x - cut[1]));
    const int to_course = std::min(y % kCourse, kCourse - 1 - y % kCourse);
    const float u = float(x) / p.width();
    const float v = float(y) / p.height();
    const float grit = fractal_noise(71, u, v, 16, 16, 4);
    const int edge = std::min(to_cut, to_course);
    if (edge < kJoint / 2 + 1) {
      const float moss = fractal_noise(73, u, v, 8, 8, 2);
      return scaled(mix(Colour{58, 56, 44}, Colour{70, 86, 44}, moss), 0.8f + 0.4f * grit);
    }
    const float tone = hash01(79, flag, course);
    const Colour stone = mix(Colour{150, 140, 118}, Colour{190, 176, 146}, tone);
    // Worn smooth in the middle, a little darker toward the edges.
    const float rim = 1.0f - 0.18f * (1.0f - smoothstep(0.0f, 14.0f, float(edge)));
    const float stain = fractal_noise(83 + flag + 2 * course, u, v, 4, 4, 3);
    return scaled(stone, rim * (0.8f + 0.25f * grit) * (0.9f + 0.15f * stain));
  });
  return p;
}

// Clay roof tiles: four courses of eight tiles, every other course shifted
// by half a tile. Each tile is lit toward its lower edge, and the course
// above casts a shadow across its top. Upright, the eaves are at the bottom.
Picture roof_tiles() {
  Picture p(320, 240);
  constexpr int kCourse = 60;
  constexpr int kTile = 40;
  p.fill([&](int x, int y) {
    const int course = y / kCourse;
    const int shifted = x + (course % 2) * kTile / 2;
    const int tile = wrap(shifted / kTile, p.width() / kTile);
    const int tx = wrap(shifted, kTile);
    const float ty = float(y % kCourse) / kCourse;
    const float u = float(x) / p.width();
    const float v = float(y) / p.height();
    const float grit = fractal_noise(67, u, v, 20, 16, 3);
    const Colour clay = mix(Colour{168, 70, 42}, Colour{204, 108, 58}, hash01(61, tile, course));
    float light = 0.7f + 0.4f * ty;
    // Rounded across: the tile's middle stands out.
    const float across = (tx - kTile / 2.0f) / (kTile / 2.0f);
    light *= 1.0f - 0.25f * across * across;
    if (ty < 0.12f) light *= 0.45f + 0.4f * ty / 0.12f;
    if (tx < 2) light *= 0.4f;
    return scaled(clay, light * (0.85f + 0.3f * grit));
  });
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  // By slot: the picture that fills it; its file name is the slot's own.
  Picture (*const painters[kTextureSlotCount])() = {
      wall_bricks, shelf_wood, panelled_door, hearth_fire, chair_wood, stone_flags, roof_tiles,
  };
  constexpr int kQuality = 90;
  for (int slot = 0; slot < kTextureSlotCount; ++slot) {
    const std::string name = std::filesystem::path(kTextureSlots[slot].file).filename().string();
    if (!write_jpeg(dir + "/" + name, painters[slot](), kQuality)) return 1;
  }
  return 0;
}
