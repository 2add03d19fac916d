/*
 * Reduces colours and pixmaps to the 8-bit or unit-range gray of a mask, using MuPDF's conversion
 * to DeviceGray. No ink takes part, so the result does not depend on the plate. The two sample
 * functions write tightly packed rows, whatever the stride of the pixmap.
 */
#include "realhost/vector/PlateLuminosity.h"

#include <algorithm>
#include <cstddef>

#include "realhost/vector/VectorDeviceCalls.h"

namespace realhost {

float LuminosityOf(fz_context* ctx, fz_colorspace* space, const float* values, fz_color_params params)
{
    if (space == nullptr || values == nullptr)
        return 0;
    float gray = 0;
    fz_convert_color(ctx, space, values, fz_device_gray(ctx), &gray, nullptr, params);
    return std::clamp(gray, 0.0f, 1.0f);
}

void LuminositySamples(fz_context* ctx, fz_pixmap* pixmap, fz_color_params params, std::vector<unsigned char>& gray)
{
    const int width = pixmap->w;
    const int height = pixmap->h;
    // Sized before the conversion, so that a failed allocation leaves no converted pixmap behind.
    // Nothing between the conversion and its release can throw.
    RaisingInMuPdf(ctx, [&] { gray.resize(static_cast<std::size_t>(width) * height); });
    // A pixmap without colours (an image mask's) is its coverage of black.
    fz_pixmap* converted = nullptr;
    // Samples already in DeviceGray are read in place, and `converted` stays null, which the drop
    // at the end accepts.
    if (pixmap->colorspace != nullptr && pixmap->colorspace != fz_device_gray(ctx))
        converted = fz_convert_pixmap(ctx, pixmap, fz_device_gray(ctx), nullptr, nullptr, params, 0);
    const fz_pixmap* source = converted != nullptr ? converted : pixmap;
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = source->samples + static_cast<std::ptrdiff_t>(y) * source->stride;
        unsigned char* out = gray.data() + static_cast<std::ptrdiff_t>(y) * width;
        // The step is the component count because a gray pixmap may carry alpha after its gray.
        // Coverage is inverted: a fully painted 255 becomes black, 0.
        for (int x = 0; x < width; ++x)
            out[x] = source->colorspace != nullptr ? in[static_cast<std::ptrdiff_t>(x) * source->n]
                                                   : static_cast<unsigned char>(255 - in[x * source->n]);
    }
    fz_drop_pixmap(ctx, converted);
}

void MaskCoverage(fz_context* ctx, const fz_pixmap* mask, std::vector<unsigned char>& coverage)
{
    const int width = mask->w;
    const int height = mask->h;
    RaisingInMuPdf(ctx, [&] { coverage.resize(static_cast<std::size_t>(width) * height); });
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = mask->samples + static_cast<std::ptrdiff_t>(y) * mask->stride;
        unsigned char* out = coverage.data() + static_cast<std::ptrdiff_t>(y) * width;
        // The last component is the alpha where there is one, and the gray itself in a pixmap with
        // a single component.
        for (int x = 0; x < width; ++x)
            out[x] = in[static_cast<std::ptrdiff_t>(x) * mask->n + mask->n - 1];
    }
}

}  // namespace realhost
