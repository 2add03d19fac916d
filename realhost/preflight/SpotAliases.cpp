/*
 * Remembers the spot inks of the pages given so far and compares each new page with them. An ink
 * whose exact name is already held is checked for a different alternate; a new name is reduced to
 * a key and checked against the keys held. The state lasts across calls, so one object serves one
 * document.
 */
#include "realhost/preflight/SpotAliases.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace realhost {
namespace {

std::string Cmyk(const std::array<float, 4>& cmyk)
{
    char text[64];
    std::snprintf(text, sizeof text, "C%.0f M%.0f Y%.0f K%.0f", cmyk[0] * 100, cmyk[1] * 100, cmyk[2] * 100,
                  cmyk[3] * 100);
    return text;
}

// A difference of up to half a percent of ink counts as equal, which absorbs rounding: 0.500 and
// 0.504 are the same, 0.500 and 0.510 differ.
bool Differ(const std::array<float, 4>& a, const std::array<float, 4>& b)
{
    for (std::size_t c = 0; c < 4; ++c)
        if (std::fabs(a[c] - b[c]) > 0.005f)
            return true;
    return false;
}

}  // namespace

std::string SpotAliasKey(const std::string& name)
{
    std::string upper;
    for (const char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kSuffixes[] = {"C", "U", "M", "CV", "CVC", "CVU", "CP", "UP", "PC"};
    const std::size_t end = upper.find_last_not_of(' ');
    const std::size_t space = end == std::string::npos ? std::string::npos : upper.rfind(' ', end);
    // A word must stand before the suffix, or " C" would end as an empty key. "PANTONE 485 CVC"
    // becomes "PANTONE485", while "PANTONE 485C" keeps its C because its last word is "485C".
    if (space != std::string::npos && upper.find_first_not_of(' ') < space) {
        const std::string last = upper.substr(space + 1, end - space);
        if (std::find(std::begin(kSuffixes), std::end(kSuffixes), last) != std::end(kSuffixes))
            upper.erase(space);
    }
    upper.erase(std::remove(upper.begin(), upper.end(), ' '), upper.end());
    return upper;
}

std::vector<Finding> SpotAliases::AddPage(int pageIndex, const std::vector<SpotInkColour>& spots)
{
    std::vector<Finding> findings;
    auto find = [&](std::string message) {
        findings.push_back(
            {pageIndex, FindingKind::SpotAlias, SeverityOf(FindingKind::SpotAlias), std::move(message), std::nullopt});
    };
    // Inks the mapping merged are one ink by the user's word: their alternates
    // may differ.
    for (const SpotInkColour& spot : spots)
        if (spot.mapped == SpotInkColour::Mapped::Alias &&
            std::find(merged_.begin(), merged_.end(), spot.plate) == merged_.end())
            merged_.push_back(spot.plate);
    // Runs after the loop above has read the whole page, so a merge counts wherever it stands in
    // the list.
    for (const SpotInkColour& spot : spots) {
        if (spot.mapped != SpotInkColour::Mapped::Plate)
            continue;
        const bool merged = std::find(merged_.begin(), merged_.end(), spot.name) != merged_.end();
        const auto same =
            std::find_if(seen_.begin(), seen_.end(), [&](const Seen& each) { return each.name == spot.name; });
        if (same != seen_.end()) {
            // The comparison is with the alternate stored when the name was first seen, and the
            // flag limits this to one finding for a name.
            if (!merged && spot.known && same->known && !same->alternatesFound && Differ(spot.cmyk, same->cmyk)) {
                same->alternatesFound = true;
                find("spot ink '" + spot.name + "' has two alternates: " + Cmyk(same->cmyk) + " and here " +
                     Cmyk(spot.cmyk));
            }
            continue;
        }
        const std::string key = SpotAliasKey(spot.name);
        // The new name is stored after this loop, so it is not compared with itself. A third
        // spelling brings two findings, one for each earlier name.
        for (const Seen& other : seen_)
            if (other.key == key)
                find("spot inks '" + other.name + "' and '" + spot.name +
                     "' differ only in case, spaces or a suffix: one ink on two plates");
        seen_.push_back({spot.name, key, spot.cmyk, spot.known, false});
    }
    return findings;
}

}  // namespace realhost
