// What a soft mask of luminosity, or a clip by an image mask, holds on a
// plate: the same mask on every plate, in DeviceGray, as the raster plates'
// drawing makes it. There a luminosity mask's drawing is drawn in gray,
// each colour converted to gray as MuPDF converts it, so its inks never
// reach a plate; a clip by an image mask is the mask's coverage.
#pragma once

#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

// The gray of one colour of `space` (0 black to 1 white); black for paint
// without a colour space. Throws through MuPDF.
float LuminosityOf(fz_context* ctx, fz_colorspace* space, const float* values, fz_color_params params);

// The gray of each pixel of `pixmap`, 8 bits (255 white), row by row, into
// `gray`. Throws through MuPDF.
void LuminositySamples(fz_context* ctx, fz_pixmap* pixmap, fz_color_params params, std::vector<unsigned char>& gray);

// How much of each pixel an image mask, or the gray image of an image's
// soft mask, lets through, 8 bits (255 all of it), row by row, into
// `coverage`. Throws through MuPDF.
void MaskCoverage(fz_context* ctx, const fz_pixmap* mask, std::vector<unsigned char>& coverage);

}  // namespace realhost
