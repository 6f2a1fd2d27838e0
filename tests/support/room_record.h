// Rooms as the tests hold them (a RoomPtr, released at the end of its scope;
// the program never releases one), and their listing as text.
#pragma once

#include <string>

#include "Init_room_file.h"

namespace testing_support {

// The exact bytes the room listing prints for room.
std::string listing_of(const load_ret* room);

}  // namespace testing_support
