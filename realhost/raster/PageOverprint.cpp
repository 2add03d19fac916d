#include "realhost/raster/PageOverprint.h"

#include "realhost/raster/DisplayListLook.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

namespace {

// Takes every call of a display list and notes paint that overprints.
struct OverprintScan {
    fz_device super;
    bool overprints;
};

void Note(fz_device* dev, fz_color_params params)
{
    if (params.op != 0)
        reinterpret_cast<OverprintScan*>(dev)->overprints = true;
}

void OverprintFillPath(fz_context*, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*, const float*, float,
                       fz_color_params params)
{
    Note(dev, params);
}

void OverprintStrokePath(fz_context*, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_colorspace*,
                         const float*, float, fz_color_params params)
{
    Note(dev, params);
}

void OverprintFillText(fz_context*, fz_device* dev, const fz_text*, fz_matrix, fz_colorspace*, const float*, float,
                       fz_color_params params)
{
    Note(dev, params);
}

void OverprintStrokeText(fz_context*, fz_device* dev, const fz_text*, const fz_stroke_state*, fz_matrix, fz_colorspace*,
                         const float*, float, fz_color_params params)
{
    Note(dev, params);
}

void OverprintFillShade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params params)
{
    Note(dev, params);
}

void OverprintFillImage(fz_context*, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params params)
{
    Note(dev, params);
}

void OverprintFillImageMask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                            fz_color_params params)
{
    Note(dev, params);
}

void OverprintBeginMask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params params)
{
    Note(dev, params);
}

}  // namespace

bool PageOverprints(fz_context* ctx, fz_display_list* list, fz_cookie* cookie)
{
    auto* scan = fz_new_derived_device(ctx, OverprintScan);
    scan->overprints = false;
    fz_device& device = scan->super;
    device.fill_path = OverprintFillPath;
    device.stroke_path = OverprintStrokePath;
    device.fill_text = OverprintFillText;
    device.stroke_text = OverprintStrokeText;
    device.fill_shade = OverprintFillShade;
    device.fill_image = OverprintFillImage;
    device.fill_image_mask = OverprintFillImageMask;
    device.begin_mask = OverprintBeginMask;
    return LookFinds(ctx, list, &device, scan->overprints, cookie);
}

}  // namespace realhost
