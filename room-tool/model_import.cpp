// The scene the confined reader brings back, mesh by mesh in world
// coordinates; every face becomes quads the program draws as they are: flat
// and convex, corners in the model's order. A triangle is a quad whose last
// corner repeats the third.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "confined_import.h"
#include "model_import.h"
#include "polygon.h"
#include "room_file.h"
#include "room_quads.h"

namespace room_tool {

namespace {

constexpr int kWall = 0, kFloor = 5, kRoof = 6;
// Beyond these a broken file, not a model, is speaking: parsers that read
// past their data give repeats in the billions and coordinates near 1e20.
constexpr int kMaxTextureRepeat = 1000;   // from texture coordinates
constexpr double kMaxCoordinate = 1e6;    // room units, after scaling

using Corner = QuadCorner;

bool same_place(const Corner& a, const Corner& b) { return a.at.x == b.at.x && a.at.y == b.at.y && a.at.z == b.at.z; }

// The texture coordinates the program gives a quad's corners, with the
// image's top row at 0, as a direction from the quad's middle.
Point program_direction(int corner) {
  return {-static_cast<double>(kCornerTexCoords[corner][0]), -static_cast<double>(kCornerTexCoords[corner][1]), 0};
}

// The corners rotated so that the program's fixed texture coordinates run
// the way the model's own do: the rotation whose corners' coordinates agree
// best with the program's, as seen from the quad's middle. A mirrored
// mapping has no rotation that matches; it gets the nearest.
void turn_to_texture(std::vector<Corner>& corners) {
  double s_mid = 0, t_mid = 0;
  for (const Corner& c : corners) s_mid += c.s / 4, t_mid += c.t / 4;
  int best = 0;
  double best_agreement = -1e300;
  for (int turn = 0; turn < 4; ++turn) {
    double agreement = 0;
    for (int k = 0; k < 4; ++k) {
      const Corner& c = corners[(k + turn) % 4];
      const Point p = program_direction(k);
      // The model counts t up from the image's bottom row, the program down from its top.
      agreement += p.x * (c.s - s_mid) + p.y * (t_mid - c.t);
    }
    if (agreement > best_agreement + 1e-12) best_agreement = agreement, best = turn;
  }
  std::rotate(corners.begin(), corners.begin() + best, corners.end());
}

using Quad = ModelQuad;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The slot a material's name asks for: a --slot mapping, else the slot word
// that comes first in the name; -1 when neither.
int slot_of_material(const std::string& name, const ImportOptions& options) {
  const auto mapped = options.slots.find(name);
  if (mapped != options.slots.end()) return mapped->second;
  const std::string text = lower(name);
  int slot = -1;
  size_t first = std::string::npos;
  auto consider = [&](const char* word, int word_slot) {
    const size_t at = text.find(word);
    if (at != std::string::npos && (first == std::string::npos || at < first)) {
      first = at;
      slot = word_slot;
    }
  };
  for (int s = 0; s < kTextureSlotCount; ++s) consider(kTextureSlots[s].word, s);
  consider("ceiling", kRoof);
  return slot;
}

// Floor where the face looks up, roof where it looks down, wall otherwise.
int slot_by_facing(Point normal) {
  const double up = normal.y;
  if (std::fabs(up) < std::fabs(normal.x) || std::fabs(up) < std::fabs(normal.z)) return kWall;
  return up > 0 ? kFloor : kRoof;
}

int clamp_repeat(double repeat) {
  if (!(repeat >= 1)) return 1;
  return repeat >= INT_MAX ? INT_MAX : static_cast<int>(std::lround(repeat));
}

double distance(Point a, Point b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class Collector {
 public:
  explicit Collector(const ImportOptions& options) : options_(options) {}

  void walk(const ModelScene& scene) {
    for (const SceneMesh& mesh : scene.meshes) add_mesh(scene, mesh);
  }

  const std::vector<Quad>& quads() const { return quads_; }
  long dropped_lines = 0;
  long dropped_empty = 0;
  long dropped_not_finite = 0;
  int largest_texture_repeat = 0;
  double largest_coordinate = 0;

 private:
  void add_mesh(const ModelScene& scene, const SceneMesh& mesh) {
    material_slot_ = slot_of_material(scene.materials[mesh.material].name, options_);
    material_ = mesh.material;
    has_uv_ = !mesh.uvs.empty();
    pending_.clear();
    triangles_.clear();
    size_t first = 0;
    for (uint32_t size : mesh.face_sizes) {
      add_face(mesh, first, size);
      first += size;
    }
    flush_pending();
    join_triangles();
  }

  // Each triangle is joined with the first later one that shares an edge
  // with it, the other way round, where together they make a flat convex quad.
  void join_triangles() {
    std::vector<bool> used(triangles_.size(), false);
    for (size_t i = 0; i < triangles_.size(); ++i) {
      if (used[i]) continue;
      used[i] = true;
      std::vector<Corner> joined;
      for (size_t j = i + 1; j < triangles_.size() && joined.empty(); ++j) {
        if (!used[j]) joined = joined_pair(triangles_[i], triangles_[j]);
        if (!joined.empty()) used[j] = true;
      }
      add_polygon(joined.empty() ? triangles_[i] : joined);
    }
  }

  static std::vector<Corner> joined_pair(const std::vector<Corner>& a, const std::vector<Corner>& b) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // a's edge from corner i + 1 to i + 2 is b's from j + 1 to j.
        if (!same_place(a[(i + 1) % 3], b[(j + 1) % 3]) || !same_place(a[(i + 2) % 3], b[j])) continue;
        const std::vector<Corner> quad = {a[i], a[(i + 1) % 3], b[(j + 2) % 3], a[(i + 2) % 3]};
        if (shape_of(points(quad)).form == Form::kConvex) return quad;
      }
    }
    return {};
  }

