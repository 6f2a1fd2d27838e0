// Mesh by mesh, each vertex goes to its place in the room once, as a float,
// the room file's precision; every face is then judged on those corners, so
// what is written is what check reads. A triangle is a quad whose last
// corner repeats the third. Joining by any shared edge goes through a table
// from each edge to the triangles along it, so the cost grows with the mesh.
#include "model_quads.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "mesh_tables.h"
#include "quad_texture.h"

namespace room_tool {

namespace {

// Beyond these a broken file, not a model, is speaking: parsers that read
// past their data give repeats in the billions and coordinates near 1e20.
constexpr int kMaxTextureRepeat = 1000;  // from texture coordinates
constexpr double kMaxCoordinate = 1e6;   // room units, where the room holds them
// Of the triangles along an edge, the most a triangle tries to join: more
// share an edge only in broken meshes, and the bound keeps the cost linear.
constexpr int kCandidatesPerEdge = 4;

using Corner = QuadCorner;
using Quad = ModelQuad;

bool same_place(const Corner& a, const Corner& b) { return same_point(a.at, b.at); }

std::vector<Point> points(const std::vector<Corner>& corners) {
  std::vector<Point> out;
  for (const Corner& c : corners) out.push_back(c.at);
  return out;
}

class Collector {
 public:
  explicit Collector(const QuadRules& rules) : rules_(rules) {}

  void walk(const ModelScene& scene, Progress* progress) {
    progress_ = progress;
    for (const SceneMesh& mesh : scene.meshes) faces_ += mesh.face_sizes.size();
    for (const SceneMesh& mesh : scene.meshes) add_mesh(scene, mesh);
  }

  std::vector<Quad> quads;
  long dropped_lines = 0;
  long dropped_empty = 0;
  long dropped_not_finite = 0;
  // Of the quads whose repeat comes from their texture coordinates, how many,
  // and how many whose coordinates give one beyond the bound, which then
  // follows their size.
  long repeats_from_coordinates = 0;
  long repeats_beyond_bound = 0;
  int largest_texture_repeat = 0;
  double largest_coordinate = 0;

 private:
  // One more face done; every so many the progress line says the share.
  void count_face() {
    constexpr size_t kFacesPerShow = 1 << 16;
    if (++faces_done_ % kFacesPerShow == 0 && progress_ != nullptr) {
      progress_->show("quads " + std::to_string(faces_done_ * 100 / faces_) + " %");
    }
  }

  void add_mesh(const ModelScene& scene, const SceneMesh& mesh) {
    material_slot_ = rules_.slot == SlotRule::kByNameAndFacing
                         ? slot_of_material(scene.materials[mesh.material].name, rules_)
                         : -1;
    material_ = mesh.material;
    mesh_ = &mesh;
    has_uv_ = !mesh.uvs.empty();
    shows_texture_ = shows_texture(scene.materials[mesh.material]);
    place_vertices(mesh);
    pending_.clear();
    triangles_.clear();
    size_t first = 0;
    for (uint32_t size : mesh.face_sizes) {
      add_face(first, size);
      first += size;
    }
    flush_pending();
    if (rules_.pairing == Pairing::kAnySharedEdge) join_triangles();
  }

