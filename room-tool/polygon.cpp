// Flatness is measured against the plane through the corners' centroid with
// the polygon's Newell normal; convexity from the turn at every corner seen
// along that normal, and from the turns adding up to one full turn.
#include "polygon.h"

#include <algorithm>
#include <cmath>

namespace room_tool {

namespace {

// How far a corner may lie off the plane, as a share of the polygon's size:
// well above the rounding of single-precision coordinates, well below any
// bend an eye would see.
constexpr double kFlatShare = 1e-4;
// An area below this share of size squared is no area at all.
constexpr double kZeroAreaShare = 1e-10;
// A turn whose sine is below this is no turn: the corner lies on a straight edge.
constexpr double kStraightSine = 1e-6;
// Ear clipping costs the square of the corner count; beyond this many corners
// a polygon is fanned from its first corner.
constexpr size_t kEarClippingLimit = 512;

// The corners with every run of equal corners, the last and first included,
// taken as one.
std::vector<Point> distinct_corners(const std::vector<Point>& corners) {
  std::vector<Point> out;
  for (const Point& c : corners) {
    if (out.empty() || !same_point(c, out.back())) out.push_back(c);
  }
  while (out.size() > 1 && same_point(out.back(), out.front())) out.pop_back();
  return out;
}

double bounding_diagonal(const std::vector<Point>& corners) {
  Box box;
  for (const Point& c : corners) box.add(c);
  return length(box.high - box.low);
}

// Twice the area vector of the polygon.
Point newell_normal(const std::vector<Point>& p) {
  Point n;
  for (size_t i = 0; i < p.size(); ++i) n = n + cross(p[i], p[(i + 1) % p.size()]);
  return n;
}

// For a polygon whose signed area cancels out (a symmetric bow tie), the
// plane of its sharpest corner.
Point sharpest_corner_normal(const std::vector<Point>& p) {
  Point best;
  for (size_t i = 0; i < p.size(); ++i) {
    const Point n = cross(p[i] - p[(i + p.size() - 1) % p.size()], p[(i + 1) % p.size()] - p[i]);
    if (length(n) > length(best)) best = n;
  }
  return best;
}

Point plane_normal(const std::vector<Point>& p, double size) {
  const double floor = kZeroAreaShare * size * size;
  Point n = newell_normal(p);
  if (length(n) <= floor) n = sharpest_corner_normal(p);
  return length(n) <= floor ? Point{} : n * (1.0 / length(n));
}

double largest_distance_from_plane(const std::vector<Point>& p, Point normal) {
  Point centroid;
  for (const Point& c : p) centroid = centroid + c;
  centroid = centroid * (1.0 / p.size());
  double largest = 0;
  for (const Point& c : p) largest = std::max(largest, std::fabs(dot(c - centroid, normal)));
  return largest;
}

Form turn_form(const std::vector<Point>& p, Point normal) {
  int left = 0, right = 0;
  double total = 0;
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const Point in = p[i] - p[(i + n - 1) % n];
    const Point out = p[(i + 1) % n] - p[i];
    const double sine = dot(cross(in, out), normal);
    const double cosine = dot(in, out);
    if (std::fabs(sine) > kStraightSine * length(in) * length(out)) {
      (sine > 0 ? left : right) += 1;
    } else if (cosine < 0) {
      return Form::kNotConvex;  // the outline doubles back on itself
    }
    total += std::atan2(sine, cosine);
  }
  if (left > 0 && right > 0) return n == 4 && left == 2 ? Form::kCrossing : Form::kNotConvex;
  return std::fabs(std::fabs(total) - 2 * kPi) < 0.5 ? Form::kConvex : Form::kCrossing;
}

}  // namespace

Shape shape_of(const std::vector<Point>& corners) {
  Shape shape;
  if (corners.empty()) return shape;
  for (const Point& c : corners) {
    if (!finite(c)) {
      shape.form = Form::kNotFinite;
      return shape;
    }
  }
  shape.size = bounding_diagonal(corners);
  shape.tolerance = kFlatShare * shape.size;
  const std::vector<Point> p = distinct_corners(corners);
  if (p.size() < 3 || shape.size == 0) return shape;
  shape.normal = plane_normal(p, shape.size);
  if (length(shape.normal) == 0) return shape;
  shape.area = length(newell_normal(p)) / 2;
  shape.off_plane = largest_distance_from_plane(p, shape.normal);
  if (shape.off_plane > shape.tolerance) {
    shape.form = Form::kNotFlat;
    return shape;
  }
  shape.form = turn_form(p, shape.normal);
  if (shape.form == Form::kConvex && shape.area <= kZeroAreaShare * shape.size * shape.size) {
    shape.form = Form::kZeroArea;
  }
  return shape;
}

namespace {

struct Flat {
  double u, v;
};

double turn(Flat a, Flat b, Flat c) { return (b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u); }

// On an edge counts as inside: a cut through a corner of the outline would
// leave the rest touching itself. A corner of the triangle itself does not.
bool inside(Flat p, Flat a, Flat b, Flat c) {
  auto same = [](Flat x, Flat y) { return x.u == y.u && x.v == y.v; };
  if (same(p, a) || same(p, b) || same(p, c)) return false;
  return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

// The corners seen along the polygon's normal, winding counter-clockwise.
std::vector<Flat> flatten(const std::vector<Point>& corners) {
  Point normal = plane_normal(corners, bounding_diagonal(corners));
  if (length(normal) == 0) normal = {0, 0, 1};
  const Point helper = std::fabs(normal.x) < 0.9 ? Point{1, 0, 0} : Point{0, 1, 0};
  const Point u = cross(helper, normal);
  const Point v = cross(normal, u);
  std::vector<Flat> out;
  for (const Point& c : corners) out.push_back({dot(c, u), dot(c, v)});
  return out;
}

std::vector<int> fan(size_t count) {
  std::vector<int> out;
  for (size_t i = 1; i + 1 < count; ++i) {
    out.insert(out.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
  }
  return out;
}

bool is_ear(const std::vector<Flat>& flat, const std::vector<int>& ring, size_t at) {
  const size_t n = ring.size();
  const Flat a = flat[ring[(at + n - 1) % n]], b = flat[ring[at]], c = flat[ring[(at + 1) % n]];
  if (turn(a, b, c) <= 0) return false;
  for (size_t k = 0; k < n; ++k) {
    if (k == at || k == (at + 1) % n || k == (at + n - 1) % n) continue;
    if (inside(flat[ring[k]], a, b, c)) return false;
  }
  return true;
}

}  // namespace

std::vector<int> triangulate(const std::vector<Point>& corners) {
  if (corners.size() < 3 || corners.size() > kEarClippingLimit) return fan(corners.size());
  const std::vector<Flat> flat = flatten(corners);
  std::vector<int> ring(corners.size());
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<int>(i);
  std::vector<int> out;
  while (ring.size() > 3) {
    size_t at = 0;
    while (at < ring.size() && !is_ear(flat, ring, at)) ++at;
    // A polygon that crosses itself may have no ear left: cut any corner.
    if (at == ring.size()) at = 0;
    const size_t n = ring.size();
    out.insert(out.end(), {ring[(at + n - 1) % n], ring[at], ring[(at + 1) % n]});
    ring.erase(ring.begin() + at);
  }
  out.insert(out.end(), ring.begin(), ring.end());
  return out;
}

}  // namespace room_tool
