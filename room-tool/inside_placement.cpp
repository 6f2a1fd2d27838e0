// The floor plan at eye height, drawn on a grid: walls where faces cross
// eye height, which cells have a face above them and which floor below, how
// far each cell lies from a wall, and how far a level line runs.
#include "inside_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "projection.h"

namespace room_tool {

namespace {

constexpr double kCell = 0.05;  // metres
constexpr int kMostCells = 1024;  // a side
constexpr int kLines = 720;       // level lines of sight tried from the eye, half a degree apart
constexpr int kSightWindow = 4;   // lines each side that must run as free: 2 degrees
constexpr uint8_t kAllDirections = 0xff;
constexpr double kLevel = 0.999;       // of a level face's normal, upright
constexpr double kStoreyShare = 0.1;   // of the largest level's area
constexpr size_t kMostStoreys = 8;     // heights tried for the lowest storey
constexpr double kClearance = 0.5;     // metres from the eye to a wall or the floor's edge that make room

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
  Box box;
  for (const Point& p : face) box.add(p);
  for (int k = std::max(0, plan.row(box.low.z)); k <= std::min(plan.nz - 1, plan.row(box.high.z)); ++k) {
    for (int i = std::max(0, plan.column(box.low.x)); i <= std::min(plan.nx - 1, plan.column(box.high.x)); ++i) {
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
  const double size = length(normal);
  if (!(size > 0) || std::fabs(normal.y) < kLevel * size) return std::nan("");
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

// Each cell's distance to the nearest of the cells marked in edge, in cells:
// the chamfer distance with steps of 1 and the square root of 2, in two passes.
std::vector<double> distance_to(const Plan& plan, const std::vector<uint8_t>& edge) {
  const double far = std::numeric_limits<double>::infinity();
  std::vector<double> distance(edge.size());
  for (size_t c = 0; c < distance.size(); ++c) distance[c] = edge[c] ? 0 : far;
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

// A storey's roomiest spot of a kind, and its distance from the nearest
// wall or edge in metres; -1 for none.
struct Spot {
  double x = 0, z = 0, clearance = -1;
};

// Of the cells, the one farthest from an edge; a long room's farthest cells
// run along its middle, so of those within a cell of the farthest, the one
// nearest their mean.
Spot roomiest(const Plan& plan, const std::vector<size_t>& cells, const std::vector<double>& distance) {
  Spot spot;
  if (cells.empty()) return spot;
  double farthest = -1;
  for (size_t c : cells) farthest = std::max(farthest, distance[c]);
  double mean_i = 0, mean_k = 0;
  std::vector<size_t> ridge;
  for (size_t c : cells) {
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

// On the storey whose floor stands at level, with eye height at y: the
// inside cell farthest from a wall (room), and the cell over that floor
// farthest from a wall and from the floor's edge (open).
struct StoreySpots {
  Spot room, open;
};

StoreySpots spots_on(const Plan& empty, const std::vector<Facet>& faces, double level, double y) {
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
  // Open space is where something stands below the eye that is no lower
  // than the floor: the floor, or a table or a block on it.
  std::vector<uint8_t> edge(plan.wall.size());
  std::vector<size_t> inside, open;
  for (size_t c = 0; c < edge.size(); ++c) {
    edge[c] = plan.wall[c] || !(plan.floor[c] >= level - plan.cell);
    if (edge[c]) continue;
    open.push_back(c);
    if (plan.roofed[c] && walled[c] == kAllDirections && plan.floor[c] <= level + plan.cell) inside.push_back(c);
  }
  return {roomiest(plan, inside, distance_to(plan, plan.wall)), roomiest(plan, open, distance_to(plan, edge))};
}

// Keeps the lowest storey's spot with room enough, else the roomiest: true
// once it has one with room enough.
bool keep(Spot& kept, double& kept_level, const Spot& here, double level) {
  if (kept.clearance < kClearance && here.clearance > kept.clearance) kept = here, kept_level = level;
  return kept.clearance >= kClearance;
}

// In open space the lines that must end at a face span the middle half of
// the view's width, so the view faces a face and not the open beside it.
int open_window() {
  const double half_view = std::atan(std::tan(kFieldOfViewDegrees / 2 * kPi / 180) * kWindowAspect);
  return static_cast<int>(half_view / 2 / (2 * kPi / kLines));
}

struct Sight {
  double angle = 0;  // from +x towards +z
  bool at_face = false;
};

// The longest free line from (x, z) that ends at a face, with room round it:
// of the level lines a step apart, the one whose neighbours within
// kSightWindow lines each side all end at a wall and run farthest (the least
// of their runs the largest), so the view looks through a door, not past
// its jamb, and never out into the open; with no such window, the longest
// line alone that ends at a wall.
Sight longest_free_line(const Plan& plan, double x, double z, int widest) {
  std::vector<double> run(kLines);
  std::vector<bool> at_wall(kLines);
  for (int line = 0; line < kLines; ++line) {
    const double a = 2 * kPi * line / kLines;
    bool wall = false;
    run[line] = free_run(plan, x, z, std::cos(a), std::sin(a), wall);
    at_wall[line] = wall;
  }
  Sight sight;
  double best = -1;
  for (int window : {widest, kSightWindow, 0}) {
    for (int line = 0; line < kLines; ++line) {
      double least = std::numeric_limits<double>::infinity();
      bool closed = true;
      for (int d = -window; d <= window; ++d) {
        const int n = (line + d + kLines) % kLines;
        least = std::min(least, run[n]);
        closed = closed && at_wall[n];
      }
      if (closed && least > best) best = least, sight = {2 * kPi * line / kLines, true};
    }
    if (sight.at_face) return sight;
  }
  return sight;
}

}  // namespace

Placement place_inside(const std::vector<Facet>& faces, const Box& metres, double eye_height) {
  const Plan empty(metres);
  Spot room, open;
  double room_level = 0, open_level = 0;
  for (double level : storey_levels(faces)) {
    const StoreySpots here = spots_on(empty, faces, level, level + eye_height);
    keep(open, open_level, here.open, level);
    if (keep(room, room_level, here.room, level)) break;
  }
  const Placement middle = place_for_start_view(metres, eye_height, true);
  Standing standing = Standing::kAbovePlanMiddle;
  Point eye = middle.eye;
  if (room.clearance >= 0) {
    standing = Standing::kInRoom, eye = {room.x, room_level + eye_height, room.z};
  } else if (open.clearance >= 0) {
    standing = Standing::kInOpenSpace, eye = {open.x, open_level + eye_height, open.z};
  }
  Plan walls = empty;
  for (const Facet& face : faces) draw_crossing(walls, face, eye.y);
  const int window = standing == Standing::kInRoom ? kSightWindow : open_window();
  const Sight sight = longest_free_line(walls, eye.x, eye.z, window);
  // With no face to look at, the start view's own direction.
  const double angle = sight.at_face ? sight.angle : std::atan2(middle.look.z, middle.look.x);
  Placement placed = looking_from(eye, angle, eye_height);
  placed.standing = standing;
  placed.looks_at_face = sight.at_face;
  return placed;
}

}  // namespace room_tool
