# GoogleTest for the test suite.
#
# The native build takes Debian's installed GoogleTest. The Windows cross
# build compiles it from the sources Debian ships, with the cross compiler,
# and runs the test programs under Wine (the toolchain's emulator); there the
# tests of a program are listed when CTest runs, not while building, so that a
# build does not start Wine.
include_guard(GLOBAL)
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  set(TARNWICK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${TARNWICK_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${TARNWICK_GOOGLETEST_SOURCE} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TARNWICK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
else()
  find_package(GTest REQUIRED)
endif()

if(CMAKE_CROSSCOMPILING AND DEFINED TARNWICK_WINEPREFIX)
  # The Wine prefix is made once, before any test runs: many test programs
  # starting at once on a missing prefix would each try to create it.
  add_custom_command(
    OUTPUT ${TARNWICK_WINEPREFIX}/system.reg
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot.exe -i
    COMMENT "Creating the Wine prefix ${TARNWICK_WINEPREFIX}"
    VERBATIM)
  add_custom_target(tarnwick_wine_prefix ALL DEPENDS ${TARNWICK_WINEPREFIX}/system.reg)
endif()
