/*
 * Builds small 3D model files in code, as GLB, OBJ, COLLADA and binary FBX, together with the
 * materials and images they name. Each writer puts its text or bytes together in memory, hands
 * them to write_file and returns the path of the model, with any side files in the same directory
 * so that bare names find them. Flat OBJ squares go through obj_text, rooms through ObjQuads, and
 * the binary formats through glb_file and FbxRecord. Numbers in the binary formats are copied in
 * the machine's own byte order, which is right only where that is little-endian.
 */
#include "model_fixtures.h"

#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace room_tool_test {

// In the order quadrant_png indexes them: top left, top right, bottom left, bottom right.
const Rgb kQuadrantColours[4] = {{230, 40, 40}, {40, 200, 60}, {40, 70, 220}, {240, 220, 40}};

const Rgb kNineColours[9] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},   {255, 255, 0}, {0, 255, 255},
                             {255, 0, 255}, {255, 128, 0}, {128, 0, 255}, {255, 255, 255}};

namespace {

// Replaces a file of the same name and makes the directories above it first, so a caller may pass
// one that does not exist yet.
std::string write_file(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(dir) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  // Flushing here brings out a failed write while it can still be thrown; the destructor would
  // swallow it. A file that could not be opened is caught here too, because the stream stays
  // failed.
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

// Nine significant digits are enough to read the same float back. Large values come out with an
// exponent: 3.4e9 gives "3.4e+09".
std::string number(double v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// MTL colours run from 0 to 1, so 161 becomes 0.631372549.
std::string colour_text(Rgb c) { return number(c.r / 255.0) + " " + number(c.g / 255.0) + " " + number(c.b / 255.0); }

// A box's corners as bits: corner i is at x = i & 1, y = i >> 1 & 1,
// z = i >> 2 & 1. Faces wind counter-clockwise seen from outside.
std::array<double, 3> box_corner(int i, double side) {
  // The shift binds tighter than the &, so this reads bits 0, 1 and 2. With a side of 200, corner
  // 5 (binary 101) is at (200, 0, 200).
  return {(i & 1) * side, (i >> 1 & 1) * side, (i >> 2 & 1) * side};
}
// Faces in the order x low, x high, y low, y high, z low, z high, each as indices into box_corner.
// A changed order within a face could turn it inside out.
const int kBoxFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

void append_floats(std::string& out, std::initializer_list<float> values) {
  for (float v : values) out.append(reinterpret_cast<const char*>(&v), 4);
}

// GLB chunks must be a multiple of four bytes long: 5 bytes grow to 8, while 8 stay as they are.
void pad(std::string& bytes, char with) {
  while (bytes.size() % 4 != 0) bytes += with;
}

// One square face of the OBJ fixtures, in the plane z = 0 facing +z, with
// its texture coordinates from (u0, v0) to (u1, v1).
struct ObjSquare {
  std::string material;
  // The square runs from x to x + side across and from 0 to side upwards.
  double x, side;
  double u0, v0, u1, v1;
};

// OBJ numbers corners from 1 through the whole file, so the counter is not reset between squares:
// the second square's face is "f 5/5 6/6 7/7 8/8". One counter serves positions and texture
// coordinates because each square writes four of both.
std::string obj_text(const std::string& mtl, const std::vector<ObjSquare>& squares) {
  std::string text = "mtllib " + mtl + "\n";
  int corner = 1;
  for (const ObjSquare& s : squares) {
    // Bottom left, bottom right, top right, top left: counter-clockwise seen from +z, which makes
    // the face look that way.
    text += "v " + number(s.x) + " 0 0\nv " + number(s.x + s.side) + " 0 0\nv " + number(s.x + s.side) + " " +
            number(s.side) + " 0\nv " + number(s.x) + " " + number(s.side) + " 0\n";
    // The same corner order as the positions above, since the face pairs them by equal number.
    text += "vt " + number(s.u0) + " " + number(s.v0) + "\nvt " + number(s.u1) + " " + number(s.v0) + "\nvt " +
            number(s.u1) + " " + number(s.v1) + "\nvt " + number(s.u0) + " " + number(s.v1) + "\n";
    text += "usemtl " + s.material + "\nf";
    for (int k = 0; k < 4; ++k, ++corner) text += " " + std::to_string(corner) + "/" + std::to_string(corner);
    text += "\n";
  }
  return text;
}

}  // namespace

void append_u32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

// Wraps the JSON and its one binary buffer in a GLB container. Both are taken by value because
// they are padded here.
std::string glb_file(std::string json, std::string buffer) {
  // Padding comes before any length is written, since the lengths count it. Spaces are harmless
  // after JSON, where zero bytes would not be.
  pad(json, ' ');
  pad(buffer, '\0');
  std::string out = "glTF";
  append_u32(out, 2);
  // A 12-byte file header, then 8 bytes of length and type before each chunk. Chunks padded to 8
  // bytes each give 12 + 8 + 8 + 8 + 8 = 44.
  append_u32(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + buffer.size()));
  append_u32(out, static_cast<uint32_t>(json.size()));
  out += "JSON" + json;
  append_u32(out, static_cast<uint32_t>(buffer.size()));
  // The explicit 4 keeps the zero byte that ends the chunk type; without it the string would stop
  // at three characters.
  return out + std::string("BIN\0", 4) + buffer;
}

namespace {

// Encodes rows from the top down, three bytes a pixel with no gaps between rows. The vector must
// hold width * height * 3 bytes, as nothing here checks it.
std::string rgb_png(int width, int height, const std::vector<uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t length = 0;
  // With no memory to write to, this call only finds the length needed; the second one, below,
  // encodes into a buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &length, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  std::string bytes(length, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &length, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  // The second call sets length to the bytes it really wrote, so any excess is cut off.
  bytes.resize(length);
  return bytes;
}

}  // namespace

std::string quadrant_png(int size) {
  // The cast comes first so that the whole product is worked out in size_t and not in int.
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Row 0 is the top of the image. At size 8 the pixel x = 5, y = 2 takes 0 + 1, the top right
      // colour; at an odd size the right and bottom parts are the larger.
      const Rgb c = kQuadrantColours[(y < size / 2 ? 0 : 2) + (x < size / 2 ? 0 : 1)];
      uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 3];
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  return rgb_png(size, size, pixels);
}

