// A plate's substitute font is cut to the glyphs it shows. On any bytes the
// cut ends without a fault, and what it gives back is a program it can
// read again, with the same glyphs kept.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "realhost/vector/CffSubset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::set<int> kept = {1, 2, 3, 36};
    const std::string cut = realhost::CffWithGlyphs(data, size, kept);
    if (!cut.empty()) {
        // A program cut once is cut again to itself.
        const std::string again =
            realhost::CffWithGlyphs(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), kept);
        if (again != cut)
            std::abort();
    }
    return 0;
}
