/*
 * Turns the text of host settings into one PlateFinishing and back into words for reports and
 * captions. Each setting goes by its key to a parser, and its value is stored only once that
 * parser has accepted it, so a refused value leaves the earlier one standing. Limits that span
 * several values are checked apart, on the whole set, because the settings come one at a time. The
 * names printed for marks, mirror and polarity are the same words the parsers take.
 */
#include "realhost/finish/PlateFinishing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "realhost/screen/ScreenChoice.h"

namespace realhost {
namespace {

// Sets the order in which marks are printed, what "all" stands for and which names the parser
// knows; a mark absent here could be neither parsed nor listed.
constexpr PrinterMark kEveryMark[] = {PrinterMark::Crop, PrinterMark::Registration, PrinterMark::Label,
                                      PrinterMark::ColourBar};

// Strips spaces and tabs at both ends; text of nothing else becomes empty.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// %g drops trailing zeros, so 36.0 reads "36" and 12.5 reads "12.5".
std::string PointsText(double points)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", points);
    return text;
}

}  // namespace

// The slug is left out because it takes effect only with marks; likewise the screen's angles and
// dot count for nothing while the ruling is 0.
bool PlateFinishing::ChangesPlates() const
{
    return !marks.empty() || mirror != PlateMirror::None || polarity != PlatePolarity::Positive || screenRuling > 0;
}

const char* NameOfMark(PrinterMark mark)
{
    switch (mark) {
    case PrinterMark::Crop:
        return "crop";
    case PrinterMark::Registration:
        return "registration";
    case PrinterMark::Label:
        return "label";
    case PrinterMark::ColourBar:
        return "colour-bar";
    }
    return "";
}

// "none" and "all" count only as the whole value; inside a list they are unknown marks. A mark
// named twice is kept once, since the result is a set.
std::variant<std::set<PrinterMark>, std::string> ParsePrinterMarks(const std::string& list)
{
    std::set<PrinterMark> marks;
    const std::string whole = Trimmed(list);
    if (whole == "none")
        return marks;
    if (whole == "all")
        return std::set<PrinterMark>(std::begin(kEveryMark), std::end(kEveryMark));
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = whole.find(',', start);
        // For the last name the count is npos, which takes the rest of the text.
        const std::string name = Trimmed(whole.substr(start, comma == std::string::npos ? comma : comma - start));
        bool known = false;
        for (PrinterMark mark : kEveryMark)
            if (name == NameOfMark(mark)) {
                marks.insert(mark);
                known = true;
            }
        // Empty names are refused too: "crop," leaves one after its comma, and a blank value is
        // one empty name.
        if (!known)
            return (name.empty() ? std::string("an empty mark name") : "unknown mark '" + name + "'") + " in '" +
                   whole + "': the marks are crop, registration, label and colour-bar, or all or none";
        if (comma == std::string::npos)
            return marks;
        start = comma + 1;
    }
}

// Walks kEveryMark so that the order is fixed; "label,crop" comes back as "crop,label". The result
// can be read again by ParsePrinterMarks.
std::string MarksText(const std::set<PrinterMark>& marks)
{
    if (marks.empty())
        return "none";
    std::string text;
    for (PrinterMark mark : kEveryMark)
        if (marks.contains(mark))
            text += (text.empty() ? "" : ",") + std::string(NameOfMark(mark));
    return text;
}

std::string FinishingCaption(const PlateFinishing& finishing)
{
    std::string marks;
    for (PrinterMark mark : kEveryMark)
        if (finishing.marks.contains(mark))
            marks += (marks.empty() ? "" : ", ") + std::string(NameOfMark(mark));
    std::string caption =
        "plates: " + (marks.empty() ? std::string("no marks")
                                    : "marks " + marks + " in a slug of " + PointsText(finishing.slug) + " pt");
    // "ly" is joined to the setting's own word, giving "horizontally" or "vertically"; None needs
    // its own phrase for that reason.
    caption +=
        std::string("; ") + NameOfPolarity(finishing.polarity) + "; " +
        (finishing.mirror == PlateMirror::None ? std::string("not mirrored")
                                               : std::string("mirrored ") + NameOfMirror(finishing.mirror) + "ly") +
        "; " +
        (finishing.screenRuling > 0 ? "screen " + PointsText(finishing.screenRuling) + " lpi"
                                    : std::string("no screen"));
    return caption;
}

