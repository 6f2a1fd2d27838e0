// import on small models of our own in every format it is asked to read,
// written here: the faces, their order, slots, repeats and transforms, and
// hostile files that must leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "room_compare.h"
#include "tool_run.h"

namespace room_tool_test {
namespace {

// The model every format carries: a quad facing up in material "stone
// floor" and a triangle facing down in material "Ceiling", under a node
// moved by kOffset where the format has nodes, moved by hand where not.
struct Vertex {
  float x, y, z;
};
const std::vector<Vertex> kVertices = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0},
                                       {0, 3, 0}, {2, 3, 0}, {0, 3, 2}};
const Vertex kOffset = {10, 0, -5};

Vertex moved(Vertex v) { return {v.x + kOffset.x, v.y + kOffset.y, v.z + kOffset.z}; }

RoomRows expected_room(float scale = 1) {
  RoomRows room;
  room.coords = 3;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 6}) {
    const Vertex v = moved(kVertices[i]);
    room.rows.push_back({v.x * scale, v.y * scale, v.z * scale});
  }
  room.slots = {5, 6};
  room.repeats = {1, 1};
  return room;
}

std::string number(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string obj_model(bool with_mtl) {
  std::string text = with_mtl ? "mtllib room.mtl\n" : "";
  for (const Vertex& v : kVertices) {
    const Vertex m = moved(v);
    text += "v " + number(m.x) + " " + number(m.y) + " " + number(m.z) + "\n";
  }
  return text + "usemtl stone_floor\nf 1 2 3 4\nusemtl Ceiling\nf 5 6 7\n";
}

const char kMtl[] = "newmtl stone_floor\nKd 1 1 1\nnewmtl Ceiling\nKd 1 1 1\n";

std::string ply_model() {
  std::string text =
      "ply\nformat ascii 1.0\nelement vertex 7\nproperty float x\nproperty float y\n"
      "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n";
  for (const Vertex& v : kVertices) {
    const Vertex m = moved(v);
    text += number(m.x) + " " + number(m.y) + " " + number(m.z) + "\n";
  }
  return text + "4 0 1 2 3\n3 4 5 6\n";
}

// STL holds triangles alone: the quad is the two triangles import joins.
std::string stl_model() {
  std::string text = "solid room\n";
  for (const auto& tri : std::vector<std::vector<int>>{{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}) {
    text += "facet normal 0 0 0\nouter loop\n";
    for (int i : tri) {
      const Vertex m = moved(kVertices[i]);
      text += "vertex " + number(m.x) + " " + number(m.y) + " " + number(m.z) + "\n";
    }
    text += "endloop\nendfacet\n";
  }
  return text + "endsolid room\n";
}

std::string collada_model() {
  std::string positions;
  for (const Vertex& v : kVertices) positions += number(v.x) + " " + number(v.y) + " " + number(v.z) + " ";
  auto material = [](const char* id) {
    return std::string("<effect id=\"") + id + "-fx\"><profile_COMMON><technique sid=\"t\"><lambert/>" +
           "</technique></profile_COMMON></effect>";
  };
  return std::string(
             "<?xml version=\"1.0\"?>\n"
             "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
             "<asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n"
             "<library_effects>") +
         material("floor") + material("ceiling") +
         "</library_effects>\n"
         "<library_materials><material id=\"floor-mat\" name=\"stone floor\"><instance_effect url=\"#floor-fx\"/></material>"
         "<material id=\"ceiling-mat\" name=\"Ceiling\"><instance_effect url=\"#ceiling-fx\"/></material></library_materials>\n"
         "<library_geometries><geometry id=\"room\"><mesh>\n"
         "<source id=\"pos\"><float_array id=\"pos-array\" count=\"21\">" + positions +
         "</float_array><technique_common><accessor source=\"#pos-array\" count=\"7\" stride=\"3\">"
         "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
         "</accessor></technique_common></source>\n"
         "<vertices id=\"verts\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>\n"
         "<polylist material=\"floorSym\" count=\"1\"><input semantic=\"VERTEX\" source=\"#verts\" offset=\"0\"/>"
         "<vcount>4</vcount><p>0 1 2 3</p></polylist>\n"
         "<polylist material=\"ceilingSym\" count=\"1\"><input semantic=\"VERTEX\" source=\"#verts\" offset=\"0\"/>"
         "<vcount>3</vcount><p>4 5 6</p></polylist>\n"
         "</mesh></geometry></library_geometries>\n"
         "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"moved\">"
         "<matrix>1 0 0 " + number(kOffset.x) + " 0 1 0 " + number(kOffset.y) + " 0 0 1 " + number(kOffset.z) +
         " 0 0 0 1</matrix>"
         "<instance_geometry url=\"#room\"><bind_material><technique_common>"
         "<instance_material symbol=\"floorSym\" target=\"#floor-mat\"/>"
         "<instance_material symbol=\"ceilingSym\" target=\"#ceiling-mat\"/>"
         "</technique_common></bind_material></instance_geometry></node></visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
}

std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Positions, then the quad's two triangles and the triangle as 16-bit indices.
std::string gltf_buffer() {
  std::string bytes(kVertices.size() * sizeof(Vertex), '\0');
  std::memcpy(bytes.data(), kVertices.data(), bytes.size());
  for (uint16_t i : {0, 1, 2, 0, 2, 3, 4, 5, 6, 0}) bytes.append(reinterpret_cast<const char*>(&i), 2);
  return bytes;
}

// The two nodes share the offset between them, so that their transforms add up.
std::string gltf_json(const std::string& buffer_uri, size_t buffer_length) {
  const std::string uri = buffer_uri.empty() ? "" : "\"uri\": \"" + buffer_uri + "\", ";
  return "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}],\n"
         "\"nodes\": [{\"translation\": [" + number(kOffset.x) + ", 0, 0], \"children\": [1]},"
         " {\"translation\": [0, " + number(kOffset.y) + ", " + number(kOffset.z) + "], \"mesh\": 0}],\n"
         "\"materials\": [{\"name\": \"stone floor\"}, {\"name\": \"Ceiling\"}],\n"
         "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1, \"material\": 0},"
         " {\"attributes\": {\"POSITION\": 0}, \"indices\": 2, \"material\": 1}]}],\n"
         "\"buffers\": [{" + uri + "\"byteLength\": " + std::to_string(buffer_length) + "}],\n"
         "\"bufferViews\": [{\"buffer\": 0, \"byteOffset\": 0, \"byteLength\": 84},"
         " {\"buffer\": 0, \"byteOffset\": 84, \"byteLength\": 12}, {\"buffer\": 0, \"byteOffset\": 96, \"byteLength\": 6}],\n"
         "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 7, \"type\": \"VEC3\","
         " \"min\": [0, 0, 0], \"max\": [2, 3, 2]},"
         " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"},"
         " {\"bufferView\": 2, \"componentType\": 5123, \"count\": 3, \"type\": \"SCALAR\"}]}\n";
}

std::string gltf_model() {
  const std::string buffer = gltf_buffer();
  return gltf_json("data:application/octet-stream;base64," + base64(buffer), buffer.size());
}

std::string glb_model() { return glb_file(gltf_json("", gltf_buffer().size()), gltf_buffer()); }

// Each part (the quad, the triangle) is a model moved by its translation,
// with its geometry and its material connected.
std::string fbx_model() {
  FbxRecord header("FBXHeaderExtension");
  header.child(std::move(FbxRecord("FBXHeaderVersion").integer(1003)))
      .child(std::move(FbxRecord("FBXVersion").integer(7400)));
  FbxRecord objects("Objects"), connections("Connections");
  struct Part {
    const char* name;
    const char* material;
    std::vector<int> corners;
  };
  const std::vector<Part> parts = {{"quad", "stone floor", {0, 1, 2, 3}}, {"triangle", "Ceiling", {4, 5, 6}}};
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const int64_t geometry = 1000 + i, model = 2000 + i, material = 3000 + i;
    std::vector<double> positions;
    std::vector<int32_t> indices;
    for (int corner : part.corners) {
      positions.insert(positions.end(), {kVertices[corner].x, kVertices[corner].y, kVertices[corner].z});
      indices.push_back(static_cast<int32_t>(indices.size()));
    }
    indices.back() = -indices.back() - 1;  // the last corner of a polygon, negated
    objects.child(std::move(FbxRecord("Geometry").id(geometry).text(fbx_name(part.name, "Geometry")).text("Mesh")
                                .child(std::move(FbxRecord("Vertices").reals(positions)))
                                .child(std::move(FbxRecord("PolygonVertexIndex").integers(indices)))));
    FbxRecord translation("P");
    translation.text("Lcl Translation").text("Lcl Translation").text("").text("A");
    translation.real(kOffset.x).real(kOffset.y).real(kOffset.z);
    objects.child(std::move(FbxRecord("Model").id(model).text(fbx_name(part.name, "Model")).text("Mesh")
                                .child(std::move(FbxRecord("Version").integer(232)))
                                .child(std::move(FbxRecord("Properties70").child(std::move(translation))))));
    objects.child(std::move(FbxRecord("Material").id(material).text(fbx_name(part.material, "Material")).text("")
                                .child(std::move(FbxRecord("ShadingModel").text("lambert")))));
    connections.child(std::move(FbxRecord("C").text("OO").id(geometry).id(model)));
    connections.child(std::move(FbxRecord("C").text("OO").id(material).id(model)));
    connections.child(std::move(FbxRecord("C").text("OO").id(model).id(0)));
  }
  return fbx_file({&header, &objects, &connections});
}

