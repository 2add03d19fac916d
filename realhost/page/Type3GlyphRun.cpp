#include "realhost/page/Type3GlyphRun.h"

#include "realhost/colour/InkColour.h"

namespace realhost {

void RunType3GlyphAt(fz_context* ctx, fz_font* font, int glyph, fz_matrix trm, fz_device* dev, float alpha)
{
    if (!(alpha < 1)) {
        fz_run_t3_glyph(ctx, font, glyph, trm, dev);
        return;
    }
    fz_begin_group(ctx, dev, fz_bound_glyph(ctx, font, glyph, trm), nullptr, 0, 0, FZ_BLEND_NORMAL, alpha);
    fz_run_t3_glyph(ctx, font, glyph, trm, dev);
    fz_end_group(ctx, dev);
}

bool HasColouredType3Glyphs(const fz_text* text)
{
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next)
        for (int i = 0; i < span->len; ++i)
            if (IsColouredType3Glyph(span->font, span->items[i].gid))
                return true;
    return false;
}

fz_text* WithoutColouredType3Glyphs(fz_context* ctx, const fz_text* text)
{
    if (!HasColouredType3Glyphs(text))
        return nullptr;
    fz_text* rest = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item& item = span->items[i];
                if (IsColouredType3Glyph(span->font, item.gid))
                    continue;
                fz_matrix glyph = span->trm;
                glyph.e = item.x;
                glyph.f = item.y;
                fz_show_glyph(ctx, rest, span->font, glyph, item.gid, item.ucs, span->wmode, span->bidi_level,
                              static_cast<fz_bidi_direction>(span->markup_dir),
                              static_cast<fz_text_language>(span->language));
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_text(ctx, rest);
        fz_rethrow(ctx);
    }
    return rest;
}

bool StrokeRunsColouredGlyphs(const fz_text*& lastFilled, const fz_text* stroked)
{
    const bool runs = stroked != lastFilled;
    lastFilled = nullptr;
    return runs;
}

}  // namespace realhost
