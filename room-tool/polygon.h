// The shape of a room polygon: whether the program can draw it as one
// GL_POLYGON (flat, simple, convex), its plane, area and size. check judges
// the room's quads by it and import decides by it where to split a face.
#pragma once

#include <cmath>

#include <vector>

namespace room_tool {

struct Point {
  double x = 0, y = 0, z = 0;
};

// p turned by angle radians about the vertical, from +x towards +z.
inline Point turned(double angle, const Point& p) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * p.x - s * p.z, p.y, s * p.x + c * p.z};
}

enum class Form { kConvex, kZeroArea, kNotFinite, kNotFlat, kCrossing, kNotConvex };

struct Shape {
  Form form = Form::kZeroArea;
  double area = 0;       // of the outline seen along the normal
  double size = 0;       // the largest distance between two corners
  double off_plane = 0;  // the largest distance of a corner from the mean plane
  double tolerance = 0;  // how far off the plane a corner may lie, relative to size
  Point normal;          // unit, by the corner order's right-hand rule; 0 when degenerate
};

// Corners in drawing order; a corner that repeats its predecessor is one
// corner, so a triangle written as a quad with its last corner doubled is a
// convex triangle.
Shape shape_of(const std::vector<Point>& corners);

// Splits a polygon into triangles whose corners keep the polygon's winding,
// as indices into corners. Every triangle is flat, and each is convex unless
// it is degenerate.
std::vector<int> triangulate(const std::vector<Point>& corners);

}  // namespace room_tool
