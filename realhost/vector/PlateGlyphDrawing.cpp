/*
 * Decides which tint a paint gets and runs the drawing of Type 3 glyphs through a plate's device.
 * The device's GlyphDrawing is the shared state: RunGlyphInTint sets its tint and depth around a
 * glyph, and PaintTint reads them for the paints that the glyph makes meanwhile.
 */
#include "realhost/vector/PlateGlyphDrawing.h"

#include "realhost/colour/ColourConversion.h"
#include "realhost/colour/InkColour.h"
#include "realhost/page/Type3GlyphRun.h"
#include "realhost/vector/VectorDeviceCalls.h"

namespace realhost {
namespace {

void RunGlyphInTint(fz_context* ctx, fz_device* dev, GlyphDrawing& glyphs, fz_font* font, int glyph, fz_matrix trm,
                    const PlateTint& tint, float alpha)
{
    // Glyphs can nest, so the tint around this one is kept and put back, even when the glyph's
    // drawing throws. Without that, later paint would stay in this glyph's tint.
    const PlateTint outer = glyphs.tint;
    glyphs.tint = tint;
    ++glyphs.depth;
    fz_try(ctx) { RunType3GlyphAt(ctx, font, glyph, trm, dev, alpha); }
    fz_always(ctx)
    {
        --glyphs.depth;
        glyphs.tint = outer;
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

bool IsType3(const fz_font* font) { return font != nullptr && font->t3procs != nullptr; }

PlateTint PaintTint(fz_context* ctx, const ColourConversion& colours, const PlateInk& ink, const GlyphDrawing& glyphs,
                    fz_colorspace* space, const float* values, fz_color_params params)
{
    // Inside such a glyph the paint's own colour is ignored altogether.
    if (glyphs.depth > 0)
        return glyphs.tint;
    return ink.Of(ctx, colours, space, values, params.op != 0, params.opm != 0, params.ri);
}

void RunType3Glyphs(fz_context* ctx, fz_device* dev, GlyphDrawing& glyphs, const fz_text_span* span, fz_matrix ctm,
                    const PlateTint& tint, float alpha, bool onlyColoured)
{
    for (int i = 0; i < span->len; ++i) {
        const fz_text_item& item = span->items[i];
        const bool coloured = IsColouredType3Glyph(span->font, item.gid);
        if (onlyColoured && !coloured)
            continue;
        fz_matrix glyph = span->trm;
        glyph.e = item.x;
        glyph.f = item.y;
        if (coloured) {
            // Depth stays 0 here, so PaintTint goes on converting the glyph's own colours. At a
            // greater depth the glyph falls through and is drawn in `tint`.
            if (glyphs.depth == 0) {
                RunType3GlyphAt(ctx, span->font, item.gid, fz_concat(glyph, ctm), dev, alpha);
                continue;
            }
        } else if (!tint.marks) {
            continue;
        }
        RunGlyphInTint(ctx, dev, glyphs, span->font, item.gid, fz_concat(glyph, ctm), tint, alpha);
    }
}

fz_rect GlyphBox(fz_context* ctx, const fz_path* outline, fz_rect& fontBox)
{
    const fz_rect box = outline != nullptr ? fz_bound_path(ctx, outline, nullptr, fz_identity) : fz_empty_rect;
    if (fz_is_empty_rect(box))
        return {0, 0, 0, 0};
    // The first box that is not empty replaces `fontBox`, so a caller can start from an empty
    // rectangle without its corner entering the union.
    fontBox = fz_is_empty_rect(fontBox) ? box : fz_union_rect(fontBox, box);
    return box;
}

}  // namespace realhost
