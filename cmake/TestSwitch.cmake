# Decides whether the test suite is configured, from WALKTHROUGH_TESTS, and
# says so in one status line with the way to get the other choice.
#   ON    the tests are required: a missing test package stops the configure
#   OFF   the tests are left out
#   AUTO  the tests are built in a top-level build when GoogleTest, Xlib and
#         XTest are all present
set(walkthrough_tests_hint "tools/install-deps test installs what the tests need")
if(WALKTHROUGH_TESTS STREQUAL "AUTO")
  set(walkthrough_build_tests OFF)
  if(PROJECT_IS_TOP_LEVEL)
    find_package(GTest QUIET)
    find_package(X11 QUIET)
    if(GTest_FOUND AND X11_FOUND AND X11_Xtst_FOUND)
      set(walkthrough_build_tests ON)
      message(STATUS "Tests: on, their packages are present (-DWALKTHROUGH_TESTS=OFF leaves them out)")
    else()
      message(STATUS "Tests: off, GoogleTest, Xlib or XTest is missing (${walkthrough_tests_hint}, then configure again or with -DWALKTHROUGH_TESTS=ON)")
    endif()
  else()
    message(STATUS "Tests: off in a subproject build (-DWALKTHROUGH_TESTS=ON builds them)")
  endif()
elseif(WALKTHROUGH_TESTS)
  set(walkthrough_build_tests ON)
  message(STATUS "Tests: on, as asked (-DWALKTHROUGH_TESTS=OFF leaves them out)")
else()
  set(walkthrough_build_tests OFF)
  message(STATUS "Tests: off, as asked (${walkthrough_tests_hint}; -DWALKTHROUGH_TESTS=ON builds them)")
endif()
