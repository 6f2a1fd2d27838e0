// Where new puts a model, which slot each material takes and the pictures the
// slots get, checked against the program's own start camera, projection and
// JPEG loader.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Init_images.h"
#include "inside_placement.h"
#include "placement.h"
#include "projection.h"
#include "slot_choice.h"
#include "slot_image.h"
#include "temp_dir.h"
#include "walkthrough.h"

namespace room_tool {
namespace {

using testing_support::TempDir;

// ---- The start view, as GLU builds it -------------------------------------

using Matrix = std::array<std::array<double, 4>, 4>;
using Vec4 = std::array<double, 4>;

// Column-vector convention: multiply(a, b) applied to a point does b first, then a. The sums build
// up in m, so it has to start zeroed, which the empty braces do.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

// v is a column vector; a point carries 1 as its fourth number, so that the translation column
// takes effect. out starts at zero because the loop adds to it.
Vec4 apply(const Matrix& m, const Vec4& v) {
  Vec4 out{};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) out[r] += m[r][k] * v[k];
  return out;
}

// gluPerspective's matrix, from its manual page.
Matrix perspective() {
  // The cotangent of half the vertical angle, so a narrower view magnifies more: 90 degrees would
  // give 1 / tan 45 = 1, and 60 degrees 1 / tan 30 = 1.73.
  const double f = 1 / std::tan(kFieldOfViewDegrees / 2 * M_PI / 180);
  const double n = kNearPlane, far = kFarPlane;
  // The last row makes w the distance in front of the eye, since the camera looks along its own
  // negative z. The third row maps the near plane to z = -w and the far plane to z = w: at eye z =
  // -n it yields n (far - n) / (n - far) = -n, and w is n there. see() relies on both.
  return {{{f / kWindowAspect, 0, 0, 0},
           {0, f, 0, 0},
           {0, 0, (far + n) / (n - far), 2 * far * n / (n - far)},
           {0, 0, -1, 0}}};
}

// gluLookAt's matrix for the start camera, from its manual page.
Matrix look_at() {
  const Camera camera = start_camera();
  const double e[3] = {camera.Position.x, camera.Position.y, camera.Position.z};
  double f[3] = {camera.View.x - e[0], camera.View.y - e[1], camera.View.z - e[2]};
  const double up[3] = {camera.Up_Vector.x, camera.Up_Vector.y, camera.Up_Vector.z};
  const auto normalise = [](double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  };
  // f must have length 1 before the cross products below, or u would come out scaled by the
  // distance from the eye to the point looked at.
  normalise(f);
  double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
  // The up vector need not be at right angles to f, so their cross product can be shorter than 1
  // and is scaled here. u then needs no scaling: s and f are perpendicular and both of length 1.
  normalise(s);
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  const Matrix rotate = {
      {{s[0], s[1], s[2], 0}, {u[0], u[1], u[2], 0}, {-f[0], -f[1], -f[2], 0}, {0, 0, 0, 1}}};
  const Matrix translate = {{{1, 0, 0, -e[0]}, {0, 1, 0, -e[1]}, {0, 0, 1, -e[2]}, {0, 0, 0, 1}}};
  // The translation acts first and brings the eye to the origin; the rotation then turns the axes
  // about it. In the other order the offset would be read along the wrong axes.
  return multiply(rotate, translate);
}

// A room point as the start frame sees it: clip coordinates, w the depth.
struct Seen {
  double x, y, depth;  // x and y in normalised device coordinates
  bool inside;         // within the frustum, near and far planes included
};

// The view matrix is built on the first call and kept, so each call judges against the same start
// camera. Dividing by w gives the frame's coordinates, -1 to 1 from edge to edge. For a point
// behind the eye w is negative and x and y come out mirrored, so they mean something only together
// with inside or a positive depth.
Seen see(const Point& room) {
  static const Matrix view = multiply(perspective(), look_at());
  const Vec4 clip = apply(view, {room.x, room.y, room.z, 1});
  const double w = clip[3];
  // The third coordinate tests near and far planes at once, because the projection puts them at -w
  // and w. Points on a plane count as inside.
  const bool inside = w > 0 && std::fabs(clip[0]) <= w && std::fabs(clip[1]) <= w && std::fabs(clip[2]) <= w;
  return {clip[0] / w, clip[1] / w, w, inside};
}

std::vector<Point> placed_corners(const Box& box, const Placement& placed) {
  std::vector<Point> corners;
  // The bits of c choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. So c = 5 is high x,
  // low y, high z. A flat or point-sized box still gives eight corners, some of them equal.
  for (int c = 0; c < 8; ++c) {
    const Point m{c & 1 ? box.high.x : box.low.x, c & 2 ? box.high.y : box.low.y,
                  c & 4 ? box.high.z : box.low.z};
    corners.push_back({m.x * placed.units_per_metre + placed.offset.x,
                       m.y * placed.units_per_metre + placed.offset.y,
                       m.z * placed.units_per_metre + placed.offset.z});
  }
  return corners;
}

// Scales and shifts but does not turn, which is enough for place_for_start_view. Placements from
// place_inside may be turned and go through the program's own to_room, which takes the placement
// first.
Point to_room(const Point& metres, const Placement& placed) {
  return {metres.x * placed.units_per_metre + placed.offset.x,
          metres.y * placed.units_per_metre + placed.offset.y,
          metres.z * placed.units_per_metre + placed.offset.z};
}

// A model's bounds in metres, with y up; the name only labels a failure.
struct BoxCase {
  const char* name;
  Box box;
};

// Models that fit the start view whole, some away from their own origin.
const BoxCase kFittingBoxes[] = {
    {"1 m cube", {{0, 0, 0}, {1, 1, 1}}},
    {"10 x 3 x 8 m house", {{-5, 0, -4}, {5, 3, 4}}},
    {"0.01 m speck", {{0.2, 0.3, 0.4}, {0.21, 0.31, 0.41}}},
    {"200 m long hall", {{0, -2, -200}, {12, 6, 0}}},
    {"200 m wide hall", {{-100, 0, 0}, {100, 5, 15}}},
    {"flat plane 30 x 30 m", {{-15, 1, -15}, {15, 1, 15}}},
    {"tall tower 8 x 60 x 8 m", {{100, 50, 100}, {108, 110, 108}}},
    {"a point", {{3, 3, 3}, {3, 3, 3}}},
};

// Checking the eight corners is enough, because the view volume is convex: a box lies within it
// exactly when its corners do. The scale puts the start eye, 3 units above the room's floor, at
// the wanted height in the model: 3 / 2.5 = 1.2 units per metre for an eye at 2.5 m.
TEST(PlaceForStartView, FrontViewFitsJustWithItsFloorAtZero) {
  for (double eye_height : {kDefaultEyeHeight, 2.5}) {
    for (const BoxCase& c : kFittingBoxes) {
      SCOPED_TRACE(std::string(c.name) + ", eye height " + std::to_string(eye_height));
      const Placement placed = place_for_start_view(c.box, eye_height, false);
      EXPECT_DOUBLE_EQ(placed.units_per_metre, 3 / eye_height);
      EXPECT_NEAR(c.box.low.y * placed.units_per_metre + placed.offset.y, 0, 1e-9);
      double widest = 0;
      for (const Point& corner : placed_corners(c.box, placed)) {
        const Seen seen = see(corner);
        EXPECT_TRUE(seen.inside) << corner.x << ", " << corner.y << ", " << corner.z;
        EXPECT_GT(seen.depth, kNearPlane);
        // The larger of the two distances from the frame's centre, over the corners, tells how
        // full the frame is, whichever edge the model reaches first.
        widest = std::max({widest, std::fabs(seen.x), std::fabs(seen.y)});
      }
      // Just: one corner on the margin, 95 % of the way to the frame's edge.
      EXPECT_NEAR(widest, 0.95, 1e-6);
    }
  }
}

// Looks at the plan only, x and z. The cross product is zero when the centre lies on the line of
// sight, and its tolerance grows with the centre's distance, so that it bounds an angle and not a
// length.
TEST(PlaceForStartView, FrontViewCentresTheFloorPlanOnTheLineOfSight) {
  const Camera camera = start_camera();
  const double sight_x = camera.View.x - camera.Position.x, sight_z = camera.View.z - camera.Position.z;
  for (const BoxCase& c : kFittingBoxes) {
    SCOPED_TRACE(c.name);
    const Placement placed = place_for_start_view(c.box, kDefaultEyeHeight, false);
    const Point centre =
        to_room({(c.box.low.x + c.box.high.x) / 2, 0, (c.box.low.z + c.box.high.z) / 2}, placed);
    const double ahead_x = centre.x - camera.Position.x, ahead_z = centre.z - camera.Position.z;
    EXPECT_NEAR(ahead_x * sight_z - ahead_z * sight_x, 0, 1e-6 * std::hypot(ahead_x, ahead_z));
    // The cross product is also zero for a model straight behind the eye; the positive dot product
    // rules that out.
    EXPECT_GT(ahead_x * sight_x + ahead_z * sight_z, 0);
    EXPECT_LT(to_room(c.box.high, placed).z, camera.Position.z);
  }
}

TEST(PlaceForStartView, SmallModelsStandWhereTheFloorMeetsTheViewsBottom) {
  // The speck and the cube stand at about the same distance: their floor's
  // front edge, 3 units below the eye, decides it.
  const Placement speck = place_for_start_view({{0, 0, 0}, {0.01, 0.01, 0.01}}, kDefaultEyeHeight, false);
  const Placement cube = place_for_start_view({{0, 0, 0}, {1, 1, 1}}, kDefaultEyeHeight, false);
  // Measured at the middle of the front edge, the one with the high z, at floor level. That edge
  // is nearest to the eye and touches the frame's bottom margin first, so its depth should hardly
  // depend on the model's size: the speck is 0.019 units wide, the cube 1.875.
  const double speck_depth = see(to_room({0.005, 0, 0.01}, speck)).depth;
  const double cube_depth = see(to_room({0.5, 0, 1}, cube)).depth;
  EXPECT_GT(speck_depth, 8.0);
  EXPECT_LT(speck_depth, 10.0);
  EXPECT_NEAR(cube_depth, speck_depth, 0.1);
  double lowest = 0;
  for (const Point& corner : placed_corners({{0, 0, 0}, {0.01, 0.01, 0.01}}, speck)) {
    lowest = std::min(lowest, see(corner).y);
  }
  // Shows that the bottom margin is what stops the speck from coming nearer, not the sides or the
  // top.
  EXPECT_NEAR(lowest, -0.95, 1e-6);
}

TEST(PlaceForStartView, ModelTooDeepForTheFarPlaneComesAsNearAsItLets) {
  // 250 m deep, 469 units: its back stays within 95 % of the far plane, and
  // its front edge, nearer than the floor could be seen, spills below the frame.
  const Box hall{{0, 0, -250}, {20, 8, 0}};
  // 250 m times 1.875 is 468.75 units. The fit in the frame and the far plane cannot both be kept
  // at this depth, and the far plane wins: the model moves towards the eye until its back is in
  // range.
  const Placement placed = place_for_start_view(hall, kDefaultEyeHeight, false);
  double deepest = 0;
  bool spills = false;
  for (const Point& corner : placed_corners(hall, placed)) {
    const Seen seen = see(corner);
    deepest = std::max(deepest, seen.depth);
    EXPECT_GT(seen.depth, kNearPlane);
    // One corner out of the frame is enough. The depth checks here show that it leaves over an
    // edge and not through the near or far plane.
    spills = spills || !seen.inside;
  }
  EXPECT_NEAR(deepest, 0.95 * kFarPlane, 1e-6);
  EXPECT_TRUE(spills);
}

// At 1000 m, or 1875 units, keeping the back within the far plane would pull the front past the
// eye. The near limit takes precedence, so the front stops at 1.05 times the near plane and the
// back is left to be cut off.
TEST(PlaceForStartView, ModelDeeperThanTheViewNeverSurroundsTheEye) {
  const Box hall{{-10, 0, -1000}, {10, 8, 0}};
  const Placement placed = place_for_start_view(hall, kDefaultEyeHeight, false);
  double nearest = std::numeric_limits<double>::infinity();
  // Depth changes linearly through the box, so its least value is found at a corner.
  for (const Point& corner : placed_corners(hall, placed)) nearest = std::min(nearest, see(corner).depth);
  EXPECT_NEAR(nearest, 1.05 * kNearPlane, 1e-6);
  const Point& eye = placed.eye;
  EXPECT_FALSE(eye.x >= hall.low.x && eye.x <= hall.high.x && eye.y >= hall.low.y && eye.y <= hall.high.y &&
               eye.z >= hall.low.z && eye.z <= hall.high.z);
}

// placed.eye is the start camera's position carried back into the model's metres, so sending it
// forward again must land on the camera. This has to hold in both modes, in front and inside.
TEST(PlaceForStartView, EyeIsTheStartEyeInTheModelsMetres) {
  const Camera camera = start_camera();
  for (bool inside : {false, true}) {
    for (const BoxCase& c : kFittingBoxes) {
      SCOPED_TRACE(std::string(c.name) + (inside ? ", inside" : ", in front"));
      const Placement placed = place_for_start_view(c.box, 1.7, inside);
      const Point eye = to_room(placed.eye, placed);
      EXPECT_NEAR(eye.x, camera.Position.x, 1e-9);
      EXPECT_NEAR(eye.y, camera.Position.y, 1e-9);
      EXPECT_NEAR(eye.z, camera.Position.z, 1e-9);
      // Independent of where the model's floor lies: the tower's floor at 50 m puts the eye at
      // 51.7 m.
      EXPECT_NEAR(placed.eye.y, c.box.low.y + 1.7, 1e-9);
    }
  }
}

// In this mode nothing is fitted to the frame. The scale is 3 / 1.6 = 1.875 as before, and only
// the offset differs, chosen so that the start eye falls over the middle of the bounds.
TEST(PlaceForStartView, InsidePutsTheEyeAboveTheFloorPlansCentre) {
  for (const BoxCase& c : kFittingBoxes) {
    SCOPED_TRACE(c.name);
    const Placement placed = place_for_start_view(c.box, kDefaultEyeHeight, true);
    EXPECT_DOUBLE_EQ(placed.units_per_metre, 1.875);
    EXPECT_NEAR(c.box.low.y * placed.units_per_metre + placed.offset.y, 0, 1e-9);
    EXPECT_NEAR(placed.eye.x, (c.box.low.x + c.box.high.x) / 2, 1e-9);
    EXPECT_NEAR(placed.eye.z, (c.box.low.z + c.box.high.z) / 2, 1e-9);
    EXPECT_NEAR(placed.eye.y, c.box.low.y + kDefaultEyeHeight, 1e-9);
  }
}

// A closed room's faces: floor, ceiling and four walls.
void add_room(std::vector<Facet>& faces, double x0, double x1, double y0, double y1, double z0, double z1) {
  // The order matters to callers that change a face by its index: floor 0, ceiling 1, the walls at
  // z0 and z1 as 2 and 3, those at x0 and x1 as 4 and 5. Corners run so that, with x0 < x1 and so
  // on, the right-hand normal of each face points out of the room.
  faces.push_back({Point{x0, y0, z0}, Point{x1, y0, z0}, Point{x1, y0, z1}, Point{x0, y0, z1}});
  faces.push_back({Point{x0, y1, z0}, Point{x0, y1, z1}, Point{x1, y1, z1}, Point{x1, y1, z0}});
  faces.push_back({Point{x0, y0, z0}, Point{x0, y1, z0}, Point{x1, y1, z0}, Point{x1, y0, z0}});
  faces.push_back({Point{x0, y0, z1}, Point{x1, y0, z1}, Point{x1, y1, z1}, Point{x0, y1, z1}});
  faces.push_back({Point{x0, y0, z0}, Point{x0, y0, z1}, Point{x0, y1, z1}, Point{x0, y1, z0}});
  faces.push_back({Point{x1, y0, z0}, Point{x1, y1, z0}, Point{x1, y1, z1}, Point{x1, y0, z1}});
}

// Grows a default Box by each corner, so it relies on that box starting out empty rather than as a
// point at the origin.
Box box_of(const std::vector<Facet>& faces) {
  Box box;
  for (const Facet& face : faces) {
    for (const Point& p : face) box.add(p);
  }
  return box;
}

// A room 8 m long along z and 2 m wide on a slab 1 m thick, a second storey
// above it: the eye stands in the ground floor's middle, 1.6 m above its
// floor (the slab's top), and looks along the room's length; the program's
// start eye is where the report says, and so is its line of sight.
TEST(PlaceInside, TheLowestStoreysRoomsMiddleLookingAlongItsLength) {
  std::vector<Facet> faces;
  add_room(faces, -1, 5, -1, 0, -2, 10);  // the slab
  add_room(faces, 1, 3, 0, 3, 0, 8);
  add_room(faces, 1, 3, 3, 6, 0, 8);
  // The bounds begin at the slab's underside, y = -1, so measuring the eye's height from the
  // lowest point would put it at 0.6. The expected 1.6 shows that the floor is found from the
  // faces.
  const Placement placed = place_inside(faces, box_of(faces), kDefaultEyeHeight);
  EXPECT_NEAR(placed.eye.x, 2, 0.06);
  EXPECT_NEAR(placed.eye.y, 1.6, 1e-9);
  EXPECT_NEAR(placed.eye.z, 4, 1.0);  // anywhere a metre from both side walls along the middle
  // Either end of the room will do, hence the absolute value; the second storey and the slab must
  // not sway the direction.
  EXPECT_GT(std::fabs(placed.look.z), 0.95);
  EXPECT_NEAR(placed.look.y, 0, 1e-12);
  const Camera camera = start_camera();
  // Qualified to get the program's own function, placement first, and not the helper above, which
  // would leave out the turn.
  const Point eye = room_tool::to_room(placed, placed.eye);
  EXPECT_NEAR(eye.x, camera.Position.x, 1e-9);
  EXPECT_NEAR(eye.y, camera.Position.y, 1e-9);
  EXPECT_NEAR(eye.z, camera.Position.z, 1e-9);
  // The floor at the room's y = 0.
  EXPECT_NEAR(room_tool::to_room(placed, {2, 0, 4}).y, 0, 1e-9);
  // A second point one step along look. Sending both it and the eye through the placement turns
  // the model's direction into a room direction that can be compared with the camera's.
  const Point ahead = room_tool::to_room(placed, {placed.eye.x + placed.look.x, placed.eye.y, placed.eye.z + placed.look.z});
  const double sx = camera.View.x - camera.Position.x, sz = camera.View.z - camera.Position.z;
  const double dx = ahead.x - eye.x, dz = ahead.z - eye.z;
  // Divided by both lengths, the cross product is the sine of the angle between the two
  // directions. The dot product after it excludes the opposite direction, whose sine is zero too.
  EXPECT_NEAR((sx * dz - sz * dx) / std::hypot(sx, sz) / std::hypot(dx, dz), 0, 1e-9);
  EXPECT_GT(sx * dx + sz * dz, 0);
}

// How far a level line from eye runs before it meets a face, where the
// faces cross the eye's height; infinity for none.
double first_face(const std::vector<Facet>& faces, const Point& eye, double dx, double dz) {
  double nearest = std::numeric_limits<double>::infinity();
  for (const Facet& face : faces) {
    std::vector<Point> crossing;
    for (int c = 0; c < 4; ++c) {
      const Point& a = face[c];
      const Point& b = face[(c + 1) % 4];
      // An end exactly at the eye's height counts as below, so a corner shared by two edges is not
      // counted twice. Skipping edges that do not cross also keeps b.y - a.y from being zero in
      // the division.
      if ((a.y > eye.y) == (b.y > eye.y)) continue;
      const double t = (eye.y - a.y) / (b.y - a.y);
      crossing.push_back({a.x + t * (b.x - a.x), eye.y, a.z + t * (b.z - a.z)});
    }
    // A flat convex face crosses the height at two edges or at none. Floors, ceilings and walls
    // that end below the eye give none and cannot stop the line.
    if (crossing.size() != 2) continue;
    // eye + run (dx, dz) = p + u (q - p), 0 <= u <= 1.
    const double ex = crossing[1].x - crossing[0].x, ez = crossing[1].z - crossing[0].z;
    // Crossing the equation with the segment's direction removes u, crossing it with the line's
    // removes run; both leave det as divisor. With the eye at the origin, direction (1, 0) and a
    // wall from (2, -1) to (2, 1), det is -2, run is -4 / -2 = 2 and u is -1 / -2 = 0.5, the
    // wall's middle. A det near zero means they are parallel.
    const double det = ex * dz - ez * dx;
    if (std::fabs(det) < 1e-12) continue;
    const double px = crossing[0].x - eye.x, pz = crossing[0].z - eye.z;
    const double run = (ex * pz - ez * px) / det, u = (dx * pz - dz * px) / det;
    if (run > 0 && u >= 0 && u <= 1) nearest = std::min(nearest, run);
  }
  return nearest;
}

// Takes the faces by value, so the caller's building stays as it was. The angle is given in
// degrees and turned() gets radians.
std::vector<Facet> turned_faces(std::vector<Facet> faces, double degrees) {
  for (Facet& face : faces) {
    for (Point& p : face) p = turned(degrees * kPi / 180, p);
  }
  return faces;
}

// A building round a courtyard wider than its wings: walls all round the
// courtyard too, but no roof over it.
std::vector<Facet> courtyard_building() {
  std::vector<Facet> faces;
  const auto wall = [&](double x0, double z0, double x1, double z1) {
    faces.push_back({Point{x0, 0, z0}, Point{x0, 3, z0}, Point{x1, 3, z1}, Point{x1, 0, z1}});
  };
  const auto level = [&](double x0, double x1, double z0, double z1, double y) {
    faces.push_back({Point{x0, y, z0}, Point{x1, y, z0}, Point{x1, y, z1}, Point{x0, y, z1}});
  };
  // An outer square 20 m a side and, within it, a courtyard from 6 to 14, which leaves wings 6 m
  // wide. The courtyard's middle is 4 m from its walls against 3 m in a wing, so choosing by
  // clearance alone would stand the eye in the open.
  wall(0, 0, 20, 0), wall(20, 0, 20, 20), wall(20, 20, 0, 20), wall(0, 20, 0, 0);
  wall(6, 6, 14, 6), wall(14, 6, 14, 14), wall(14, 14, 6, 14), wall(6, 14, 6, 6);
  // The floor runs on under the courtyard, so only the gap in the four roof strips below tells it
  // apart from a room.
  level(0, 20, 0, 20, 0);
  level(0, 20, 0, 6, 3), level(0, 20, 14, 20, 3), level(0, 6, 6, 14, 3), level(14, 20, 6, 14, 3);
  return faces;
}

// In a wing, 6 m wide, as far from its walls as a wing allows: 3 m, more
// where two wings meet; never in the courtyard.
bool in_a_wing(const Point& eye) {
  const double x = eye.x, z = eye.z;
  // Negative outside the building, so such an eye fails the final test as well.
  const double outer = std::min({x, 20 - x, z, 20 - z});
  // The distance to the courtyard's square, zero within it: on each axis, how far the eye lies
  // outside 6 to 14. At (3, 10) the parts are 3 and 0, so inner is 3, outer is 3 and the eye
  // passes. The limit of 2.9 instead of 3 leaves room for a plan sampled in steps.
  const double inner = std::hypot(std::max({6 - x, 0.0, x - 14}), std::max({6 - z, 0.0, z - 14}));
  return !(x > 6 && x < 14 && z > 6 && z < 14) && std::min(outer, inner) >= 2.9;
}

// A hall 10 m along x and 4 m wide, walled and roofed, whose floor covers
// only its first 4 m.
std::vector<Facet> hall_half_floored() {
  std::vector<Facet> faces;
  add_room(faces, 0, 10, 0, 3, 0, 4);
  // Relies on add_room putting the floor first. The hall's own middle, x = 5, now has no floor
  // under it.
  faces[0] = {Point{0, 0, 0}, Point{4, 0, 0}, Point{4, 0, 4}, Point{0, 0, 4}};
  return faces;
}

// A box 2 m a side, open at both ends along z, with a block 1.2 m high in
// it, below the eye: no room closed all round.
std::vector<Facet> box_open_at_both_ends() {
  std::vector<Facet> faces;
  add_room(faces, 0, 2, 0, 2, 0, 2);
  // The range is half open and takes out indices 2 and 3. It must come before the block is added
  // only for the reader's sake of indices counted from the box; the block's faces follow at the
  // end.
  faces.erase(faces.begin() + 2, faces.begin() + 4);  // the walls at z = 0 and z = 2
  add_room(faces, 0.4, 1.0, 0, 1.2, 0.4, 1.0);
  return faces;
}

// Distance in plan; the eye's height is checked separately.
bool near(const Point& eye, double x, double z, double within) { return std::hypot(eye.x - x, eye.z - z) <= within; }

struct InsideCase {
  const char* name;
  std::vector<Facet> faces;
  // Which of the ways of placing the eye was used: in a closed room, in open space over a floor,
  // or above the plan's middle when neither is found.
  Standing standing;
  double floor;                              // the eye stands 1.6 m above it
  std::function<bool(const Point&)> where;  // where the eye may stand
  // False only for the floor on its own, where no face crosses the eye's height and there is
  // nothing to turn towards.
  bool looks_at_face = true;
};

// Where the eye stands, on which storey, and that its line of sight meets a
// face within the model's size: in a room along the line itself, in open
// space along every line across the middle half of the view's width. The program's
// start eye is where the report says, looking where it says.
TEST(PlaceInside, TableOfCases) {
  // The upper storey is 8 m square and offers far more clearance than the 3 m room below it, so
  // this case fails if size is put before the storey.
  std::vector<Facet> storeys;
  add_room(storeys, 0, 3, 0, 3, 0, 3);
  add_room(storeys, -2.5, 5.5, 3, 6, -2.5, 5.5);
  const std::vector<Facet> open_ground = {{Point{0, 0, 0}, Point{10, 0, 0}, Point{10, 0, 10}, Point{0, 0, 10}},
                                          {Point{0, 0, 0}, Point{0, 3, 0}, Point{10, 3, 0}, Point{10, 0, 0}}};
  const std::vector<Facet> two_walls = {{Point{0, 0, 0}, Point{0, 3, 0}, Point{10, 3, 0}, Point{10, 0, 0}},
                                        {Point{0, 0, 0}, Point{0, 0, 10}, Point{0, 3, 10}, Point{0, 3, 0}}};
  // The expected spot for the model without a floor comes from the plain inside mode. The case's
  // lambda holds it by reference, so it has to outlive the table.
  const Placement middle_of_two_walls = place_for_start_view(box_of(two_walls), kDefaultEyeHeight, true);
  const std::vector<InsideCase> cases = {
      {"not in a courtyard", courtyard_building(), Standing::kInRoom, 0, in_a_wing},
      {"not in a courtyard, the building turned 45 degrees", turned_faces(courtyard_building(), 45),
       Standing::kInRoom, 0, [](const Point& eye) { return in_a_wing(turned(-kPi / 4, eye)); }},
      {"the lowest storey's room, 3 m square, under one of 8 m", storeys, Standing::kInRoom, 0,
       [](const Point& eye) { return eye.x > 0.5 && eye.x < 2.5 && eye.z > 0.5 && eye.z < 2.5; }},
      {"over the floor of a hall floored only in its first 4 m", hall_half_floored(), Standing::kInRoom, 0,
       [](const Point& eye) { return eye.x > 0.5 && eye.x < 4 && eye.z > 0.5 && eye.z < 3.5; }},
      {"open ground with a wall on one side: its middle, facing the wall", open_ground, Standing::kInOpenSpace, 0,
       [](const Point& eye) { return near(eye, 5, 5, 0.3); }},
      {"a box open at both ends: its middle, facing a side wall", box_open_at_both_ends(), Standing::kInOpenSpace, 0,
       [](const Point& eye) { return near(eye, 1, 1, 0.1); }},
      {"two walls and no floor: above the plan's middle, facing a wall", two_walls, Standing::kAbovePlanMiddle, 0,
       [&](const Point& eye) { return near(eye, middle_of_two_walls.eye.x, middle_of_two_walls.eye.z, 1e-9); }},
      {"a floor alone: no face at eye height, the start view's own direction",
       {open_ground[0]}, Standing::kInOpenSpace, 0, [](const Point& eye) { return near(eye, 5, 5, 0.3); }, false},
  };
  const Camera camera = start_camera();
  // Half the horizontal angle. The aspect scales the tangent, not the angle: a vertical 90 degrees
  // at aspect 2 would give atan 2, about 63 degrees, to each side.
  const double half_view = std::atan(std::tan(kFieldOfViewDegrees / 2 * kPi / 180) * kWindowAspect);
  for (const InsideCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Box box = box_of(c.faces);
    const Placement placed = place_inside(c.faces, box, kDefaultEyeHeight);
    const Point& eye = placed.eye;
    EXPECT_EQ(placed.standing, c.standing);
    EXPECT_NEAR(eye.y, c.floor + kDefaultEyeHeight, 1e-9);
    EXPECT_TRUE(c.where(eye)) << eye.x << ", " << eye.z;
    // With the placement first this picks the program's to_room, not the helper of the same name
    // in this file.
    const Point start = to_room(placed, eye);
    EXPECT_NEAR(start.x, camera.Position.x, 1e-9);
    EXPECT_NEAR(start.y, camera.Position.y, 1e-9);
    EXPECT_NEAR(start.z, camera.Position.z, 1e-9);
    EXPECT_NEAR(to_room(placed, {eye.x, c.floor, eye.z}).y, 0, 1e-9);
    EXPECT_EQ(placed.looks_at_face, c.looks_at_face);
    // Without a face at eye height first_face would return infinity in every direction, so the
    // sweep is skipped and only the unturned view is checked.
    if (!c.looks_at_face) {
      EXPECT_NEAR(placed.turn, 0, 1e-12);
      continue;
    }
    // To within a degree each side: the plan's grid is 5 cm.
    const double size = length(box.high - box.low);
    // In a room the spread is 0 and the loop runs once, along the line of sight itself. Otherwise
    // it sweeps to both sides in steps of half a degree, up to a quarter of the view's width less
    // one degree.
    const double spread = c.standing == Standing::kInRoom ? 0 : half_view / 2 - kPi / 180;
    const double angle = std::atan2(placed.look.z, placed.look.x);
    for (double off = 0; off <= spread; off += kPi / 360) {
      for (double a : {angle - off, angle + off}) {
        EXPECT_LE(first_face(c.faces, eye, std::cos(a), std::sin(a)), size) << "at " << (a - angle) * 180 / kPi;
      }
    }
  }
}

// ---- Slot choice ----------------------------------------------------------

const Colour kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1}, kWhite{1, 1, 1}, kGrey{0.5, 0.5, 0.5},
    kDark{0.1, 0.1, 0.1}, kYellow{1, 1, 0}, kPink{1, 0.3, 0.3}, kNavy{0, 0, 0.6};

