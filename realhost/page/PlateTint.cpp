/*
 * Works out what one paint does to the plate of one ink: leave it alone, knock it out or lay down
 * a tint. Managed, gray and CMYK colours become four CMYK values, of which the plate takes its
 * own; Separation and DeviceN colours are matched by colorant name.
 */
#include "realhost/page/PlateTint.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cstring>

#include "realhost/colour/InkColour.h"
#include "realhost/page/InkInventory.h"

namespace realhost {

PlateInk::PlateInk(std::string name) : name_(std::move(name))
{
    // The position found is also the index into the CMYK arrays below; a name not in the list
    // keeps -1, a spot.
    const auto& process = ProcessInkNames();
    const auto found = std::find(process.begin(), process.end(), name_);
    if (found != process.end())
        process_ = static_cast<int>(found - process.begin());
}

PlateTint PlateInk::OfCmyk(const float cmyk[4], bool overprint, bool opm) const
{
    if (process_ < 0)
        return overprint ? PlateTint{} : PlateTint{true, 0};
    const float tint = std::clamp(cmyk[process_], 0.0f, 1.0f);
    if (overprint && opm && tint == 0)
        return {};
    return {true, tint};
}

int PlateInk::ColorantIn(fz_context* ctx, fz_colorspace* space) const
{
    const int count = fz_colorspace_n(ctx, space);
    int all = -1;
    for (int i = 0; i < count; ++i) {
        const char* colorant = fz_colorspace_colorant(ctx, space, i);
        if (colorant == nullptr)
            continue;
        if (name_ == colorant)
            return i;
        // "All" is only remembered while the search goes on, so the ink's own name wins even when
        // it comes later.
        if (all < 0 && std::strcmp(colorant, "All") == 0)
            all = i;
    }
    return all;
}

bool PlateInk::OnlyNone(fz_context* ctx, fz_colorspace* space)
{
    const int count = fz_colorspace_n(ctx, space);
    for (int i = 0; i < count; ++i) {
        const char* colorant = fz_colorspace_colorant(ctx, space, i);
        if (colorant == nullptr || std::strcmp(colorant, "None") != 0)
            return false;
    }
    return true;
}

PlateTint PlateInk::Of(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* values,
                       bool overprint, bool opm, int intent) const
{
    if (space == nullptr)
        return {};
    // Comes before the switch, so that a managed gray or CMYK space is converted, not read by its
    // components.
    if (IsColourManaged(ctx, space)) {
        float cmyk[4];
        ConvertToCmyk(ctx, colours, space, values, intent, cmyk);
        // Overprint mode speaks of device CMYK given as such.
        return OfCmyk(cmyk, overprint, false);
    }
    switch (fz_colorspace_type(ctx, space)) {
    case FZ_COLORSPACE_INDEXED: {
        float base[FZ_MAX_COLORS];
        IndexedColour(space, values, base);
        return Of(ctx, colours, IndexedBase(space), base, overprint, opm, intent);
    }
    case FZ_COLORSPACE_GRAY: {
        // Gray 0.25 gives Black 0.75 and, even with overprint, knocks out cyan, magenta and
        // yellow, because overprint mode is passed as off.
        const float cmyk[4] = {0, 0, 0, 1 - values[0]};
        return OfCmyk(cmyk, overprint, false);
    }
    case FZ_COLORSPACE_CMYK:
        return OfCmyk(values, overprint, opm && space == fz_device_cmyk(ctx));
    case FZ_COLORSPACE_SEPARATION: {
        // Has to precede the lookup: an ink not found there is knocked out when overprint is off.
        if (OnlyNone(ctx, space))
            return {};
        const int colorant = ColorantIn(ctx, space);
        if (colorant >= 0)
            return {true, std::clamp(values[colorant], 0.0f, 1.0f)};
        return overprint ? PlateTint{} : PlateTint{true, 0};
    }
    default:
        return {};
    }
}

}  // namespace realhost
