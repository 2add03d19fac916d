// What an image paints on one ink's plate, by the plates' colour rules
// (PlateTint.h): the samples of both vector plate writers.
#pragma once

#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

#include "realhost/page/PlateTint.h"

namespace realhost {

class ColourConversion;

// The plate's tint of each pixel of `pixmap` as 8-bit gray (255 paper), row
// by row, into `gray`; false when the image leaves the plate as it is. With
// `knockout` set, the image's whole rectangle is paper instead. `rgb` and
// `cmyk` are scratch rows. Throws through MuPDF.
bool PlateImageSamples(fz_context* ctx, const ColourConversion& colours, const PlateInk& ink, fz_pixmap* pixmap,
                       fz_color_params params, std::vector<unsigned char>& gray, bool& knockout,
                       std::vector<unsigned char>& rgb, std::vector<unsigned char>& cmyk);

// The image's samples as a plate drawn at `resolution` takes them through
// `ctm` (points): its own, or, where they are finer on the page than twice
// the resolution, resampled to it from samples decoded at no more than
// twice it, and then `resampled` is set. Throws through MuPDF.
fz_pixmap* PlateImagePixmap(fz_context* ctx, fz_image* image, fz_matrix ctm, int resolution, bool& resampled);

// The samples of an image mask one bit each, each row padded to whole
// bytes, 1 where it paints. Throws through MuPDF.
void ImageMaskBits(fz_context* ctx, const fz_pixmap* mask, std::vector<unsigned char>& bits);

}  // namespace realhost