// slot_of has one entry per material, the slot it takes or -1. owner has one per slot, the index
// of the material that decides its picture or -1. The two are not inverses when materials share a
// slot: only one of them is the owner. forced maps a material's name to a slot.
struct SlotCase {
  const char* name;
  std::vector<MaterialUse> materials;
  std::map<std::string, int> forced;
  std::vector<int> slot_of;
  std::vector<int> owner;
};

// In the case of nine, the seven largest get slots of their own. The darkest of them takes slot 6
// and the rest fill 0 to 5 by falling area. Pink then joins red in slot 0 and navy joins blue in
// slot 2, without changing the owners. Materials of one look are counted as one before this, with
// their areas added.
const SlotCase kSlotCases[] = {
    {"three, largest first, slot 6 free",
     {{"a", 5, kRed, ""}, {"b", 9, kGreen, ""}, {"c", 1, kBlue, ""}},
     {},
     {1, 0, 2},
     {1, 0, 2, -1, -1, -1, -1}},
    {"six leave slot 6 free",
     {{"a", 6, kDark, ""}, {"b", 5, kRed, ""}, {"c", 4, kGreen, ""}, {"d", 3, kBlue, ""}, {"e", 2, kWhite, ""}, {"f", 1, kGrey, ""}},
     {},
     {0, 1, 2, 3, 4, 5},
     {0, 1, 2, 3, 4, 5, -1}},
    {"seven: the darkest takes slot 6",
     {{"a", 7, kRed, ""},
      {"b", 6, kGreen, ""},
      {"c", 5, kDark, ""},
      {"d", 4, kBlue, ""},
      {"e", 3, kWhite, ""},
      {"f", 2, kGrey, ""},
      {"g", 1, kYellow, ""}},
     {},
     {0, 1, 6, 2, 3, 4, 5},
     {0, 1, 3, 4, 5, 6, 2}},
    {"seven equally dark: the smallest takes slot 6",
     {{"a", 1, kGrey, "a.png"},
      {"b", 7, kGrey, "b.png"},
      {"c", 6, kGrey, "c.png"},
      {"d", 5, kGrey, "d.png"},
      {"e", 4, kGrey, "e.png"},
      {"f", 3, kGrey, "f.png"},
      {"g", 2, kGrey, "g.png"}},
     {},
     {6, 0, 1, 2, 3, 4, 5},
     {1, 2, 3, 4, 5, 6, 0}},
    {"nine: the two smallest join the nearest colours",
     {{"red", 9, kRed, ""},
      {"green", 8, kGreen, ""},
      {"blue", 7, kBlue, ""},
      {"white", 6, kWhite, ""},
      {"grey", 5, kGrey, ""},
      {"yellow", 4, kYellow, ""},
      {"dark", 3, kDark, ""},
      {"pink", 2, kPink, ""},
      {"navy", 1, kNavy, ""}},
     {},
     {0, 1, 2, 3, 4, 5, 6, 0, 2},
     {0, 1, 2, 3, 4, 5, 6}},
    {"forced first, the rest after it",
     {{"big", 10, kRed, ""}, {"small", 1, kGreen, ""}, {"mid", 5, kBlue, ""}},
     {{"small", 0}},
     {1, 0, 2},
     {1, 0, 2, -1, -1, -1, -1}},
    {"forced into slot 6 keeps it; the others never take it",
     {{"a", 1, kRed, ""},
      {"b", 8, kGreen, ""},
      {"c", 7, kBlue, ""},
      {"d", 6, kWhite, ""},
      {"e", 5, kGrey, ""},
      {"f", 4, kYellow, ""},
      {"g", 3, kDark, ""},
      {"h", 2, kPink, ""}},
     {{"a", 6}},
     {6, 0, 1, 2, 3, 4, 5, 6},
     {1, 2, 3, 4, 5, 6, 0}},
    {"a forced slot takes joiners too",
     {{"a", 9, kGreen, ""},
      {"b", 8, kBlue, ""},
      {"c", 7, kWhite, ""},
      {"d", 6, kGrey, ""},
      {"e", 5, kYellow, ""},
      {"f", 4, kDark, ""},
      {"g", 3, kNavy, ""},
      {"r", 1, kRed, ""},
      {"pink", 2, kPink, ""}},
     {{"r", 3}},
     {0, 1, 2, 4, 5, 6, 1, 3, 3},
     {0, 1, 2, 7, 3, 4, 5}},
    {"several forced into one slot: the largest owns it",
     {{"a", 1, kRed, ""}, {"b", 3, kGreen, ""}, {"c", 2, kBlue, ""}},
     {{"a", 4}, {"b", 4}},
     {4, 4, 0},
     {2, -1, -1, -1, 1, -1, -1}},
    {"area 0 takes no slot, forced or not, and is not counted",
     {{"a", 7, kRed, ""},
      {"none", 0, kGreen, ""},
      {"b", 6, kGreen, ""},
      {"c", 5, kBlue, ""},
      {"d", 4, kWhite, ""},
      {"e", 3, kGrey, ""},
      {"f", 2, kYellow, ""},
      {"unused", 0, kBlue, ""},
      {"g", 1, kDark, ""}},
     {{"unused", 2}},
     {0, -1, 1, 2, 3, 4, 5, -1, 6},
     {0, 2, 3, 4, 5, 6, 8}},
    {"equal areas by name, then by order",
     {{"b", 2, kRed, ""}, {"a", 2, kGreen, ""}, {"a", 2, kBlue, ""}, {"c", 3, kWhite, ""}},
     {},
     {3, 1, 2, 0},
     {3, 1, 2, 0, -1, -1, -1}},
    {"no materials", {}, {}, {}, {-1, -1, -1, -1, -1, -1, -1}},
    {"five of one white are one look: four slots, slot 6 free",
     {{"floor", 9, kWhite, ""},
      {"left", 6, kRed, ""},
      {"ceiling", 9, kWhite, ""},
      {"back", 8, kWhite, ""},
      {"right", 7, kGreen, ""},
      {"short", 3, {0.99, 0.99, 0.99}, ""},
      {"tall", 4, kWhite, ""},
      {"light", 1, kYellow, ""}},
     {},
     {0, 2, 0, 0, 1, 0, 0, 3},
     {2, 4, 1, 7, -1, -1, -1}},
    {"one look's area counts together: the three small greys outrank the red",
     {{"red", 5, kRed, ""}, {"g1", 2, kGrey, ""}, {"g2", 2, kGrey, ""}, {"g3", 2, kGrey, ""}},
     {},
     {1, 0, 0, 0},
     {1, 0, -1, -1, -1, -1, -1}},
    {"one texture is one look, another with its colour is not; a colour is never a texture's look",
     {{"a", 3, kGrey, "brick.png"}, {"b", 2, kGrey, "brick.png"}, {"c", 1, kGrey, "tile.png"}, {"d", 1, kGrey, ""}},
     {},
     {0, 0, 1, 2},
     {0, 2, 3, -1, -1, -1, -1}},
    {"colours just beyond the distance are two looks",
     {{"a", 2, {0.5, 0.5, 0.5}, ""}, {"b", 1, {0.5, 0.5, 0.521}, ""}, {"c", 1, {0.5, 0.5, 0.519}, ""}},
     {},
     {0, 1, 0},
     {0, 1, -1, -1, -1, -1, -1}},
    {"forced materials are not joined to their look",
     {{"a", 3, kWhite, ""}, {"b", 2, kWhite, ""}, {"c", 1, kWhite, ""}},
     {{"b", 4}},
     {0, 4, 0},
     {0, -1, -1, -1, 1, -1, -1}},
};