std::string solid_png(int width, int height, Rgb colour) {
  std::vector<uint8_t> pixels;
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) pixels.insert(pixels.end(), {colour.r, colour.g, colour.b});
  return rgb_png(width, height, pixels);
}

// Writes a cube from 0 to 1 on each axis in one self-contained file. It has 24 vertices instead of
// 8, because a corner needs different texture coordinates on each of the three faces that share
// it.
std::string write_textured_cube_glb(const std::string& dir) {
  // Each face's corners go round its normal n as centre - u - v, + u - v,
  // + u + v, - u + v with u x v = n, and take the image's corners in that
  // order, bottom left first (glTF counts v downwards from the top).
  struct Axes {
    // Axis numbers, 0 to 2 for x to z: the normal's axis, then the two that span the face.
    int n, u, v;
    double sign;
  };
  // The faces on the low side swap u and v, so that u x v still points outwards: z x y is -x.
  const Axes faces[6] = {{0, 1, 2, 1}, {0, 2, 1, -1}, {1, 2, 0, 1}, {1, 0, 2, -1}, {2, 0, 1, 1}, {2, 1, 0, -1}};
  const double kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const float kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  std::string positions, uvs, indices;
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < 4; ++k) {
      std::array<float, 3> p{};
      // A sign of 1 puts the face at 1 and -1 puts it at 0. On the first face, corner 1 comes out
      // at (1, 1, 0).
      p[faces[f].n] = static_cast<float>(0.5 + 0.5 * faces[f].sign);
      p[faces[f].u] = static_cast<float>(0.5 + 0.5 * kCorners[k][0]);
      p[faces[f].v] = static_cast<float>(0.5 + 0.5 * kCorners[k][1]);
      append_floats(positions, {p[0], p[1], p[2]});
      append_floats(uvs, {kUv[k][0], kUv[k][1]});
    }
    // Two triangles that share the diagonal from corner 0 to corner 2. Face 3 gives 12, 13, 14 and
    // 12, 14, 15.
    for (int k : {0, 1, 2, 0, 2, 3}) {
      // Two bytes an index, to agree with componentType 5123 in the JSON below.
      const uint16_t i = static_cast<uint16_t>(4 * f + k);
      indices.append(reinterpret_cast<const char*>(&i), 2);
    }
  }
  const std::string png = quadrant_png(8);
  // Where each part starts in the buffer: 24 * 12 = 288 for the texture coordinates, 288 + 192 =
  // 480 for the indices and 480 + 72 = 552 for the image.
  const size_t uv_at = positions.size(), index_at = uv_at + uvs.size(), png_at = index_at + indices.size();
  // The counts, 24 vertices and 36 indices, are fixed in the text and must change with the loops
  // above; offsets and lengths are taken from the data.
  const std::string json =
      "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}],\n"
      "\"nodes\": [{\"name\": \"cube\", \"mesh\": 0}],\n"
      "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 1}, \"indices\": 2,"
      " \"material\": 0}]}],\n"
      "\"materials\": [{\"name\": \"painted\", \"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0},"
      " \"metallicFactor\": 0}}],\n"
      "\"textures\": [{\"source\": 0}],\n"
      "\"images\": [{\"bufferView\": 3, \"mimeType\": \"image/png\"}],\n"
      "\"buffers\": [{\"byteLength\": " + std::to_string(png_at + png.size()) + "}],\n"
      "\"bufferViews\": [{\"buffer\": 0, \"byteOffset\": 0, \"byteLength\": " + std::to_string(uv_at) + "},"
      " {\"buffer\": 0, \"byteOffset\": " + std::to_string(uv_at) + ", \"byteLength\": " +
      std::to_string(uvs.size()) + "},"
      " {\"buffer\": 0, \"byteOffset\": " + std::to_string(index_at) + ", \"byteLength\": " +
      std::to_string(indices.size()) + "},"
      " {\"buffer\": 0, \"byteOffset\": " + std::to_string(png_at) + ", \"byteLength\": " +
      std::to_string(png.size()) + "}],\n"
      "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 24, \"type\": \"VEC3\","
      " \"min\": [0, 0, 0], \"max\": [1, 1, 1]},"
      " {\"bufferView\": 1, \"componentType\": 5126, \"count\": 24, \"type\": \"VEC2\"},"
      " {\"bufferView\": 2, \"componentType\": 5123, \"count\": 36, \"type\": \"SCALAR\"}]}\n";
  // The parts must be joined in the order in which the offsets were worked out.
  return write_file(dir, "cube.glb", glb_file(json, positions + uvs + indices + png));
}

