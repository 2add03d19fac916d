// What both vector plate writers make of a stroke's state: the operators
// PostScript and PDF share (w J j M d), with the dash pattern as the raster
// plates draw it.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>
#include <string>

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

// The stroke's state, each number written by `number(out, value)` in the
// plate's own form. PostScript has no triangle caps, nor XPS miters.
template <typename WriteNumber>
void WriteStrokeState(std::string& out, const fz_stroke_state* stroke, WriteNumber number)
{
    number(out, stroke->linewidth);
    out += "w ";
    number(out, stroke->start_cap == FZ_LINECAP_TRIANGLE ? 0 : static_cast<int>(stroke->start_cap));
    out += "J ";
    number(out, stroke->linejoin == FZ_LINEJOIN_MITER_XPS ? 0 : static_cast<int>(stroke->linejoin));
    out += "j ";
    number(out, std::max(stroke->miterlimit, 1.0f));
    out += "M [";
    const StrokeDashes dashes = DashesOf(stroke);
    if (dashes.dashed)
        for (int i = 0; i < stroke->dash_len; ++i)
            number(out, stroke->dash_list[i]);
    out += "] ";
    number(out, dashes.phase);
    out += "d\n";
}

}  // namespace realhost
