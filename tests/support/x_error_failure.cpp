// An unexpected X error fails the test that met it.
// gtest first: Xlib defines macros such as None that clash with its names.
#include <gtest/gtest.h>

#include "xdisplay.h"

void testing_support::report_x_error(const std::string& text) { ADD_FAILURE() << "X error: " << text; }
