# Writes the registry values the platform tests read, under
# HKEY_CURRENT_USER\Software\Tarnwick\PlatformTests:
#   cmake -DWINE="<emulator, | for ;>" -P WriteTestRegistry.cmake   (Wine's reg.exe)
#   cmake -DREG_FILE=<file> -P WriteTestRegistry.cmake                (a .reg file)
set(key "HKEY_CURRENT_USER\\Software\\Tarnwick\\PlatformTests")
set(absent_key "HKEY_CURRENT_USER\\Software\\Tarnwick\\PlatformTestsAbsent")

# name | reg.exe type | reg.exe data, "-" for none | .reg file data
set(values
  "Zero|REG_DWORD|0|dword:00000000"
  "One|REG_DWORD|1|dword:00000001"
  "Large|REG_DWORD|0x89ABCDEF|dword:89abcdef"
  "TwoBytes|REG_BINARY|0102|hex:01,02"
  "FiveBytes|REG_BINARY|0102030405|hex:01,02,03,04,05"
  "TextZero|REG_SZ|0|\"0\""
  "NoData|REG_BINARY|-|hex:"
  "OneByte|REG_BINARY|00|hex:00"
)

if(DEFINED WINE)
  string(REPLACE "|" ";" wine "${WINE}")
  # Left-overs of an earlier run must not answer for values this run lacks.
  foreach(stale IN ITEMS "${key}" "${absent_key}")
    execute_process(COMMAND ${wine} reg.exe delete "${stale}" /f OUTPUT_QUIET ERROR_QUIET)
  endforeach()
  foreach(entry IN LISTS values)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 type)
    list(GET fields 2 data)
    set(data_argument /d ${data})
    if(data STREQUAL "-")
      set(data_argument)
    endif()
    execute_process(COMMAND ${wine} reg.exe add "${key}" /v ${name} /t ${type} ${data_argument} /f
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "reg add ${name} failed (${result}): ${output}")
    endif()
  endforeach()
elseif(DEFINED REG_FILE)
  set(text "Windows Registry Editor Version 5.00\n\n[${key}]\n")
  foreach(entry IN LISTS values)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 3 data)
    string(APPEND text "\"${name}\"=${data}\n")
  endforeach()
  file(WRITE "${REG_FILE}" "${text}")
else()
  message(FATAL_ERROR "WriteTestRegistry: give WINE or REG_FILE")
endif()
