#include "realhost/raster/RgbGroupBlending.h"

#include <cstdint>

#include "realhost/raster/DisplayListLook.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

namespace {

// Takes every call of a display list and notes what blends in an RGB group.
struct RgbBlendScan {
    fz_device super;
    std::uint64_t rgbGroups;  // the open groups, innermost in the lowest bit: 1 for an isolated RGB one
    int maskDrawing;          // inside the drawing of soft masks, which blends nothing of the page
    bool blends;
};

RgbBlendScan* Scan(fz_device* dev) { return reinterpret_cast<RgbBlendScan*>(dev); }

void NoteAlpha(fz_device* dev, float alpha)
{
    if (alpha < 1 && Scan(dev)->rgbGroups != 0)
        Scan(dev)->blends = true;
}

void NotePaint(fz_device* dev, float alpha, fz_color_params) { NoteAlpha(dev, alpha); }

void ScanFillImage(fz_context*, fz_device* dev, fz_image* image, fz_matrix, float alpha, fz_color_params)
{
    NoteAlpha(dev, image->mask != nullptr ? 0 : alpha);
}

void ScanBeginMask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params)
{
    NoteAlpha(dev, 0);
    ++Scan(dev)->maskDrawing;
}

void ScanEndMask(fz_context*, fz_device* dev)
{
    if (Scan(dev)->maskDrawing > 0)
        --Scan(dev)->maskDrawing;
}

void ScanBeginGroup(fz_context* ctx, fz_device* dev, fz_rect, fz_colorspace* space, int isolated, int knockout,
                    int blendMode, float alpha)
{
    RgbBlendScan* scan = Scan(dev);
    if (knockout || (blendMode & FZ_BLEND_MODEMASK) != FZ_BLEND_NORMAL)
        NoteAlpha(dev, 0);
    NoteAlpha(dev, alpha);
    const bool rgb = space != nullptr && (fz_colorspace_type(ctx, space) == FZ_COLORSPACE_RGB ||
                                          fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR);
    scan->rgbGroups = (scan->rgbGroups << 1) | (isolated && rgb && scan->maskDrawing == 0 ? 1 : 0);
}

void ScanEndGroup(fz_context*, fz_device* dev) { Scan(dev)->rgbGroups >>= 1; }

}  // namespace

bool PageBlendsInRgbGroups(fz_context* ctx, fz_display_list* list, fz_cookie* cookie)
{
    auto* scan = fz_new_derived_device(ctx, RgbBlendScan);
    scan->rgbGroups = 0;
    scan->maskDrawing = 0;
    scan->blends = false;
    fz_device& device = scan->super;
    NotePaints<NotePaint>(device);
    // An image with a mask of its own blends through it.
    device.fill_image = ScanFillImage;
    device.begin_mask = ScanBeginMask;
    device.end_mask = ScanEndMask;
    device.begin_group = ScanBeginGroup;
    device.end_group = ScanEndGroup;
    return LookFinds(ctx, list, &device, scan->blends, cookie);
}

}  // namespace realhost
