// The glyphs of a text object that can mark one band of a page. MuPDF's
// draw device culls a display list's objects by their bounds, but a text
// object is one object however many lines it holds, and glyphs too large
// for its glyph cache are outlined and flattened whole, wherever they are:
// a page of text at a high resolution would draw every glyph for every band.
// A band gets only the glyphs whose bounds touch it; the others could not
// mark a pixel of it.
#pragma once

extern "C" {
#include <mupdf/fitz/text.h>
}

namespace realhost {

// A new text of the glyphs of `text` (at `ctm`) that can mark `area`
// (device space), in their order, for the caller to drop; nullptr when every
// glyph can, so that the caller draws `text` itself. Glyphs whose bounds the
// font cannot tell exactly are always kept. `stroke`, when the text is
// stroked, widens each glyph's bounds by the stroke's reach. Throws through
// MuPDF.
fz_text* TextInBand(fz_context* ctx, const fz_text* text, fz_matrix ctm, fz_rect area,
                    const fz_stroke_state* stroke = nullptr);

}  // namespace realhost