std::string write_obj_painted_and_red(const std::string& dir) {
  write_file(dir, "test.png", quadrant_png(8));
  // The texture is named in capitals but written in lower case, so on a case-sensitive file system
  // only a loader that matches names regardless of case finds it.
  write_file(dir, "materials.mtl", "newmtl painted\nKd 1 1 1\nmap_Kd TEST.PNG\nnewmtl red\nKd 1 0 0\n");
  // The painted square spans x from 0 to 1 and the red one from 2 to 3. The red material has no
  // image, so its texture coordinates go unused.
  return write_file(dir, "painted_and_red.obj",
                    obj_text("materials.mtl", {{"painted", 0, 1, 0, 0, 1, 1}, {"red", 2, 1, 0, 0, 1, 1}}));
}

// The box is 200 units a side and the file gives a unit as 0.01 m, so it measures 2 m once the
// unit is applied.
std::string write_collada_centimetre_box(const std::string& dir) {
  std::string positions, counts, corners;
  for (int i = 0; i < 8; ++i)
    for (double c : box_corner(i, 200)) positions += number(c) + " ";
  for (const auto& face : kBoxFaces) {
    // The polylist wants the number of corners of each face and, apart from that, the corners of
    // all faces in one run: six fours and 24 indices.
    counts += "4 ";
    for (int i : face) corners += std::to_string(i) + " ";
  }
  return write_file(
      dir, "box.dae",
      "<?xml version=\"1.0\"?>\n"
      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
      "<asset><unit name=\"centimeter\" meter=\"0.01\"/><up_axis>Y_UP</up_axis></asset>\n"
      "<library_effects><effect id=\"grey-fx\"><profile_COMMON><technique sid=\"t\"><lambert>"
      "<diffuse><color>0.5 0.5 0.5 1</color></diffuse></lambert></technique></profile_COMMON></effect>"
      "</library_effects>\n"
      "<library_materials><material id=\"grey-mat\" name=\"grey\"><instance_effect url=\"#grey-fx\"/></material>"
      "</library_materials>\n"
      "<library_geometries><geometry id=\"box\"><mesh>\n"
      "<source id=\"pos\"><float_array id=\"pos-array\" count=\"24\">" + positions +
      "</float_array><technique_common><accessor source=\"#pos-array\" count=\"8\" stride=\"3\">"
      "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
      "</accessor></technique_common></source>\n"
      "<vertices id=\"verts\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>\n"
      "<polylist material=\"greySym\" count=\"6\"><input semantic=\"VERTEX\" source=\"#verts\" offset=\"0\"/>"
      "<vcount>" + counts + "</vcount><p>" + corners + "</p></polylist>\n"
      "</mesh></geometry></library_geometries>\n"
      "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"box-node\">"
      "<instance_geometry url=\"#box\"><bind_material><technique_common>"
      "<instance_material symbol=\"greySym\" target=\"#grey-mat\"/>"
      "</technique_common></bind_material></instance_geometry></node></visual_scene></library_visual_scenes>\n"
      "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n");
}

