// What both vector plate writers do with paint and with Type 3 glyphs that
// run their own drawing: a glyph without colours of its own paints, all
// through, in the tint of the text it belongs to; one with colours of its
// own paints in those, unless it is itself inside such a glyph.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include "realhost/page/PlateTint.h"

namespace realhost {

class ColourConversion;

// Where a device is in the glyphs it runs.
struct GlyphDrawing {
    int depth = 0;   // glyphs without colours of their own being drawn
    PlateTint tint;  // their text's tint
};

// The tint a paint gives the plate, inside a glyph or not.
PlateTint PaintTint(fz_context* ctx, const ColourConversion& colours, const PlateInk& ink, const GlyphDrawing& glyphs,
                    fz_colorspace* space, const float* values, fz_color_params params);

// Runs the Type 3 glyphs of a span through `dev` as a plate draws them, the
// text in `tint` at the opacity `alpha` (Type3GlyphRun.h); with
// `onlyColoured`, those without colours of their own are left to the
// caller. Throws through MuPDF.
void RunType3Glyphs(fz_context* ctx, fz_device* dev, GlyphDrawing& glyphs, const fz_text_span* span, fz_matrix ctm,
                    const PlateTint& tint, float alpha, bool onlyColoured);

// The box of a glyph's outline for its d1, all zero for a glyph that
// draws nothing (`outline` null or empty), else also added to `fontBox`.
// Throws through MuPDF.
fz_rect GlyphBox(fz_context* ctx, const fz_path* outline, fz_rect& fontBox);

}  // namespace realhost
