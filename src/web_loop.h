// The hand-over of the main loop in the web build: the page must get control
// back after every frame, so there the loop is a callback the browser calls
// once a frame. web/platform.cpp defines it; the desktop build never calls it.
#pragma once

#include "camera.h"
#include "room.h"
#include "walkthrough.h"

// Takes the camera, the room and the buttons over and hands the loop to the
// browser: each call takes every pending event, then draws one frame. Never
// returns; Escape still ends the program through dispatch_event.
[[noreturn]] void run_web_loop(const Camera& camera, load_ret* room, const ButtonState& buttons);