std::string write_fbx_centimetre_box(const std::string& dir) { return write_fbx_box(dir, 1); }

// The box is always 100 units a side; the factor tells how many centimetres a unit is. A factor of
// 1 makes it 1 m, a factor of 100 makes it 100 m.
std::string write_fbx_box(const std::string& dir, double unit_scale_factor) {
  FbxRecord header("FBXHeaderExtension");
  // The chained calls return a reference to a temporary. The move lets child take its contents
  // instead of copying them, within the statement that keeps the temporary alive.
  header.child(std::move(FbxRecord("FBXHeaderVersion").integer(1003)))
      .child(std::move(FbxRecord("FBXVersion").integer(7400)));
  FbxRecord unit("P");
  unit.text("UnitScaleFactor").text("double").text("Number").text("").real(unit_scale_factor);
  FbxRecord settings("GlobalSettings");
  settings.child(std::move(FbxRecord("Version").integer(1000)))
      .child(std::move(FbxRecord("Properties70").child(std::move(unit))));
  std::vector<double> positions;
  for (int i = 0; i < 8; ++i)
    for (double c : box_corner(i, 100)) positions.push_back(c);
  std::vector<int32_t> indices;
  for (const auto& face : kBoxFaces) {
    for (int i : face) indices.push_back(i);
    // The negative value marks where a polygon ends, and the extra 1 lets corner 0 be marked too.
    // The face 0, 4, 6, 2 is stored as 0, 4, 6, -3.
    indices.back() = -indices.back() - 1;  // the last corner of a polygon, negated
  }
  // Every face in the model's first material. Without this layer Assimp
  // gives the faces its "DefaultMaterial" instead of the one connected.
  FbxRecord material_layer("LayerElementMaterial");
  material_layer.integer(0)
      .child(std::move(FbxRecord("Version").integer(101)))
      .child(std::move(FbxRecord("MappingInformationType").text("AllSame")))
      .child(std::move(FbxRecord("ReferenceInformationType").text("IndexToDirect")))
      .child(std::move(FbxRecord("Materials").integers({0})));
  // The layer refers to the material element by its type and its index, 0, which must equal the
  // number given to that element above.
  FbxRecord layer("Layer");
  layer.integer(0)
      .child(std::move(FbxRecord("Version").integer(100)))
      .child(std::move(FbxRecord("LayerElement")
                           .child(std::move(FbxRecord("Type").text("LayerElementMaterial")))
                           .child(std::move(FbxRecord("TypedIndex").integer(0)))));
  FbxRecord colour("P");
  colour.text("DiffuseColor").text("Color").text("").text("A").real(0).real(1).real(0);
  FbxRecord objects("Objects"), connections("Connections");
  // The ids 1000, 2000 and 3000 are arbitrary but must differ, as the connections below refer to
  // the objects by them.
  objects.child(std::move(FbxRecord("Geometry").id(1000).text(fbx_name("box", "Geometry")).text("Mesh")
                              .child(std::move(FbxRecord("Vertices").reals(positions)))
                              .child(std::move(FbxRecord("PolygonVertexIndex").integers(indices)))
                              .child(std::move(material_layer))
                              .child(std::move(layer))));
  objects.child(std::move(FbxRecord("Model").id(2000).text(fbx_name("box", "Model")).text("Mesh")
                              .child(std::move(FbxRecord("Version").integer(232)))));
  objects.child(std::move(FbxRecord("Material").id(3000).text(fbx_name("green", "Material")).text("")
                              .child(std::move(FbxRecord("ShadingModel").text("lambert")))
                              .child(std::move(FbxRecord("Properties70").child(std::move(colour))))));
  // Each connection names the child first and then its parent: geometry and material belong to the
  // model, and the model to the scene's root, which is id 0.
  connections.child(std::move(FbxRecord("C").text("OO").id(1000).id(2000)));
  connections.child(std::move(FbxRecord("C").text("OO").id(3000).id(2000)));
  connections.child(std::move(FbxRecord("C").text("OO").id(2000).id(0)));
  return write_file(dir, "box.fbx", fbx_file({&header, &settings, &objects, &connections}));
}

