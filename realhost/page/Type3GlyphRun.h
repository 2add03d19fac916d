// A Type 3 glyph whose drawing a plate runs (one with colours of its own,
// or one a plate cannot show as a glyph of its font) is one object of the
// page, as the text's other glyphs are: drawn whole, then put on the page
// at the opacity of the text that shows it, as Ghostscript composites it.
// Its own paints overlap within it as they would without the opacity.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

// Runs `glyph` of the Type 3 `font` through `dev` in `trm`, at the text's
// opacity `alpha`: below 1, in a group of that opacity. Throws through MuPDF.
void RunType3GlyphAt(fz_context* ctx, fz_font* font, int glyph, fz_matrix trm, fz_device* dev, float alpha);

// Whether `text` holds a Type 3 glyph with colours of its own.
bool HasColouredType3Glyphs(const fz_text* text);

// `text` without its Type 3 glyphs with colours of their own, as a text of
// its own for the caller to drop; null when it holds none. Throws through
// MuPDF.
fz_text* WithoutColouredType3Glyphs(fz_context* ctx, const fz_text* text);

// Text filled and stroked (render modes 2 and 6) comes to a device as the
// same text object filled, then stroked. A Type 3 glyph with colours of
// its own is its drawing, shown once whatever the mode: the fill runs it,
// the stroke of the text just filled leaves it out, and the stroke of text
// only stroked runs it. `lastFilled` is the device's last text filled,
// which this forgets: whether the stroke of `stroked` runs such glyphs.
bool StrokeRunsColouredGlyphs(const fz_text*& lastFilled, const fz_text* stroked);

}  // namespace realhost
