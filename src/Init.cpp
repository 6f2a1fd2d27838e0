// The start-up calls that main makes once before the first frame: the window
// with its fixed rendering state, and the upload of a decoded image into a
// mipmapped texture. The room reader and the decoders have files of their own.
#include "Init.h"

#include <GL/glu.h>
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera.h"
#include "projection.h"

// ---- Window and rendering setup -------------------------------------------

namespace {

constexpr int kBitsPerPixel = 16;
constexpr int kDepthBits = 16;

// The numbers the failure lines carry, one per call site.
constexpr int kSdlInitSite = 7;
constexpr int kVideoModeSite = 32;

const char* app_name = "OpenGL/SDL Demo";
Uint32 flags = 0;
SDL_Surface* screen = nullptr;

[[noreturn]] void sdl_failure(int site) {
  fprintf(stderr, "SDL ERROR =:'%s' at line %d\n", SDL_GetError(), site);
  exit(1);
}

}  // namespace

void init_SDL() {
  if (SDL_Init(SDL_INIT_VIDEO) == -1) sdl_failure(kSdlInitSite);
  // Without a display, SDL on top of SDL2 falls back to a driver that draws
  // into memory: the program would run on unseen, and nothing could end it.
  char driver[32] = "";
  if (SDL_VideoDriverName(driver, sizeof driver) != nullptr && strcmp(driver, "offscreen") == 0) {
    SDL_Quit();
    SDL_SetError("No available video device");
    sdl_failure(kSdlInitSite);
  }
  atexit(SDL_Quit);
}

void init_SDL_Screen() {
  flags = SDL_OPENGL;
  flags |= SDL_HWPALETTE;
  flags |= SDL_RESIZABLE;

  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, kDepthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);

  screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, kBitsPerPixel, flags);
  if (screen == nullptr) sdl_failure(kVideoModeSite);
  SDL_WM_SetCaption(app_name, nullptr);
}

void init_Grab_Inputs() {
  // SDL on top of SDL2 grabs only the pointer unless asked for the keyboard too.
  setenv("SDL_GRAB_KEYBOARD", "1", 1);
  SDL_WM_GrabInput(SDL_GRAB_ON);
  SDL_ShowCursor(SDL_DISABLE);
  // The loop drops motion events and the mouse look reads the pointer itself,
  // which SDL keeps up to date without them. Queued, the motion of a fast
  // hand would fill SDL's queue of 127 events, and a button release or the
  // Escape behind it would be lost.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  // The first frame must find the pointer at the centre, or it turns the start
  // view by wherever the pointer happened to be. The grab itself moves the
  // pointer into the window, and its pointer events, still unread, would undo
  // a warp made before them, so they are read first.
  SDL_PumpEvents();
  SDL_WarpMouse(kPointerCentreX, kPointerCentreY);
}

void init_SDL_proj_mod() {
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glViewport(0, 0, kWindowWidth, kWindowHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFieldOfViewDegrees, kWindowAspect, kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// ---- Textures ---------------------------------------------------------------

namespace {

constexpr GLint kTextureComponents = 3;

// The upload reads rows tightly packed; a greyscale image is spread to grey.
void upload_mipmaps(const image_data* image, const char* path) {
  GLenum format;
  if (image->channels == 3) {
    format = GL_RGB;
  } else if (image->channels == 1) {
    format = GL_LUMINANCE;
  } else {
    fprintf(stderr, "Can't use %s: %d channels per pixel\n", path, image->channels);
    return;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, kTextureComponents, image->width, image->height, format,
                    GL_UNSIGNED_BYTE, image->data);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace

void load_image_into_texture(const char* path, unsigned int* table, int slot) {
  image_data* image = load_image_file(path);
  glGenTextures(1, &table[slot]);
  glBindTexture(GL_TEXTURE_2D, table[slot]);
  if (image != nullptr) upload_mipmaps(image, path);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  free_image(image);
}
