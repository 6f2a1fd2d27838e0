// Small models of our own, written by the tests, for the tool to turn into
// rooms: each shows one thing a model brings (a declared unit, a texture
// beside it or inside it, plain colours, many materials, an atlas, a missing
// file). Every writer puts its files into dir and returns the model's path.
//
// What Debian's Assimp 5.2.5 makes of them, as the tests in fixtures_test.cpp
// pin it (read with aiProcess_ValidateDataStructure alone, as import reads):
// - glTF/GLB: coordinates as written (metres), no unit in the metadata. The
//   base colour texture is listed under both aiTextureType_DIFFUSE and
//   aiTextureType_BASE_COLOR, as "*0" for the first embedded image;
//   aiScene::mTextures[0] holds the PNG's bytes unchanged (mHeight 0, mWidth
//   the byte count, achFormatHint "png"), GetEmbeddedTexture("*0") finds it.
//   AI_MATKEY_COLOR_DIFFUSE and AI_MATKEY_BASE_COLOR both hold the base
//   colour factor (1 1 1 when the file gives none). An unnamed default
//   material is appended after the file's. Texture coordinates come with v
//   flipped, counted up from the image's bottom as in OBJ. The cube is 24
//   corners and 12 triangles, which import joins into 6 quads.
// - OBJ: a "DefaultMaterial" (diffuse 0.6) comes first. Kd is
//   AI_MATKEY_COLOR_DIFFUSE alone, no AI_MATKEY_BASE_COLOR; map_Kd is a
//   diffuse texture alone, its name as written ("TEST.PNG" for test.png: no
//   file is looked for), so a missing file is no error. No unit.
// - COLLADA: <unit meter="0.01"/> is applied as a scale of the root node's
//   transformation; the meshes keep the file's numbers. import follows the
//   nodes, so the 200 cm box is a room of 2 units. aiProcess_GlobalScale
//   leaves it as it is, no "UnitScaleFactor" is in the metadata, and 5.2.5
//   has no property to leave the unit out. The colour is a diffuse colour.
// - FBX: GlobalSettings' UnitScaleFactor (centimetres per unit) comes as the
//   scene metadata "UnitScaleFactor", a float, and as import reads nothing
//   is scaled (the 100 cm box is a room of 100 units).
//   AI_CONFIG_FBX_CONVERT_TO_M alone changes nothing; aiProcess_GlobalScale
//   scales the meshes by UnitScaleFactor / 100, once with or without that
//   option, the root staying the identity and the metadata unchanged.
//   Material DiffuseColor is AI_MATKEY_COLOR_DIFFUSE, no base colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace room_tool_test {

struct Rgb {
  uint8_t r, g, b;
};

// The textures' colours: a square image in four quadrants, top left, top
// right, bottom left, bottom right as the image's rows run from the top.
extern const Rgb kQuadrantColours[4];
// A PNG of size x size pixels in the four quadrant colours.
std::string quadrant_png(int size);
// A PNG of width x height pixels all of one colour.
std::string solid_png(int width, int height, Rgb colour);

// A 1 m cube in glTF binary, its base colour an embedded PNG (the quadrant
// image): six faces of two triangles each, 24 corners, every face's texture
// coordinates covering the whole image.
std::string write_textured_cube_glb(const std::string& dir);

// An OBJ with its MTL: a quad in material "painted" whose texture is named
// "TEST.PNG" while the file beside it is "test.png", and a quad in material
// "red" with a diffuse colour of 1 0 0 and no texture.
std::string write_obj_painted_and_red(const std::string& dir);

// A COLLADA box declared in centimetres (<unit meter="0.01"/>), 200 units a
// side, so 2 m.
std::string write_collada_centimetre_box(const std::string& dir);

// A binary FBX 7.4 box of 100 units a side whose GlobalSettings say
// UnitScaleFactor 1 (a unit is a centimetre), so 1 m; its material's
// DiffuseColor is green.
std::string write_fbx_centimetre_box(const std::string& dir);
// The same box with another UnitScaleFactor, the centimetres in one unit.
std::string write_fbx_box(const std::string& dir, double unit_scale_factor);

// Nine materials in an OBJ, each a square of its own plain colour
// (kNineColours) and its own size: material "m<i>" is (i + 1) units a side,
// so the areas run 1, 4, ... 81 and the largest is the last.
extern const Rgb kNineColours[9];
std::string write_obj_nine_materials(const std::string& dir);

