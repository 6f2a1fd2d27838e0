// The start view as planes through the eye: the side planes drawn in by the
// margin, the near and far planes. Moving the model along the level line of
// sight makes every corner's distance from each plane linear in how far it
// goes, so the nearest distance that fits is found exactly, with no search.
#include "placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "camera.h"
#include "polygon.h"
#include "projection.h"

namespace room_tool {

namespace {

// The share of the view's half-width and half-height that the model may
// fill, and how far inside the near and far planes its corners stay.
constexpr double kFill = 0.95;
constexpr double kNearFactor = 1.05;
constexpr double kFarFactor = 0.95;
constexpr double kEyeHeightUnits = 3.0;  // the start eye above the floor

Point from(const CameraPoints& p) { return {p.x, p.y, p.z}; }

// A plane through the eye, or parallel to the image at a depth: a point p
// is on the view's side when dot(normal, p - eye) >= depth.
struct Bound {
  Point normal;
  double depth = 0;
};

struct StartView {
  Point eye;
  Point level;  // the line of sight's level direction, unit
  Bound sides[4];
  Bound near_plane;
  Bound far_plane;  // its normal points back at the eye, its depth is negative
};

StartView start_view() {
  const Camera camera = start_camera();
  StartView view;
  view.eye = from(camera.Position);
  const Point forward = unit(from(camera.View) - view.eye);
  const Point right = unit(cross(forward, from(camera.Up_Vector)));
  const Point up = cross(right, forward);
  view.level = unit(Point{forward.x, 0, forward.z});
  const double tan_v = kFill * std::tan(kFieldOfViewDegrees / 2 * kPi / 180);
  const double tan_h = tan_v * kWindowAspect;
  view.sides[0] = {tan_h * forward - right, 0};
  view.sides[1] = {tan_h * forward + right, 0};
  view.sides[2] = {tan_v * forward - up, 0};
  view.sides[3] = {tan_v * forward + up, 0};
  view.near_plane = {forward, kNearFactor * kNearPlane};
  view.far_plane = {-1.0 * forward, -kFarFactor * kFarPlane};
  return view;
}

// How far along the level line of sight a corner must move (from where it
// starts, relative to the eye) to lie on the bound's side: at least the
// result when the move brings it in, at most the result when it takes it out.
double crossing(const Bound& bound, Point start, Point level) {
  return (bound.depth - dot(bound.normal, start)) / dot(bound.normal, level);
}

}  // namespace

Point to_room(const Placement& placed, const Point& metres) {
  const Point p = turned(placed.turn, metres);
  const double k = placed.units_per_metre;
  return {p.x * k + placed.offset.x, p.y * k + placed.offset.y, p.z * k + placed.offset.z};
}

Placement place_for_start_view(const Box& metres, double eye_height, bool inside) {
  Placement placed;
  placed.units_per_metre = kEyeHeightUnits / eye_height;
  const double k = placed.units_per_metre;
  const StartView view = start_view();
  const Point centre{(metres.low.x + metres.high.x) / 2 * k, metres.low.y * k,
                   (metres.low.z + metres.high.z) / 2 * k};
  // The floor plan's centre under the eye; from there, inside is done.
  Point offset = view.eye - centre;
  offset.y = -metres.low.y * k;
  if (!inside) {
    // The move that fits the sides, the least that keeps every corner beyond
    // the near plane, and the most that keeps every corner before the far.
    double fit = -std::numeric_limits<double>::infinity();
    double beyond_near = fit;
    double before_far = std::numeric_limits<double>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
      const Point p{(corner & 1 ? metres.high.x : metres.low.x) * k,
                  (corner & 2 ? metres.high.y : metres.low.y) * k,
                  (corner & 4 ? metres.high.z : metres.low.z) * k};
      const Point start = p + offset - view.eye;
      // The start eye looks up by only a degree, so the level line of sight
      // runs into the view: every side bound, and the near one, is a least move.
      for (const Bound& side : view.sides) fit = std::max(fit, crossing(side, start, view.level));
      beyond_near = std::max(beyond_near, crossing(view.near_plane, start, view.level));
      before_far = std::min(before_far, crossing(view.far_plane, start, view.level));
    }
    // A model too large for the far plane comes as near as the far plane
    // lets it and spills over the sides; one deeper than the whole view
    // still never reaches around the eye, and its back is cut off.
    offset = offset + std::max(std::min(fit, before_far), beyond_near) * view.level;
  }
  placed.offset = {offset.x, offset.y, offset.z};
  placed.eye = {(view.eye.x - offset.x) / k, (view.eye.y - offset.y) / k, (view.eye.z - offset.z) / k};
  placed.look = {view.level.x, 0, view.level.z};
  return placed;
}

Placement looking_from(const Point& eye, double angle, double eye_height) {
  const StartView view = start_view();
  Placement placed;
  placed.units_per_metre = kEyeHeightUnits / eye_height;
  placed.turn = std::atan2(view.level.z, view.level.x) - angle;
  placed.eye = eye;
  placed.look = {std::cos(angle), 0, std::sin(angle)};
  const Point at = turned(placed.turn, eye);
  const double k = placed.units_per_metre;
  placed.offset = {view.eye.x - at.x * k, view.eye.y - at.y * k, view.eye.z - at.z * k};
  return placed;
}

}  // namespace room_tool
