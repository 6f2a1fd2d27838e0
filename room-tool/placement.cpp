// The start view as planes through the eye: the side planes drawn in by the
// margin, the near and far planes. Moving the model along the level line of
// sight makes every corner's distance from each plane linear in how far it
// goes, so the nearest distance that fits is found exactly, with no search.
#include "placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "camera.h"
#include "projection.h"

namespace room_tool {

namespace {

// The share of the view's half-width and half-height that the model may
// fill, and how far inside the near and far planes its corners stay.
constexpr double kFill = 0.95;
constexpr double kNearFactor = 1.05;
constexpr double kFarFactor = 0.95;
constexpr double kEyeHeightUnits = 3.0;  // the start eye above the floor
constexpr double kPi = 3.14159265358979323846;

struct Vec {
  double x = 0, y = 0, z = 0;
};

Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec unit(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }
Vec from(const CameraPoints& p) { return {p.x, p.y, p.z}; }

// A plane through the eye, or parallel to the image at a depth: a point p
// is on the view's side when dot(normal, p - eye) >= depth.
struct Bound {
  Vec normal;
  double depth = 0;
};

struct StartView {
  Vec eye;
  Vec level;  // the line of sight's level direction, unit
  Bound sides[4];
  Bound near_plane;
  Bound far_plane;  // its normal points back at the eye, its depth is negative
};

StartView start_view() {
  const Camera camera = start_camera();
  StartView view;
  view.eye = from(camera.Position);
  const Vec forward = unit(from(camera.View) - view.eye);
  const Vec right = unit(cross(forward, from(camera.Up_Vector)));
  const Vec up = cross(right, forward);
  view.level = unit(Vec{forward.x, 0, forward.z});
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
double crossing(const Bound& bound, Vec start, Vec level) {
  return (bound.depth - dot(bound.normal, start)) / dot(bound.normal, level);
}

// ---- The floor plan at eye height -------------------------------------------

constexpr double kCell = 0.05;  // metres
constexpr int kMostCells = 1024;  // a side
constexpr int kLines = 720;       // level lines of sight tried from the eye, half a degree apart
constexpr int kSightWindow = 4;   // lines each side that must run as free: 2 degrees
constexpr uint8_t kAllDirections = 0xff;
constexpr double kLevel = 0.999;       // of a level face's normal, upright
constexpr double kStoreyShare = 0.1;   // of the largest level's area
constexpr size_t kMostStoreys = 8;     // heights tried for the lowest storey
constexpr double kClearance = 0.5;     // metres from the eye to a wall that make a room

struct Plan {
  double x0 = 0, z0 = 0, cell = kCell;
  int nx = 0, nz = 0;
  std::vector<uint8_t> wall, roofed;
  std::vector<double> floor;  // the highest level face below eye height; -infinity for none

  Plan(const Box& box) {
    cell = std::max(kCell, std::max(box.high.x - box.low.x, box.high.z - box.low.z) / (kMostCells - 2));
    // A cell of margin round the plan, so a wall at its edge has cells beyond.
    x0 = box.low.x - cell;
    z0 = box.low.z - cell;
    nx = static_cast<int>(std::ceil((box.high.x - box.low.x) / cell)) + 2;
    nz = static_cast<int>(std::ceil((box.high.z - box.low.z) / cell)) + 2;
    wall.assign(static_cast<size_t>(nx) * nz, 0);
    roofed = wall;
    floor.assign(wall.size(), -std::numeric_limits<double>::infinity());
  }
  bool on(int i, int k) const { return i >= 0 && k >= 0 && i < nx && k < nz; }
  size_t at(int i, int k) const { return static_cast<size_t>(k) * nx + i; }
  int column(double x) const { return static_cast<int>(std::floor((x - x0) / cell)); }
  int row(double z) const { return static_cast<int>(std::floor((z - z0) / cell)); }
  double centre_x(int i) const { return x0 + (i + 0.5) * cell; }
  double centre_z(int k) const { return z0 + (k + 0.5) * cell; }
};

// The cells a segment passes through, sampled finely, with a cell between
// two diagonal neighbours added so that no line along a diagonal slips
// through the wall.
void draw_wall(Plan& plan, const Point& a, const Point& b) {
  const double length = std::hypot(b.x - a.x, b.z - a.z);
  const int steps = static_cast<int>(std::ceil(length / (plan.cell / 4))) + 1;
  int last_i = plan.column(a.x), last_k = plan.row(a.z);
  for (int step = 0; step <= steps; ++step) {
    const double f = static_cast<double>(step) / steps;
    const int i = plan.column(a.x + f * (b.x - a.x)), k = plan.row(a.z + f * (b.z - a.z));
    if (plan.on(i, k)) plan.wall[plan.at(i, k)] = 1;
    if (i != last_i && k != last_k && plan.on(i, last_k)) plan.wall[plan.at(i, last_k)] = 1;
    last_i = i, last_k = k;
  }
}

// Where a flat face crosses the level plane at height y: the points where
// its outline passes from below to above, joined in pairs.
void draw_crossing(Plan& plan, const Facet& face, double y) {
  std::vector<Point> points;
  for (int c = 0; c < 4; ++c) {
    const Point& a = face[c];
    const Point& b = face[(c + 1) % 4];
    if ((a.y > y) == (b.y > y)) continue;
    const double t = (y - a.y) / (b.y - a.y);
    points.push_back({a.x + t * (b.x - a.x), y, a.z + t * (b.z - a.z)});
  }
  for (size_t p = 0; p + 1 < points.size(); p += 2) draw_wall(plan, points[p], points[p + 1]);
}

// The cells whose centres lie under a face, seen from above: inside its
// outline's every edge (the faces are flat and convex). An upright face
// covers none.
template <typename Cover>
void under_face(const Plan& plan, const Facet& face, Cover cover) {
  double turning = 0;
  for (int c = 0; c < 4; ++c) {
    turning += face[c].x * face[(c + 1) % 4].z - face[(c + 1) % 4].x * face[c].z;
  }
  if (std::fabs(turning) < 1e-9) return;
  double low_x = face[0].x, high_x = low_x, low_z = face[0].z, high_z = low_z;
  for (const Point& p : face) {
    low_x = std::min(low_x, p.x), high_x = std::max(high_x, p.x);
    low_z = std::min(low_z, p.z), high_z = std::max(high_z, p.z);
  }
  for (int k = std::max(0, plan.row(low_z)); k <= std::min(plan.nz - 1, plan.row(high_z)); ++k) {
    for (int i = std::max(0, plan.column(low_x)); i <= std::min(plan.nx - 1, plan.column(high_x)); ++i) {
      const double x = plan.centre_x(i), z = plan.centre_z(k);
      bool under = true;
      for (int c = 0; c < 4 && under; ++c) {
        const Point& a = face[c];
        const Point& b = face[(c + 1) % 4];
        under = ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x)) * turning >= 0;
      }
      if (under) cover(plan.at(i, k));
    }
  }
}

// The height of a level face, or NaN for one that is not level.
double level_of(const Facet& face) {
  Point normal;
  for (int c = 0; c < 4; ++c) {
    const Point& a = face[c];
    const Point& b = face[(c + 1) % 4];
    normal.x += (a.y - b.y) * (a.z + b.z);
    normal.y += (a.z - b.z) * (a.x + b.x);
    normal.z += (a.x - b.x) * (a.y + b.y);
  }
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  if (!(length > 0) || std::fabs(normal.y) < kLevel * length) return std::nan("");
  return (face[0].y + face[1].y + face[2].y + face[3].y) / 4;
}

// The heights where storeys may stand, lowest first: where level faces
// (floors, slabs, whatever their winding) hold at least a tenth of the
// area of the largest such height, in steps of a cell.
std::vector<double> storey_levels(const std::vector<Facet>& faces) {
  std::map<long, double> area;  // by height in cells
  for (const Facet& face : faces) {
    const double level = level_of(face);
    if (std::isnan(level)) continue;
    double twice = 0;
    for (int c = 0; c < 4; ++c) twice += face[c].x * face[(c + 1) % 4].z - face[(c + 1) % 4].x * face[c].z;
    area[std::lround(level / kCell)] += std::fabs(twice) / 2;
  }
  double largest = 0;
  for (const auto& [height, a] : area) largest = std::max(largest, a);
  std::vector<double> levels;
  for (const auto& [height, a] : area) {
    if (a >= largest * kStoreyShare && levels.size() < kMostStoreys) levels.push_back(height * kCell);
  }
  return levels;
}

// Per cell, a bit for each of the eight grid directions in which a wall lies.
std::vector<uint8_t> walled_directions(const Plan& plan) {
  std::vector<uint8_t> seen(plan.wall.size(), 0);
  int bit = 0;
  for (int di = -1; di <= 1; ++di) {
    for (int dk = -1; dk <= 1; ++dk) {
      if (di == 0 && dk == 0) continue;
      const uint8_t mask = static_cast<uint8_t>(1 << bit++);
      // Each cell after the one beyond it in the direction.
      for (int kk = 0; kk < plan.nz; ++kk) {
        const int k = dk > 0 ? plan.nz - 1 - kk : kk;
        for (int ii = 0; ii < plan.nx; ++ii) {
          const int i = di > 0 ? plan.nx - 1 - ii : ii;
          if (!plan.on(i + di, k + dk)) continue;
          const size_t beyond = plan.at(i + di, k + dk);
          if (plan.wall[beyond] || (seen[beyond] & mask)) seen[plan.at(i, k)] |= mask;
        }
      }
    }
  }
  return seen;
}

// Each cell's distance to the nearest wall, in cells: the chamfer distance
// with steps of 1 and the square root of 2, in two passes.
std::vector<double> wall_distance(const Plan& plan) {
  const double far = std::numeric_limits<double>::infinity();
  std::vector<double> distance(plan.wall.size());
  for (size_t c = 0; c < distance.size(); ++c) distance[c] = plan.wall[c] ? 0 : far;
  const double diagonal = std::sqrt(2.0);
  const int steps[4][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (int pass = 0; pass < 2; ++pass) {
    const int sign = pass == 0 ? 1 : -1;
    for (int kk = 0; kk < plan.nz; ++kk) {
      const int k = pass == 0 ? kk : plan.nz - 1 - kk;
      for (int ii = 0; ii < plan.nx; ++ii) {
        const int i = pass == 0 ? ii : plan.nx - 1 - ii;
        double& here = distance[plan.at(i, k)];
        for (const auto& step : steps) {
          const int ni = i + sign * step[0], nk = k + sign * step[1];
          if (!plan.on(ni, nk)) continue;
          here = std::min(here, distance[plan.at(ni, nk)] + (step[0] && step[1] ? diagonal : 1));
        }
      }
    }
  }
  return distance;
}

// How far a level line from (x, z) runs before a wall or the plan's edge.
double free_run(const Plan& plan, double x, double z, double dx, double dz, bool& at_wall) {
  const double step = plan.cell / 2;
  for (double run = step;; run += step) {
    const int i = plan.column(x + run * dx), k = plan.row(z + run * dz);
    if (!plan.on(i, k)) {
      at_wall = false;
      return run;
    }
    if (plan.wall[plan.at(i, k)]) {
      at_wall = true;
      return run;
    }
  }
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
  const Vec centre{(metres.low.x + metres.high.x) / 2 * k, metres.low.y * k,
                   (metres.low.z + metres.high.z) / 2 * k};
  // The floor plan's centre under the eye; from there, inside is done.
  Vec offset = view.eye - centre;
  offset.y = -metres.low.y * k;
  if (!inside) {
    // The move that fits the sides, the least that keeps every corner beyond
    // the near plane, and the most that keeps every corner before the far.
    double fit = -std::numeric_limits<double>::infinity();
    double beyond_near = fit;
    double before_far = std::numeric_limits<double>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
      const Vec p{(corner & 1 ? metres.high.x : metres.low.x) * k,
                  (corner & 2 ? metres.high.y : metres.low.y) * k,
                  (corner & 4 ? metres.high.z : metres.low.z) * k};
      const Vec start = p + offset - view.eye;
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

namespace {

// The plan at eye height over a storey whose floor stands at level: the
// inside cell with that floor under it farthest from a wall, and that
// distance in metres; -1 for none.
struct Spot {
  double x = 0, z = 0, clearance = -1;
};

Spot farthest_from_walls(const Plan& empty, const std::vector<Facet>& faces, double level, double y) {
  Plan plan = empty;
  for (const Facet& face : faces) {
    draw_crossing(plan, face, y);
    const double height = level_of(face);
    if (std::max({face[0].y, face[1].y, face[2].y, face[3].y}) > y) {
      under_face(plan, face, [&plan](size_t c) { plan.roofed[c] = 1; });
    } else if (!std::isnan(height)) {
      under_face(plan, face, [&plan, height](size_t c) { plan.floor[c] = std::max(plan.floor[c], height); });
    }
  }
  const std::vector<uint8_t> walled = walled_directions(plan);
  const std::vector<double> distance = wall_distance(plan);
  std::vector<size_t> inside;
  double farthest = -1;
  for (size_t c = 0; c < distance.size(); ++c) {
    if (!plan.wall[c] && plan.roofed[c] && walled[c] == kAllDirections &&
        std::fabs(plan.floor[c] - level) <= plan.cell) {
      inside.push_back(c);
      farthest = std::max(farthest, distance[c]);
    }
  }
  Spot spot;
  if (inside.empty()) return spot;
  // A long room's farthest cells run along its middle: of those within a
  // cell of the farthest, the one nearest their mean.
  double mean_i = 0, mean_k = 0;
  std::vector<size_t> ridge;
  for (size_t c : inside) {
    if (distance[c] < farthest - 1) continue;
    ridge.push_back(c);
    mean_i += static_cast<double>(c % plan.nx), mean_k += static_cast<double>(c / plan.nx);
  }
  mean_i /= ridge.size(), mean_k /= ridge.size();
  const auto off_mean = [&](size_t c) {
    return std::hypot(static_cast<double>(c % plan.nx) - mean_i, static_cast<double>(c / plan.nx) - mean_k);
  };
  const size_t best = *std::min_element(ridge.begin(), ridge.end(),
                                        [&](size_t a, size_t b) { return off_mean(a) < off_mean(b); });
  spot.x = plan.centre_x(static_cast<int>(best % plan.nx));
  spot.z = plan.centre_z(static_cast<int>(best / plan.nx));
  spot.clearance = distance[best] * plan.cell;
  return spot;
}

// The direction, as an angle from +x towards +z, of the longest free line
// from (x, z) with room round it: of the level lines a step apart, the one
// whose neighbours within kSightWindow lines each side all run farthest
// (the least of their runs the largest), windows whose lines all end at a
// wall first, so the view looks through a door, not past its jamb, and not
// out into the open.
double longest_free_line(const Plan& plan, double x, double z) {
  std::vector<double> run(kLines);
  std::vector<bool> at_wall(kLines);
  for (int line = 0; line < kLines; ++line) {
    const double a = 2 * kPi * line / kLines;
    bool wall = false;
    run[line] = free_run(plan, x, z, std::cos(a), std::sin(a), wall);
    at_wall[line] = wall;
  }
  double best = -1;
  bool best_closed = false;
  int pick = 0;
  for (int line = 0; line < kLines; ++line) {
    double least = std::numeric_limits<double>::infinity();
    bool closed = true;
    for (int d = -kSightWindow; d <= kSightWindow; ++d) {
      const int n = (line + d + kLines) % kLines;
      least = std::min(least, run[n]);
      closed = closed && at_wall[n];
    }
    if ((closed && !best_closed) || (closed == best_closed && least > best)) {
      best = least, best_closed = closed, pick = line;
    }
  }
  return 2 * kPi * pick / kLines;
}

}  // namespace

Placement place_inside(const std::vector<Facet>& faces, const Box& metres, double eye_height) {
  const Plan empty(metres);
  Spot spot;
  double level = 0;
  // The lowest storey with a room; else the roomiest spot of any.
  for (double height : storey_levels(faces)) {
    const Spot here = farthest_from_walls(empty, faces, height, height + eye_height);
    if (here.clearance > spot.clearance) spot = here, level = height;
    if (here.clearance >= kClearance) break;
  }
  if (spot.clearance < 0) return place_for_start_view(metres, eye_height, true);

  Plan walls = empty;
  for (const Facet& face : faces) draw_crossing(walls, face, level + eye_height);
  const double angle = longest_free_line(walls, spot.x, spot.z);
  const StartView view = start_view();
  Placement placed;
  placed.units_per_metre = kEyeHeightUnits / eye_height;
  placed.turn = std::atan2(view.level.z, view.level.x) - angle;
  placed.eye = {spot.x, level + eye_height, spot.z};
  placed.look = {std::cos(angle), 0, std::sin(angle)};
  const Point eye = turned(placed.turn, placed.eye);
  const double k = placed.units_per_metre;
  placed.offset = {view.eye.x - eye.x * k, view.eye.y - eye.y * k, view.eye.z - eye.z * k};
  return placed;
}
}  // namespace room_tool
