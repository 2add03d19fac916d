// What both vector plate writers make of a stroke's dash pattern, as the
// raster plates draw it.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <cmath>

namespace realhost {

// Dashes of negative length were ruled out. A pattern shorter than a
// hundredth of a point is a solid line, as the raster plates draw it (and as
// no device could show its dashes); PostScript refuses one of no length.
// The phase is taken into the pattern's length.
struct StrokeDashes {
    bool dashed = false;  // else a solid line
    double phase = 0;     // within the pattern's length
};

inline StrokeDashes DashesOf(const fz_stroke_state* stroke)
{
    constexpr double kShortestDashPattern = 0.01;  // points
    double total = 0;
    for (int i = 0; i < stroke->dash_len; ++i)
        total += stroke->dash_list[i];
    StrokeDashes dashes;
    dashes.dashed = std::isfinite(total) && total >= kShortestDashPattern;
    if (dashes.dashed && std::isfinite(stroke->dash_phase)) {
        dashes.phase = std::fmod(stroke->dash_phase, total);
        if (dashes.phase < 0)
            dashes.phase += total;
    }
    return dashes;
}

}  // namespace realhost