struct FormatCase {
  const char* name;
  const char* file;
  std::function<void(const Scratch&)> write;
};

const std::vector<FormatCase>& format_cases() {
  static const std::vector<FormatCase> cases = {
      {"Wavefront OBJ with its MTL", "room.obj",
       [](const Scratch& d) {
         d.write("room.obj", obj_model(true));
         d.write("room.mtl", kMtl);
       }},
      {"Wavefront OBJ without MTL", "room.obj", [](const Scratch& d) { d.write("room.obj", obj_model(false)); }},
      {"PLY", "room.ply", [](const Scratch& d) { d.write("room.ply", ply_model()); }},
      {"STL", "room.stl", [](const Scratch& d) { d.write("room.stl", stl_model()); }},
      {"COLLADA", "room.dae", [](const Scratch& d) { d.write("room.dae", collada_model()); }},
      {"glTF 2.0", "room.gltf", [](const Scratch& d) { d.write("room.gltf", gltf_model()); }},
      {"glTF 2.0 binary", "room.glb", [](const Scratch& d) { d.write("room.glb", glb_model()); }},
      {"FBX, binary", "room.fbx", [](const Scratch& d) { d.write("room.fbx", fbx_model()); }},
  };
  return cases;
}

TEST(Import, ReadsEveryFormatIntoTheSameRoom) {
  for (const FormatCase& c : format_cases()) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    c.write(dir);
    const Outcome run = run_in(dir.path(), {"import", c.file, "-o", "out.raw"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "out.raw: 2 quads from " + std::string(c.file) + "\n");
    EXPECT_EQ(difference(expected_room(), read_room(dir.file("out.raw"))), "");
    const std::string text = dir.read("out.raw");
    EXPECT_EQ(text.substr(0, 4), "8,3\n");
    const Outcome check = run_in(dir.path(), {"check", "out.raw"});
    EXPECT_EQ(check.exit_status, 0);
    EXPECT_EQ(check.err, "");
  }
}

