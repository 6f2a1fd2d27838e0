// The browser's GL emulation draws no GL_POLYGON: it throws at glEnd. Every
// polygon the program draws is flat and convex, and a triangle fan over the
// same corners draws that very polygon, so in the browser GL_POLYGON names
// the fan.
#pragma once

#include_next <GL/gl.h>

#undef GL_POLYGON
#define GL_POLYGON GL_TRIANGLE_FAN
