/*
 * Runs a Type 3 glyph straight into a device, or inside a group when its text is not opaque.
 */
#include "realhost/page/Type3GlyphRun.h"

namespace realhost {

void RunType3GlyphAt(fz_context* ctx, fz_font* font, int glyph, fz_matrix trm, fz_device* dev, float alpha)
{
    // A NaN opacity also goes without a group.
    if (!(alpha < 1)) {
        fz_run_t3_glyph(ctx, font, glyph, trm, dev);
        return;
    }
    fz_begin_group(ctx, dev, fz_bound_glyph(ctx, font, glyph, trm), nullptr, 0, 0, FZ_BLEND_NORMAL, alpha);
    fz_run_t3_glyph(ctx, font, glyph, trm, dev);
    fz_end_group(ctx, dev);
}

}  // namespace realhost