// Squares with sides from 1 to 9, a material each, so that no two have the same colour or area.
std::string write_obj_nine_materials(const std::string& dir) {
  std::string mtl;
  std::vector<ObjSquare> squares;
  double x = 0;
  for (int i = 0; i < 9; ++i) {
    const std::string name = "m" + std::to_string(i);
    mtl += "newmtl " + name + "\nKd " + colour_text(kNineColours[i]) + "\n";
    squares.push_back({name, x, i + 1.0, 0, 0, 1, 1});
    // The side, i + 1, and a gap of 1: the squares start at 0, 2, 5, 9 and so on.
    x += i + 2;
  }
  write_file(dir, "nine.mtl", mtl);
  return write_file(dir, "nine.obj", obj_text("nine.mtl", squares));
}

std::string write_obj_atlas_quarter(const std::string& dir) {
  write_file(dir, "atlas.png", quadrant_png(8));
  write_file(dir, "atlas.mtl", "newmtl atlas\nKd 1 1 1\nmap_Kd atlas.png\n");
  // Texture coordinates up to 0.5 cover the bottom left quarter, as OBJ counts v upwards, so the
  // square shows only the third quadrant colour, {40, 70, 220}.
  return write_file(dir, "atlas.obj", obj_text("atlas.mtl", {{"atlas", 0, 1, 0, 0, 0.5, 0.5}}));
}

// The image named is not written, which leaves a loader the plain colour, 0.2 0.4 0.6, or 51, 102,
// 153 in bytes.
std::string write_obj_missing_texture(const std::string& dir) {
  write_file(dir, "missing.mtl", "newmtl lost\nKd 0.2 0.4 0.6\nmap_Kd missing.png\n");
  return write_file(dir, "missing.obj", obj_text("missing.mtl", {{"lost", 0, 1, 0, 0, 1, 1}}));
}

std::string write_obj_lines_among_triangles(const std::string& dir) {
  write_file(dir, "lines.mtl", "newmtl grey\nKd 0.5 0.5 0.5\n");
  // Only the faces 1 2 3 and 1 3 4 have an area, and together they make a unit square. The others
  // have two corners or one, and vertex 5, below the square, is used by those alone.
  return write_file(dir, "lines.obj",
                    "mtllib lines.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 -1 0\nusemtl grey\n"
                    "f 1 2 3\nf 1 5\nf 3 4\nf 1 3 4\nf 2 5\nf 4\n");
}

// Writes the sound squares first and the far ones after them in a row along x; a count of 0 leaves
// that kind out. The material decides whether the far ones have an image or a plain colour.
std::string write_obj_far_texture_coordinates(const std::string& dir, int sound, int far, FarMaterial material) {
  write_file(dir, "wood.png", solid_png(8, 8, {150, 90, 40}));
  write_file(dir, "far.mtl", "newmtl wood\nKd 1 1 1\nmap_Kd wood.png\nnewmtl brass\nKd 0.8 0.6 0.2\n");
  std::vector<ObjSquare> squares;
  double x = 0;
  // A step of 2 leaves a gap of 1 after each unit square. Coordinates up to 3 repeat the image
  // three times each way.
  for (int i = 0; i < sound; ++i, x += 2) squares.push_back({"wood", x, 1, 0, 0, 3, 3});
  for (int i = 0; i < far; ++i, x += 11) {
    // 3.4e9 is more than a signed 32-bit integer can hold. Each of these squares has 100 times the
    // area of a sound one.
    squares.push_back({material == FarMaterial::kTextured ? "wood" : "brass", x, 10, 0, 0, 3.4e9, 3.4e9});
  }
  return write_file(dir, "far.obj", obj_text("far.mtl", squares));
}

