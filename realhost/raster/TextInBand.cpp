#include "realhost/raster/TextInBand.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>

#include "realhost/page/GlyphsKept.h"

namespace realhost {

namespace {

// Bounds of a glyph MuPDF measures from its outline, which is what the draw
// device fills; a font bound from its dictionary alone may be wrong.
bool BoundsAreExact(const fz_font* font, int gid)
{
    return font != nullptr && font->ft_face != nullptr && font->use_glyph_bbox && gid >= 0 && gid < font->glyph_count;
}

// Device pixels beyond a glyph's outline that its drawing may still touch:
// rounding to the pixel grid, and for a stroke its half width, widened as
// far as a mitre join reaches.
float Reach(fz_matrix ctm, const fz_stroke_state* stroke)
{
    constexpr float kGrid = 2.0f;
    if (stroke == nullptr)
        return kGrid;
    const float halfWidth = std::max(stroke->linewidth, 1.0f) * fz_matrix_expansion(ctm) / 2.0f;
    return kGrid + halfWidth * std::max(stroke->miterlimit, 1.0f) + 1.0f;
}

}  // namespace

fz_text* TextInBand(fz_context* ctx, const fz_text* text, fz_matrix ctm, fz_rect area, const fz_stroke_state* stroke)
{
    const float reach = Reach(ctm, stroke);
    const auto touches = [&](const fz_text_span* span, const fz_text_item& item) {
        if (item.gid < 0 || !BoundsAreExact(span->font, item.gid))
            return true;
        fz_matrix glyph = span->trm;
        glyph.e = item.x;
        glyph.f = item.y;
        const fz_rect bounds = fz_expand_rect(fz_bound_glyph(ctx, span->font, item.gid, fz_concat(glyph, ctm)), reach);
        return bounds.x1 >= area.x0 && bounds.x0 <= area.x1 && bounds.y1 >= area.y0 && bounds.y0 <= area.y1;
    };
    return GlyphsKept(ctx, text, touches);
}

}  // namespace realhost
