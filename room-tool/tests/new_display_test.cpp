// The program started in folders that new made from the fixture models: the
// start frame shows the model where new placed it, reaching at least three
// quarters of the way to the frame's edges in one direction, in the model's
// own colours; inside, a face in the frame's middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "first_frame.h"
#include "model_fixtures.h"
#include "tool_run.h"

namespace {

using room_tool_test::Outcome;
using room_tool_test::run_in;
using room_tool_test::Scratch;
using room_tool_testing::Frame;
using testing_support::Rgb;

// The window's 16 bits a pixel, JPEG and the program's lighting-free texture
// stay within this of a flat colour.
constexpr int kTolerance = 24;
constexpr long kSomePixels = 200;

Rgb from(room_tool_test::Rgb c) { return {c.r, c.g, c.b}; }

struct ShownCase {
  const char* name;
  std::function<std::string(const std::string&)> write;
  std::vector<std::string> extra;
  std::vector<Rgb> colours;  // each seen in the frame
  double least_lit = 0;      // share of the frame, at least
  bool face_in_middle = false;  // every pixel within kMiddle of the frame's centre lit
};

constexpr int kMiddle = 20;  // pixels each way

// Every pixel within kMiddle of the frame's centre each way is lit.
::testing::AssertionResult lit_in_middle(const Frame& frame) {
  const testing_support::Screenshot& picture = frame.picture();
  for (int y = picture.height / 2 - kMiddle; y < picture.height / 2 + kMiddle; ++y) {
    for (int x = picture.width / 2 - kMiddle; x < picture.width / 2 + kMiddle; ++x) {
      if (picture.at(x, y) == Rgb{0, 0, 0}) return ::testing::AssertionFailure() << "unlit at " << x << ", " << y;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(NewInTheProgram, TheStartFrameShowsTheModelReachingTowardsTheEdgesInItsColours) {
  const std::vector<Rgb> quadrants = {from(room_tool_test::kQuadrantColours[0]), from(room_tool_test::kQuadrantColours[1]),
                                      from(room_tool_test::kQuadrantColours[2]), from(room_tool_test::kQuadrantColours[3])};
  const std::vector<ShownCase> cases = {
      {"textured GLB cube", room_tool_test::write_textured_cube_glb, {}, quadrants},
      // 2 m high, so the eye at 1.6 m stands within it and sees its walls round.
      {"COLLADA box, inside", room_tool_test::write_collada_centimetre_box, {"--inside"}, {{128, 128, 128}}, 0.9, true},
      // No room in it is closed all round: the eye faces one of its side
      // walls, the green one (0.85 of its colour, facing x), not an open end.
      {"box open at both ends, inside", room_tool_test::write_obj_open_ended_box, {"--inside"}, {{31, 98, 20}}, 0.5,
       true},
      {"OBJ painted and red", room_tool_test::write_obj_painted_and_red, {}, {{255, 0, 0}, quadrants[0]}},
      // Its front faces along z: 0.7 of its grey.
      {"COLLADA box", room_tool_test::write_collada_centimetre_box, {}, {{90, 90, 90}}},
      {"FBX box", room_tool_test::write_fbx_centimetre_box, {}, {{0, 255, 0}}},
      {"nine materials", room_tool_test::write_obj_nine_materials, {},
       {from(room_tool_test::kNineColours[8]), from(room_tool_test::kNineColours[7])}},
      {"atlas quarter", room_tool_test::write_obj_atlas_quarter, {}, {quadrants[2]}},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    const std::string model = c.write(dir.path());
    std::vector<std::string> args = {"new", model, dir.file("room")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome made = run_in(dir.path(), args);
    ASSERT_EQ(made.exit_status, 0) << made.err;
    Frame frame;
    ASSERT_TRUE(room_tool_testing::take_frame(dir.file("room"), frame));
    const auto reach = frame.reach();
    SCOPED_TRACE("lit " + std::to_string(frame.lit_share()) + ", reach left " + std::to_string(reach.left) +
                 " right " + std::to_string(reach.right) + " top " + std::to_string(reach.top) + " bottom " +
                 std::to_string(reach.bottom));
    EXPECT_GT(frame.lit_share(), c.least_lit);
    EXPECT_GE(std::max({reach.left, reach.right, reach.top, reach.bottom}), 0.75);
    for (const Rgb& colour : c.colours) EXPECT_TRUE(frame.shows(colour, kTolerance, kSomePixels));
    if (c.face_in_middle) {
      EXPECT_TRUE(lit_in_middle(frame));
    }
  }
}

// Untextured models read at a glance: in the start frames of the fixtures,
// ahead and inside, at least 3 % of the pixels lie on a visible edge, where
// the grid's lines and the shades by facing meet.
TEST(NewInTheProgram, UntexturedRoomsShowTheirEdgesInTheStartFrame) {
  const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> models = {
      {"Cornell-like box", room_tool_test::write_obj_cornell_box},
      {"two-room house on a slab", room_tool_test::write_obj_two_room_house},
  };
  for (const auto& [name, write] : models) {
    for (bool inside : {false, true}) {
      SCOPED_TRACE(std::string(name) + (inside ? ", inside" : ", ahead"));
      Scratch dir;
      std::vector<std::string> args = {"new", write(dir.path()), dir.file("room")};
      if (inside) args.push_back("--inside");
      const Outcome made = run_in(dir.path(), args);
      ASSERT_EQ(made.exit_status, 0) << made.err;
      Frame frame;
      ASSERT_TRUE(room_tool_testing::take_frame(dir.file("room"), frame));
      EXPECT_GE(frame.edge_share(), 0.03);
    }
  }
}

}  // namespace