  Corner corner(const SceneMesh& mesh, uint32_t index) const {
    const float* p = &mesh.positions[3 * size_t{index}];
    // The room holds single-precision numbers: judge the shape on those.
    auto room_float = [&](double v) { return static_cast<double>(static_cast<float>(v * options_.scale)); };
    Corner c;
    c.at = {room_float(p[0]), room_float(p[1]), room_float(p[2])};
    if (has_uv_) {
      c.s = mesh.uvs[2 * size_t{index}];
      c.t = mesh.uvs[2 * size_t{index} + 1];
    }
    return c;
  }

  void add_face(const SceneMesh& mesh, size_t first, uint32_t size) {
    if (size < 3) {
      ++dropped_lines;
      return;
    }
    std::vector<Corner> corners;
    for (size_t i = first; i < first + size; ++i) corners.push_back(corner(mesh, mesh.corners[i]));
    if (corners.size() == 3 && options_.join_any_edge) {
      triangles_.push_back(corners);
    } else if (corners.size() == 3) {
      add_triangle(corners);
    } else {
      flush_pending();
      add_polygon(corners);
    }
  }

  // Two triangles in a row that share the first corner and the edge from the
  // first triangle's third corner, and together make a flat convex quad, are
  // that quad: how a quad is written into formats of triangles.
  void add_triangle(const std::vector<Corner>& triangle) {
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

  static std::vector<Point> points(const std::vector<Corner>& corners) {
    std::vector<Point> out;
    for (const Corner& c : corners) out.push_back(c.at);
    return out;
  }

  void add_polygon(const std::vector<Corner>& corners) {
    const Shape shape = shape_of(points(corners));
    switch (shape.form) {
      case Form::kNotFinite: ++dropped_not_finite; return;
      case Form::kZeroArea: ++dropped_empty; return;
      case Form::kConvex: add_convex(corners, shape); return;
      default: break;
    }
    const std::vector<int> triangles = triangulate(points(corners));
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
      const std::vector<Corner> piece = {corners[triangles[i]], corners[triangles[i + 1]],
                                         corners[triangles[i + 2]]};
      const Shape piece_shape = shape_of(points(piece));
      if (piece_shape.form == Form::kConvex) {
        add_convex(piece, piece_shape);
      } else {
        ++dropped_empty;
      }
    }
  }

  // A convex polygon in quads fanned from its first corner; a piece of three
  // corners repeats its last.
  void add_convex(const std::vector<Corner>& corners, const Shape& shape) {
    for (size_t first = 1; first + 1 < corners.size(); first += 2) {
      std::vector<Corner> piece = {corners[0], corners[first], corners[first + 1]};
      piece.push_back(first + 2 < corners.size() ? corners[first + 2] : corners[first + 1]);
      add_quad(piece, shape.normal);
    }
  }

