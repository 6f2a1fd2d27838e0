/*
 * Drives and observes another program's window over a separate X connection. A caller first gets a
 * window from wait_for_window, then sends it input or requests, and reads its picture with
 * capture, which content_of can reduce to a position. Input goes through XTest to the server as a
 * whole, not to a given window, so pointer position and focus decide who receives it. Each input
 * or request ends in XSync, which waits until the server has processed it, though not until the
 * program has reacted. Errors from these calls arrive at one process-wide handler.
 */
#include "xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

bool Screenshot::operator==(const Screenshot& other) const {
  // The sizes are compared too, because a 2 by 3 and a 3 by 2 picture can hold the same pixel
  // list.
  return width == other.width && height == other.height && pixels == other.pixels;
}

void Screenshot::save_ppm(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (const Rgb& p : pixels) out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
}

namespace {

// While the program sets up its window, SDL replaces the first window it makes,
// so a walk through the window tree can meet a window that is already gone.
// Xlib's default handler would end the process for that; the request that
// met it simply fails instead. Other errors go to report_x_error.
int tolerate_vanished_windows(Display* display, XErrorEvent* error) {
  // Xlib ignores the handler's return value. The failed call reports failure to its caller, which
  // is why the tree walks below test each result.
  if (error->error_code == BadWindow) return 0;
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  report_x_error(std::string(text) + " (request " + std::to_string(int(error->request_code)) + ")");
  return 0;
}

}  // namespace

Content content_of(const Screenshot& shot) {
  Content c;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!bright(shot.at(x, y))) continue;
      ++c.count;
      c.x += x;
      c.y += y;
    }
  }
  // x and y hold sums until here: bright pixels at (2,4) and (4,8) sum to (6,12) and give the
  // centroid (3,6). With no bright pixel the division is skipped and both stay 0.
  if (c.count > 0) {
    c.x /= c.count;
    c.y /= c.count;
  }
  return c;
}

XDisplay::XDisplay() : previous_handler_(XSetErrorHandler(tolerate_vanished_windows)) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) throw std::runtime_error("no X display");
}

XDisplay::~XDisplay() {
  // Closing the connection syncs with the server, so errors still on their way reach this class's
  // handler before the previous one is put back.
  XCloseDisplay(display_);
  XSetErrorHandler(previous_handler_);
}

namespace {

// Searches depth first, testing a window's own name before its children, and returns the first
// exact match or 0. It must go below the root's direct children, since a window manager may wrap a
// program's window in a frame of its own.
Window find_titled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return window;
  }
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root_return, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = find_titled(display, children[i], title);
  // The list of children belongs to the caller, so each level of the recursion frees its own.
  if (children) XFree(children);
  return found;
}

}  // namespace

Window XDisplay::wait_for_window(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The body runs before the deadline is tested, so even a zero timeout looks once.
  do {
    const Window window = find_titled(display_, DefaultRootWindow(display_), title);
    if (window != 0) {
      XWindowAttributes attributes;
      // A window can have its title before it is shown. IsViewable means that it and all its
      // ancestors are mapped, which capture needs.
      if (XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable) {
        return window;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return 0;
}

std::string XDisplay::title(Window window) {
  char* name = nullptr;
  std::string result;
  if (XFetchName(display_, window, &name) && name != nullptr) {
    result = name;
    XFree(name);
  }
  return result;
}

// Looks at direct children only and falls back to window itself when there are none. With children
// of 1 by 1 and 800 by 600 the areas are 1 and 480000, so the second wins; on a tie the earlier
// one stays.
Window XDisplay::picture_window(Window window) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  Window best = window;
  int best_area = -1;
  if (XQueryTree(display_, window, &root_return, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.width * attributes.height > best_area) {
        best = children[i];
        best_area = attributes.width * attributes.height;
      }
    }
    if (children) XFree(children);
  }
  return best;
}

void XDisplay::size(Window window, int& width, int& height) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, picture_window(window), &attributes);
  width = attributes.width;
  height = attributes.height;
}

void XDisplay::move_pointer_to(int x, int y) {
  // Screen -1 stands for the screen the pointer is on.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

void XDisplay::move_pointer_by(int dx, int dy) {
  XTestFakeRelativeMotionEvent(display_, dx, dy, CurrentTime);
  XSync(display_, False);
}

void XDisplay::press_button(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void XDisplay::release_button(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void XDisplay::tap_key(const std::string& keysym_name) {
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name.c_str()));
  // Keycode 0 means that no key of the current keyboard map carries this keysym. No modifier is
  // pressed along with the key.
  if (code == 0) throw std::runtime_error("no key for " + keysym_name);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

void XDisplay::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  // Format 32 makes Xlib take the data as longs: the protocol's atom first, then the time.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window, so window must
  // be the program's own and not a window manager's frame.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

void XDisplay::resize(Window window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // A window manager may intercept the request, so the new size need not be in force on return.
  XSync(display_, False);
}

Screenshot XDisplay::capture(Window window) {
  const Window picture = picture_window(window);
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, picture, &attributes);
  // The picture must be viewable and lie wholly on the screen. Otherwise the server answers
  // BadMatch, which goes to report_x_error, and the null image then throws.
  XImage* image = XGetImage(display_, picture, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("XGetImage failed");
  Screenshot shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.reserve(static_cast<size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: pixel
      // 0xFF8040 becomes 255,128,64. Another visual layout would need shifts taken from the masks.
      shot.pixels.push_back(Rgb{static_cast<uint8_t>((pixel & image->red_mask) >> 16),
                                static_cast<uint8_t>((pixel & image->green_mask) >> 8),
                                static_cast<uint8_t>(pixel & image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return shot;
}

}  // namespace testing_support