TEST(ChooseSlots, TableOfCases) {
  for (const SlotCase& c : kSlotCases) {
    SCOPED_TRACE(c.name);
    // Both vectors are compared whole, so a wrong entry for an unused slot or material fails too.
    const SlotChoice choice = choose_slots(c.materials, c.forced);
    EXPECT_EQ(choice.slot_of, c.slot_of);
    EXPECT_EQ(choice.owner, c.owner);
  }
}

TEST(ChooseSlots, EveryOwnerHoldsItsOwnSlot) {
  std::vector<MaterialUse> materials;
  for (int i = 0; i < 12; ++i) {
    // 7 and 12 share no factor, so (i * 7) % 12 takes each value from 0 to 11 once and the areas
    // are 1 to 12 without a tie. The reds are a twelfth apart, too far for two materials to count
    // as one look, so there are twelve looks for seven slots.
    materials.push_back(
        {"m" + std::to_string(i), 1.0 + (i * 7) % 12, {i / 12.0, (i % 3) / 2.0, (i % 4) / 3.0}, ""});
  }
  const SlotChoice choice = choose_slots(materials, {{"m5", 2}});
  for (int slot = 0; slot < 7; ++slot) {
    SCOPED_TRACE(slot);
    // An assertion and not an expectation, because the owner is used as an index on the next line
    // and -1 would read outside the vector.
    ASSERT_GE(choice.owner[slot], 0);
    EXPECT_EQ(choice.slot_of[choice.owner[slot]], slot);
  }
  EXPECT_EQ(choice.slot_of[5], 2);
}

