// Rooms as the tests hold them: released at the end of their scope (the
// program never releases one), and their listing as text.
#pragma once

#include <memory>
#include <string>

#include "Init.h"

namespace testing_support {

struct RoomDeleter {
  void operator()(load_ret* room) const { free_room(room); }
};
using RoomPtr = std::unique_ptr<load_ret, RoomDeleter>;

// The exact bytes the room listing prints for room.
std::string listing_of(const load_ret* room);

}  // namespace testing_support
