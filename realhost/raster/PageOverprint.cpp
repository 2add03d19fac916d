/*
 * Scans a display list with a device whose paint callbacks set one flag, which is never cleared,
 * so a single overprinting paint decides.
 */
#include "realhost/raster/PageOverprint.h"

#include "realhost/raster/DisplayListLook.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

namespace {

// Takes every call of a display list and notes paint that overprints.
struct OverprintScan {
    // Must stay first: the callbacks cast the fz_device pointer they get back to OverprintScan.
    fz_device super;
    bool overprints;
};

void NoteOverprint(fz_device* dev, float, fz_color_params params)
{
    if (params.op != 0)
        reinterpret_cast<OverprintScan*>(dev)->overprints = true;
}

void OverprintBeginMask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params params)
{
    NoteOverprint(dev, 1, params);
}

}  // namespace

bool PageOverprints(fz_context* ctx, fz_display_list* list, fz_cookie* cookie)
{
    auto* scan = fz_new_derived_device(ctx, OverprintScan);
    scan->overprints = false;
    fz_device& device = scan->super;
    NotePaints<NoteOverprint>(device);
    // NotePaints leaves begin_mask unset, so a mask's colour parameters need this hook.
    device.begin_mask = OverprintBeginMask;
    return LookFinds(ctx, list, &device, scan->overprints, cookie);
}

}  // namespace realhost
