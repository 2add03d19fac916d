// A text cut to some of its glyphs, for the devices that leave glyphs out
// of a text: the Type 3 glyphs that run their own drawing, the glyphs that
// miss a band.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

// Whether `keeps(span, item)` keeps every glyph of `text`.
template <typename Keeps>
bool KeepsEveryGlyph(const fz_text* text, Keeps keeps)
{
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next)
        for (int i = 0; i < span->len; ++i)
            if (!keeps(span, span->items[i]))
                return false;
    return true;
}

// The glyphs of `text` that `keeps(span, item)` keeps, each where it
// stood, as a text of its own for the caller to drop; null when it keeps
// every glyph. Throws through MuPDF.
template <typename Keeps>
fz_text* GlyphsKept(fz_context* ctx, const fz_text* text, Keeps keeps)
{
    if (KeepsEveryGlyph(text, keeps))
        return nullptr;
    fz_text* kept = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item& item = span->items[i];
                if (!keeps(span, item))
                    continue;
                fz_matrix glyph = span->trm;
                glyph.e = item.x;
                glyph.f = item.y;
                fz_show_glyph(ctx, kept, span->font, glyph, item.gid, item.ucs, span->wmode, span->bidi_level,
                              static_cast<fz_bidi_direction>(span->markup_dir),
                              static_cast<fz_text_language>(span->language));
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_text(ctx, kept);
        fz_rethrow(ctx);
    }
    return kept;
}

}  // namespace realhost