  void add_quad(std::vector<Corner> corners, Point normal) {
    if (options_.turn_to_texture && has_uv_) turn_to_texture(corners);
    Quad quad;
    std::copy(corners.begin(), corners.end(), quad.corners);
    quad.material = material_;
    quad.has_uv = has_uv_;
    quad.slot = material_slot_ >= 0 ? material_slot_ : slot_by_facing(normal);
    quad.repeat = repeat_of(corners);
    for (const Corner& c : corners) {
      largest_coordinate = std::max({largest_coordinate, std::fabs(c.at.x), std::fabs(c.at.y), std::fabs(c.at.z)});
    }
    quads_.push_back(quad);
  }

  // The repeat the face's texture coordinates span, or else its size in tiles.
  int repeat_of(const std::vector<Corner>& corners) {
    double span = 0;
    if (has_uv_ && !options_.tile_given) {
      for (const Corner& a : corners) {
        for (const Corner& b : corners) span = std::max({span, std::fabs(a.s - b.s), std::fabs(a.t - b.t)});
      }
      const int repeat = clamp_repeat(span);
      largest_texture_repeat = std::max(largest_texture_repeat, repeat);
      return repeat;
    }
    for (size_t i = 0; i < corners.size(); ++i) {
      span = std::max(span, distance(corners[i].at, corners[(i + 1) % corners.size()].at));
    }
    return clamp_repeat(span / options_.tile);
  }

  const ImportOptions& options_;
  std::vector<Quad> quads_;
  std::vector<Corner> pending_;
  std::vector<std::vector<Corner>> triangles_;  // of the mesh, when any edge joins them
  int material_slot_ = -1;
  uint32_t material_ = 0;
  bool has_uv_ = false;
};

}  // namespace

std::string room_text(const std::vector<Quad>& quads) {
  std::string text = std::to_string(quads.size() * 4) + ",3\n";
  for (const Quad& quad : quads) {
    for (int k = 0; k < 4; ++k) {
      const Point& p = quad.corners[k].at;
      text += room_number(static_cast<float>(p.x)) + "," + room_number(static_cast<float>(p.y)) +
              "," + room_number(static_cast<float>(p.z));
      if (k == 0) text += "," + std::to_string(quad.slot) + "," + std::to_string(quad.repeat);
      text += "\n";
    }
  }
  return text;
}

namespace {

void report_dropped(const std::string& model, long count, const char* what, FILE* err) {
  if (count > 0) fprintf(err, "%s: warning: %ld %s dropped\n", model.c_str(), count, what);
}

// A result no sound model gives: one line on err.
bool absurd(const std::string& model, const Collector& collector, FILE* err) {
  if (collector.largest_texture_repeat > kMaxTextureRepeat) {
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

bool model_quads(const std::string& model, const ModelScene& scene, const ImportOptions& options,
                 std::vector<ModelQuad>& quads, FILE* err) {
  Collector collector(options);
  collector.walk(scene);
  report_dropped(model, collector.dropped_lines, "lines and points", err);
  report_dropped(model, collector.dropped_empty, "faces of zero area", err);
  report_dropped(model, collector.dropped_not_finite, "faces with coordinates that are not finite", err);
  quads = collector.quads();
  if (quads.empty()) {
    fprintf(err, "%s: error: the model holds no faces\n", model.c_str());
    return false;
  }
  if (absurd(model, collector, err)) return false;
  if (quads.size() > static_cast<size_t>(INT_MAX / 4)) {
    fprintf(err, "%s: error: %zu quads are more than a room can hold\n", model.c_str(), quads.size());
    return false;
  }
  return true;
}

int import_model(const std::string& model, const std::string& room, const ImportOptions& options,
                 FILE* out, FILE* err) {
  ModelScene scene;
  std::string problem;
  if (!read_scene_confined(model, options.reading, scene, problem)) {
    fprintf(err, "%s: error: %s\n", model.c_str(), problem.c_str());
    return 1;
  }
  std::vector<ModelQuad> quads;
  if (!model_quads(model, scene, options, quads, err)) return 1;
  std::string reason;
  if (!write_whole(room, room_text(quads), reason)) {
    fprintf(err, "%s: error: %s\n", room.c_str(), reason.c_str());
    return 1;
  }
  fprintf(out, "%s: %zu quad%s from %s\n", room.c_str(), quads.size(), quads.size() == 1 ? "" : "s",
          model.c_str());
  return 0;
}

}  // namespace room_tool
