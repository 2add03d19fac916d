# Cross build for the 32-bit Windows host with MinGW-w64 (the -posix variants,
# whose standard library carries threads). Test programs run under Wine:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TARNWICK_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNWICK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWICK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every module uses the shared runtime libraries, so that a C++ exception can
# cross from one module into another. They ship beside the binaries.
set(TARNWICK_WINDOWS_RUNTIME_DLLS
  /usr/lib/gcc/${TARNWICK_MINGW_TRIPLET}/12-posix/libgcc_s_dw2-1.dll
  /usr/lib/gcc/${TARNWICK_MINGW_TRIPLET}/12-posix/libstdc++-6.dll
  /usr/${TARNWICK_MINGW_TRIPLET}/lib/libwinpthread-1.dll)

# No managed runtime for Windows on this machine.
set(TARNWICK_BUILD_MANAGED OFF)

# Test programs run under 32-bit Wine, in a prefix of the build's own,
# without a display and without Wine's own diagnostics.
set(TARNWICK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
find_program(TARNWICK_WINE wine REQUIRED)
find_program(TARNWICK_WINESERVER wineserver REQUIRED)
set(TARNWICK_WINE_ENVIRONMENT
  WINEPREFIX=${TARNWICK_WINEPREFIX}
  WINEDEBUG=-all
  # Prefix creation would otherwise offer to install Wine's Mono and Gecko.
  WINEDLLOVERRIDES=mscoree,mshtml=
  TARNWICK_WINE=${TARNWICK_WINE}
  TARNWICK_WINESERVER=${TARNWICK_WINESERVER})
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${TARNWICK_WINE_ENVIRONMENT}
  ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
