# The shared runtime libraries beside every Windows program and library of the
# build. All modules use the shared runtimes so that a C++ exception can cross
# from one module into another; Windows and Wine find them beside the module
# that needs them. The toolchain file names them; a native build has none.
include_guard(GLOBAL)

# Every folder that receives a program or a library of `directory` and of the
# folders below it.
function(tarnwick_module_folders directory out)
  set(folders)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    if(type STREQUAL "MODULE_LIBRARY")
      get_target_property(folder ${target} LIBRARY_OUTPUT_DIRECTORY)
    else()
      get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    endif()
    if(NOT folder)
      get_target_property(folder ${target} BINARY_DIR)
    endif()
    if(NOT folder MATCHES "\\$<")
      list(APPEND folders ${folder})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tarnwick_module_folders(${subdirectory} below)
    list(APPEND folders ${below})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

function(tarnwick_copy_windows_runtime)
  tarnwick_module_folders(${PROJECT_SOURCE_DIR} folders)
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    file(COPY ${TARNWICK_WINDOWS_RUNTIME_DLLS} DESTINATION ${folder})
  endforeach()
endfunction()

if(DEFINED TARNWICK_WINDOWS_RUNTIME_DLLS)
  foreach(dll IN LISTS TARNWICK_WINDOWS_RUNTIME_DLLS)
    if(NOT EXISTS ${dll})
      message(FATAL_ERROR "Windows runtime library ${dll} not found (Debian packages gcc-mingw-w64-i686-posix-runtime, mingw-w64-i686-dev)")
    endif()
  endforeach()
  # Once every folder has declared its targets.
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tarnwick_copy_windows_runtime)
endif()
