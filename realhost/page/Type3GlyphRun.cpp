/*
 * Runs Type 3 glyphs as drawings and sorts the coloured ones out of texts, one predicate serving
 * both test and filter.
 */
#include "realhost/page/Type3GlyphRun.h"

#include "realhost/colour/InkColour.h"
#include "realhost/page/GlyphsKept.h"

namespace realhost {

void RunType3GlyphAt(fz_context* ctx, fz_font* font, int glyph, fz_matrix trm, fz_device* dev, float alpha)
{
    // Negated so that a NaN opacity also takes the plain run and opens no group.
    if (!(alpha < 1)) {
        fz_run_t3_glyph(ctx, font, glyph, trm, dev);
        return;
    }
    fz_begin_group(ctx, dev, fz_bound_glyph(ctx, font, glyph, trm), nullptr, 0, 0, FZ_BLEND_NORMAL, alpha);
    fz_run_t3_glyph(ctx, font, glyph, trm, dev);
    fz_end_group(ctx, dev);
}

namespace {

bool NotColouredType3Glyph(const fz_text_span* span, const fz_text_item& item)
{
    return !IsColouredType3Glyph(span->font, item.gid);
}

}  // namespace

bool HasColouredType3Glyphs(const fz_text* text) { return !KeepsEveryGlyph(text, NotColouredType3Glyph); }

fz_text* WithoutColouredType3Glyphs(fz_context* ctx, const fz_text* text)
{
    return GlyphsKept(ctx, text, NotColouredType3Glyph);
}

bool StrokeRunsColouredGlyphs(const fz_text*& lastFilled, const fz_text* stroked)
{
    const bool runs = stroked != lastFilled;
    // Cleared whatever the answer, so only the first stroke after a fill can leave the glyphs out.
    lastFilled = nullptr;
    return runs;
}

}  // namespace realhost
