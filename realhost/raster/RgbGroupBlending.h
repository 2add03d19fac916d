// Whether anything of a page blends inside an isolated group whose colour
// space is RGB: paint with an opacity, a blend mode, a knockout group or a
// soft mask there. Only then must the separation filter draw such a group
// apart in RGB (SeparationFilter.h); opaque paint in the Normal blend mode
// gives the same plates blended in the inks.
#pragma once

extern "C" {
#include <mupdf/fitz/device.h>
}

struct fz_display_list;

namespace realhost {

// True when something of `list` blends inside an isolated RGB group, or
// when `cookie` aborted the look. Throws through MuPDF.
bool PageBlendsInRgbGroups(fz_context* ctx, fz_display_list* list, fz_cookie* cookie);

}  // namespace realhost
