// The installed launcher given a model: the program it starts shows, in its
// first frame, the room that new made of the model in the launcher's cache,
// in the model's own colours; started again on the same model, it shows the
// same room.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "first_frame.h"
#include "model_fixtures.h"
#include "tool_run.h"

namespace {

using room_tool_test::Scratch;
using room_tool_testing::Frame;
using testing_support::Rgb;

constexpr int kTolerance = 24;  // as new's own display test allows
constexpr long kSomePixels = 200;

// The rooms in the cache.
std::vector<std::string> rooms(const std::string& cache) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(cache + "/walkthrough")) {
    found.push_back(entry.path().string());
  }
  return found;
}

// A script that starts the launcher on the model with the cache given, as
// take_frame starts a program: with no arguments.
std::string launch_script(const Scratch& dir, const std::string& model) {
  const std::string script = dir.file("launch");
  dir.write("launch", "#!/bin/sh\nXDG_CACHE_HOME='" + dir.file("cache") + "' exec '" LAUNCHER_BIN "' '" + model +
                          "'\n");
  chmod(script.c_str(), 0755);
  return script;
}

TEST(LauncherInTheProgram, TheFirstFrameShowsTheModelItWasGiven) {
  Scratch dir;
  const std::string model = room_tool_test::write_obj_painted_and_red(dir.file("model"));
  const std::string launch = launch_script(dir, model);
  std::filesystem::create_directory(dir.file("elsewhere"));
  const Rgb red{255, 0, 0};
  const Rgb painted{room_tool_test::kQuadrantColours[0].r, room_tool_test::kQuadrantColours[0].g,
                    room_tool_test::kQuadrantColours[0].b};
  for (const char* start : {"made", "walked again"}) {
    SCOPED_TRACE(start);
    Frame frame;
    ASSERT_TRUE(room_tool_testing::take_frame(dir.file("elsewhere"), frame, 1, launch));
    EXPECT_EQ(rooms(dir.file("cache")).size(), 1u);
    EXPECT_TRUE(frame.shows(red, kTolerance, kSomePixels));
    EXPECT_TRUE(frame.shows(painted, kTolerance, kSomePixels));
  }
}

}  // namespace
