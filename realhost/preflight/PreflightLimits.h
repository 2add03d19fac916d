// The thresholds of the preflight and the kinds that refuse a job, as the
// host settings give them:
//   min-image-resolution = 150   an image's effective pixels per inch on the page below which it is found
//   min-line-width = 0.25        points, after the transformation, below which a stroke is a hairline
//   rich-black-text-size = 12    points below which text in several process inks that means black is found
//   fail-on = KIND, ...          finding kinds that refuse the job (default none; "all" for every kind)
#pragma once

#include <optional>
#include <set>
#include <string>

#include "realhost/preflight/Finding.h"

namespace realhost {

struct PreflightLimits {
    static constexpr int kDefaultMinImageResolution = 150;
    static constexpr int kMaximumMinImageResolution = 5080;
    static constexpr double kDefaultMinLineWidth = 0.25;
    static constexpr double kMaximumMinLineWidth = 100;
    static constexpr double kDefaultRichBlackTextSize = 12;
    static constexpr double kMaximumRichBlackTextSize = 1000;

    int minImageResolution = kDefaultMinImageResolution;   // pixels per inch
    double minLineWidth = kDefaultMinLineWidth;            // points
    double richBlackTextSize = kDefaultRichBlackTextSize;  // points
    std::set<FindingKind> failOn;
};

// Applies the host setting `key` when it is one of the preflight's: nothing
// when it is not, else the problem with its value ("" when it was taken).
std::optional<std::string> ApplyPreflightSetting(const std::string& key, const std::string& value,
                                                 PreflightLimits& limits);

}  // namespace realhost
