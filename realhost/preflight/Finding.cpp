/*
 * Keeps the kind, the name and the usual severity of the preflight findings in one table and
 * answers the lookups from it. The name and severity functions search it by kind, AllFindingKinds
 * lists it in order, and ParseFindingKinds searches it by name and also builds its error text from
 * it. A new kind therefore needs its row here, besides its enumerator.
 */
#include "realhost/preflight/Finding.h"

#include <algorithm>
#include <array>

namespace realhost {
namespace {

struct KindName {
    FindingKind kind;
    const char* name;
    FindingSeverity severity;
};

// The rows stand in the order of the enumeration, which AllFindingKinds passes on. The array's
// size must grow with the rows, because a size larger than the list would leave rows with a null
// name.
constexpr std::array<KindName, 11> kKinds{{
    {FindingKind::FontNotEmbedded, "font-not-embedded", FindingSeverity::Warning},
    {FindingKind::FontType3, "font-type3", FindingSeverity::Info},
    {FindingKind::ImageResolution, "image-resolution", FindingSeverity::Warning},
    {FindingKind::Hairline, "hairline", FindingSeverity::Warning},
    {FindingKind::WhiteOverprint, "white-overprint", FindingSeverity::Warning},
    {FindingKind::RichBlackText, "rich-black-text", FindingSeverity::Warning},
    {FindingKind::ColourConverted, "colour-converted", FindingSeverity::Info},
    {FindingKind::TotalInk, "total-ink", FindingSeverity::Warning},
    {FindingKind::SpotAlias, "spot-alias", FindingSeverity::Warning},
    {FindingKind::RasterPlates, "raster-plates", FindingSeverity::Info},
    {FindingKind::Transparency, "transparency", FindingSeverity::Info},
}};

// The search result is dereferenced without a test for the end, so each enumerator must have its
// row in the table.
const KindName& Entry(FindingKind kind)
{
    return *std::find_if(kKinds.begin(), kKinds.end(), [kind](const KindName& entry) { return entry.kind == kind; });
}

}  // namespace

const char* NameOf(FindingKind kind) { return Entry(kind).name; }

FindingSeverity SeverityOf(FindingKind kind) { return Entry(kind).severity; }

const char* NameOf(FindingSeverity severity) { return severity == FindingSeverity::Info ? "info" : "warning"; }

const std::vector<FindingKind>& AllFindingKinds()
{
    static const std::vector<FindingKind> kinds = [] {
        std::vector<FindingKind> all;
        for (const KindName& entry : kKinds)
            all.push_back(entry.kind);
        return all;
    }();
    return kinds;
}

// Names must match exactly, in lower case as in the table. A list of nothing but separators gives
// the empty set, as an empty one does, and a repeated name counts once.
std::variant<std::set<FindingKind>, std::string> ParseFindingKinds(std::string_view list)
{
    std::set<FindingKind> kinds;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t begin = list.find_first_not_of(", \t", at);
        if (begin == std::string_view::npos)
            break;
        // The last name has no separator after it, so npos is cut to the list's size. In
        // "hairline, font-type3" the first name spans 0 to 8, the second 10 to 20.
        const std::size_t end = std::min(list.find_first_of(", \t", begin), list.size());
        const std::string_view name = list.substr(begin, end - begin);
        at = end;
        if (name == "all") {
            kinds.insert(AllFindingKinds().begin(), AllFindingKinds().end());
            // Reading goes on after "all", so an unknown name later in the list is still reported.
            continue;
        }
        const auto known =
            std::find_if(kKinds.begin(), kKinds.end(), [name](const KindName& entry) { return name == entry.name; });
        if (known == kKinds.end()) {
            std::string names;
            for (const KindName& entry : kKinds)
                names += std::string(names.empty() ? "" : ", ") + entry.name;
            return "unknown finding kind '" + std::string(name) + "'; the kinds are: " + names + " (or all)";
        }
        kinds.insert(known->kind);
    }
    return kinds;
}

// An empty box is not treated specially: a default box joined with {100, 100, 200, 200} gives {0,
// 0, 200, 200}. Start a running union from its first real box.
FindingBox Union(const FindingBox& a, const FindingBox& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace realhost
