// How a colour of the page becomes ink: the decisions that raster and vector
// plates share. RGB and Lab colours (of any kind: the PDF library reads
// ICC-based RGB as DeviceRGB) go to the working CMYK through the host's
// colour management; indexed colours are their base colours; every other
// colour space is already in inks.
#pragma once

#include "realhost/colour/ColourConversion.h"

struct fz_context;
struct fz_colorspace;
struct fz_font;

namespace realhost {

// RGB, BGR or Lab: colours that reach the plates through the colour management.
bool IsColourManaged(fz_context* ctx, fz_colorspace* space);

ColourConversion::Source SourceOf(fz_context* ctx, fz_colorspace* space);

// One colour of a colour-managed `space` as working CMYK, with the PDF
// library's rendering-intent number `intent`.
void ConvertToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* values,
                   int intent, float cmyk[4]);

// The base of an indexed colour space.
fz_colorspace* IndexedBase(fz_colorspace* indexed);

// The colour an index of an indexed space stands for, in the base space,
// as MuPDF reads its lookup table.
void IndexedColour(fz_colorspace* indexed, const float* index, float* base);

// A Type 3 glyph that paints with colours of its own (d0); the others take
// the colour of the text they are shown in.
bool IsColouredType3Glyph(const fz_font* font, int glyph);

}  // namespace realhost
