# Checks what the built modules show the system's loader, with binutils for
# i686 Windows:
#   cmake -DOBJDUMP=... -DNM=... -DPLUGIN=Tarnwick.dll
#         "-DRUNTIME_USERS=a.dll|b.exe" -P CheckModuleTables.cmake
# - PLUGIN's export table holds exactly PlugInMain, undecorated, and it leads
#   to the callee-pops function of four 32-bit arguments (_PlugInMain@16);
# - PLUGIN has no import of the bridge, which it binds by name at run time;
# - every module of RUNTIME_USERS imports the shared runtime libraries.

cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)

function(read_tables module out)
  execute_process(COMMAND ${OBJDUMP} -p ${module} OUTPUT_VARIABLE tables RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${module}")
  endif()
  set(${out} "${tables}" PARENT_SCOPE)
endfunction()

function(imported_libraries tables out)
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${tables}")
  set(libraries)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" library "${line}")
    string(TOLOWER "${library}" library)
    list(APPEND libraries "${library}")
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

set(failures)
read_tables(${PLUGIN} plugin_tables)

# The names of the export table: "[   0] Name" lines after the name pointer table's heading.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" names_section "${plugin_tables}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" name_lines "${names_section}")
set(exported)
foreach(line IN LISTS name_lines)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND exported "${name}")
endforeach()
if(NOT exported STREQUAL "PlugInMain")
  list(APPEND failures "${PLUGIN} exports [${exported}], expected exactly [PlugInMain]")
endif()

# Where the export leads.
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" ignored "${plugin_tables}")
set(image_base "${CMAKE_MATCH_1}")
string(REGEX MATCH "\\[ +0\\] \\+base\\[ +1\\] ([0-9a-fA-F]+) Export RVA" ignored "${plugin_tables}")
set(export_rva "${CMAKE_MATCH_1}")
execute_process(COMMAND ${NM} ${PLUGIN} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
string(REGEX MATCH "([0-9a-fA-F]+) T _PlugInMain@16\n" ignored "${symbols}")
set(stdcall_address "${CMAKE_MATCH_1}")
if(image_base STREQUAL "" OR export_rva STREQUAL "" OR stdcall_address STREQUAL "")
  list(APPEND failures "${PLUGIN}: no image base, export address or _PlugInMain@16 found")
else()
  math(EXPR export_address "0x${image_base} + 0x${export_rva}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR stdcall_value "0x${stdcall_address}" OUTPUT_FORMAT HEXADECIMAL)
  if(NOT export_address STREQUAL stdcall_value)
    list(APPEND failures "${PLUGIN}: PlugInMain leads to ${export_address}, _PlugInMain@16 is at ${stdcall_value}")
  endif()
endif()

imported_libraries("${plugin_tables}" plugin_imports)
if("tarnbridge.dll" IN_LIST plugin_imports)
  list(APPEND failures "${PLUGIN} imports Tarnbridge.dll when it is loaded")
endif()

string(REPLACE "|" ";" runtime_users "${RUNTIME_USERS}")
foreach(module IN LISTS runtime_users)
  read_tables(${module} tables)
  imported_libraries("${tables}" imports)
  foreach(runtime IN ITEMS libgcc_s_dw2-1.dll libstdc++-6.dll)
    if(NOT runtime IN_LIST imports)
      list(APPEND failures "${module} does not import the shared runtime ${runtime} (imports: ${imports})")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${PLUGIN} exports exactly [PlugInMain] at _PlugInMain@16; all modules share the runtimes")