namespace {

using Corner = std::array<double, 3>;

// An OBJ of quads, each of a material, corners in the order given.
class ObjQuads {
 public:
  // Corners are never shared between quads, so each quad uses the next four numbers: 1 to 4, then
  // 5 to 8. No texture coordinates are written.
  void add(const std::string& material, const std::array<Corner, 4>& corners) {
    for (const Corner& c : corners) text_ += "v " + number(c[0]) + " " + number(c[1]) + " " + number(c[2]) + "\n";
    text_ += "usemtl " + material + "\nf";
    for (int k = 0; k < 4; ++k) text_ += " " + std::to_string(++corners_);
    text_ += "\n";
  }
  // An upright wall from (x0, z0) to (x1, z1), from y0 up to y1, facing to
  // the left of that way seen from above.
  void wall(const std::string& material, double x0, double z0, double x1, double z1, double y0, double y1) {
    // The first edge goes up and the next along the wall, so a wall going towards +x faces -z;
    // swapping its two ends turns it round.
    add(material, {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}});
  }
  std::string text(const std::string& mtl) const { return "mtllib " + mtl + "\n" + text_; }

 private:
  std::string text_;
  // The number of the last corner written, 0 before the first; add raises it before use because
  // OBJ counts from 1.
  int corners_ = 0;
};

// A block of this half-width and height standing on y = 0, turned about the
// vertical by degrees: its four sides facing out and its top.
void block(ObjQuads& obj, const std::string& material, double cx, double cz, double half, double height,
           double degrees) {
  // Turns each corner about the block's own centre before moving it to (cx, cz); positive degrees
  // take +x towards +z.
  const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  Corner at[4];
  const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) {
    const double x = signs[k][0] * half, z = signs[k][1] * half;
    at[k] = {cx + c * x - s * z, 0, cz + s * x + c * z};
  }
  for (int k = 0; k < 4; ++k) {
    const Corner& p = at[k];
    const Corner& q = at[(k + 1) % 4];
    obj.add(material, {{{p[0], 0, p[2]}, {q[0], 0, q[2]}, {q[0], height, q[2]}, {p[0], height, p[2]}}});
  }
  // The top takes the corners in reverse, which makes it face up. There is no bottom face.
  obj.add(material, {{{at[3][0], height, at[3][2]}, {at[2][0], height, at[2][2]}, {at[1][0], height, at[1][2]},
                      {at[0][0], height, at[0][2]}}});
}

}  // namespace

// Matched by index with kCornellColours, and by name with the materials that
// write_cornell_like_box gives its quads, so a change in one place needs the others.
const char* const kCornellMaterials[8] = {"floor", "ceiling", "back", "shortblock", "tallblock",
                                          "red",   "green",   "light"};
const Rgb kCornellColours[8] = {{186, 186, 186}, {186, 186, 186}, {186, 186, 186}, {186, 186, 186},
                                {186, 186, 186}, {161, 15, 10},   {36, 115, 23},   {255, 240, 200}};

