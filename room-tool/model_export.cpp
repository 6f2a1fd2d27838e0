// A scene of our own for Assimp's exporter: one mesh per run of quads that
// share a slot, in file order, each under a node of its own so that the order
// survives the file. A quad keeps its four corners with the texture
// coordinates the renderer gives them; formats of triangles get it as the
// two triangles that import joins again.
#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Init_room_file.h"
#include "model_export.h"
#include "room_file.h"
#include "texture_slots.h"

namespace room_tool {

namespace {

namespace fs = std::filesystem;

// Quads with a slot outside the table are drawn untextured.
constexpr int kUntextured = kTextureSlotCount;

// The result runs from 0 to kTextureSlotCount: it can index a table with one entry more than the
// slots, but kTextureSlots itself only once kUntextured is ruled out.
int material_of(int slot) { return slot >= 0 && slot < kTextureSlotCount ? slot : kUntextured; }

// Covers the quads first_quad to first_quad + quads - 1; material comes from material_of, so it is
// never an arbitrary number from the file.
struct Run {
  int material;
  int first_quad;
  int quads;
};

// Only neighbours are grouped, so a slot that returns later starts a new run: table slots 2, 2, 5,
// 2 give {2, 0, 2}, {5, 2, 1}, {2, 3, 1}. Different slots outside the table share a run.
std::vector<Run> runs_of(const load_ret* room, int quads) {
  std::vector<Run> runs;
  for (int q = 0; q < quads; ++q) {
    const int material = material_of(room->texture_ids[q]);
    // Pushed with a count of zero because the next line counts the run's first quad like the
    // others.
    if (runs.empty() || runs.back().material != material) runs.push_back({material, q, 0});
    ++runs.back().quads;
  }
  return runs;
}

std::string texture_name(int slot) { return fs::path(kTextureSlots[slot].file).filename().string(); }

aiMaterial* new_material(int material, const std::string& texture_dir) {
  auto* out = new aiMaterial();
  const aiString name(material == kUntextured ? "untextured" : kTextureSlots[material].word);
  out->AddProperty(&name, AI_MATKEY_NAME);
  if (material == kUntextured) return out;
  // generic_string writes forward slashes on every platform.
  const aiString file((fs::path(texture_dir) / texture_name(material)).generic_string());
  out->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
  // Repeats beyond 1 take the coordinates out of the range 0 to 1, so the texture must wrap, not
  // clamp.
  const int wrap = aiTextureMapMode_Wrap;
  out->AddProperty(&wrap, 1, AI_MATKEY_MAPPINGMODE_U_DIFFUSE(0));
  out->AddProperty(&wrap, 1, AI_MATKEY_MAPPINGMODE_V_DIFFUSE(0));
  return out;
}

// Quads don't share vertices, even where their corners meet, as each corner has texture
// coordinates of its own quad. The arrays come from new[] because aiMesh frees them with delete[].
aiMesh* new_mesh(const load_ret* room, const Run& run, bool triangles) {
  auto* mesh = new aiMesh();
  mesh->mPrimitiveTypes = triangles ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
  mesh->mNumVertices = run.quads * 4;
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
  mesh->mNumUVComponents[0] = 2;
  // A run of 3 quads has 12 vertices either way, with 6 faces as triangles or 3 as polygons.
  mesh->mNumFaces = run.quads * (triangles ? 2 : 1);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (int i = 0; i < run.quads; ++i) {
    const int q = run.first_quad + i;
    const int n = negated_repeat(room->texture_repeat[q]);
    // A row may hold more than three values, so the stride is coords_per_vertex. The cast comes
    // first so that the product is not computed in int.
    const float* row = room->vertices + static_cast<size_t>(q) * 4 * room->coords_per_vertex;
    const unsigned base = i * 4;
    for (int k = 0; k < 4; ++k, row += room->coords_per_vertex) {
      mesh->mVertices[base + k] = aiVector3D(row[0], row[1], row[2]);
      // The program uploads an image top row first, so its t runs down the
      // image; Assimp's v runs up it.
      // Adding 0 turns the -0 of a zero multiple into 0.
      const float s = static_cast<float>(kCornerTexCoords[k][0]) * static_cast<float>(n) + 0.0f;
      const float t = static_cast<float>(kCornerTexCoords[k][1]) * static_cast<float>(n) + 0.0f;
      mesh->mTextureCoords[0][base + k] = aiVector3D(s, 1.0f - t, 0);
    }
    // Corners are numbered within the quad, and base makes them indices of the mesh: for i = 2,
    // base is 8 and {0, 2, 3} becomes 8, 10, 11.
    auto set_face = [&](aiFace& face, std::vector<unsigned> corners) {
      face.mNumIndices = static_cast<unsigned>(corners.size());
      face.mIndices = new unsigned[corners.size()];
      for (size_t c = 0; c < corners.size(); ++c) face.mIndices[c] = base + corners[c];
    };
    if (triangles) {
      // Import's add_triangle_in_a_row joins a pair only if the second triangle starts at the
      // first one's corner 0 and goes on to its third corner. Another order here would bring the
      // quad back as two.
      set_face(mesh->mFaces[2 * i], {0, 1, 2});
      set_face(mesh->mFaces[2 * i + 1], {0, 2, 3});
    } else {
      set_face(mesh->mFaces[i], {0, 1, 2, 3});
    }
  }
  return mesh;
}

// Expects an empty scene and at least one quad. The scene's destructor deletes the materials,
// meshes and nodes, so all of them are made with new.
void build_scene(aiScene& scene, const load_ret* room, int quads, bool triangles,
                 const std::string& texture_dir) {
  const std::vector<Run> runs = runs_of(room, quads);
  // Only the materials that quads wear, in the order they first appear.
  std::vector<int> used;
  // The extra entry is for kUntextured. Entries of materials that no run wears stay 0 and are not
  // read.
  std::vector<unsigned> index_of(kTextureSlotCount + 1);
  for (const Run& run : runs) {
    // Runs of materials 5, 2, 5 leave used as {5, 2}, with index_of[5] = 0 and index_of[2] = 1.
    if (std::find(used.begin(), used.end(), run.material) != used.end()) continue;
    index_of[run.material] = static_cast<unsigned>(used.size());
    used.push_back(run.material);
  }
  scene.mNumMaterials = static_cast<unsigned>(used.size());
  scene.mMaterials = new aiMaterial*[used.size()];
  for (size_t m = 0; m < used.size(); ++m) scene.mMaterials[m] = new_material(used[m], texture_dir);
  scene.mNumMeshes = static_cast<unsigned>(runs.size());
  scene.mMeshes = new aiMesh*[runs.size()];
  scene.mRootNode = new aiNode("room");
  scene.mRootNode->mNumChildren = static_cast<unsigned>(runs.size());
  scene.mRootNode->mChildren = new aiNode*[runs.size()];
  for (size_t r = 0; r < runs.size(); ++r) {
    scene.mMeshes[r] = new_mesh(room, runs[r], triangles);
    scene.mMeshes[r]->mMaterialIndex = index_of[runs[r].material];
    // Runs start at different quads, so the first quad's number makes each name unique.
    auto* node = new aiNode("quads" + std::to_string(runs[r].first_quad));
    // The child array is filled directly, so the parent link has to be set by hand too.
    node->mParent = scene.mRootNode;
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{static_cast<unsigned>(r)};
    scene.mRootNode->mChildren[r] = node;
  }
}

// Assimp's exporter for the output's extension: obj, gltf and glb by their
// own names, any other by the extension its exporter declares.
const aiExportFormatDesc* format_for(Assimp::Exporter& exporter, const std::string& path,
                                     const std::string& wanted) {
  for (size_t i = 0; !wanted.empty() && i < exporter.GetExportFormatCount(); ++i) {
    if (wanted == exporter.GetExportFormatDescription(i)->id) return exporter.GetExportFormatDescription(i);
  }
  // A format asked for by name but not found is an error; the extension is not tried instead.
  if (!wanted.empty()) return nullptr;
  std::string extension = fs::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // tolower is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const std::string id = extension == "gltf" ? "gltf2" : extension == "glb" ? "glb2" : extension;
  const aiExportFormatDesc* by_extension = nullptr;
  for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
    const aiExportFormatDesc* format = exporter.GetExportFormatDescription(i);
    if (id == format->id) return format;
    // Keeps the first format with this extension but goes on looking, since a later one whose id
    // matches exactly takes precedence.
    if (by_extension == nullptr && extension == format->fileExtension) by_extension = format;
  }
  return by_extension;
}

// The used slots' textures from the room's Images/ beside the model.
void copy_textures(const std::string& room_path, const std::string& model_path,
                   const std::vector<Run>& runs, FILE* err) {
  const fs::path from = fs::path(room_path).parent_path();
  const fs::path to = fs::path(model_path).parent_path();
  std::vector<bool> done(kTextureSlotCount, false);
  for (const Run& run : runs) {
    // kUntextured is tested first because done has no entry for it.
    if (run.material == kUntextured || done[run.material]) continue;
    done[run.material] = true;
    const fs::path source = from / kTextureSlots[run.material].file;
    const fs::path target = to / kTextureSlots[run.material].file;
    std::error_code error;
    // A failure here is not reported by itself; it shows when the copy into the missing folder
    // fails.
    fs::create_directories(target.parent_path(), error);
    // When room and model lie in the same folder, source and target are one file, which copy_file
    // would refuse to copy onto itself.
    if (fs::equivalent(source, target, error)) continue;
    error.clear();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    // Only a warning: the model is already written, and export_room still returns 0.
    if (error) {
      fprintf(err, "%s: warning: the texture is not copied: %s\n", source.string().c_str(),
              error.message().c_str());
    }
  }
}

}  // namespace