TEST(Import, ScaleMultipliesEveryCoordinate) {
  Scratch dir;
  dir.write("room.gltf", gltf_model());
  const Outcome run = run_in(dir.path(), {"import", "room.gltf", "-o", "out.raw", "--scale", "0.5"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(difference(expected_room(0.5f), read_room(dir.file("out.raw"))), "");
}

// A face that can't be one flat convex quad in the model's order is split;
// everything the room then holds checks clean and covers the same area.
TEST(Import, SplitsFacesIntoFlatConvexPieces) {
  struct SplitCase {
    const char* name;
    const char* face;  // OBJ vertices and the face
    int quads;
    const char* area;
  };
  const std::vector<SplitCase> cases = {
      {"flat convex quad stays", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", 1, "1"},
      {"quad not flat", "v 0 0 0\nv 1 0 0.3\nv 1 1 0\nv 0 1 0.3\nf 1 2 3 4\n", 2, nullptr},
      {"quad not convex", "v 0 0 0\nv 2 0 0\nv 1 0.5 0\nv 1 2 0\nf 1 2 3 4\n", 2, "1.25"},
      {"convex pentagon", "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\n", 2, "5"},
      {"pentagon with a straight corner", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 1 0\nf 1 2 3 4 5\n", 1, "4"},
      {"L-shaped hexagon", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 1 2 3 4 5 6\n", 4, "3"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    dir.write("face.obj", c.face);
    const Outcome run = run_in(dir.path(), {"import", "face.obj", "-o", "out.raw"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(read_room(dir.file("out.raw")).rows.size(), static_cast<size_t>(c.quads * 4));
    const Outcome check = run_in(dir.path(), {"check", "out.raw"});
    EXPECT_EQ(check.exit_status, 0);
    EXPECT_EQ(check.err, "");
    if (c.area != nullptr) {
      const Outcome info = run_in(dir.path(), {"info", "--json", "out.raw"});
      EXPECT_NE(info.out.find("\"area\": " + std::string(c.area) + "\n"), std::string::npos) << info.out;
    }
  }
}

TEST(Import, KeepsTheCornersOfAFlatConvexQuadInTheModelsOrder) {
  Scratch dir;
  // Starting from any corner, in either winding.
  dir.write("quads.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 3 4 1 2\nf 2 1 4 3\n");
  ASSERT_EQ(run_in(dir.path(), {"import", "quads.obj", "-o", "out.raw"}).exit_status, 0);
  const RoomRows room = read_room(dir.file("out.raw"));
  const std::vector<std::vector<float>> rows = {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0},
                                                {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  EXPECT_EQ(room.rows, rows);
}

TEST(Import, SlotsFromMaterialNamesMappingsAndFacing) {
  // Faces of the unit cube's corners, by the way they face.
  const char* const kUp = "1 5 6 2";
  const char* const kDown = "1 2 6 5";
  const char* const kSideways = "1 2 3 4";
  // At 45 degrees between up and sideways, along z and then along x.
  const char* const kHalfUpZ = "1 7 8 2";
  const char* const kHalfDownZ = "2 8 7 1";
  const char* const kHalfUpX = "5 8 3 1";
  const char* const kHalfDownX = "1 3 8 5";
  struct SlotRow {
    const char* material;
    const char* face;
    int slot;         // with --slot brick=fire
    int slot_mapped;  // with --slot brick=1 --slot plain=shelf
  };
  // A material's faces come in one run, so that the rows keep their order.
  const std::vector<SlotRow> rows = {
      {"Door_in_the_WALL", kSideways, 2, 2},  // door comes first in the name
      {"chairs", kSideways, 4, 4},
      {"brick", kSideways, 3, 1},  // mapped on the command line
      {"plain", kUp, 5, 1},
      {"plain", kDown, 6, 1},
      {"plain", kSideways, 0, 1},
      {"plain", kHalfUpZ, 5, 1},
      {"plain", kHalfDownZ, 6, 1},
      {"plain", kHalfUpX, 5, 1},
      {"plain", kHalfDownX, 6, 1},
      // Each slot word, and ceiling for roof, on a face whose facing gives another slot.
      {"Wall_paper", kUp, 0, 0},
      {"SHELF", kDown, 1, 1},
      {"door", kUp, 2, 2},
      {"fireplace", kUp, 3, 3},
      {"chair", kDown, 4, 4},
      {"floor", kDown, 5, 5},
      {"roof", kUp, 6, 6},
      {"white ceiling", kUp, 6, 6},
      {"CEILING", kSideways, 6, 6},
  };
  std::string obj = "mtllib room.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 0 1 1\nv 1 1 1\n";
  std::string mtl;
  std::vector<int> slots, slots_mapped;
  for (size_t i = 0; i < rows.size(); ++i) {
    const SlotRow& row = rows[i];
    if (i == 0 || std::string(rows[i - 1].material) != row.material) {
      obj += std::string("usemtl ") + row.material + "\n";
      mtl += std::string("newmtl ") + row.material + "\nKd 1 1 1\n";
    }
    obj += std::string("f ") + row.face + "\n";
    slots.push_back(row.slot);
    slots_mapped.push_back(row.slot_mapped);
  }
  Scratch dir;
  dir.write("room.obj", obj);
  dir.write("room.mtl", mtl);
  const Outcome run = run_in(dir.path(), {"import", "room.obj", "-o", "out.raw", "--slot", "brick=fire"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_room(dir.file("out.raw")).slots, slots);
  ASSERT_EQ(run_in(dir.path(), {"import", "room.obj", "-o", "out.raw", "--slot", "brick=1", "--slot",
                                "plain=shelf"})
                .exit_status,
            0);
  EXPECT_EQ(read_room(dir.file("out.raw")).slots, slots_mapped);
}

TEST(Import, RepeatFromTextureCoordinatesOrFromTheTile) {
  Scratch dir;
  dir.write("room.mtl", "newmtl painted\nmap_Kd painted.png\n");
  dir.write("room.obj",
            "mtllib room.mtl\nusemtl painted\n"
            "v 0 0 0\nv 0 0 -10\nv 6 0 -10\nv 6 0 0\nvt 0 1\nvt 0 4\nvt -3 4\nvt -3 1\n"
            "vt 0 0\nvt 0 1.2\nvt 2.6 1.2\nvt 2.6 0\nvt 0 0\nvt 0 3.6\nvt 0.4 3.6\nvt 0.4 0\n"
            "f 1/1 2/2 3/3 4/4\nf 4 3 2 1\nf 1/5 2/6 3/7 4/8\nf 1/9 2/10 3/11 4/12\n");
  ASSERT_EQ(run_in(dir.path(), {"import", "room.obj", "-o", "out.raw"}).exit_status, 0);
  // The first face spans 3 repeats; the second has no coordinates of its own
  // in the file, which Assimp gives as zeros: at least 1. The last two span
  // 2.6 in s and 1.2 in t, then 0.4 in s and 3.6 in t: the larger, rounded.
  EXPECT_EQ(read_room(dir.file("out.raw")).repeats, (std::vector<int>{3, 1, 3, 4}));
  ASSERT_EQ(run_in(dir.path(), {"import", "room.obj", "-o", "out.raw", "--tile", "2"}).exit_status, 0);
  EXPECT_EQ(read_room(dir.file("out.raw")).repeats, (std::vector<int>{5, 5, 5, 5}));
  // 10 / 2.7 is 3.7.
  ASSERT_EQ(run_in(dir.path(), {"import", "room.obj", "-o", "out.raw", "--tile", "2.7"}).exit_status, 0);
  EXPECT_EQ(read_room(dir.file("out.raw")).repeats, (std::vector<int>{4, 4, 4, 4}));
  dir.write("plain.obj", "v 0 0 0\nv 0 0 -10\nv 6 0 -10\nv 6 0 0\nf 1 2 3 4\n");
  ASSERT_EQ(run_in(dir.path(), {"import", "plain.obj", "-o", "out.raw"}).exit_status, 0);
  EXPECT_EQ(read_room(dir.file("out.raw")).repeats, (std::vector<int>{4}));  // 10 / 2.5
}

// A face's repeat follows its size (10 m over the tile of 2.5 is 4) where
// its texture coordinates are not needed, its material showing no texture,
// and where they give a repeat beyond 1000 on a few of the textured faces,
// which one warning counts. Most textured faces so are a broken file.
TEST(Import, TextureCoordinatesUnneededOrBeyondTheBoundOnAFewFacesGiveWayToTheSize) {
  struct RepeatCase {
    const char* name;
    int sound, far;
    FarMaterial material;
    std::vector<int> repeats;  // empty: refused
    std::string err;
  };
  const std::string beyond =
      " faces whose texture coordinates give a repeat beyond 1000 take their repeat from their size\n";
  const std::vector<RepeatCase> cases = {
      {"an untextured face", 1, 1, FarMaterial::kUntextured, {3, 4}, ""},
      {"a few textured faces", 5, 2, FarMaterial::kTextured, {3, 3, 3, 3, 3, 4, 4}, "far.obj: warning: 2" + beyond},
      {"half the textured faces", 1, 1, FarMaterial::kTextured, {3, 4}, "far.obj: warning: 1" + beyond},
      {"most textured faces", 1, 2, FarMaterial::kTextured, {},
       "far.obj: error: a repeat of 2147483647 from the texture coordinates is beyond 1000; the model is damaged\n"},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    write_obj_far_texture_coordinates(dir.path(), c.sound, c.far, c.material);
    const Outcome run = run_in(dir.path(), {"import", "far.obj", "-o", "out.raw"});
    EXPECT_EQ(run.err, c.err);
    if (c.repeats.empty()) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_FALSE(std::filesystem::exists(dir.file("out.raw")));
    } else {
      ASSERT_EQ(run.exit_status, 0);
      EXPECT_EQ(read_room(dir.file("out.raw")).repeats, c.repeats);
    }
  }
}

// Each kind in a count of its own: 3 lines and 1 point, 2 faces without
// area, 3 with a corner that is not a finite number.
TEST(Import, DropsEachKindOfFaceWithItsOwnCount) {
  Scratch dir;
  dir.write("room.obj",
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv nan 0 0\nv inf 0 0\nv 0 -inf 0\n"
            "l 1 2\nl 2 3 4\np 1\nf 1 2 3 4\nf 1 2 5\nf 1 2 5 2\nf 6 2 3\nf 7 2 3\nf 1 8 3 4\n");
  const Outcome run = run_in(dir.path(), {"import", "room.obj", "-o", "out.raw"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err,
            "room.obj: warning: 4 lines and points dropped\n"
            "room.obj: warning: 2 faces of zero area dropped\n"
            "room.obj: warning: 3 faces with coordinates that are not finite dropped\n");
  EXPECT_EQ(read_room(dir.file("out.raw")).rows.size(), 4u);
}

// A model whose room is larger than the file size limit the hostile models
// run under.
std::string many_quads_model() {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    const std::string x = std::to_string(i), next = std::to_string(i + 1);
    text += "v " + x + " 0 0\nv " + x + " 0 1\nv " + next + " 0 1\nv " + next + " 0 0\n";
  }
  for (int i = 0; i < 1000; ++i) {
    text += "f";
    for (int k = 1; k <= 4; ++k) text += " " + std::to_string(4 * i + k);
    text += "\n";
  }
  return text;
}

// Every bad model: status 1, a message naming what failed, the old room and a
// hard link to it untouched and no file left beside them.
TEST(Import, HostileModelsLeaveTheRoomAsItWas) {
  std::string truncated = glb_model();
  truncated.resize(40);
  std::string huge =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 2000000000\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  struct Hostile {
    const char* name;
    std::string bytes;
    const char* failed;  // what the message names, when not the model
  };
  const std::vector<Hostile> models = {
      {"empty.obj", "", nullptr},
      {"garbage.glb", std::string("\x01\x89garbage\xff\x00 not a model at all", 30), nullptr},
      {"truncated.glb", truncated, nullptr},
      {"truncated.fbx", fbx_model().substr(0, 300), nullptr},
      {"huge.ply", huge, nullptr},
      {"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", nullptr},
      {"lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n", nullptr},
      {"missing.gltf", "", nullptr},
      // A good model whose room is cut short by the file size limit.
      {"many.obj", many_quads_model(), "out.raw"},
  };
  for (const Hostile& model : models) {
    const std::string name = model.name;
    SCOPED_TRACE(name);
#if defined(__SANITIZE_ADDRESS__)
    // Assimp asks for the 32 GB the header announces; the sanitizer's
    // allocator ends the process there instead of throwing, as the C++
    // allocator does. The build without the sanitizer runs this case.
    if (name == "huge.ply") continue;
#endif
    Scratch dir;
    if (name != "missing.gltf") dir.write(name, model.bytes);
    dir.write("out.raw", "old room\n");
    std::filesystem::create_hard_link(dir.file("out.raw"), dir.file("link.raw"));
    const std::vector<std::string> before = dir.listing();
    // Bounded, so that a model that asks for everything can't take the machine,
    // and so that no room over 8 KiB can be written.
    std::vector<std::string> args = {"--fsize=8192", "--as=8000000000", "--", ROOM_TOOL_BIN, "import", name, "-o", "out.raw"};
#if defined(__SANITIZE_ADDRESS__)
    args.erase(args.begin() + 1);  // the sanitizer's shadow needs the address space
#endif
    const Outcome run = run_in(dir.path(), args, "/usr/bin/prlimit");
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const std::string failed = model.failed != nullptr ? model.failed : name;
    EXPECT_NE(run.err.find(failed + ": error: "), std::string::npos) << run.err;
    EXPECT_EQ(dir.read("out.raw"), "old room\n");
    EXPECT_EQ(dir.read("link.raw"), "old room\n");
    EXPECT_EQ(dir.listing(), before);
  }
}

TEST(Import, AnOutputThatCannotBeWrittenIsAnError) {
  Scratch dir;
  dir.write("room.obj", obj_model(false));
  const Outcome run = run_in(dir.path(), {"import", "room.obj", "-o", "no/such/folder/out.raw"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("no/such/folder/out.raw: error: "), std::string::npos) << run.err;
}

std::string octal_mode(const std::string& path) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(std::filesystem::status(path).permissions()));
  return text;
}

// A room is an ordinary file: it gets the mode a new file gets under the umask.
TEST(Import, TheRoomHasTheModeOfANewFile) {
  const std::vector<std::pair<const char*, const char*>> masks = {{"022", "0644"}, {"027", "0640"}, {"002", "0664"}};
  for (const auto& [mask, mode] : masks) {
    SCOPED_TRACE(std::string("umask ") + mask);
    Scratch dir;
    dir.write("room.obj", obj_model(false));
    const Outcome run = run_in(
        dir.path(), {"-c", std::string("umask ") + mask + " && exec \"$0\" import room.obj -o out.raw", ROOM_TOOL_BIN},
        "/bin/sh");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(octal_mode(dir.file("out.raw")), mode);
  }
}

// A grid of about this many triangles, each pair of them bent, which takes
// both verbs well over the second after which they say how far they are.
std::string bent_grid(int triangles) {
  const int side = static_cast<int>(std::sqrt(triangles / 2));
  std::string text;
  for (int j = 0; j <= side; ++j) {
    for (int i = 0; i <= side; ++i) text += "v " + std::to_string(i) + " " + std::to_string(j) + (i % 2 && j % 2 ? " 0.3\n" : " 0\n");
  }
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const int a = j * (side + 1) + i + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
      text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\nf " +
              std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
    }
  }
  return text;
}

// On a terminal a long import or new shows one line, written over in place
// from reading to writing, and gone before the report; off a terminal the
// other tests see none of it. The terminal is standard error's: with only
// standard output on one the line is nowhere. Work done within the quiet
// second shows no line at all.
TEST(Import, OnATerminalLongWorkShowsOneLineInPlace) {
  constexpr char kErase[] = "\r\033[K";
#ifdef NDEBUG
  constexpr int kTriangles = 1000000;
#else
  constexpr int kTriangles = 150000;  // an unoptimised build, with the sanitizers, is many times slower
#endif
  Scratch dir;
  dir.write("big.obj", bent_grid(kTriangles));
  dir.write("small.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
  const std::string quads = std::to_string(2 * static_cast<int>(std::sqrt(kTriangles / 2)) * static_cast<int>(std::sqrt(kTriangles / 2)));
  struct VerbCase {
    std::string command;
    std::string report;  // the report's first line
    std::string quick;   // the verb on a model it is done with at once
  };
  const std::vector<VerbCase> cases = {
      {"import big.obj -o out.raw", "out.raw: " + quads + " quads from big.obj", "import small.obj -o small.raw"},
      {"new big.obj myroom --quads all", "myroom: " + quads + " quads from big.obj", "new small.obj smallroom"},
  };
  for (const VerbCase& c : cases) {
    SCOPED_TRACE(c.command);
    // script gives the tool a terminal and prints what it shows.
    const Outcome run =
        run_in(dir.path(), {"-qfec", std::string(ROOM_TOOL_BIN) + " " + c.command, "/dev/null"}, "/usr/bin/script");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const size_t first = run.out.find(kErase), report = run.out.find(c.report);
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(report, std::string::npos) << run.out;
    const std::string line = run.out.substr(first, report - first);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "more than one line: " << line;
    EXPECT_EQ(line.substr(line.size() - strlen(kErase)), kErase) << "the line is left before the report: " << line;
    // Once more off a terminal, standard error in with the report.
    std::filesystem::remove_all(dir.file("myroom"));
    const Outcome plain = run_in(dir.path(), {"-c", "exec \"$0\" " + c.command + " 2>&1", ROOM_TOOL_BIN}, "/bin/sh");
    EXPECT_EQ(plain.out.find('\r'), std::string::npos) << "off a terminal: " << plain.out;
    EXPECT_EQ(plain.out.rfind(c.report + "\n", 0), 0u) << plain.out;
    // Which stages outlast the quiet second depends on the machine; the last always does.
    EXPECT_NE(line.find(kErase + std::string("writing")), std::string::npos) << line;
    for (size_t at = line.find(kErase); at != std::string::npos; at = line.find(kErase, at + 1)) {
      const std::string shown = line.substr(at + strlen(kErase), line.find(kErase, at + 1) - at - strlen(kErase));
      EXPECT_TRUE(shown.empty() || shown == "writing" || shown.rfind("reading ", 0) == 0 ||
                  shown.rfind("quads ", 0) == 0 || shown.rfind("textures ", 0) == 0)
          << "not a stage: " << shown;
    }
    // Standard output alone on the terminal, standard error to a file.
    std::filesystem::remove_all(dir.file("myroom"));
    const Outcome logged = run_in(
        dir.path(), {"-qfec", std::string(ROOM_TOOL_BIN) + " " + c.command + " 2>err.log", "/dev/null"},
        "/usr/bin/script");
    ASSERT_EQ(logged.exit_status, 0) << logged.out;
    EXPECT_NE(logged.out.find(c.report), std::string::npos) << logged.out;
    EXPECT_EQ(logged.out.find(kErase), std::string::npos) << "on standard output: " << logged.out;
    EXPECT_EQ(dir.read("err.log"), "");
    // Done at once, on a terminal: the only \r are the terminal's own line ends.
    const Outcome quick =
        run_in(dir.path(), {"-qfec", std::string(ROOM_TOOL_BIN) + " " + c.quick, "/dev/null"}, "/usr/bin/script");
    ASSERT_EQ(quick.exit_status, 0) << quick.out;
    std::string drawn = quick.out;
    for (size_t at; (at = drawn.find("\r\n")) != std::string::npos;) drawn.erase(at, 1);
    EXPECT_EQ(drawn.find('\r'), std::string::npos) << "a line for a quick " << c.quick << ": " << quick.out;
  }
}

}  // namespace
}  // namespace room_tool_test
