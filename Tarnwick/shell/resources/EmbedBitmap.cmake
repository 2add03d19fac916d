# Compiles a .bmp file into the module on systems without resource sections:
# writes a C++ source that holds the file's bytes and registers them as the
# module's bitmap resource RESOURCE_ID when the module is loaded.
#
#   cmake -DINPUT=icon.bmp -DOUTPUT=icon.cpp -DRESOURCE_ID=104 -P EmbedBitmap.cmake
foreach(variable INPUT OUTPUT RESOURCE_ID)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedBitmap.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
if(hexLength EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REPEAT "0x..," 16 lineOfBytes)
string(REGEX REPLACE "(${lineOfBytes})" "\\1\n    " bytes "${bytes}")

get_filename_component(inputName ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp
"// Generated from ${inputName} by EmbedBitmap.cmake; do not edit.
#include \"platform/Platform.h\"

namespace {

const unsigned char kBitmap[] = {
    ${bytes}
};

[[maybe_unused]] const bool kRegistered = (platform::RegisterEmbeddedBitmap(${RESOURCE_ID}, kBitmap, sizeof kBitmap), true);

}  // namespace
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
