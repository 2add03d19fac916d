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

// Whether the renderer loads `glyph` from the font's program: it draws
// nothing of a glyph it cannot load (a CFF accent composed of itself, for
// one), which a plate then shows as such, not through the program.
bool ProgramLoadsGlyph(fz_font* font, int glyph);

}  // namespace realhost