// ---- Covered part and colours ---------------------------------------------

struct AtlasCase {
  const char* name;
  std::vector<UvBox> faces;
  bool part_only;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The result is true when there are finite faces and none of them spans about a whole unit in both
// s and t: 0.96 is enough, 0.94 is not. The four quarters cover the image between them and still
// count as part only, because the question is put to each face. With no finite face the answer is
// false.
const AtlasCase kAtlasCases[] = {
    {"no faces", {}, false},
    {"one whole face", {{0, 0, 1, 1}}, false},
    {"tiled four by three", {{0, 0, 4, 3}}, false},
    {"whole, shifted by whole units", {{-3, 2, -2, 3}}, false},
    {"whole, corners in reverse", {{1, 1, 0, 0}}, false},
    {"just within the tolerance", {{0, 0, 0.96, 0.96}}, false},
    {"just short of it", {{0, 0, 0.94, 1}}, true},
    {"whole in s, half in t", {{0, 0, 1, 0.5}}, true},
    {"one quarter", {{0, 0, 0.5, 0.5}}, true},
    {"each face its own quarter",
     {{0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 1}},
     true},
    {"one whole face among quarters", {{0, 0, 0.5, 0.5}, {0, 0, 1, 1}}, false},
    {"a single point", {{0.3, 0.3, 0.3, 0.3}}, true},
    {"coordinates not finite are left out", {{kNaN, 0, 1, 1}}, false},
    {"a quarter beside a face not finite", {{0, 0, 0.5, 0.5}, {0, 0, kNaN, 1}}, true},
};

TEST(CoversPartOnly, TableOfCases) {
  for (const AtlasCase& c : kAtlasCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(covers_part_only(c.faces), c.part_only);
  }
}

// 16 x 16: red top left, green top right, blue bottom left, white bottom right.
RgbImage quadrants() {
  RgbImage image;
  image.width = image.height = 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool right = x >= 8, bottom = y >= 8;
      // Red is set top left and bottom right, green in the right half, blue in the bottom half, so
      // white comes from the three overlapping. Each channel is full in two quarters of four,
      // which is why the whole image averages 0.5 in each.
      const unsigned char rgb[3] = {static_cast<unsigned char>(!bottom && !right ? 255
                                                               : bottom && right ? 255
                                                                                 : 0),
                                    static_cast<unsigned char>(!bottom && right  ? 255
                                                               : bottom && right ? 255
                                                                                 : 0),
                                    static_cast<unsigned char>(bottom ? 255 : 0)};
      // Appended row by row from the top, three bytes a pixel, so y has to be the outer loop.
      image.pixels.insert(image.pixels.end(), rgb, rgb + 3);
    }
  }
  return image;
}