// The match is exact: unlike the marks and the slug, the name isn't trimmed, so " none" is
// refused.
std::optional<PlateMirror> PlateMirrorOfName(const std::string& name)
{
    if (name == "none")
        return PlateMirror::None;
    if (name == "horizontal")
        return PlateMirror::Horizontal;
    if (name == "vertical")
        return PlateMirror::Vertical;
    return std::nullopt;
}

const char* NameOfMirror(PlateMirror mirror)
{
    switch (mirror) {
    case PlateMirror::None:
        return "none";
    case PlateMirror::Horizontal:
        return "horizontal";
    case PlateMirror::Vertical:
        return "vertical";
    }
    return "";
}

std::optional<PlatePolarity> PlatePolarityOfName(const std::string& name)
{
    if (name == "positive")
        return PlatePolarity::Positive;
    if (name == "negative")
        return PlatePolarity::Negative;
    return std::nullopt;
}

const char* NameOfPolarity(PlatePolarity polarity)
{
    return polarity == PlatePolarity::Negative ? "negative" : "positive";
}

std::optional<double> ParseSlug(const std::string& value)
{
    const std::string text = Trimmed(value);
    // Admitting digits and points alone keeps out what strtod would take besides: signs,
    // exponents, hexadecimal, "inf" and "nan".
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double points = std::strtod(text.c_str(), &end);
    // The end check refuses text that strtod read in part or not at all: "1.2.3" stops at the
    // second point, and "." gives no number. Both 0 and kLargestSlug are accepted.
    if (end != text.c_str() + text.size() || !std::isfinite(points) || points < 0 ||
        points > PlateFinishing::kLargestSlug)
        return std::nullopt;
    return points;
}

// A slug of 10 is a problem with marks and none without them. Call this after the last setting is
// applied, since marks and slug may come in either order.
std::optional<std::string> FinishingProblem(const PlateFinishing& finishing)
{
    if (!finishing.marks.empty() && finishing.slug < PlateFinishing::kSmallestSlugForMarks)
        return "the marks need a slug of at least " + PointsText(PlateFinishing::kSmallestSlugForMarks) +
               " points to hold them (the slug is " + PointsText(finishing.slug) + ")";
    return std::nullopt;
}

// Three outcomes must be told apart: no value means the key belongs elsewhere, an empty string
// means applied, and other text is the message to show. Testing has_value() alone would take
// success for failure.
std::optional<std::string> ApplyFinishingSetting(const std::string& key, const std::string& value,
                                                 PlateFinishing& finishing)
{
    if (key == "marks") {
        auto marks = ParsePrinterMarks(value);
        if (const auto* problem = std::get_if<std::string>(&marks))
            return "marks: " + *problem;
        finishing.marks = std::get<std::set<PrinterMark>>(marks);
        return std::string();
    }
    if (key == "slug") {
        const std::optional<double> slug = ParseSlug(value);
        if (!slug)
            return "slug takes points from 0 to " + PointsText(PlateFinishing::kLargestSlug);
        finishing.slug = *slug;
        return std::string();
    }
    if (key == "mirror") {
        const std::optional<PlateMirror> mirror = PlateMirrorOfName(value);
        if (!mirror)
            return std::string("mirror takes none, horizontal or vertical");
        finishing.mirror = *mirror;
        return std::string();
    }
    if (key == "plate-polarity") {
        const std::optional<PlatePolarity> polarity = PlatePolarityOfName(value);
        if (!polarity)
            return std::string("plate-polarity takes positive or negative");
        finishing.polarity = *polarity;
        return std::string();
    }
    if (key == "screen") {
        const std::optional<double> ruling = ParseScreenRuling(value);
        if (!ruling)
            return std::string(kScreenValues);
        finishing.screenRuling = *ruling;
        return std::string();
    }
    if (key == "screen-dot") {
        const std::optional<DotShape> dot = DotShapeOfName(value);
        if (!dot)
            return std::string("screen-dot takes round, ellipse or line");
        finishing.screenDot = *dot;
        return std::string();
    }
    if (key == "screen-angles") {
        auto angles = ParseScreenAngles(value);
        if (const auto* problem = std::get_if<std::string>(&angles))
            return "screen-angles: " + *problem;
        finishing.screenAngles = std::get<std::map<std::string, double>>(std::move(angles));
        return std::string();
    }
    // Not a finishing key; `finishing` is untouched and the caller may try the key elsewhere.
    return std::nullopt;
}

}  // namespace realhost