namespace {

// The classic scene's 5.5 m box drawn side metres a side.
std::string write_cornell_like_box(const std::string& dir, const std::string& name, double side, bool back_wall) {
  // f scales the scene's measures: 1 for a side of 5.5, about 0.364 for a side of 2.
  const double w = side, f = side / 5.5;
  ObjQuads obj;
  obj.add("floor", {{{0, 0, 0}, {0, 0, w}, {w, 0, w}, {w, 0, 0}}});
  obj.add("ceiling", {{{0, w, 0}, {w, w, 0}, {w, w, w}, {0, w, w}}});
  // The end at z = side has no wall in either case, so leaving this one out opens the box at both
  // ends.
  if (back_wall) obj.wall("back", w, 0, 0, 0, 0, w);
  obj.wall("red", 0, 0, 0, w, 0, w);
  obj.wall("green", w, w, w, 0, 0, w);
  // Just under the ceiling, 1 cm at full size, so that the two surfaces do not lie in the same
  // plane.
  const double light = w - 0.01 * f;
  obj.add("light", {{{2.1 * f, light, 2.2 * f}, {3.4 * f, light, 2.2 * f}, {3.4 * f, light, 3.3 * f},
                     {2.1 * f, light, 3.3 * f}}});
  block(obj, "shortblock", 3.7 * f, 3.6 * f, 0.825 * f, 1.65 * f, -17);
  block(obj, "tallblock", 1.9 * f, 2.0 * f, 0.825 * f, 3.3 * f, 17);
  std::string mtl;
  // All eight materials are written, "back" included even when no wall uses it.
  for (int m = 0; m < 8; ++m) mtl += std::string("newmtl ") + kCornellMaterials[m] + "\nKd " + colour_text(kCornellColours[m]) + "\n";
  write_file(dir, name + ".mtl", mtl);
  return write_file(dir, name + ".obj", obj.text(name + ".mtl"));
}

}  // namespace

std::string write_obj_cornell_box(const std::string& dir) { return write_cornell_like_box(dir, "cornell", 5.5, true); }

std::string write_obj_open_ended_box(const std::string& dir) {
  return write_cornell_like_box(dir, "open-ended", 2, false);
}

// Two rooms side by side, from x = 0 to 4 and from 4 to 10, both 6 deep and 3 high, on a slab that
// reaches 1 beyond the walls.
std::string write_obj_two_room_house(const std::string& dir) {
  ObjQuads obj;
  // The slab: its top, its bottom and its four sides.
  const double x0 = -1, x1 = 11, z0 = -7, z1 = 7, low = -0.2;
  // The slab's top, at y = 0, is also the floor of both rooms; no other floor is drawn.
  obj.add("concrete", {{{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}}});
  obj.add("concrete", {{{x0, low, z0}, {x1, low, z0}, {x1, low, z1}, {x0, low, z1}}});
  obj.wall("concrete", x0, z1, x0, z0, low, 0);
  obj.wall("concrete", x1, z0, x1, z1, low, 0);
  obj.wall("concrete", x0, z0, x1, z0, low, 0);
  obj.wall("concrete", x1, z1, x0, z1, low, 0);
  // Outer walls, facing in, the front one round its door.
  const double h = 3, door = 2.1;
  obj.wall("plaster", 0, 6, 0, 0, 0, h);
  obj.wall("plaster", 0, 0, 10, 0, 0, h);
  obj.wall("plaster", 10, 0, 10, 6, 0, h);
  // Two windows of the larger room, 1 to 2.2 m up, in the front wall.
  const double sill = 1, lintel = 2.2;
  // The front wall is pieced together from x = 10 down to 0. The pieces meet edge to edge, so
  // moving a window or the door means changing its neighbours and, for a window, its glass as
  // well.
  obj.wall("plaster", 10, 6, 9, 6, 0, h);
  obj.wall("plaster", 9, 6, 7.5, 6, 0, sill);
  obj.wall("plaster", 9, 6, 7.5, 6, lintel, h);
  obj.wall("plaster", 7.5, 6, 6.5, 6, 0, h);
  obj.wall("plaster", 6.5, 6, 5, 6, 0, sill);
  obj.wall("plaster", 6.5, 6, 5, 6, lintel, h);
  obj.wall("plaster", 5, 6, 2.5, 6, 0, h);
  obj.wall("glass", 9, 6, 7.5, 6, sill, lintel);
  obj.wall("glass", 6.5, 6, 5, 6, sill, lintel);
  // Only the part above the door is drawn, from 2.1 to 3, which leaves the opening from x = 1.5 to
  // 2.5 free.
  obj.wall("plaster", 2.5, 6, 1.5, 6, door, h);
  obj.wall("plaster", 1.5, 6, 0, 6, 0, h);
  // The inner wall round its door.
  obj.wall("plaster", 4, 0, 4, 1, 0, h);
  // The inner door is open from z = 1 to 2 in the same way.
  obj.wall("plaster", 4, 1, 4, 2, door, h);
  obj.wall("plaster", 4, 2, 4, 6, 0, h);
  obj.add("ceiling", {{{0, h, 0}, {10, h, 0}, {10, h, 6}, {0, h, 6}}});
  // A gable roof, its ridge 2 m above the ceiling along x.
  const double ridge = h + 2;
  obj.add("tiles", {{{0, h, 6}, {10, h, 6}, {10, ridge, 3}, {0, ridge, 3}}});
  obj.add("tiles", {{{10, h, 0}, {0, h, 0}, {0, ridge, 3}, {10, ridge, 3}}});
  // The gable ends are triangles, but add takes four corners, so the ridge point is given twice.
  obj.add("plaster", {{{0, h, 0}, {0, h, 6}, {0, ridge, 3}, {0, ridge, 3}}});
  obj.add("plaster", {{{10, h, 6}, {10, h, 0}, {10, ridge, 3}, {10, ridge, 3}}});
  write_file(dir, "house.mtl",
             "newmtl concrete\nKd 0.55 0.55 0.5\nnewmtl plaster\nKd 0.9 0.88 0.84\nnewmtl ceiling\nKd 0.9 0.88 0.84\n"
             "newmtl tiles\nKd 0.6 0.25 0.15\nnewmtl glass\nKd 0.6 0.75 0.85\n");
  return write_file(dir, "house.obj", obj.text("house.mtl"));
}

