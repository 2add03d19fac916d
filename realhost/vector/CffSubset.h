// A name-keyed CFF font program cut down to the glyphs a plate shows: every
// other glyph's charstring becomes an empty glyph, so glyph numbers, names,
// the charset and the encoding stay as they are and the glyphs shown keep
// their programs byte for byte (subroutines and hints included). An
// accented glyph that a charstring composes of two others (endchar with four
// operands) keeps those two.
#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace realhost {

// The program of `cff` with only the glyphs of `kept` (glyph 0 always) and
// those their accented glyphs are composed of; empty when the program is not
// one this can rewrite (CID-keyed, several fonts, Type 1 charstrings,
// damaged, an accented glyph whose components its charset does not name),
// and the whole program must be used.
std::string CffWithGlyphs(const unsigned char* cff, std::size_t size, const std::set<int>& kept);

}  // namespace realhost
