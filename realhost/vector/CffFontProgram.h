// The font program of a page's font when PostScript can define the font as
// itself: a name-keyed CFF (the PDF library's own fonts for the standard 14,
// and embedded Type 1C or OpenType CFF fonts). Text shown in it stays the
// font's own glyphs, drawn by the same rasteriser as the page's fonts, where
// outlines filled as paths come out a little bolder.
#pragma once

#include <cstddef>
#include <string>

struct fz_context;
struct fz_font;

namespace realhost {

struct CffFontProgram {
    const unsigned char* data = nullptr;  // the CFF, inside the font's own buffer
    std::size_t size = 0;
    std::string name;  // the font's name in the CFF
};

// False when the font has no such program, or when the PDF library draws its
// glyphs otherwise than the program does (widths stretched to the
// document's, a simulated bold or italic).
bool CffProgramOf(fz_context* ctx, fz_font* font, CffFontProgram& program);

// The name of a glyph in the font's CFF; empty when it has none.
std::string CffGlyphName(fz_context* ctx, fz_font* font, int glyph);

}  // namespace realhost
