// meshoptimizer does the simplifying; only what Debian 12's 0.18 and 13's
// 0.22 both have is used: meshopt_simplify with its target error and
// meshopt_SimplifyLockBorder, meshopt_simplifyScale and the vertex remap.
// Each mesh is welded and simplified once without error, then through a
// few levels of bounds each from the last, then once per step of the
// bisection: a bounded number of passes of meshoptimizer's n log n, each on
// no more than the one before, so the stage grows as n log n with the model.
#include "simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "polygon.h"

namespace room_tool {

namespace {

// The pass without error merges flat parts and drops the middle vertices
// of straight borders, and leaves corners: its bound is this share of the
// cap, or, on a mesh so large that single-precision coordinates are coarser,
// this share of the mesh's size, within the cap.
constexpr double kExactShareOfCap = 0.01;
constexpr double kExactShareOfSize = 1e-6;
// The levels of the bounds below the cap, each kLevelStep times the last;
// the bisection stops when its bounds are within kBoundRatio of each other.
constexpr int kLevels = 3;  // the cap's included
constexpr double kLevelStep = 4;
constexpr double kBoundRatio = 1.05;
// or when the triangles within the upper bound are this share of the budget.
constexpr double kNearEnough = 0.95;
// Each cut leaves at least this share of the bounds' span on either side.
constexpr double kLeastShare = 0.1;
constexpr unsigned kUnused = ~0u;

size_t triangles_of(const SceneMesh& mesh) {
  size_t count = 0;
  for (uint32_t size : mesh.face_sizes) count += size >= 3 ? size - 2 : 0;
  return count;
}

// A mesh's triangles on vertices of their own: meshoptimizer's work grows
// with the vertices it is given, so each level keeps only those it uses.
struct Part {
  std::vector<float> vertices;     // stride floats each
  std::vector<uint32_t> source;    // for each, a vertex of the scene's mesh at it
  std::vector<unsigned> triangles;
  double error = 0;                // the farthest from the scene's mesh, in its coordinates
};

struct Mesh {
  size_t stride = 3;     // floats a vertex: x, y, z, and s, t where they weld
  size_t triangles = 0;  // the scene's mesh's
  float scale = 0;       // a relative error times this is in the scene's coordinates; 0: nothing to simplify
  Part exact;            // after the pass without error
};

// The part's triangles as meshoptimizer left them, on the vertices they use.
Part compact(const Part& from, const std::vector<unsigned>& triangles, size_t stride, double error) {
  Part out;
  out.error = error;
  std::vector<unsigned> index(from.source.size(), kUnused);
  for (unsigned v : triangles) {
    if (index[v] == kUnused) {
      index[v] = static_cast<unsigned>(out.source.size());
      out.source.push_back(from.source[v]);
      out.vertices.insert(out.vertices.end(), &from.vertices[stride * v], &from.vertices[stride * v] + stride);
    }
    out.triangles.push_back(index[v]);
  }
  return out;
}

// The part simplified within bound, its vertices moving relative to the
// part's own size (scale) as meshoptimizer counts.
Part simplified(const Part& from, size_t stride, float scale, double bound, unsigned options) {
  std::vector<unsigned> out(from.triangles.size());
  float error = 0;
  out.resize(meshopt_simplify(out.data(), from.triangles.data(), from.triangles.size(), from.vertices.data(),
                              from.source.size(), stride * sizeof(float), 0, static_cast<float>(bound / scale),
                              options, &error));
  return compact(from, out, stride, from.error + double{error} * scale);
}

// The mesh's faces whose corners are all finite, as triangles of its vertex
// indices.
std::vector<unsigned> finite_triangles(const SceneMesh& mesh) {
  auto at = [&](uint32_t v) {
    const float* p = &mesh.positions[3 * size_t{v}];
    return Point{p[0], p[1], p[2]};
  };
  std::vector<unsigned> out;
  size_t first = 0;
  for (uint32_t size : mesh.face_sizes) {
    const uint32_t* c = &mesh.corners[first];
    first += size;
    if (size < 3 || !std::all_of(c, c + size, [&](uint32_t v) { return finite(at(v)); })) continue;
    if (size == 3) {
      out.insert(out.end(), c, c + 3);
      continue;
    }
    std::vector<Point> corners;
    for (uint32_t k = 0; k < size; ++k) corners.push_back(at(c[k]));
    for (int k : triangulate(corners)) out.push_back(c[k]);
  }
  return out;
}

Mesh prepare(const SceneMesh& source, bool weld_uvs, double cap) {
  Mesh mesh;
  mesh.triangles = triangles_of(source);
  std::vector<unsigned> corners = finite_triangles(source);
  if (corners.empty()) return mesh;
  mesh.stride = weld_uvs && !source.uvs.empty() ? 5 : 3;
  const size_t count = source.positions.size() / 3, stride = mesh.stride, bytes = stride * sizeof(float);
  std::vector<float> packed(count * stride);
  for (size_t v = 0; v < count; ++v) {
    std::copy_n(&source.positions[3 * v], 3, &packed[stride * v]);
    if (stride == 5) std::copy_n(&source.uvs[2 * v], 2, &packed[5 * v + 3]);
  }
  std::vector<unsigned> remap(count);
  Part welded;
  welded.vertices.resize(stride * meshopt_generateVertexRemap(remap.data(), corners.data(), corners.size(),
                                                              packed.data(), count, bytes));
  meshopt_remapVertexBuffer(welded.vertices.data(), packed.data(), count, bytes, remap.data());
  welded.triangles.resize(corners.size());
  meshopt_remapIndexBuffer(welded.triangles.data(), corners.data(), corners.size(), remap.data());
  welded.source.assign(welded.vertices.size() / stride, kUnused);
  for (size_t v = 0; v < count; ++v) {
    if (remap[v] != kUnused && welded.source[remap[v]] == kUnused) welded.source[remap[v]] = v;
  }
  const float scale = meshopt_simplifyScale(welded.vertices.data(), welded.source.size(), bytes);
  if (!(scale > 0)) {  // every corner at one place: nothing to simplify
    mesh.exact = std::move(welded);
    return mesh;
  }
  mesh.scale = scale;
  const double exact = std::min(cap, std::max(cap * kExactShareOfCap, kExactShareOfSize * scale));
  mesh.exact = simplified(welded, stride, scale, exact, 0);
  return mesh;
}

// Every mesh's part within one bound.
struct Level {
  std::vector<Part> parts;
  double bound = 0;
};

Level exact_level(const std::vector<Mesh>& meshes) {
  Level level;
  for (const Mesh& mesh : meshes) {
    level.parts.push_back(mesh.exact);
    level.bound = std::max(level.bound, mesh.exact.error);
  }
  return level;
}

// The level within bound, simplified from one within a smaller bound: each
// mesh moves no farther than what is left of the bound, so the two moves
// together keep within it. Borders stay as they are.
Level level_at(const std::vector<Mesh>& meshes, const Level& from, double bound) {
  Level level;
  level.bound = bound;
  for (size_t m = 0; m < meshes.size(); ++m) {
    const Part& part = from.parts[m];
    const bool moves = bound > part.error && meshes[m].scale > 0;
    level.parts.push_back(moves ? simplified(part, meshes[m].stride, meshes[m].scale, bound - part.error,
                                             meshopt_SimplifyLockBorder)
                                : part);
  }
  return level;
}

// A mesh is taken simplified where that makes it smaller.
bool smaller(const Mesh& mesh, const Part& part) {
  return !mesh.exact.triangles.empty() && part.triangles.size() / 3 < mesh.triangles;
}

// The scene's triangles at the level.
size_t count_of(const std::vector<Mesh>& meshes, const Level& level) {
  size_t count = 0;
  for (size_t m = 0; m < meshes.size(); ++m) {
    count += smaller(meshes[m], level.parts[m]) ? level.parts[m].triangles.size() / 3 : meshes[m].triangles;
  }
  return count;
}

// Where to cut the bounds low..high, whose levels hold more triangles than
// the budget and no more: where the line through the two in logarithms
// crosses the budget, as the triangles of a curved surface fall with the
// bound, but within the middle of the two, so that each step shrinks them.
double cut(double low, size_t low_count, double high, size_t high_count, size_t budget) {
  const double over = std::log(double(low_count) / budget), span = std::log(double(low_count) / std::max<size_t>(high_count, 1));
  const double share = std::clamp(span > 0 ? over / span : 0.5, kLeastShare, 1 - kLeastShare);
  return low * std::pow(high / low, share);
}

// The scene's mesh made of the part.
SceneMesh rebuilt(const SceneMesh& source, size_t stride, const Part& part) {
  SceneMesh out;
  out.material = source.material;
  for (size_t v = 0; v < part.source.size(); ++v) {
    const float* p = &part.vertices[stride * v];
    out.positions.insert(out.positions.end(), p, p + 3);
    if (stride == 5) {
      out.uvs.insert(out.uvs.end(), p + 3, p + 5);
    } else if (!source.uvs.empty()) {
      const float* uv = &source.uvs[2 * size_t{part.source[v]}];
      out.uvs.insert(out.uvs.end(), uv, uv + 2);
    }
  }
  out.corners.assign(part.triangles.begin(), part.triangles.end());
  out.face_sizes.assign(part.triangles.size() / 3, 3);
  return out;
}

}  // namespace

Simplification simplify_scene(ModelScene& scene, size_t budget, double cap, Progress* progress) {
  Simplification result;
  size_t triangles = 0;
  for (const SceneMesh& mesh : scene.meshes) triangles += triangles_of(mesh);
  if (triangles <= budget) return result;
  int pass = 0;
  auto show = [&] {
    if (progress != nullptr) progress->show("simplifying, pass " + std::to_string(++pass));
  };
  std::vector<Mesh> meshes;
  for (const SceneMesh& mesh : scene.meshes) {
    if (progress != nullptr) {
      progress->show("simplifying mesh " + std::to_string(meshes.size() + 1) + " of " +
                     std::to_string(scene.meshes.size()));
    }
    // Texture coordinates matter where the material shows a picture: there
    // a seam between two of them stays.
    meshes.push_back(prepare(mesh, scene.materials[mesh.material].image.width > 0, cap));
  }
  // The cap first, where most models fit and one that doesn't is done. Then
  // levels a factor of kLevelStep apart below it, each made from the one
  // below, which costs little more than the first on its own; the bisection
  // then runs between the last that is over the budget and the first within
  // it, from the one over.
  Level below = exact_level(meshes), kept = below;
  size_t below_count = count_of(meshes, below), kept_count = below_count;
  if (kept_count > budget) {
    show();
    kept = level_at(meshes, below, cap);
    kept_count = count_of(meshes, kept);
  }
  for (int step = kLevels - 1; step > 0 && kept_count <= budget && below_count > budget; --step) {
    show();
    Level level = level_at(meshes, below, cap / std::pow(kLevelStep, step));
    const size_t count = count_of(meshes, level);
    if (count <= budget) {
      kept = std::move(level), kept_count = count;
      break;
    }
    below = std::move(level), below_count = count;
  }
  result.capped = kept_count > budget;
  const bool searched = kept.bound > below.bound;  // not when the pass without error fits
  double low = std::max(below.bound, kept.bound / kLevelStep), high = kept.bound;
  while (searched && !result.capped && high > low * kBoundRatio && kept_count < budget * kNearEnough) {
    show();
    const double bound = cut(low, below_count, high, kept_count, budget);
    Level level = level_at(meshes, below, bound);
    const size_t count = count_of(meshes, level);
    if (count <= budget) {
      kept = std::move(level), kept_count = count, high = bound;
    } else {
      below_count = count, low = bound;
    }
  }
  for (size_t m = 0; m < meshes.size(); ++m) {
    if (!smaller(meshes[m], kept.parts[m])) continue;
    scene.meshes[m] = rebuilt(scene.meshes[m], meshes[m].stride, kept.parts[m]);
    result.deviation = std::max(result.deviation, kept.parts[m].error);
  }
  return result;
}

}  // namespace room_tool
