// A second X client beside the program under test: finds its window, feeds
// it real input through the XTest extension and reads what it shows.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "rgb.h"

namespace testing_support {

// Pixels of a window, top row first.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;

  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Screenshot& other) const;
  // Writes a binary PPM, handy to look at a failing case.
  void save_ppm(const std::string& path) const;
};

// A pixel of drawn content against the black the program clears to.
inline bool bright(Rgb p) { return p.r > 100 || p.g > 100 || p.b > 100; }

// Where the drawn content lies: the count of bright pixels and their centroid.
struct Content {
  long count = 0;
  double x = 0;
  double y = 0;
};

Content content_of(const Screenshot& shot);

// Called with an X error that the requests here did not expect. Each user
// defines it: the tests make it a failure (x_error_failure.cpp).
void report_x_error(const std::string& text);

class XDisplay {
 public:
  XDisplay();  // connects to $DISPLAY; throws when there is none
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // The top-level window whose title is exactly title, or 0 after the timeout.
  Window wait_for_window(const std::string& title, std::chrono::milliseconds timeout);
  std::string title(Window window);
  // Size of the window that shows the picture (the largest child, or the window).
  void size(Window window, int& width, int& height);

  void move_pointer_to(int x, int y);          // absolute, in screen pixels
  void move_pointer_by(int dx, int dy);        // relative motion
  void press_button(unsigned button);
  void release_button(unsigned button);
  void tap_key(const std::string& keysym_name);  // press and release
  // Asks the window to close, as a window manager's close button does.
  void request_close(Window window);
  // Asks for a new size, as a user dragging the border does.
  void resize(Window window, int width, int height);

  Screenshot capture(Window window);

  Display* raw() { return display_; }

 private:
  Window picture_window(Window window);

  XErrorHandler previous_handler_;
  Display* display_ = nullptr;
};

}  // namespace testing_support
