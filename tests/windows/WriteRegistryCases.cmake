# Writes the trust-dialog preference of each registry case with Wine's reg.exe,
# under HKEY_CURRENT_USER\Software\Tarnwick\WindowsTests\<case>, which the
# case's test makes stand for HKEY_CURRENT_USER:
#   cmake -DWINE="<emulator, | for ;>" -P WriteRegistryCases.cmake
set(root "HKEY_CURRENT_USER\\Software\\Tarnwick\\WindowsTests")
set(preference "SOFTWARE\\Adobe\\Adobe Acrobat\\DC\\AVGeneral")

# case | value name | reg.exe type | reg.exe data; a case whose value name is
# "-" has the case key alone, without the preference's key; data "-" writes
# a value without data.
set(cases
  "KeyAbsent|-|-|-"
  "ValueAbsent|bOtherSetting|REG_DWORD|0"
  "Zero|bDistillerAlwaysShowTrustDialog|REG_DWORD|0"
  "One|bDistillerAlwaysShowTrustDialog|REG_DWORD|1"
  "ZeroInFourBinaryBytes|bDistillerAlwaysShowTrustDialog|REG_BINARY|00000000"
  "ZeroInFiveBinaryBytes|bDistillerAlwaysShowTrustDialog|REG_BINARY|0000000000"
  "NoData|bDistillerAlwaysShowTrustDialog|REG_BINARY|-"
  "TextZero|bDistillerAlwaysShowTrustDialog|REG_SZ|0"
)

string(REPLACE "|" ";" wine "${WINE}")
function(run_reg)
  execute_process(COMMAND ${wine} reg.exe ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "reg ${ARGN} failed (${result}): ${output}")
  endif()
endfunction()

# Left-overs of an earlier run must not answer for values this run lacks.
execute_process(COMMAND ${wine} reg.exe delete "${root}" /f OUTPUT_QUIET ERROR_QUIET)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(GET fields 2 type)
  list(GET fields 3 data)
  if(value STREQUAL "-")
    run_reg(add "${root}\\${name}" /f)
  elseif(data STREQUAL "-")
    run_reg(add "${root}\\${name}\\${preference}" /v ${value} /t ${type} /f)
  else()
    run_reg(add "${root}\\${name}\\${preference}" /v ${value} /t ${type} /d ${data} /f)
  endif()
endforeach()
