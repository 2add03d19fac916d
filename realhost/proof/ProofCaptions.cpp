/*
 * Formats the measured peak and coverage as short strings, and picks the proof's resolution from
 * the page's longer side in points.
 */
#include "realhost/proof/ProofCaptions.h"

#include <algorithm>
#include <cstdio>

namespace realhost {

std::string TotalInkNotice(const TotalInkPeak& peak, int limit)
{
    char text[160];
    std::snprintf(text, sizeof text, "total ink reaches %.0f %% at (%.1f, %.1f) pt, above the limit of %d %%",
                  peak.percent, peak.x, peak.y, limit);
    return text;
}

std::string ProofCaption(const std::string& caption, const TotalInkPeak& peak, int limit)
{
    char summary[160];
    std::snprintf(summary, sizeof summary, "; total ink %.0f %% at (%.1f, %.1f) pt", peak.percent, peak.x, peak.y);
    std::string text = caption + summary;
    if (limit > 0)
        text += "; limit " + std::to_string(limit) + " %";
    return text;
}

std::string ProofCoverageLabel(const PlateCoverage& coverage)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %%%s", coverage.Percent(), coverage.Blank() ? " (blank)" : "");
    return text;
}

// A longer side of 842 points gives 1400 * 72 / 842, cut to 119 dots per inch. One of 3000 points
// gives 33, which is raised to 36, and a page without a size gets 72.
int ProofResolution(const PlateGeometry& page)
{
    const double longer = std::max(page.widthInPoints, page.heightInPoints);
    return longer > 0 ? std::clamp(static_cast<int>(1400 * 72 / longer), 36, 150) : 72;
}

}  // namespace realhost
