// What both vector plate writers do with paint and with Type 3 glyphs that
// run their own drawing: a glyph without colours of its own paints, all
// through, in the tint of the text it belongs to; one with colours of its
// own paints in those, unless it is itself inside such a glyph.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include "realhost/page/PlateTint.h"
#include "realhost/page/Type3GlyphRun.h"

namespace realhost {

class ColourConversion;

// A font of a Type 3 font dictionary: its glyphs are procedures of the page.
bool IsType3(const fz_font* font);

// Where a device is in the glyphs it runs.
struct GlyphDrawing {
    int depth = 0;                    // glyphs without colours of their own being drawn
    PlateTint tint;                   // their text's tint
    const fz_text* filled = nullptr;  // the last text filled (Type3GlyphRun.h)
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

// Strokes `text` as `stroke` strokes a text, but for its Type 3 glyphs with
// colours of their own, which are their drawing: the stroke of text only
// stroked runs them, that of text just filled leaves them out
// (Type3GlyphRun.h). Throws through MuPDF.
template <typename Stroke>
void StrokeTextOrRunColouredGlyphs(fz_context* ctx, fz_device* dev, GlyphDrawing& glyphs, const fz_text* text,
                                   fz_matrix ctm, const PlateTint& tint, float alpha, Stroke stroke)
{
    const bool runsColoured = StrokeRunsColouredGlyphs(glyphs.filled, text);
    fz_text* rest = WithoutColouredType3Glyphs(ctx, text);
    if (rest == nullptr) {
        stroke(text);
        return;
    }
    fz_try(ctx)
    {
        for (const fz_text_span* span = text->head; span != nullptr && runsColoured; span = span->next)
            RunType3Glyphs(ctx, dev, glyphs, span, ctm, tint, alpha, true);
        if (rest->head != nullptr)
            stroke(rest);
    }
    fz_always(ctx) { fz_drop_text(ctx, rest); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// The box of a glyph's outline for its d1, all zero for a glyph that
// draws nothing (`outline` null or empty), else also added to `fontBox`.
// Throws through MuPDF.
fz_rect GlyphBox(fz_context* ctx, const fz_path* outline, fz_rect& fontBox);

}  // namespace realhost
