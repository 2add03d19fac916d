/*
 * Sorts out which MuPDF colours go through the colour management and brings them into the form
 * ColourConversion takes. IsColourManaged() has to be asked first: SourceOf() takes whatever is
 * not Lab for RGB, and ConvertToCmyk() reads three values unchecked. An indexed colour is first
 * looked up with IndexedColour(), whose result is then a colour of the base space.
 */
#include "realhost/colour/InkColour.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <utility>

namespace realhost {

bool IsColourManaged(fz_context* ctx, fz_colorspace* space)
{
    if (space == nullptr)
        return false;
    const enum fz_colorspace_type type = fz_colorspace_type(ctx, space);
    return type == FZ_COLORSPACE_RGB || type == FZ_COLORSPACE_BGR || type == FZ_COLORSPACE_LAB;
}

ColourConversion::Source SourceOf(fz_context* ctx, fz_colorspace* space)
{
    return fz_colorspace_type(ctx, space) == FZ_COLORSPACE_LAB ? ColourConversion::Source::Lab
                                                               : ColourConversion::Source::Rgb;
}

void ConvertToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* values,
                   int intent, float cmyk[4])
{
    // Copied, so that the swap for BGR leaves the caller's values alone: 0.2, 0.5, 0.9 is passed
    // on as 0.9, 0.5, 0.2.
    float components[3] = {values[0], values[1], values[2]};
    if (fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR)
        std::swap(components[0], components[2]);
    colours.ConvertColour(SourceOf(ctx, space), IntentOfNumber(intent), components, cmyk);
}

fz_colorspace* IndexedBase(fz_colorspace* indexed) { return indexed->u.indexed.base; }

void IndexedColour(fz_colorspace* indexed, const float* index, float* base)
{
    const fz_colorspace* baseSpace = IndexedBase(indexed);
    // The index comes scaled to 0..1: 0.02 gives 5.1, so entry 5, which in an RGB base starts at
    // byte 15. Clamping to `high` keeps the read inside the table.
    const int entry = std::clamp(static_cast<int>(index[0] * 255), 0, indexed->u.indexed.high);
    const unsigned char* lookup = indexed->u.indexed.lookup + static_cast<ptrdiff_t>(entry) * baseSpace->n;
    if (baseSpace->type == FZ_COLORSPACE_LAB) {
        // Bytes back to Lab's own ranges: 255 is L 100, and 128 is a neutral a or b.
        base[0] = lookup[0] * 100 / 255.0f;
        base[1] = lookup[1] - 128.0f;
        base[2] = lookup[2] - 128.0f;
        return;
    }
    for (int i = 0; i < baseSpace->n; ++i)
        base[i] = lookup[i] / 255.0f;
}

bool IsColouredType3Glyph(const fz_font* font, int glyph)
{
    return font != nullptr && font->t3procs != nullptr && font->t3flags != nullptr && glyph >= 0 && glyph < 256 &&
           (font->t3flags[glyph] & FZ_DEVFLAG_COLOR) != 0 && (font->t3flags[glyph] & FZ_DEVFLAG_MASK) == 0;
}

}  // namespace realhost
