// walkthrough: a first-person walk through the room in room.raw, steered by
// the mouse alone. It ends only on Escape, always with status 1. The web
// build (web/) hands the loop to the browser after the start-up, and stands
// in for the SDL, GLU and GL calls that the browser lacks (web/platform.cpp).
#include <GL/gl.h>
#include <SDL/SDL.h>

#include <cstdio>

#include "Init.h"
#include "walkthrough.h"
#ifdef __EMSCRIPTEN__
#include "web_loop.h"
#endif

int main(int, char**) {
  ButtonState buttons;
  Camera camera = start_camera();

  // The listing is out before any window exists, even if the window fails.
  load_ret* room = read_raw("room.raw");
  print_room_listing(room, stdout);
  fflush(stdout);

  init_SDL();
  init_SDL_Screen();
  init_Grab_Inputs();
  init_SDL_proj_mod();
  load_image();
  glLineWidth(2.0f);
#ifdef __EMSCRIPTEN__
  run_web_loop(camera, room, buttons);  // the browser runs it, a frame a call
#endif

  // One event per pass; a frame only once the queue is empty.
  SDL_Event event;
  for (;;) {
    if (SDL_PollEvent(&event)) {
      dispatch_event(event, buttons);
    } else {
      draw_frame(camera, room, buttons);
    }
  }
}