void expect_colour(const Colour& seen, const Colour& wanted) {
  EXPECT_NEAR(seen.r, wanted.r, 1e-9);
  EXPECT_NEAR(seen.g, wanted.g, 1e-9);
  EXPECT_NEAR(seen.b, wanted.b, 1e-9);
}

struct CoveredCase {
  const char* name;
  std::vector<UvBox> faces;
  Colour mean;
};

// t grows upwards while rows are stored downwards: the box 0 to 0.5 in both covers rows 8 to 15
// and columns 0 to 7, the blue quarter. Whole units drop out, so 1.5 to 2 and -1 to -0.5 is the
// bottom right. A box from 0.75 to 1.25 wraps, taking columns 12 to 15 and then 0 to 3, half green
// and half red.
const CoveredCase kCoveredCases[] = {
    {"bottom left quarter, t up from the bottom row", {{0, 0, 0.5, 0.5}}, kBlue},
    {"top right quarter", {{0.5, 0.5, 1, 1}}, kGreen},
    {"a quarter corners reversed", {{0.5, 1, 0, 0.5}}, kRed},
    {"a quarter shifted by whole units", {{1.5, -1, 2, -0.5}}, kWhite},
    {"over the right edge into the left", {{0.75, 0.5, 1.25, 1}}, {0.5, 0.5, 0}},
    {"two quarters", {{0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}}, {0.5, 0.5, 1}},
    {"overlapping faces count each pixel once",
     {{0, 0, 0.5, 0.5}, {0, 0, 0.25, 0.25}, {0, 0, 1, 0.5}},
     {0.5, 0.5, 1}},
    {"a point takes the pixel it lies in", {{0.1, 0.9, 0.1, 0.9}}, kRed},
    {"spanning a unit in s covers the width", {{0.2, 0, 1.2, 0.5}}, {0.5, 0.5, 1}},
    {"no finite face: the whole image", {{kNaN, 0, 0.5, 0.5}}, {0.5, 0.5, 0.5}},
};

