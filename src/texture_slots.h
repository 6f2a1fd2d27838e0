// The texture table's slots, listed once for the program, the room tool, the
// texture generator, the build and the benchmarks: the number a quad names
// (the index), the file that fills it and the slot's word (material names in
// models, keys in the tool's reports).
#pragma once

constexpr int kTextureSlotCount = 7;

struct TextureSlot {
  const char* file;  // relative to the working directory
  const char* word;
};

inline constexpr TextureSlot kTextureSlots[kTextureSlotCount] = {
    {"Images/wall2.jpg", "wall"}, {"Images/shelf2.jpg", "shelf"}, {"Images/door.jpg", "door"},
    {"Images/fire2.jpg", "fire"}, {"Images/chair.jpg", "chair"},  {"Images/floor.jpg", "floor"},
    {"Images/roof.jpg", "roof"},
};

// The roof triangles are drawn in this slot's texture.
constexpr int kRoofSlot = 6;
