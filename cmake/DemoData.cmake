# walkthrough_demo_data(TARGET DIR [RUNNER COMMAND...]): a target, built by
# default, that lays out the demo's working directory in DIR: demo/room.raw
# and the seven textures that make_textures draws into DIR/Images, named as
# the program's slot table names them. A stamp stands for the textures, so the
# build never lists their names. RUNNER runs make_textures where the build
# can't run it directly (node, for the web build).
function(walkthrough_demo_data target dir)
  cmake_parse_arguments(PARSE_ARGV 2 D "" "" "RUNNER")
  set(room "${dir}/room.raw")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}-textures.stamp")
  add_custom_command(
    OUTPUT "${room}"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/demo/room.raw" "${room}"
    DEPENDS "${PROJECT_SOURCE_DIR}/demo/room.raw")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND ${D_RUNNER} "$<TARGET_FILE:make_textures>" "${dir}/Images"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS make_textures
    COMMENT "Drawing the demo textures")
  add_custom_target(${target} ALL DEPENDS "${room}" "${stamp}")
  # What a rule that packs the data waits for.
  set(${target}_FILES "${room}" "${stamp}" PARENT_SCOPE)
endfunction()