TEST(MeanColour, OfTheCoveredPart) {
  const RgbImage image = quadrants();
  for (const CoveredCase& c : kCoveredCases) {
    SCOPED_TRACE(c.name);
    expect_colour(mean_colour(image, c.faces), c.mean);
  }
}

TEST(MeanColour, OfTheWholeImage) {
  expect_colour(mean_colour(quadrants()), {0.5, 0.5, 0.5});
  // These components fall on whole byte values, 0.2 * 255 = 51, so no rounding separates the mean
  // from the colour.
  expect_colour(mean_colour(swatch({0.2, 0.4, 0.6})), {51 / 255.0, 102 / 255.0, 153 / 255.0});
  // An image without pixels gives black, with no division by its count of zero.
  expect_colour(mean_colour(RgbImage{}), {0, 0, 0});
}

// The grid picture: 128 pixels a side, a ring of 4 at half the colour, the
// rest the colour; its mean a shade of the colour above 0.9 of it.
TEST(Grid, IsTheColourWithAHalfAsBrightRingOfFourPixels) {
  const RgbImage image = grid({0.8, 0.4, 0.2});
  ASSERT_EQ(image.width, 128);
  ASSERT_EQ(image.height, 128);
  ASSERT_EQ(image.pixels.size(), 128u * 128 * 3);
  // Pixels lie row by row, three bytes each; the int lets failures print as numbers and not as
  // characters.
  const auto at = [&](int x, int y, int c) { return int{image.pixels[3 * (static_cast<size_t>(y) * 128 + x) + c]}; };
  // Half of 0.2 is 25.5 in bytes and is rounded up to 26; the other values are whole.
  const int ring[3] = {102, 51, 26}, inside[3] = {204, 102, 51};
  for (int c = 0; c < 3; ++c) {
    // Depths 0 and 3 are the ring's outermost and innermost pixels on each side; the loop further
    // down tests 4 and 123, the first pixels within it. Together they pin the ring's width to
    // exactly four.
    for (int i : {0, 3, 64, 124, 127}) {
      for (int depth : {0, 3}) {
        EXPECT_EQ(at(i, depth, c), ring[c]);
        EXPECT_EQ(at(depth, i, c), ring[c]);
        EXPECT_EQ(at(i, 127 - depth, c), ring[c]);
        EXPECT_EQ(at(127 - depth, i, c), ring[c]);
      }
    }
    for (int i : {4, 64, 123}) {
      EXPECT_EQ(at(i, 4, c), inside[c]);
      EXPECT_EQ(at(4, i, c), inside[c]);
      EXPECT_EQ(at(64, i, c), inside[c]);
      EXPECT_EQ(at(123, i, c), inside[c]);
    }
  }
  const Colour mean = mean_colour(image);
  // Equal ratios in red and blue mean that the ring darkens the colour without tinting it. The
  // inner 120 by 120 pixels are 88 % of the area, so the mean is about 0.88 + 0.12 / 2 = 0.94 of
  // the colour.
  EXPECT_NEAR(mean.r / 0.8, mean.b / 0.2, 0.01);
  EXPECT_GT(mean.r / 0.8, 0.9);
}

