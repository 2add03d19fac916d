# Fails unless the library LIBRARY exports exactly the symbols in EXPECTED
# (a ;-list), as the platform's symbol lister NM shows its dynamic symbols.
#
#   cmake -DNM=nm -DLIBRARY=libTarnwick.so -DEXPECTED=PlugInMain -P CheckExports.cmake
execute_process(
  COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not list ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  # "address type name": every symbol defined in the library counts, the
  # linker's own markers (absolute symbols, type A) excepted.
  if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +([^ ]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND exported ${CMAKE_MATCH_2})
  endif()
endforeach()
list(SORT exported)
set(wanted ${EXPECTED})
list(SORT wanted)
if(NOT exported STREQUAL wanted)
  message(FATAL_ERROR "${LIBRARY} exports [${exported}], expected exactly [${wanted}]")
endif()
message(STATUS "${LIBRARY} exports exactly [${exported}]")
