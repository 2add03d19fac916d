// A font program cut to the glyphs a plate shows, by HarfBuzz's subsetter:
// TrueType, OpenType of either outlines, and a bare CFF (given to it as an
// OpenType font of that one table). The glyphs keep their numbers (and a
// CID-keyed CFF its CIDs), so a plate's text chooses them by number, as the
// page's renderer does; the glyphs shown keep their outlines, hints and
// metrics, an accented CFF glyph the two it is composed of, and every other
// glyph is empty. HarfBuzz reads hostile programs within bounds of its own.
// Used by the vector stage and by finishing, for the font of a plate's label.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace realhost {

struct FontSubset {
    enum class Kind { None, Cff, TrueType };
    Kind kind = Kind::None;   // None: HarfBuzz cannot take the program
    std::string program;      // a bare CFF, or a TrueType font
    unsigned glyphCount = 0;  // up to the last glyph kept
    bool whole = false;       // HarfBuzz read the program but could not cut it: it is whole
};

// The kind of subset HarfBuzz makes of `font` (the face `faceIndex` of a
// collection), a program of `glyphCount` glyphs: None when it takes none.
FontSubset::Kind SubsetKindOf(const unsigned char* font, std::size_t size, unsigned faceIndex, unsigned glyphCount);

// The program of `font` with the glyphs of `kept` (glyph 0 always); a
// program HarfBuzz takes but cannot cut, whole.
FontSubset SubsetOfFont(const unsigned char* font, std::size_t size, unsigned faceIndex, unsigned glyphCount,
                        const std::set<int>& kept);

// The name of every glyph of a name-keyed CFF program (bare or in an
// OpenType font), by glyph number, where each finds its glyph alone, as a
// PDF or PostScript reader finds a glyph by its name; empty where one does
// not (no name, a name two glyphs share, a NUL in it, longer than 65,535
// bytes).
std::vector<std::string> CffGlyphNames(const unsigned char* font, std::size_t size, unsigned faceIndex,
                                       unsigned glyphCount);

}  // namespace realhost
