// Text that came from a model (names, Assimp's messages), made safe to print:
// a model must not be able to move the cursor, clear the screen or retitle
// the window of the terminal that shows the tool's report.
#pragma once

#include <string>

namespace room_tool {

// The text with every control character replaced by '?': C0, DEL, and C1
// written as UTF-8 (U+0080 to U+009F, which terminals obey as ESC [ and the
// like); a byte that is no part of a UTF-8 character becomes '?' too, since a
// terminal in another encoding may read it as a C1 control.
std::string printable(const std::string& text);

}  // namespace room_tool
