// The face-to-quad core on small scenes of its own: which triangles join
// under each pairing, and that every quad it gives is flat and convex on the
// coordinates the room will hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "model_quads.h"
#include "polygon.h"

namespace room_tool {
namespace {

struct QuadsCase {
  const char* name;
  Pairing pairing;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint32_t> corners;  // of triangles, or of the faces below
  double scale;
  Point offset;
  size_t quads;
  double area;  // of the quads together, in room units
  std::vector<uint32_t> face_sizes = {};  // none: triangles
  // The model's vertices at each quad's corners, the quads in any order;
  // none: not checked. For a scene as it is, unscaled and in place.
  std::multiset<std::set<uint32_t>> joined = {};
};

std::vector<Point> corners_of(const ModelQuad& quad) {
  std::vector<Point> out;
  for (const QuadCorner& c : quad.corners) out.push_back(c.at);
  return out;
}

// The vertices of positions at the quad's corners: which triangles joined,
// whichever corner the quad starts at.
std::set<uint32_t> vertices_of(const ModelQuad& quad, const std::vector<float>& positions) {
  std::set<uint32_t> out;
  for (const QuadCorner& c : quad.corners) {
    for (uint32_t v = 0; 3 * v < positions.size(); ++v) {
      if (same_point(c.at, {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]})) out.insert(v);
    }
  }
  return out;
}

// A square of side 1 in z = 0 as two triangles, v0 v1 v2 and v0 v2 v3, with
// v4 below the edge v0 v1.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, -1, 0};

TEST(ModelQuads, JoinsTrianglesOnceIntoFlatConvexQuadsWhereTheRoomHoldsThem) {
  std::vector<float> bent = kSquare;
  bent[14] = 0.5f;  // v4 off the square's plane
  // A quad in a tilted plane, z = 0.3 x + 0.3 y: flat as the model has it,
  // bent once its corners are floats near 100 000, 1/128 apart.
  const std::vector<float> tilted = {0, 0, 0, 1, 0, 0.3f, 1, 1, 0.6f, 0, 1, 0.3f};
  const std::vector<QuadsCase> cases = {
      {"two triangles in a row make the square", Pairing::kTwoInARow, kSquare, {0, 1, 2, 0, 2, 3}, 1, {}, 1, 1},
      {"in a row, the other way round they stay two", Pairing::kTwoInARow, kSquare, {0, 1, 2, 2, 3, 0}, 1, {}, 2, 1},
      {"any shared edge makes the square", Pairing::kAnySharedEdge, kSquare, {0, 1, 2, 2, 3, 0}, 1, {}, 1, 1},
      // Square and one triangle, not the square and a kite over it.
      {"three triangles around a square use none twice", Pairing::kAnySharedEdge, kSquare,
       {0, 1, 2, 0, 2, 3, 1, 0, 4}, 1, {}, 2, 1.5, {}, {{0, 1, 2, 3}, {0, 1, 4}}},
      // The bent pair is tried first; the flat neighbour is joined after it.
      {"a bent pair beside a flat neighbour", Pairing::kAnySharedEdge, bent, {2, 0, 1, 1, 0, 4, 0, 2, 3}, 1, {},
       2, 1 + 0.5 * std::sqrt(1.25)},
      // The fan's second piece, from the first corner to the straight one, has no area.
      {"a pentagon with a straight corner", Pairing::kTwoInARow, {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 1, 0},
       {0, 1, 2, 3, 4}, 1, {}, 1, 4, {5}},
      {"a pair bent where the room holds it stays two", Pairing::kAnySharedEdge, tilted, {0, 1, 2, 0, 2, 3}, 1,
       {100000, 0, 100000}, 2, 0},
      {"scale and offset place the square", Pairing::kAnySharedEdge, kSquare, {0, 1, 2, 0, 2, 3}, 3, {5, 6, 7}, 1,
       9},
  };
  for (const QuadsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelScene scene;
    scene.materials.push_back({});
    SceneMesh mesh;
    mesh.positions = c.positions;
    mesh.corners = c.corners;
    mesh.face_sizes = c.face_sizes;
    if (mesh.face_sizes.empty()) mesh.face_sizes.assign(c.corners.size() / 3, 3);
    scene.meshes.push_back(mesh);
    QuadRules rules;
    rules.pairing = c.pairing;
    rules.scale = c.scale;
    rules.offset = c.offset;
    std::vector<ModelQuad> quads;
    ASSERT_TRUE(model_quads("m.obj", scene, rules, quads, stderr));
    EXPECT_EQ(quads.size(), c.quads);
    double area = 0;
    std::multiset<std::set<uint32_t>> joined;
    for (const ModelQuad& quad : quads) {
      joined.insert(vertices_of(quad, c.positions));
      const Shape shape = shape_of(corners_of(quad));
      EXPECT_EQ(shape.form, Form::kConvex) << "a quad that check refuses";
      area += shape.area;
      for (const QuadCorner& corner : quad.corners) {
        EXPECT_EQ(corner.at.z, static_cast<double>(static_cast<float>(corner.at.z))) << "not as the room holds it";
      }
    }
    if (c.area > 0) {
      EXPECT_NEAR(area, c.area, 1e-6);
    }
    if (!c.joined.empty()) {
      EXPECT_EQ(joined, c.joined);
    }
  }
}

}  // namespace
}  // namespace room_tool