int export_room(const std::string& room_path, const std::string& model_path,
                const ExportOptions& options, FILE* err) {
  FILE* file = fopen(room_path.c_str(), "r");
  if (file == nullptr) {
    fprintf(err, "%s: error: %s\n", room_path.c_str(), strerror(errno));
    return 1;
  }
  RoomPtr room(read_raw_stream(file, room_path.c_str()));
  fclose(file);

  Assimp::Exporter exporter;
  const aiExportFormatDesc* format = format_for(exporter, model_path, options.format);
  if (format == nullptr) {
    fprintf(err, "%s: error: no exporter %s\n", model_path.c_str(),
            options.format.empty() ? "writes this kind of file" : ("is named " + options.format).c_str());
    return 1;
  }
  const int quads = drawable_quad_count(room.get());
  // With fewer than three coordinates per vertex every row counts as left out. Otherwise 10 rows
  // with 2 drawable quads leave out 2.
  const int rows_left_out = room->vertex_count - (room->coords_per_vertex < 3 ? 0 : quads * 4);
  if (rows_left_out > 0) {
    fprintf(err, "%s: warning: %d rows that the program does not draw are left out\n",
            room_path.c_str(), rows_left_out);
  }
  if (quads == 0) {
    fprintf(err, "%s: error: the room draws no quad\n", room_path.c_str());
    return 1;
  }
  const std::string id = format->id;
  // glTF and STL have no faces of four corners; the other formats get each quad whole.
  const bool triangles = id == "gltf2" || id == "glb2" || id == "stl" || id == "stlb";
  // Slot 0's folder stands for all slots in the model's references, while copy_textures keeps each
  // slot's own path, so the two agree only while the table's files share one folder.
  const fs::path images = fs::path(kTextureSlots[0].file).parent_path();
  aiScene scene;
  build_scene(scene, room.get(), quads, triangles,
              options.images.empty() ? images.string() : options.images);
  if (exporter.Export(&scene, format->id, model_path) != AI_SUCCESS) {
    fprintf(err, "%s: error: %s\n", model_path.c_str(), exporter.GetErrorString());
    return 1;
  }
  // Runs after the export succeeds, so a failed one copies no textures.
  if (options.images.empty()) copy_textures(room_path, model_path, runs_of(room.get(), quads), err);
  return 0;
}

}  // namespace room_tool
