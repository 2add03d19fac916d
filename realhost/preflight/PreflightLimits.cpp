/*
 * Turns one key and its text from the host settings into a field of the caller's limits. The
 * numeric keys share one strict parser, each with its own maximum; the finding kinds go through
 * ParseFindingKinds. A field is written after its value has been accepted, so a refused value
 * leaves the limits as they were.
 */
#include "realhost/preflight/PreflightLimits.h"

#include <charconv>
#include <cmath>

namespace realhost {
namespace {

// A decimal number from `minimum` to `maximum` written plainly ("0.25", "12").
std::optional<double> ParseDecimal(const std::string& value, double minimum, double maximum)
{
    // The filter keeps out a minus sign, exponents and words such as "inf", which from_chars would
    // otherwise read.
    if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character it cannot use, so it must have reached the end:
    // "1.2.3" stops at the second dot and is refused.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number) || number < minimum ||
        number > maximum)
        return std::nullopt;
    return number;
}

std::string Figure(double value)
{
    std::string text = std::to_string(value);
    // to_string writes six decimals, so 100 goes from "100.000000" to "100." and then to "100".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> ApplyPreflightSetting(const std::string& key, const std::string& value,
                                                 PreflightLimits& limits)
{
    if (key == "min-image-resolution") {
        const std::optional<double> ppi = ParseDecimal(value, 0, PreflightLimits::kMaximumMinImageResolution);
        // "150.0" passes and "150.5" does not, so the cast below loses nothing.
        if (!ppi || std::floor(*ppi) != *ppi)
            return "min-image-resolution takes whole pixels per inch from 0 (no check) to " +
                   std::to_string(PreflightLimits::kMaximumMinImageResolution);
        limits.minImageResolution = static_cast<int>(*ppi);
        return std::string();
    }
    if (key == "min-line-width") {
        const std::optional<double> points = ParseDecimal(value, 0, PreflightLimits::kMaximumMinLineWidth);
        if (!points)
            return "min-line-width takes points from 0 (no check) to " + Figure(PreflightLimits::kMaximumMinLineWidth) +
                   ", such as 0.25";
        limits.minLineWidth = *points;
        return std::string();
    }
    if (key == "rich-black-text-size") {
        const std::optional<double> points = ParseDecimal(value, 0, PreflightLimits::kMaximumRichBlackTextSize);
        if (!points)
            return "rich-black-text-size takes points from 0 (no check) to " +
                   Figure(PreflightLimits::kMaximumRichBlackTextSize) + ", such as 12";
        limits.richBlackTextSize = *points;
        return std::string();
    }
    if (key == "fail-on") {
        auto kinds = ParseFindingKinds(value);
        if (const auto* problem = std::get_if<std::string>(&kinds))
            return "fail-on: " + *problem;
        // The new list replaces the earlier set; it does not add to it.
        limits.failOn = std::get<std::set<FindingKind>>(std::move(kinds));
        return std::string();
    }
    return std::nullopt;
}

}  // namespace realhost
