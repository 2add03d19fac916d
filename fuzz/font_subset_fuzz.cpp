// A plate's font program is cut to the glyphs it shows, by HarfBuzz. On
// any bytes, as a bare CFF or as an OpenType or TrueType font, the cut ends
// without a fault, and what it gives back is read again the same way.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "realhost/vector/FontSubset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::set<int> kept = {1, 2, 3, 36};
    const realhost::FontSubset cut = realhost::SubsetOfFont(data, size, 0, 400, kept);
    realhost::CffGlyphNames(data, size, 0, 400);
    if (cut.kind == realhost::FontSubset::Kind::Cff && !cut.whole) {
        // A program cut once is cut again to the same glyphs.
        const realhost::FontSubset again = realhost::SubsetOfFont(
            reinterpret_cast<const unsigned char*>(cut.program.data()), cut.program.size(), 0, cut.glyphCount, kept);
        if (again.kind != cut.kind)
            std::abort();
    }
    return 0;
}
