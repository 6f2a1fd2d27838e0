# Decides whether walkthrough-room, the room author's tool, is configured,
# from WALKTHROUGH_ROOM_TOOL, and says so in one status line with the way to
# get the other choice. The tool needs Assimp, CLI11, libseccomp (found with
# pkg-config), stb's image headers and meshoptimizer.
#   ON    the tool is required: a missing package stops the configure
#   OFF   the tool is left out
#   AUTO  the tool is built where all five are installed
set(walkthrough_build_room_tool OFF)
if(NOT WALKTHROUGH_ROOM_TOOL STREQUAL "AUTO" AND NOT WALKTHROUGH_ROOM_TOOL)
  message(STATUS "walkthrough-room: left out, as asked (-DWALKTHROUGH_ROOM_TOOL=ON builds it)")
  return()
endif()

# Each look-up is quiet for AUTO and stops the configure for ON; find_path
# has no QUIET, it is quiet unless told REQUIRED.
if(WALKTHROUGH_ROOM_TOOL STREQUAL "AUTO")
  set(room_tool_lookup QUIET)
  set(room_tool_path_lookup "")
else()
  set(room_tool_lookup REQUIRED)
  set(room_tool_path_lookup REQUIRED)
endif()
find_package(assimp 5 ${room_tool_lookup})
find_package(CLI11 ${room_tool_lookup})
find_package(PkgConfig ${room_tool_lookup})
if(PkgConfig_FOUND)
  pkg_check_modules(libseccomp ${room_tool_lookup} IMPORTED_TARGET libseccomp)
endif()
find_path(STB_INCLUDE_DIR stb/stb_image.h ${room_tool_path_lookup})
find_package(meshoptimizer ${room_tool_lookup})

set(room_tool_found "Assimp ${assimp_VERSION}, CLI11 ${CLI11_VERSION}, libseccomp ${libseccomp_VERSION}, meshoptimizer ${meshoptimizer_VERSION}")
if(room_tool_lookup STREQUAL "REQUIRED")
  set(walkthrough_build_room_tool ON)
  message(STATUS "walkthrough-room: built, as asked (${room_tool_found})")
elseif(assimp_FOUND AND CLI11_FOUND AND libseccomp_FOUND AND STB_INCLUDE_DIR AND meshoptimizer_FOUND)
  set(walkthrough_build_room_tool ON)
  message(STATUS "walkthrough-room: built (${room_tool_found})")
else()
  message(STATUS "walkthrough-room: left out, Assimp, CLI11, libseccomp, stb or meshoptimizer is missing (tools/install-deps room-tool installs them; -DWALKTHROUGH_ROOM_TOOL=ON requires them)")
endif()