  // Every vertex where the room will hold it, stored as floats: GCC 12's
  // vectorizer drops a double's round trip through float held in registers.
  void place_vertices(const SceneMesh& mesh) {
    room_at_.resize(mesh.positions.size() - mesh.positions.size() % 3);
    for (size_t i = 0; i < room_at_.size(); i += 3) {
      const Point p = turned(rules_.turn, {mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
      room_at_[i] = static_cast<float>(p.x * rules_.scale + rules_.offset.x);
      room_at_[i + 1] = static_cast<float>(p.y * rules_.scale + rules_.offset.y);
      room_at_[i + 2] = static_cast<float>(p.z * rules_.scale + rules_.offset.z);
    }
  }

  Point room_point(uint32_t index) const {
    const float* p = &room_at_[3 * size_t{index}];
    return {p[0], p[1], p[2]};
  }

  Corner corner(uint32_t index) const {
    Corner c;
    c.at = room_point(index);
    if (has_uv_) {
      c.s = mesh_->uvs[2 * size_t{index}];
      c.t = mesh_->uvs[2 * size_t{index} + 1];
    }
    return c;
  }

  std::vector<Corner> triangle(size_t t) const {
    const uint32_t* c = &mesh_->corners[triangles_[t]];
    return {corner(c[0]), corner(c[1]), corner(c[2])};
  }

  void add_face(size_t first, uint32_t size) {
    if (size != 3 || rules_.pairing != Pairing::kAnySharedEdge) count_face();
    if (size < 3) {
      ++dropped_lines;
      return;
    }
    if (size == 3 && rules_.pairing == Pairing::kAnySharedEdge) {
      triangles_.push_back(first);
      return;
    }
    std::vector<Corner> corners;
    for (size_t i = first; i < first + size; ++i) corners.push_back(corner(mesh_->corners[i]));
    if (size == 3) {
      add_triangle_in_a_row(corners);
    } else {
      flush_pending();
      add_polygon(corners);
    }
  }

  // Two triangles in a row that share the first corner and the edge from the
  // first triangle's third corner, and together make a flat convex quad, are
  // that quad: how a quad is written into formats of triangles.
  void add_triangle_in_a_row(const std::vector<Corner>& triangle) {
    if (pending_.empty()) {
      pending_ = triangle;
      return;
    }
    if (same_place(triangle[0], pending_[0]) && same_place(triangle[1], pending_[2])) {
      const std::vector<Corner> joined = {pending_[0], pending_[1], pending_[2], triangle[2]};
      if (shape_of(points(joined)).form == Form::kConvex) {
        pending_.clear();
        add_polygon(joined);
        return;
      }
    }
    flush_pending();
    pending_ = triangle;
  }

  void flush_pending() {
    if (pending_.empty()) return;
    const std::vector<Corner> triangle = std::move(pending_);
    pending_.clear();
    add_polygon(triangle);
  }

  // Each triangle, in the mesh's order, is joined with the first later one
  // along one of its edges, the other way round, with which it makes a flat
  // convex quad; a triangle joins once.
  void join_triangles() {
    const size_t count = triangles_.size();
    if (count == 0) return;
    const std::vector<uint32_t> place = vertex_places(room_at_);
    // Edge e = 3 * triangle + k runs from the triangle's corner k to k + 1.
    auto from = [&](uint32_t e) { return place[mesh_->corners[triangles_[e / 3] + e % 3]]; };
    auto to = [&](uint32_t e) { return place[mesh_->corners[triangles_[e / 3] + (e % 3 + 1) % 3]]; };
    // The edges that run the same way in lists, each in the mesh's order.
    EdgeTable table(3 * count);
    std::vector<uint32_t> next(3 * count, kNoId);
    constexpr uint32_t kAhead = 16;
    for (uint32_t e = static_cast<uint32_t>(3 * count); e-- > 0;) {
      if (e >= kAhead) table.prefetch(from(e - kAhead), to(e - kAhead));
      uint32_t& head = table.head(from(e), to(e));
      next[e] = head;
      head = e;
    }
    std::vector<bool> used(count, false);
    for (uint32_t t = 0; t < count; ++t) {
      for (uint32_t e = 3 * (t + kAhead / 3); e < 3 * (t + kAhead / 3 + 1) && e < 3 * count; ++e) {
        table.prefetch(to(e), from(e));
      }
      count_face();
      if (used[t]) continue;
      used[t] = true;
      const std::vector<Corner> a = triangle(t);
      std::vector<Corner> joined;
      uint32_t partner = kNoId;
      for (int i = 0; i < 3; ++i) {
        // a's edge from corner i + 1 to i + 2 is b's from j to j + 1.
        const uint32_t e = 3 * t + (i + 1) % 3;
        uint32_t* link = table.find(to(e), from(e));
        if (link == nullptr) continue;
        for (int tried = 0; *link != kNoId && tried < kCandidatesPerEdge;) {
          const uint32_t u = *link / 3, j = *link % 3;
          // Triangles that have joined leave the list, so each is passed over once.
          if (used[u]) {
            *link = next[*link];
            continue;
          }
          link = &next[*link];
          ++tried;
          if (u > partner) break;  // the lists run in the mesh's order
          const std::vector<Corner> b = triangle(u);
          const std::vector<Corner> quad = {a[i], a[(i + 1) % 3], b[(j + 2) % 3], a[(i + 2) % 3]};
          if (shape_of(points(quad)).form == Form::kConvex) {
            joined = quad;
            partner = u;
            break;
          }
        }
      }
      if (partner != kNoId) used[partner] = true;
      add_polygon(joined.empty() ? a : joined);
    }
  }

  void add_polygon(const std::vector<Corner>& corners) {
    const Shape shape = shape_of(points(corners));
    switch (shape.form) {
      case Form::kNotFinite: ++dropped_not_finite; return;
      case Form::kZeroArea: ++dropped_empty; return;
      case Form::kConvex: add_convex(corners, shape.normal); return;
      default: break;
    }
    add_pieces(corners, shape.normal);
  }

  // The polygon in triangles; one that is not a flat convex triangle on the
  // room's corners has no area there and is dropped.
  void add_pieces(const std::vector<Corner>& corners, Point normal) {
    const std::vector<int> triangles = triangulate(points(corners));
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
      const std::vector<Corner> piece = {corners[triangles[i]], corners[triangles[i + 1]],
                                         corners[triangles[i + 2]]};
      const Shape piece_shape = shape_of(points(piece));
      if (piece_shape.form == Form::kConvex) {
        add_convex(piece, normal);
      } else {
        ++dropped_empty;
      }
    }
  }

  // A convex polygon in quads fanned from its first corner; a piece of three
  // corners repeats its last.
  void add_convex(const std::vector<Corner>& corners, Point normal) {
    for (size_t first = 1; first + 1 < corners.size(); first += 2) {
      std::vector<Corner> piece = {corners[0], corners[first], corners[first + 1]};
      piece.push_back(first + 2 < corners.size() ? corners[first + 2] : corners[first + 1]);
      add_quad(piece, normal);
    }
  }

  // The quad as the room will hold it, when check finds it flat and convex;
  // else its triangles that are.
  void add_quad(std::vector<Corner> corners, Point normal) {
    if (rules_.orientation == Orientation::kTurnToTexture && has_uv_) turn_to_texture(corners);
    const Shape shape = shape_of(points(corners));
    if (shape.form != Form::kConvex) {
      std::vector<Corner> distinct;
      for (size_t k = 0; k < 4; ++k) {
        if (!same_place(corners[k], corners[(k + 1) % 4])) distinct.push_back(corners[k]);
      }
      if (distinct.size() < 4) {
        ++dropped_empty;
      } else {
        add_pieces(distinct, normal);
      }
      return;
    }
    Quad quad;
    std::copy(corners.begin(), corners.end(), quad.corners);
    quad.material = material_;
    quad.has_uv = has_uv_;
    if (rules_.slot == SlotRule::kByNameAndFacing) {
      quad.slot = material_slot_ >= 0 ? material_slot_ : slot_by_facing(normal);
    }
    quad.repeat = repeat_of(corners);
    quad.area = shape.area;
    for (const Corner& c : corners) {
      largest_coordinate = std::max({largest_coordinate, std::fabs(c.at.x), std::fabs(c.at.y), std::fabs(c.at.z)});
    }
    quads.push_back(quad);
  }

  int repeat_of(const std::vector<Corner>& corners) {
    const TextureRepeat repeat = texture_repeat(corners, has_uv_ && shows_texture_, rules_);
    if (!repeat.from_coordinates) return repeat.count;
    ++repeats_from_coordinates;
    largest_texture_repeat = std::max(largest_texture_repeat, repeat.count);
    if (repeat.count <= kMaxTextureRepeat) return repeat.count;
    ++repeats_beyond_bound;
    return texture_repeat(corners, false, rules_).count;
  }

  const QuadRules& rules_;
  Progress* progress_ = nullptr;
  size_t faces_ = 0, faces_done_ = 0;
  const SceneMesh* mesh_ = nullptr;
  std::vector<float> room_at_;       // x, y, z of the mesh's vertices in the room
  std::vector<Corner> pending_;      // a triangle that may join the next
  std::vector<size_t> triangles_;    // the first corner of each, when any edge joins them
  int material_slot_ = -1;
  uint32_t material_ = 0;
  bool has_uv_ = false;
  bool shows_texture_ = false;
};

void report_dropped(const std::string& model, long count, const char* what, FILE* err) {
  if (count > 0) fprintf(err, "%s: warning: %ld %s dropped\n", model.c_str(), count, what);
}

// A result no sound model gives: one line on err. A few faces whose texture
// coordinates are broken are a model's flaw, most of them a broken file.
bool absurd(const std::string& model, const Collector& collector, FILE* err) {
  if (2 * collector.repeats_beyond_bound > collector.repeats_from_coordinates) {
    fprintf(err, "%s: error: a repeat of %d from the texture coordinates is beyond %d; the model is damaged\n",
            model.c_str(), collector.largest_texture_repeat, kMaxTextureRepeat);
    return true;
  }
  if (collector.largest_coordinate > kMaxCoordinate) {
    fprintf(err, "%s: error: a coordinate of %g is beyond %g units; the model is damaged\n", model.c_str(),
            collector.largest_coordinate, kMaxCoordinate);
    return true;
  }
  return false;
}

}  // namespace

Box face_bounds(const ModelScene& scene) {
  Box box;
  for (const SceneMesh& mesh : scene.meshes) {
    size_t first = 0;
    for (uint32_t size : mesh.face_sizes) {
      for (size_t i = first; size >= 3 && i < first + size; ++i) {
        const float* p = &mesh.positions[3 * size_t{mesh.corners[i]}];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        box.add({p[0], p[1], p[2]});
      }
      first += size;
    }
  }
  return box;
}

bool model_quads(const std::string& model, const ModelScene& scene, const QuadRules& rules,
                 std::vector<ModelQuad>& quads, FILE* err, Progress* progress) {
  Collector collector(rules);
  collector.walk(scene, progress);
  if (progress != nullptr) progress->clear();
  report_dropped(model, collector.dropped_lines, "lines and points", err);
  report_dropped(model, collector.dropped_empty, "faces of zero area", err);
  report_dropped(model, collector.dropped_not_finite, "faces with coordinates that are not finite", err);
  if (collector.quads.empty()) {
    fprintf(err, "%s: error: the model holds no faces\n", model.c_str());
    return false;
  }
  if (absurd(model, collector, err)) return false;
  if (collector.repeats_beyond_bound > 0) {
    fprintf(err, "%s: warning: %ld faces whose texture coordinates give a repeat beyond %d take their repeat from "
            "their size\n", model.c_str(), collector.repeats_beyond_bound, kMaxTextureRepeat);
  }
  if (collector.quads.size() > static_cast<size_t>(INT_MAX / 4)) {
    fprintf(err, "%s: error: %zu quads are more than a room can hold\n", model.c_str(), collector.quads.size());
    return false;
  }
  quads = std::move(collector.quads);
  return true;
}

}  // namespace room_tool
