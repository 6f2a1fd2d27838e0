// The viewer: a three-component vector type and the one camera that main owns,
// with its start.
// Intermediate results are formed in double precision and rounded to float only
// where a component is stored, so the arithmetic is the same on every compiler.
#pragma once

#include <cmath>

// The window centre, where mouse look holds the pointer between frames.
constexpr int kPointerCentreX = 400;
constexpr int kPointerCentreY = 300;

class CameraPoints {
 public:
  float x;
  float y;
  float z;

  CameraPoints() : x(0.0f), y(0.0f), z(0.0f) {}
  CameraPoints(float x, float y, float z) : x(x), y(y), z(z) {}
  CameraPoints(const CameraPoints&) = default;

  // Returns a copy, not a reference, of the new value.
  CameraPoints operator=(CameraPoints v) {
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
  }

  CameraPoints operator-(CameraPoints v) const { return CameraPoints(x - v.x, y - v.y, z - v.z); }
  CameraPoints operator+(CameraPoints v) const { return CameraPoints(x + v.x, y + v.y, z + v.z); }
  CameraPoints operator/(float d) const { return CameraPoints(x / d, y / d, z / d); }

  // this x v; the products of two floats are exact in double, so each
  // component is rounded once, after the difference.
  CameraPoints Cross(CameraPoints v) const {
    return CameraPoints(static_cast<float>(double(y) * v.z - double(z) * v.y),
                        static_cast<float>(double(z) * v.x - double(x) * v.z),
                        static_cast<float>(double(x) * v.y - double(y) * v.x));
  }

  // Magnitude and Normalize read only their argument, never *this.
  float Magnitude(CameraPoints v) const {
    return static_cast<float>(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
  }
  CameraPoints Normalize(CameraPoints v) const { return v / Magnitude(v); }
};

class Camera {
 public:
  CameraPoints Position;   // the eye
  CameraPoints View;       // the point looked at, not a direction
  CameraPoints Up_Vector;  // fixed; enters only the look-at and the pitch axis

  Camera(CameraPoints position, CameraPoints view, CameraPoints up_vector) {
    Position = position;
    View = view;
    Up_Vector = up_vector;
  }

  // Multiplies the current matrix by the look-at of the three vectors.
  void Poistion_Camera();
  // Moves eye and point looked at by speed times the (unnormalised) line of sight.
  void Move_Camera(float speed);
  // Turns the point looked at about the eye; (x, y, z) must have unit length.
  void Rotate_View(float angle, float x, float y, float z);
  // Turns the view by the pointer's offset from the window centre, then
  // puts the pointer back there.
  void Set_View_By_Mouse();
};

// The camera's start: eye, point looked at, up. Inline, so that the room tool
// places models for it without the window's libraries.
inline Camera start_camera() {
  return Camera(CameraPoints(0.0f, 3.0f, 50.0f), CameraPoints(2.0f, 4.0f, 0.0f),
                CameraPoints(0.0f, 1.0f, 0.0f));
}
