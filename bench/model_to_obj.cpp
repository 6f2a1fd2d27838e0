// A model's faces as OBJ on standard output, for the furnished house of
// bench/room_speed.sh: every mesh where the scene places it, scaled by SCALE
// and moved by X Y Z, in materials named PREFIX plus the model's own, with
// their diffuse colours in PREFIX.mtl beside OUT. Faces index vertices
// counted back from the last (-1 the last written), so files of this kind
// join by plain concatenation. On standard error: the moved model's bounds.
//   model_to_obj MODEL PREFIX SCALE X Y Z OUT.obj
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 8) {
    fprintf(stderr, "usage: %s MODEL PREFIX SCALE X Y Z OUT.obj\n", argv[0]);
    return 2;
  }
  const std::string prefix = argv[2], out_path = argv[7];
  const double scale = atof(argv[3]), offset[3] = {atof(argv[4]), atof(argv[5]), atof(argv[6])};
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(argv[1], aiProcess_PreTransformVertices | aiProcess_Triangulate);
  if (scene == nullptr) {
    fprintf(stderr, "%s: %s\n", argv[1], importer.GetErrorString());
    return 1;
  }
  const std::string mtl_path = out_path.substr(0, out_path.rfind('/') + 1) + prefix + ".mtl";
  FILE* obj = fopen(out_path.c_str(), "w");
  FILE* mtl = fopen(mtl_path.c_str(), "w");
  if (obj == nullptr || mtl == nullptr) {
    perror(out_path.c_str());
    return 1;
  }
  for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
    aiColor4D colour(0.7f, 0.7f, 0.7f, 1);
    scene->mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    fprintf(mtl, "newmtl %s%u\nKd %g %g %g\n", prefix.c_str(), m, colour.r, colour.g, colour.b);
  }
  fprintf(obj, "mtllib %s.mtl\n", prefix.c_str());
  double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    const aiMesh* mesh = scene->mMeshes[i];
    fprintf(obj, "usemtl %s%u\n", prefix.c_str(), mesh->mMaterialIndex);
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      double p[3] = {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z};
      for (int k = 0; k < 3; ++k) {
        p[k] = p[k] * scale + offset[k];
        low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
      }
      fprintf(obj, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices < 3) continue;
      fputc('f', obj);
      for (unsigned k = 0; k < face.mNumIndices; ++k) {
        fprintf(obj, " %ld", static_cast<long>(face.mIndices[k]) - static_cast<long>(mesh->mNumVertices));
      }
      fputc('\n', obj);
    }
  }
  fprintf(stderr, "%g %g %g %g %g %g\n", low[0], low[1], low[2], high[0], high[1], high[2]);
  return fclose(obj) == 0 && fclose(mtl) == 0 ? 0 : 1;
}