TEST(Shaded, ScalesEveryPixel) {
  RgbImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = {200, 100, 0, 255, 10, 51};
  // Rounded to the nearest value, not cut off: 51 * 0.7 = 35.7 gives 36, and 255 * 0.7 = 178.5
  // gives 179.
  EXPECT_EQ(shaded(image, 0.7).pixels, (std::vector<unsigned char>{140, 70, 0, 179, 7, 36}));
  EXPECT_EQ(shaded(image, 0.7).width, 2);
}

// owner and area are indexed by slot. base gives, for a slot used as a shade, the slot whose
// material it shows, and -1 for the others.
struct ShadeCase {
  const char* name;
  std::vector<int> owner;
  std::vector<std::array<double, kFacingCount>> area;  // floors, ceilings, walls along x, walls along z
  std::vector<int> base;
  std::vector<Facing> facing;  // of the shades, in slot order
};

TEST(ChooseShades, TableOfCases) {
  using F = Facing;
  const std::array<double, kFacingCount> box{4, 4, 8, 8}, none{0, 0, 0, 0};
  // Shades are dealt in rounds: walls along z, walls along x, then ceilings. The last facing left
  // stays in the material's own slot. In the fourth case only slot 5 can be given, and slot 1 gets
  // it with 9 of wall along z against 8 for the boxes. In the roof's case the walls along x get a
  // shade although the floors are larger, as the order is by facing.
  const std::vector<ShadeCase> cases = {
      {"one box: walls along z, along x, then ceilings", {0, -1, -1, -1, -1, -1, -1},
       {box, none, none, none, none, none, none}, {-1, 0, 0, 0, -1, -1, -1}, {F::kWallZ, F::kWallX, F::kCeiling}},
      {"a slot of one facing gets none", {0, -1, -1, -1, -1, -1, -1},
       {{0, 0, 0, 5}, none, none, none, none, none, none}, {-1, -1, -1, -1, -1, -1, -1}, {}},
      {"of two walls, one along z and one along x, the last stays in its own slot", {0, -1, -1, -1, -1, -1, -1},
       {{0, 0, 3, 5}, none, none, none, none, none, none}, {-1, 0, -1, -1, -1, -1, -1}, {F::kWallZ}},
      {"each round by that facing's area; slot 6 is never a shade", {0, 1, 2, 3, 4, -1, -1},
       {{1, 0, 1, 1}, {1, 0, 1, 9}, box, box, box, none, none}, {-1, -1, -1, -1, -1, 1, -1}, {F::kWallZ}},
      {"the roof's owner has shades too", {-1, -1, -1, -1, -1, -1, 0},
       {none, none, none, none, none, none, {2, 0, 1, 3}}, {6, 6, -1, -1, -1, -1, -1}, {F::kWallZ, F::kWallX}},
  };
  for (const ShadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Shading shading = choose_shades(c.owner, c.area);
    EXPECT_EQ(shading.base, c.base);
    std::vector<Facing> facing;
    for (int slot = 0; slot < 7; ++slot) {
      // The facing is read only where a slot is a shade; for the others it carries no meaning
      // here.
      if (shading.base[slot] >= 0) facing.push_back(shading.facing[slot]);
    }
    EXPECT_EQ(facing, c.facing);
    for (int slot = 0; slot < 7; ++slot) {
      if (shading.base[slot] >= 0) {
        // The lookup the other way: asking for a base slot and a facing must lead back to the
        // shade.
        EXPECT_EQ(shading.slot(shading.base[slot], shading.facing[slot]), slot);
      }
    }
  }
}

