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

}  // namespace realhost
