# Managed assemblies (C#, compiled with Mono's mcs for .NET Framework 4.5).
include_guard(GLOBAL)

find_program(TARNWICK_MCS mcs REQUIRED)

# tarnwick_add_assembly(<target> [EXECUTABLE] OUTPUT <file> SOURCES <file.cs>...
#                       [REFERENCES <assembly>...] [DEPENDS <target>...])
# Compiles a library assembly (a program with EXECUTABLE) into OUTPUT; a
# REFERENCES entry is a framework assembly's file name or the path of one
# this build makes.
function(tarnwick_add_assembly target)
  cmake_parse_arguments(PARSE_ARGV 1 ASSEMBLY "EXECUTABLE" "OUTPUT" "SOURCES;REFERENCES;DEPENDS")
  set(kind library)
  if(ASSEMBLY_EXECUTABLE)
    set(kind exe)
  endif()
  set(references "")
  set(referenced_files "")
  foreach(reference IN LISTS ASSEMBLY_REFERENCES)
    list(APPEND references -r:${reference})
    if(IS_ABSOLUTE ${reference})
      list(APPEND referenced_files ${reference})
    endif()
  endforeach()
  get_filename_component(output_dir ${ASSEMBLY_OUTPUT} DIRECTORY)
  get_filename_component(output_name ${ASSEMBLY_OUTPUT} NAME)
  add_custom_command(
    OUTPUT ${ASSEMBLY_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${TARNWICK_MCS} -nologo -warnaserror+ -target:${kind} -sdk:4.5 ${references}
            -out:${ASSEMBLY_OUTPUT} ${ASSEMBLY_SOURCES}
    DEPENDS ${ASSEMBLY_SOURCES} ${referenced_files}
    COMMENT "Compiling the assembly ${output_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ASSEMBLY_OUTPUT})
  if(ASSEMBLY_DEPENDS)
    add_dependencies(${target} ${ASSEMBLY_DEPENDS})
  endif()
endfunction()
