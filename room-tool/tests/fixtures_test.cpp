// The model fixtures as Debian's Assimp 5.2.5 reads them, through import and
// through Assimp itself: their sizes, declared units, materials, colours and
// textures, as the tools built on them will find them.
#include <gtest/gtest.h>
#include <png.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "room_compare.h"
#include "tool_run.h"

namespace {

using namespace room_tool_test;

using Writer = std::function<std::string(const std::string&)>;

using Extent = std::array<float, 3>;

Extent room_extent(const RoomRows& room) {
  Extent lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const std::vector<float>& row : room.rows)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], row[k]), hi[k] = std::max(hi[k], row[k]);
  return {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

// The extent of the mesh's own coordinates, before any node's transform.
Extent mesh_extent(const aiMesh* mesh) {
  aiVector3D lo = mesh->mVertices[0], hi = lo;
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    const aiVector3D& v = mesh->mVertices[i];
    lo = aiVector3D(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
    hi = aiVector3D(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
  }
  return {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
}

// Reads as import does (validation alone), plus these steps.
const aiScene* probe(Assimp::Importer& importer, const std::string& path, unsigned steps = 0) {
  const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure | steps);
  EXPECT_NE(scene, nullptr) << importer.GetErrorString();
  return scene;
}

std::string number(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.3g", v);
  return text;
}

std::string colour_text(const aiColor4D& c) { return number(c.r) + " " + number(c.g) + " " + number(c.b); }

// A material as one line: its name, the colours and textures it holds under
// the keys a base colour is looked for.
std::string describe(const aiMaterial* material) {
  std::string text = material->GetName().C_Str();
  aiColor4D colour;
  if (material->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) text += "; diffuse " + colour_text(colour);
  if (material->Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS) text += "; base colour " + colour_text(colour);
  for (const auto& [type, what] : {std::pair{aiTextureType_DIFFUSE, "; diffuse texture "},
                                   std::pair{aiTextureType_BASE_COLOR, "; base colour texture "}}) {
    aiString path;
    if (material->GetTexture(type, 0, &path) == AI_SUCCESS) text += what + std::string(path.C_Str());
  }
  return text;
}

std::string colour_text(Rgb c) {
  return number(c.r / 255.0f) + " " + number(c.g / 255.0f) + " " + number(c.b / 255.0f);
}

TEST(ModelFixtures, EachImportsIntoARoomOfTheSizeAssimpGives) {
  struct Case {
    const char* name;
    Writer write;
    int quads;
    Extent size;
  };
  // The COLLADA box comes in metres (the unit is applied), the FBX box in
  // centimetres (the unit is not); the cube's twelve triangles join into six
  // quads.
  const std::vector<Case> cases = {
      {"textured cube, GLB", write_textured_cube_glb, 6, {1, 1, 1}},
      {"painted and red, OBJ", write_obj_painted_and_red, 2, {3, 1, 0}},
      {"centimetre box, COLLADA", write_collada_centimetre_box, 6, {2, 2, 2}},
      {"centimetre box, FBX", write_fbx_centimetre_box, 6, {100, 100, 100}},
      {"nine materials, OBJ", write_obj_nine_materials, 9, {53, 9, 0}},
      {"atlas quarter, OBJ", write_obj_atlas_quarter, 1, {1, 1, 0}},
      {"missing texture, OBJ", write_obj_missing_texture, 1, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    const std::string model = c.write(dir.path());
    const Outcome run = run_in(dir.path(), {"import", model, "-o", "out.raw"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out,
              "out.raw: " + std::to_string(c.quads) + (c.quads == 1 ? " quad" : " quads") + " from " + model + "\n");
    EXPECT_EQ(run.err, "");  // a texture that is missing is no concern of import's
    const Extent size = room_extent(read_room(dir.file("out.raw")));
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(size[k], c.size[k]) << "axis " << k;
  }
}

TEST(ModelFixtures, MaterialsKeepTheirColoursAndTextureReferences) {
  struct Case {
    const char* name;
    Writer write;
    std::vector<std::string> materials;
    unsigned embedded;  // aiScene::mNumTextures
  };
  std::vector<std::string> nine = {"DefaultMaterial; diffuse 0.6 0.6 0.6"};
  for (int i = 0; i < 9; ++i) nine.push_back("m" + std::to_string(i) + "; diffuse " + colour_text(kNineColours[i]));
  // glTF gives its base colour under both keys and refers to the embedded
  // image as "*0"; OBJ, COLLADA and FBX give a diffuse colour alone; OBJ
  // puts a default material first, glTF one last; file names come as written.
  const std::vector<Case> cases = {
      {"textured cube, GLB", write_textured_cube_glb,
       {"painted; diffuse 1 1 1; base colour 1 1 1; diffuse texture *0; base colour texture *0",
        "; diffuse 1 1 1; base colour 1 1 1"},
       1},
      {"painted and red, OBJ", write_obj_painted_and_red,
       {"DefaultMaterial; diffuse 0.6 0.6 0.6", "painted; diffuse 1 1 1; diffuse texture TEST.PNG",
        "red; diffuse 1 0 0"},
       0},
      {"centimetre box, COLLADA", write_collada_centimetre_box, {"grey; diffuse 0.5 0.5 0.5"}, 0},
      {"centimetre box, FBX", write_fbx_centimetre_box, {"green; diffuse 0 1 0"}, 0},
      {"nine materials, OBJ", write_obj_nine_materials, nine, 0},
      {"atlas quarter, OBJ", write_obj_atlas_quarter,
       {"DefaultMaterial; diffuse 0.6 0.6 0.6", "atlas; diffuse 1 1 1; diffuse texture atlas.png"},
       0},
      {"missing texture, OBJ", write_obj_missing_texture,
       {"DefaultMaterial; diffuse 0.6 0.6 0.6", "lost; diffuse 0.2 0.4 0.6; diffuse texture missing.png"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    Assimp::Importer importer;
    const aiScene* scene = probe(importer, c.write(dir.path()));
    ASSERT_NE(scene, nullptr);
    std::vector<std::string> materials;
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) materials.push_back(describe(scene->mMaterials[m]));
    EXPECT_EQ(materials, c.materials);
    EXPECT_EQ(scene->mNumTextures, c.embedded);
  }
}

TEST(ModelFixtures, GlbCarriesItsPngWholeAsTheEmbeddedTexture) {
  Scratch dir;
  Assimp::Importer importer;
  const aiScene* scene = probe(importer, write_textured_cube_glb(dir.path()));
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->mNumTextures, 1u);
  const aiTexture* texture = scene->mTextures[0];
  // A compressed texture: mHeight 0, mWidth its size in bytes.
  EXPECT_EQ(texture->mHeight, 0u);
  EXPECT_STREQ(texture->achFormatHint, "png");
  const std::string bytes(reinterpret_cast<const char*>(texture->pcData), texture->mWidth);
  EXPECT_EQ(bytes, quadrant_png(8));
  EXPECT_EQ(scene->GetEmbeddedTexture("*0"), texture);
}

// Each face's four corners, as Assimp gives the texture coordinates.
std::vector<std::array<float, 2>> face_uvs(const aiMesh* mesh, unsigned first) {
  std::vector<std::array<float, 2>> uvs;
  for (unsigned k = first; k < first + 4; ++k) uvs.push_back({mesh->mTextureCoords[0][k].x, mesh->mTextureCoords[0][k].y});
  return uvs;
}

TEST(ModelFixtures, TextureCoordinatesCoverTheWholeImageOrAQuarter) {
  Scratch dir;
  {
    SCOPED_TRACE("textured cube, GLB");
    Assimp::Importer importer;
    const aiScene* scene = probe(importer, write_textured_cube_glb(dir.path()));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    EXPECT_EQ(mesh->mNumFaces, 12u);
    EXPECT_EQ(mesh->mNumVertices, 24u);
    const Extent size = mesh_extent(mesh);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(size[k], 1) << "axis " << k;
    // The file counts v down from the image's top, Assimp up from its
    // bottom: the corners written (0, 1) (1, 1) (1, 0) (0, 0) come back so.
    const std::vector<std::array<float, 2>> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (unsigned face = 0; face < 6; ++face) EXPECT_EQ(face_uvs(mesh, 4 * face), expected) << "face " << face;
  }
  {
    SCOPED_TRACE("atlas quarter, OBJ");
    Assimp::Importer importer;
    const aiScene* scene = probe(importer, write_obj_atlas_quarter(dir.path()));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const std::vector<std::array<float, 2>> expected = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    EXPECT_EQ(face_uvs(scene->mMeshes[0], 0), expected);
  }
}

TEST(ModelFixtures, ColladaUnitIsAppliedAsTheRootNodesScale) {
  Scratch dir;
  const std::string model = write_collada_centimetre_box(dir.path());
  struct Case {
    const char* name;
    unsigned steps;
  };
  // The global scale step leaves COLLADA alone: the unit is the root's, and
  // the mesh keeps the file's centimetres.
  const std::vector<Case> cases = {{"as import reads", 0}, {"with the global scale step", aiProcess_GlobalScale}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assimp::Importer importer;
    const aiScene* scene = probe(importer, model, c.steps);
    ASSERT_NE(scene, nullptr);
    const aiMatrix4x4& root = scene->mRootNode->mTransformation;
    EXPECT_TRUE(root.Equal(aiMatrix4x4(aiVector3D(0.01f), aiQuaternion(), aiVector3D())));
    ASSERT_EQ(scene->mNumMeshes, 1u);
    EXPECT_FLOAT_EQ(mesh_extent(scene->mMeshes[0])[0], 200);
    EXPECT_FALSE(scene->mMetaData != nullptr && scene->mMetaData->HasKey("UnitScaleFactor"));
  }
}

TEST(ModelFixtures, FbxUnitScaleFactorIsMetadataThatTheGlobalScaleStepApplies) {
  struct Case {
    const char* name;
    double unit_scale_factor;
    bool convert_to_metres;
    unsigned steps;
    float side;
  };
  // The FBX option alone changes nothing; the step scales the meshes by
  // UnitScaleFactor / 100, and the option does not add to it.
  const std::vector<Case> cases = {
      {"as import reads", 1, false, 0, 100},
      {"converting to metres", 1, true, 0, 100},
      {"with the global scale step", 1, false, aiProcess_GlobalScale, 1},
      {"converting to metres with the global scale step", 1, true, aiProcess_GlobalScale, 1},
      {"in metres, with the global scale step", 100, false, aiProcess_GlobalScale, 100},
      {"in inches, with the global scale step", 2.54, false, aiProcess_GlobalScale, 2.54f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    const std::string model = write_fbx_box(dir.path(), c.unit_scale_factor);
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_FBX_CONVERT_TO_M, c.convert_to_metres);
    const aiScene* scene = probe(importer, model, c.steps);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->mMetaData, nullptr);
    float unit = 0;
    ASSERT_TRUE(scene->mMetaData->Get("UnitScaleFactor", unit));  // a float, whatever the file's type
    EXPECT_FLOAT_EQ(unit, static_cast<float>(c.unit_scale_factor));
    EXPECT_TRUE(scene->mRootNode->mTransformation.IsIdentity());
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const Extent size = mesh_extent(scene->mMeshes[0]);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(size[k], c.side) << "axis " << k;
  }
}

// The pixel at (x, y), rows counted from the top, of a PNG file.
Rgb pixel(const std::string& png, int x, int y, int* size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) ADD_FAILURE() << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) ADD_FAILURE() << image.message;
  *size = static_cast<int>(image.width);
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

TEST(ModelFixtures, TexturesBesideTheModelsHoldTheirQuadrantColours) {
  Scratch dir;
  write_obj_painted_and_red(dir.path());
  write_obj_atlas_quarter(dir.path());
  for (const char* name : {"test.png", "atlas.png"}) {
    SCOPED_TRACE(name);
    const std::string png = dir.read(name);
    struct Probe {
      int x, y, quadrant;
    };
    for (const Probe& p : {Probe{0, 0, 0}, Probe{7, 0, 1}, Probe{0, 7, 2}, Probe{7, 7, 3}, Probe{3, 4, 2}, Probe{4, 3, 1}}) {
      int size = 0;
      const Rgb c = pixel(png, p.x, p.y, &size);
      EXPECT_EQ(size, 8);
      const Rgb want = kQuadrantColours[p.quadrant];
      EXPECT_EQ(std::vector<int>({c.r, c.g, c.b}), std::vector<int>({want.r, want.g, want.b}))
          << "pixel " << p.x << "," << p.y;
    }
  }
  EXPECT_FALSE(dir.exists("missing.png"));
}

}  // namespace
