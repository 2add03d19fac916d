// A PDF page run as it prints: its content, then its annotations and form
// fields, with optional content in its print state and annotations by their
// print flags, as MuPDF's own run with the usage "Print" does, but for text
// inside marked content and images with an opacity of their own.
//
// MuPDF gathers a text object's glyphs and paints them at once, at ET or at
// a change of the graphics state, and hides them by the optional content
// open then. A layer opened or closed inside a text object would hide or
// show the whole text object's glyphs, not those shown inside it: here the
// glyphs gathered so far are painted where marked content begins and ends,
// each under the layer state it was shown in. An image whose opacity is
// in its own data (a JPX image with /SMaskInData) is drawn as an image with
// a soft mask, as one with /SMask is, so that vector plates keep it, its
// colour undone from the /Matte it was blended with, if any. Type 3
// glyph procedures are left to MuPDF, which runs them apart.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace realhost {

// Runs `page` into `dev` in `ctm`. Throws through MuPDF.
void RunPageForPrint(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie);

}  // namespace realhost
