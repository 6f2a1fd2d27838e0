// Text that came from a model (names, Assimp's messages), made safe to print:
// a model must not be able to move the cursor, clear the screen or retitle
// the window of the terminal that shows the tool's report.
#pragma once

#include <string>

namespace room_tool {

// The text with every control character replaced by '?'.
std::string printable(std::string text);

}  // namespace room_tool