// An OBJ quad whose texture coordinates span only 0..0.5 in both directions
// of the quadrant image ("atlas.png"): the lower left quarter as OBJ counts
// v upwards, i.e. kQuadrantColours[2].
std::string write_obj_atlas_quarter(const std::string& dir);

// An OBJ quad whose material names "missing.png", which is not there.
std::string write_obj_missing_texture(const std::string& dir);

// A grey square 1 m a side (x and y 0..1, z = 0) of two triangles, and
// among them the faces of fewer corners an exporter leaves in a mesh of
// triangles: three `f` lines of two corners, two of them to a corner 1 m
// below the square, and an `f` of one. Assimp 5.2.5 reads them into the
// triangles' mesh without its line and point flags.
std::string write_obj_lines_among_triangles(const std::string& dir);

// An OBJ of `sound` squares 1 m a side in material "wood", which shows
// "wood.png", their texture coordinates spanning 3 repeats;
// after them `far` squares 10 m a side whose coordinates reach 3.4e9, as
// broken exporters leave them, in "wood" or in "brass", a plain colour of
// 0.8 0.6 0.2 with no texture. The squares stand side by side along x.
enum class FarMaterial { kTextured, kUntextured };
std::string write_obj_far_texture_coordinates(const std::string& dir, int sound, int far, FarMaterial material);

// A box of plain colours after the classic test scene, 5.5 m a side and
// open towards +z: five materials of one white (floor, ceiling, back and two
// blocks turned by 17 degrees), a red left wall, a green right wall and a
// light under the ceiling, each in kCornellColours by kCornellMaterials.
extern const char* const kCornellMaterials[8];
extern const Rgb kCornellColours[8];
std::string write_obj_cornell_box(const std::string& dir);
// The same box 2 m a side, as the scene is often shipped, and without its
// back wall, so open at both ends along z: its blocks (1.2 m and 0.6 m
// high) stand below the eye, and no room in it is closed all round.
std::string write_obj_open_ended_box(const std::string& dir);

// A house of two rooms on a ground slab larger than it (x -1..11, z -7..7,
// a garden behind the house, so the middle of its plan is on the house's
// back wall), 0.2 m thick, its top at y = 0: outer walls 3 m high round x 0..10, z 0..6, a front door in the
// wall at z = 6 (x 1.5..2.5, 2.1 m high) and two windows beside it (x 5..6.5
// and 7.5..9, 1 to 2.2 m up, glazed), an inner wall at x = 4 with a
// door (z 1..2) between the smaller room (x 0..4) and the larger (x
// 4..10), a ceiling over both at y = 3 and a gable roof of tiles above it,
// its ridge along x at y = 5. Walls are single faces.
struct HouseRoom {
  double x0, x1, z0, z1;
};
constexpr HouseRoom kLargerRoom{4, 10, 0, 6};
std::string write_obj_two_room_house(const std::string& dir);

void append_u32(std::string& out, uint32_t value);
// A glTF binary file of this JSON and this binary chunk, each padded as
// the format asks.
std::string glb_file(std::string json, std::string buffer);

// A record of binary FBX 7.4, the layout the SDKs write: records with 32-bit
// offsets, arrays stored uncompressed.
class FbxRecord {
 public:
  explicit FbxRecord(std::string name) : name_(std::move(name)) {}
  FbxRecord& text(const std::string& value);
  FbxRecord& integer(int32_t value) { return raw('I', &value, 4); }
  FbxRecord& id(int64_t value) { return raw('L', &value, 8); }
  FbxRecord& real(double value) { return raw('D', &value, 8); }
  FbxRecord& reals(const std::vector<double>& values) { return array('d', values.data(), values.size(), 8); }
  FbxRecord& integers(const std::vector<int32_t>& values) { return array('i', values.data(), values.size(), 4); }
  FbxRecord& child(FbxRecord record);

  // The record as it stands at this offset in the file.
  std::string bytes(size_t offset) const;

 private:
  FbxRecord& raw(char type, const void* value, size_t size);
  FbxRecord& array(char type, const void* values, size_t n, size_t size);

  std::string name_;
  std::string props_;
  uint32_t properties_ = 0;
  std::vector<FbxRecord> children_;
};

// Binary names are "name\0\1Class".
std::string fbx_name(const std::string& name, const std::string& type);
// A whole binary FBX 7.4 file of these top-level records.
std::string fbx_file(const std::vector<const FbxRecord*>& records);

}  // namespace room_tool_test
