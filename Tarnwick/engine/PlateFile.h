// One plate of one page: whether it was chosen, where the host writes its
// intermediate file, and where its PDF file goes.
#pragma once

#include <string>

#include "Tarnwick/host/HostTypes.h"

struct PlateFile {
    ASBool selected = 0;
    std::u16string epsPath;
    std::u16string pdfPath;
};
