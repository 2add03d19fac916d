// One vector plate (VectorPlateDevice.h) as an Encapsulated PostScript file:
// DSC-conforming, LanguageLevel 3, in 7-bit text but for the font programs
// it holds, its bounding box the page's size in points, with the same DSC
// header as the raster plates.
#pragma once

#include <string>

#include "realhost/platefile/PlateEps.h"
#include "realhost/vector/VectorPlateDevice.h"

namespace realhost {

// The whole file, of the plate's size in points and with the page's boxes
// on it, from `page`.
std::string VectorPlateEps(const PlateGeometry& page, const PlateDescription& description,
                           const VectorPlateContent& content);

}  // namespace realhost