TEST(FacingOf, FloorsCeilingsAndWallsAlongXOrZ) {
  EXPECT_EQ(facing_of({0, 1, 0}), Facing::kFloor);
  // Only just a floor, 0.71 up against 0.7 sideways. In these cases the largest component decides;
  // its sign matters for y, where it separates floor from ceiling, and not for walls.
  EXPECT_EQ(facing_of({0.7, 0.71, 0}), Facing::kFloor);
  EXPECT_EQ(facing_of({0, -1, 0}), Facing::kCeiling);
  EXPECT_EQ(facing_of({1, 0, 0}), Facing::kWallX);
  EXPECT_EQ(facing_of({-0.6, 0.3, 0.5}), Facing::kWallX);
  EXPECT_EQ(facing_of({0.2, 0, -1}), Facing::kWallZ);
}

TEST(Swatch, IsEightPixelsSquareOfOneColourClamped) {
  // One component above the range, one halfway and one below: 1.5 is held at 255, 0.5 is 127.5 and
  // rounds to 128, -0.25 is held at 0. Without the clamp the outer two would not fit a byte.
  const RgbImage image = swatch({1.5, 0.5, -0.25});
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 8);
  ASSERT_EQ(image.pixels.size(), 8u * 8 * 3);
  for (size_t pixel = 0; pixel < 64; ++pixel) {
    SCOPED_TRACE(pixel);
    EXPECT_EQ(image.pixels[3 * pixel], 255);
    EXPECT_EQ(image.pixels[3 * pixel + 1], 128);
    EXPECT_EQ(image.pixels[3 * pixel + 2], 0);
  }
}

// ---- JPEG -----------------------------------------------------------------

// A smooth picture with a colour of its own in every row and column.
RgbImage gradient(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The divisor is at least 1, so that a picture one pixel wide or high does not divide by
      // zero. Otherwise the last column reaches 255 exactly.
      image.pixels.push_back(static_cast<unsigned char>(255 * x / std::max(1, width - 1)));
      image.pixels.push_back(static_cast<unsigned char>(255 * y / std::max(1, height - 1)));
      // The wave stays between 64 and 192, within a byte.
      image.pixels.push_back(static_cast<unsigned char>(128 + 64 * std::sin(x * 0.2 + y * 0.1)));
    }
  }
  return image;
}

// The largest difference of any channel from the program's own reading.
int largest_difference(const std::string& path, const RgbImage& wanted) {
  image_data* read = loadJPG(path.c_str());
  // 256 is more than two bytes can differ by, so it stands for a file that could not be read or
  // has another shape, and fails any tolerance.
  if (read == nullptr) return 256;
  int largest = read->channels == 3 && read->width == wanted.width && read->height == wanted.height ? 0 : 256;
  // Bytes are compared only when the shape matches, since otherwise the index could run past the
  // data that was read.
  for (size_t i = 0; largest < 256 && i < wanted.pixels.size(); ++i) {
    largest = std::max(largest, std::abs(int(read->data[i]) - int(wanted.pixels[i])));
  }
  free_image(read);
  return largest;
}

TEST(WriteJpeg, TheProgramReadsBackWhatWasWritten) {
  const TempDir dir("room-parts");
  // JPEG loses detail, so flat pictures may differ by 2 and gradients by 10. The sides of 13 and 7
  // are not multiples of the format's 8-pixel blocks.
  const struct {
    const char* name;
    RgbImage image;
    int tolerance;
  } cases[] = {
      {"a swatch", swatch({0.8, 0.1, 0.3}), 2},
      {"a gradient", gradient(64, 48), 10},
      {"odd sides", gradient(13, 7), 10},
      {"one pixel", gradient(1, 1), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same name in each round, so from the second on a write replaces an existing picture. The
    // listing shows that no other file is left beside it.
    const std::string path = dir.file("slot.jpg");
    std::string reason;
    ASSERT_TRUE(write_jpeg(path, c.image, reason)) << reason;
    EXPECT_LE(largest_difference(path, c.image), c.tolerance);
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"slot.jpg"});
  }
}

TEST(WriteJpeg, NewFileHasTheModeTheUmaskGives) {
  const TempDir dir("room-parts");
  // The mask belongs to the whole process, so it is put back before the first assertion, which
  // could leave the test early. 0666 without 022 is 0644; a file made private, 0600, and moved
  // into place would fail here.
  const mode_t old = umask(022);
  std::string reason;
  const bool written = write_jpeg(dir.file("wall2.jpg"), swatch(kRed), reason);
  umask(old);
  ASSERT_TRUE(written) << reason;
  struct stat info;
  ASSERT_EQ(stat(dir.file("wall2.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(WriteJpeg, FailureLeavesThePathAsItWas) {
  const TempDir dir("room-parts");
  dir.write("roof.jpg", "the old picture");
  RgbImage short_of_pixels = swatch(kRed);
  // 191 bytes where 8 * 8 * 3 = 192 are needed: the size no longer agrees with the sides, and the
  // write must be refused before the old file is touched.
  short_of_pixels.pixels.pop_back();
  std::string reason;
  EXPECT_FALSE(write_jpeg(dir.file("roof.jpg"), short_of_pixels, reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(write_jpeg(dir.file("roof.jpg"), RgbImage{}, reason));
  EXPECT_EQ(dir.read("roof.jpg"), "the old picture");
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"roof.jpg"});

  // Emptied so that the text compared below comes from this call and not from the ones before. It
  // is the system's own message for a directory that does not exist.
  reason.clear();
  EXPECT_FALSE(write_jpeg(dir.file("missing/roof.jpg"), swatch(kRed), reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"roof.jpg"});
}

TEST(WriteJpeg, FailureInTheMiddleOfTheWriteLeavesThePathAsItWas) {
  const TempDir dir("room-parts");
  dir.write("floor.jpg", "the old picture");
  // A file size limit far below the picture's: the write fails part way,
  // and the writer itself keeps SIGXFSZ from ending the process.
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With the default action the signal would end the process, so the test passes only if the
  // writer deals with it by itself. The earlier handler is kept for afterwards.
  const auto old_signal = signal(SIGXFSZ, SIG_DFL);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so that the old value can be set again
  // without privileges.
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string reason;
  const bool written = write_jpeg(dir.file("floor.jpg"), gradient(512, 512), reason);
  // The limit and the handler apply to the whole process, so both are restored before the results
  // are checked and before other tests write files.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_signal);
  EXPECT_FALSE(written);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(dir.read("floor.jpg"), "the old picture");
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"floor.jpg"});
}

}  // namespace
}  // namespace room_tool
