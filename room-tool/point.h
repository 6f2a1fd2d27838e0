// The tool's one small vector type: a point, or a direction, in a model's or
// a room's coordinates, with the arithmetic the tool's geometry needs.
#pragma once

#include <cmath>

namespace room_tool {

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

}  // namespace room_tool