// A string is stored as its type letter, its length and its bytes with no end mark, so it may hold
// zero bytes, as the names from fbx_name do.
FbxRecord& FbxRecord::text(const std::string& value) {
  props_ += 'S';
  append_u32(props_, static_cast<uint32_t>(value.size()));
  props_ += value;
  ++properties_;
  return *this;
}

FbxRecord& FbxRecord::child(FbxRecord record) {
  children_.push_back(std::move(record));
  return *this;
}

// The format stores where a record ends as a position in the whole file, so a record can be turned
// into bytes only once its own start, offset, is known. A record at 27 with a one-letter name, 20
// bytes of properties and no children ends at 27 + 14 + 20 = 61.
std::string FbxRecord::bytes(size_t offset) const {
  const size_t header = 13 + name_.size();
  std::string body = props_;
  // A child starts after this record's header, its properties and the children already added, so
  // body must be grown in file order.
  for (const FbxRecord& c : children_) body += c.bytes(offset + header + body.size());
  // Thirteen zero bytes close a list of children; a record without children has none.
  if (!children_.empty()) body += std::string(13, '\0');
  std::string out;
  append_u32(out, static_cast<uint32_t>(offset + header + body.size()));
  append_u32(out, properties_);
  append_u32(out, static_cast<uint32_t>(props_.size()));
  // The name's length has a single byte, so a name can have at most 255 characters.
  out += static_cast<char>(name_.size());
  return out + name_ + body;
}

FbxRecord& FbxRecord::raw(char type, const void* value, size_t size) {
  props_ += type;
  props_.append(static_cast<const char*>(value), size);
  ++properties_;
  return *this;
}

// Stores the count, the encoding and the length in bytes ahead of the values: 24 doubles give 24,
// 0 and 192. The size must be that of the element the type letter stands for.
FbxRecord& FbxRecord::array(char type, const void* values, size_t n, size_t size) {
  props_ += type;
  append_u32(props_, static_cast<uint32_t>(n));
  append_u32(props_, 0);  // not compressed
  append_u32(props_, static_cast<uint32_t>(n * size));
  props_.append(static_cast<const char*>(values), n * size);
  ++properties_;
  return *this;
}

// The length of 2 is needed because the separator begins with a zero byte, which would otherwise
// end the string at once.
std::string fbx_name(const std::string& name, const std::string& type) {
  return name + std::string("\0\1", 2) + type;
}

// The records are only borrowed, so the pointers must be valid during the call. The opening 23
// bytes and the 4 of the version put the first record at 27, and each later one starts where the
// file has grown to.
std::string fbx_file(const std::vector<const FbxRecord*>& records) {
  std::string out = std::string("Kaydara FBX Binary  \0\x1a\0", 23);
  append_u32(out, 7400);
  for (const FbxRecord* record : records) out += record->bytes(out.size());
  return out + std::string(13, '\0');
}

}  // namespace room_tool_test
