// The camera's operations: look-at placement, motion along the line of sight
// and mouse look with the pointer held at the window centre.
#include "camera.h"

#include <GL/glu.h>
#include <SDL/SDL.h>

namespace {

constexpr double kPixelsPerRadian = 1000.0;
// Bounds of the pitch total, in radians from the start direction.
constexpr float kPitchLimit = 1.0f;

// Each component is the sum of three terms formed in double precision; the sum
// is kept in the float store term by term, rounding after every addition.
float sum_of_terms(double first, double second, double third) {
  float sum = static_cast<float>(first);
  sum = static_cast<float>(sum + second);
  sum = static_cast<float>(sum + third);
  return sum;
}

}  // namespace

void Camera::Poistion_Camera() {
  gluLookAt(Position.x, Position.y, Position.z, View.x, View.y, View.z, Up_Vector.x, Up_Vector.y,
            Up_Vector.z);
}

void Camera::Move_Camera(float speed) {
  const CameraPoints v = View - Position;
  Position.x = static_cast<float>(double(v.x) * speed + Position.x);
  Position.y = static_cast<float>(double(v.y) * speed + Position.y);
  Position.z = static_cast<float>(double(v.z) * speed + Position.z);
  View.x = static_cast<float>(double(v.x) * speed + View.x);
  View.y = static_cast<float>(double(v.y) * speed + View.y);
  View.z = static_cast<float>(double(v.z) * speed + View.z);
}

// Rotation about an axis through the eye, counter-clockwise seen from the
// axis's tip (right-hand rule).
void Camera::Rotate_View(float angle, float x, float y, float z) {
  const CameraPoints v = View - Position;
  const float c = static_cast<float>(std::cos(double(angle)));
  const float s = static_cast<float>(std::sin(double(angle)));
  const double k = 1.0 - c;
  CameraPoints n;
  n.x = sum_of_terms((k * x * x + c) * v.x, (k * x * y - double(z) * s) * v.y,
                     (k * x * z + double(y) * s) * v.z);
  n.y = sum_of_terms((k * x * y + double(z) * s) * v.x, (k * y * y + c) * v.y,
                     (k * y * z - double(x) * s) * v.z);
  n.z = sum_of_terms((k * x * z - double(y) * s) * v.x, (k * y * z + double(x) * s) * v.y,
                     (k * z * z + c) * v.z);
  View = Position + n;
}

void Camera::Set_View_By_Mouse() {
  // The pitch total counts from the start direction for the whole program,
  // not per camera; only its bounds keep the view from tipping over.
  static float currentRotX = 0.0f;

  int px = 0;
  int py = 0;
  SDL_GetMouseState(&px, &py);
  if (px == kPointerCentreX && py == kPointerCentreY) return;
  SDL_WarpMouse(kPointerCentreX, kPointerCentreY);

  const float yaw = static_cast<float>((kPointerCentreX - px) / kPixelsPerRadian);
  const float pitch = static_cast<float>((kPointerCentreY - py) / kPixelsPerRadian);
  currentRotX = currentRotX - pitch;
  // Past a bound the whole frame's turn is dropped, the horizontal part too.
  if (currentRotX > kPitchLimit) {
    currentRotX = kPitchLimit;
    return;
  }
  if (currentRotX < -kPitchLimit) {
    currentRotX = -kPitchLimit;
    return;
  }

  CameraPoints axis = View - Position;
  axis = axis.Cross(Up_Vector);
  // A line of sight along Up_Vector has no pitch axis; turning about a zero
  // axis would fill the view with NaN, so only the yaw applies then.
  if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f) {
    axis = axis.Normalize(axis);
    Rotate_View(pitch, axis.x, axis.y, axis.z);
  }
  Rotate_View(yaw, 0.0f, 1.0f, 0.0f);
}
