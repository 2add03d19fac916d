// What a preflight finds on a page: something a print shop wants to know
// before it makes plates (a font drawn by a substitute, a photograph too
// coarse for print, a line too thin to hold on a plate, ...), of one kind,
// with the place on the page it concerns. The kinds and their names are the
// ones users write in the setting `fail-on` and read in the listings.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace realhost {

enum class FindingKind {
    FontNotEmbedded,
    FontType3,
    ImageResolution,
    Hairline,
    WhiteOverprint,
    RichBlackText,
    ColourConverted,
    TotalInk,
    SpotAlias,
    RasterPlates,
    Transparency,
};

// Info: worth knowing, nothing wrong; Warning: the job may print wrong.
enum class FindingSeverity { Info, Warning };

// A place on the page, in points from the top left corner of the plates
// (the page's box they cover), x to the right and y down.
struct FindingBox {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

struct Finding {
    int pageIndex = 0;  // from 0
    FindingKind kind = FindingKind::FontNotEmbedded;
    // The kind's (SeverityOf), or less where the finding is harmless: a
    // standard font drawn by its metric twin.
    FindingSeverity severity = FindingSeverity::Warning;
    std::string message;  // in English, without the page and the kind
    std::optional<FindingBox> box;
};

// "font-not-embedded", "image-resolution", ...
const char* NameOf(FindingKind kind);
FindingSeverity SeverityOf(FindingKind kind);
// "info" or "warning".
const char* NameOf(FindingSeverity severity);
// Every kind, in the order of the enumeration.
const std::vector<FindingKind>& AllFindingKinds();

// The kinds of a list such as "font-not-embedded, hairline" (commas, spaces
// or both between names; "all" for every kind; empty for none), or the
// reason it cannot be read ("unknown finding kind 'fonts'; the kinds are:
// ...").
std::variant<std::set<FindingKind>, std::string> ParseFindingKinds(std::string_view list);

// The union of two boxes.
FindingBox Union(const FindingBox& a, const FindingBox& b);

}  // namespace realhost
