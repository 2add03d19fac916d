// Spot inks that are one ink under two names, found across a document's
// pages: names that differ only in case, spaces or a swatch book's suffix
// ("TARN RED" and "Tarn Red", "PANTONE 485 C" and "PANTONE 485 CVC"), each
// of which would cost a plate of its own; and one name whose alternates
// differ from page to page, so that the proof cannot show both right. Inks
// the ink mapping merged (InkMapping.h) are one plate by the user's word:
// their alternates may differ.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "realhost/page/InkInventory.h"
#include "realhost/preflight/Finding.h"

namespace realhost {

// The name as the comparison reads it: upper case, without spaces, and
// without a last word that only names a paper or a book (C, U, M, CV, CVC,
// CVU, CP, UP, PC).
std::string SpotAliasKey(const std::string& name);

class SpotAliases {
public:
    // The spot-alias findings that the spots of page `pageIndex` bring,
    // pages given in order; each pair of names and each second alternate
    // is found once, on the page where it first shows.
    std::vector<Finding> AddPage(int pageIndex, const std::vector<SpotInkColour>& spots);

private:
    struct Seen {
        std::string name;
        std::string key;
        std::array<float, 4> cmyk{};
        bool known = false;
        bool alternatesFound = false;
    };
    std::vector<Seen> seen_;
    std::vector<std::string> merged_;  // plates that inks were merged onto
};

}  // namespace realhost
