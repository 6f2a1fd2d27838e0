// One pass of walkthrough's loop that draws a frame (the poll that finds no
// event, then draw_frame with its swap) beside the floor's frame: the same
// GL calls for the same room and the swap, with nothing else. Both run in
// the program's own window (its set-up calls) with its textures, alternating
// frame by frame, so the comparison holds on a loaded machine. Needs a
// display; the demo room and generated rooms of 1 000, 10 000 and 100 000
// quads. "frame" times the pass on the wall clock, as the frame rate sees it;
// "frame_cpu" in CPU time of the whole process (the driver's rasteriser
// threads included). The X server's share is the same for both sides.
// "frame_vs_polling_floor" gives the floor the loop's empty poll as well.
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "Init.h"
#include "floor_frame.h"
#include "generated_room.h"
#include "ratio_report.h"
#include "temp_dir.h"
#include "walkthrough.h"

namespace {

class Rooms {
 public:
  load_ret* generated(long quads) {
    const std::string path = dir_.file("room-" + std::to_string(quads) + ".raw");
    if (!bench::write_wall_room(path, quads)) {
      perror(path.c_str());
      exit(1);
    }
    return read_raw(path.c_str());
  }

 private:
  testing_support::TempDir dir_{"walkthrough-frame-bench"};
};

// The pass of main's loop that finds the queue empty and draws.
double loop_pass(clockid_t clock, Camera& camera, load_ret* room, ButtonState& buttons) {
  bench::Stopwatch watch(clock);
  SDL_Event event;
  if (SDL_PollEvent(&event)) {
    dispatch_event(event, buttons);
  } else {
    draw_frame(camera, room, buttons);
  }
  return watch.seconds();
}

double floor_pass(clockid_t clock, const load_ret* room) {
  bench::Stopwatch watch(clock);
  bench::draw_floor_frame(room, test_textures);
  return watch.seconds();
}

// The floor's frame after the one poll that finds no event, which the loop's
// design costs every frame: what is left over it is the program's own.
double polling_floor_pass(clockid_t clock, const load_ret* room) {
  bench::Stopwatch watch(clock);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  bench::draw_floor_frame(room, test_textures);
  return watch.seconds();
}

using FloorPass = double (*)(clockid_t, const load_ret*);

void add_pair(const std::string& name, clockid_t clock, const std::string& size, load_ret* room,
              FloorPass floor = floor_pass) {
  benchmark::RegisterBenchmark((name + "/" + size).c_str(),
                               [clock, room, floor](benchmark::State& state) {
                                 Camera camera = start_camera();
                                 ButtonState buttons;
                                 bench::run_paired(
                                     state, [&] { return loop_pass(clock, camera, room, buttons); },
                                     [&] { return floor(clock, room); });
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void add_pairs(const std::string& size, load_ret* room) {
  // The driver compiles its code for the drawing state on the first frame;
  // both sides start after that.
  Camera camera = start_camera();
  ButtonState buttons;
  loop_pass(CLOCK_MONOTONIC, camera, room, buttons);
  floor_pass(CLOCK_MONOTONIC, room);
  add_pair("frame", CLOCK_MONOTONIC, size, room);
  add_pair("frame_cpu", CLOCK_PROCESS_CPUTIME_ID, size, room);
  add_pair("frame_vs_polling_floor", CLOCK_MONOTONIC, size, room, polling_floor_pass);
}

}  // namespace

int main(int argc, char** argv) {
  if (getenv("DISPLAY") == nullptr || *getenv("DISPLAY") == '\0') {
    fprintf(stderr, "frame_bench needs a display (run it under tools/with-xvfb)\n");
    return 1;
  }
  init_SDL();
  init_SDL_Screen();
  init_Grab_Inputs();
  init_SDL_proj_mod();
  // The demo's directory holds its room and the textures under Images/.
  if (chdir(WALKTHROUGH_DEMO_DIR) != 0) {
    perror(WALKTHROUGH_DEMO_DIR);
    return 1;
  }
  load_image();
  glLineWidth(2.0f);

  static Rooms rooms;  // static: removed at exit() too
  add_pairs("demo", read_raw("room.raw"));
  for (const long quads : {1000L, 10000L, 100000L}) add_pairs(std::to_string(quads), rooms.generated(quads));
  return bench::run_with_ratios(argc, argv,
                                {
                                    {"frame", "the same GL calls and swap alone (wall clock)", 1.0 / 0.97},
                                    {"frame_cpu", "the same GL calls and swap alone (process CPU)", 0},
                                    {"frame_vs_polling_floor", "an empty poll, then the same GL calls and swap (wall clock)", 0},
                                });
}
