// How a colour of the page becomes ink: the decisions that raster and vector
// plates share. RGB and Lab colours, and gray (and CMYK, when embedded CMYK
// converts) with a profile of its own, go to the working CMYK through the
// host's colour management (gray to Black alone), each through its colour space's profile (ProfiledSpaces.h) or its
// source's default; indexed colours are their base colours; spots that the
// ink mapping prints in process go through their alternate into the working
// CMYK; every other colour space, device gray among them, is already in inks.
#pragma once

#include <cstddef>

#include "realhost/colour/ColourConversion.h"
#include "realhost/colour/InkMapping.h"

struct fz_context;
struct fz_colorspace;
struct fz_font;
struct fz_pixmap;

namespace realhost {

// RGB, BGR, Lab, gray or CMYK with a profile, or spots printed in process:
// colours that reach the plates through the colour management.
bool IsColourManaged(fz_context* ctx, fz_colorspace* space);

ColourConversion::Source SourceOf(fz_context* ctx, fz_colorspace* space);

// The number of the profile `space` converts through: one of a document's
// own (NewProfiledSpace), or the default of its source.
int ProfileOf(fz_context* ctx, fz_colorspace* space);

// A colour space of `components` components whose colours convert through
// the profile `added`: what MuPDF is given in place of a document's ICC or
// CIE-based colour space. Throws through MuPDF.
fz_colorspace* NewProfiledSpace(fz_context* ctx, ColourConversion::AddedProfile added);

// `count` pixels of a colour-managed `space` (its components in its order,
// from bytes `stride` apart) as four CMYK bytes each, through `packed`,
// which holds four bytes a pixel. When `premultiplied`, each pixel's alpha
// follows its components and its colour is premultiplied by it, as in
// MuPDF's pixmaps: the profile converts colour as it is, so the alpha is
// divided out first.
void ConvertSamplesToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, int intent,
                          const unsigned char* samples, int stride, bool premultiplied, std::size_t count,
                          unsigned char* packed, unsigned char* cmyk);

// One colour of a colour-managed `space` as working CMYK, with the PDF
// library's rendering-intent number `intent`.
void ConvertToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* values,
                   int intent, float cmyk[4]);

// A document's Separation or DeviceN `space` as `mapping` prints it: with
// its colorants renamed to their plates (ink-alias), or, when each of its
// spots prints in process, a space whose colours reach the process plates
// through its alternate (IsInProcessSpace). Null when the mapping changes
// nothing. The made space keeps `space` for its tint transform. Throws
// through MuPDF.
fz_colorspace* NewMappedInkSpace(fz_context* ctx, fz_colorspace* space, const InkMapping& mapping);

// The document's own colour space behind one NewMappedInkSpace made; null
// for any other space.
fz_colorspace* DocumentSpaceOf(fz_colorspace* space);

// A space NewMappedInkSpace made whose spots print in process.
bool IsInProcessSpace(fz_context* ctx, fz_colorspace* space);

// A colour of a Separation or DeviceN `space` as its alternate gives it, in
// the working CMYK: RGB and Lab alternates through the colour management
// with the rendering-intent number `intent`, gray as Black. Throws through
// MuPDF.
void AlternateToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* tints,
                     int intent, float cmyk[4]);

// The base of an indexed colour space.
fz_colorspace* IndexedBase(fz_colorspace* indexed);

// Decoded image pixels in the colour space they stand for: indices (as a
// JPX image's decoder leaves those of an indexed image) become their
// base's colours. Takes `decoded` and gives back what the caller drops.
// Throws through MuPDF.
fz_pixmap* PixelsInBaseSpace(fz_context* ctx, fz_pixmap* decoded);

// The colour an index of an indexed space stands for, in the base space,
// as MuPDF reads its lookup table.
void IndexedColour(fz_colorspace* indexed, const float* index, float* base);

// A Type 3 glyph that paints with colours of its own (d0); the others take
// the colour of the text they are shown in.
bool IsColouredType3Glyph(const fz_font* font, int glyph);

}  // namespace realhost
