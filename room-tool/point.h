// The tool's one small vector type: a point, or a direction, in a model's or
// a room's coordinates, with the arithmetic the tool's geometry needs.
#pragma once

#include <cmath>

namespace room_tool {

constexpr double kPi = 3.14159265358979323846;

struct Point {
  double x = 0, y = 0, z = 0;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point operator*(Point a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline Point operator*(double f, Point a) { return a * f; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point cross(Point a, Point b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Point a) { return std::sqrt(dot(a, a)); }
inline Point unit(Point a) { return a * (1.0 / length(a)); }
inline bool finite(Point a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// The same point: every coordinate equal, as a model that repeats a corner
// writes it again.
inline bool same_point(Point a, Point b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The least box around the points added to it. Each coordinate is not a
// number until a point gives it one: fmin and fmax pass over what is not.
struct Box {
  Point low{NAN, NAN, NAN};
  Point high{NAN, NAN, NAN};

  void add(Point p) {
    low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
    high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
  }
  // No point with every coordinate a number has been added.
  bool empty() const { return !(low.x <= high.x && low.y <= high.y && low.z <= high.z); }
};

}  // namespace room_tool
