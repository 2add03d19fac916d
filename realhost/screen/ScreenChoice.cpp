/*
 * Turns the text of screen settings into checked values and joins them with a plate's inks and
 * resolution into one set of screen parameters per ink. Parsers report a bad value as an empty
 * optional or as a message for the user, so no exception carries it. A ruling of 0 stands for no
 * screen all the way through: the resolution check, the gray level notice and the list of screens
 * each return empty for it. The angles are parsed into a map by ink name, which later lookups
 * consult before the built-in angles.
 */
#include "realhost/screen/ScreenChoice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace realhost {
namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // The text holds a character that is no blank here, so the search from the end must find one
    // too. For "  a b " first is 2 and the last is 4, which gives 3 characters, the inner blank
    // kept.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A finite number that is the whole text.
std::optional<double> NumberOf(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no leading blanks and ignores the locale, so callers trim first where
    // blanks are allowed. It stops at the first character it cannot use, hence the comparison with
    // the end, which refuses "150lpi"; it also reads "inf" and "nan", which isfinite refuses.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The entries of a list, split at the commas outside double quotes, each
// trimmed; nothing when a quote is left open.
std::optional<std::vector<std::string>> Entries(const std::string& list)
{
    // Starting with one entry means that n commas outside quotes give n + 1 entries, empty ones
    // included. The quotes stay in the entry; ParseScreenAngles removes them.
    std::vector<std::string> entries(1);
    bool quoted = false;
    for (char character : list) {
        if (character == '"')
            quoted = !quoted;
        if (character == ',' && !quoted)
            entries.emplace_back();
        else
            entries.back() += character;
    }
    if (quoted)
        return std::nullopt;
    for (std::string& entry : entries)
        entry = Trimmed(entry);
    return entries;
}

}  // namespace

std::optional<double> ParseScreenRuling(const std::string& value)
{
    if (value == "none")
        return 0.0;
    const std::optional<double> ruling = NumberOf(value);
    if (!ruling || *ruling <= 0 || *ruling > kLargestRuling)
        return std::nullopt;
    return ruling;
}

std::optional<DotShape> DotShapeOfName(const std::string& name)
{
    for (const DotShape shape : {DotShape::Round, DotShape::Ellipse, DotShape::Line})
        if (name == DotShapeName(shape))
            return shape;
    return std::nullopt;
}

std::variant<std::map<std::string, double>, std::string> ParseScreenAngles(const std::string& list)
{
    std::map<std::string, double> angles;
    // A blank list names no angles. Without this return it would become one empty entry and be
    // refused for having no '='.
    if (Trimmed(list).empty())
        return angles;
    const auto entries = Entries(list);
    if (!entries)
        return "a quoted ink name is not closed in '" + list + "'";
    for (const std::string& entry : *entries) {
        // The angle after the last '=', the name before it, quoted or not.
        const std::size_t equals = entry.rfind('=');
        if (equals == std::string::npos)
            return "'" + entry + "' is not INK = DEGREES";
        std::string name = Trimmed(entry.substr(0, equals));
        // At least two characters, so that a single quote mark is not taken for both the opening
        // and the closing one. Blanks inside the quotes remain part of the name.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        const std::optional<double> angle = NumberOf(Trimmed(entry.substr(equals + 1)));
        // Tested after the quotes are gone, so that "" = 15 is refused as well.
        if (name.empty())
            return "'" + entry + "' names no ink";
        if (!angle || *angle < -360 || *angle > 360)
            return "the angle of '" + name + "' is not a number of degrees from -360 to 360";
        // The last entry for a name wins: Cyan = 15, Cyan = 20 leaves 20.
        angles[name] = *angle;
    }
    return angles;
}

double ScreenAngleOf(const std::string& ink, const std::map<std::string, double>& named)
{
    if (const auto found = named.find(ink); found != named.end())
        return found->second;
    // Yellow, the least visible ink, takes the angle between the others;
    // the three darker ones lie 30 degrees apart, as film screens do.
    static const std::map<std::string, double> classic = {{"Cyan", 15}, {"Magenta", 75}, {"Yellow", 0}, {"Black", 45}};
    if (const auto found = classic.find(ink); found != classic.end())
        return found->second;
    return 45;
}

std::string RulingText(double ruling)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ruling);
    std::string number = text;
    // Two decimals are always printed, so the loop stops at the point at the latest and the zeros
    // of the whole part survive: 150.00 becomes "150." and then "150".
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    return number;
}

std::optional<std::string> ScreenResolutionProblem(double ruling, int resolution, const std::string& given)
{
    if (ruling <= 0 || resolution >= ruling * kFewestPixelsPerCell)
        return std::nullopt;
    // The least resolution is rounded up to a whole number: a ruling of 133.3 needs 266.6, told as
    // 267.
    return given + " " + RulingText(ruling) + " needs plates of at least " +
           RulingText(std::ceil(ruling * kFewestPixelsPerCell)) + " dpi; they are " + std::to_string(resolution) +
           " dpi";
}

std::string FewGrayLevelsNotice(double ruling, int resolution)
{
    if (ruling <= 0)
        return {};
    const double levels = GrayLevels(resolution, ruling);
    if (levels >= kFewestGrayLevelsUnnoticed)
        return {};
    // GrayLevels solved for the ruling: at 600 dpi, 600 / sqrt(99) is about 60.302. It is cut to
    // 60.3 below, not rounded, since a ruling rounded up could miss the limit again.
    const double finest = resolution / std::sqrt(kFewestGrayLevelsUnnoticed - 1);
    return "screen: " + RulingText(ruling) + " lpi at " + std::to_string(resolution) + " dpi shows " +
           std::to_string(static_cast<int>(std::floor(levels))) + " gray levels; " +
           std::to_string(static_cast<int>(kFewestGrayLevelsUnnoticed)) + " or more need at most " +
           RulingText(std::floor(finest * 100) / 100) + " lpi at this resolution";
}

std::vector<std::string> AnglesForOtherInks(const std::map<std::string, double>& named,
                                            const std::vector<std::string>& inks)
{
    std::vector<std::string> others;
    for (const auto& [name, angle] : named)
        if (std::find(inks.begin(), inks.end(), name) == inks.end())
            others.push_back(name);
    return others;
}

std::vector<ScreenParameters> ScreensOf(const std::vector<std::string>& inks, int resolution, double ruling,
                                        DotShape dot, const std::map<std::string, double>& named)
{
    std::vector<ScreenParameters> screens;
    if (ruling <= 0)
        return screens;
    for (const std::string& ink : inks)
        screens.push_back({resolution, ruling, ScreenAngleOf(ink, named), dot});
    return screens;
}

}  // namespace realhost
