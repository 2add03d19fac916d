#include "realhost/vector/PlateImageSamples.h"

#include <cstddef>

#include "realhost/colour/ColourConversion.h"
#include "realhost/colour/InkColour.h"
#include "realhost/vector/VectorDeviceCalls.h"

namespace realhost {

bool PlateImageSamples(fz_context* ctx, const ColourConversion& colours, const PlateInk& ink, fz_pixmap* pixmap,
                       fz_color_params params, std::vector<unsigned char>& gray, bool& knockout,
                       std::vector<unsigned char>& packed, std::vector<unsigned char>& cmyk)
{
    fz_colorspace* space = pixmap->colorspace;
    const bool overprint = params.op != 0;
    const int width = pixmap->w;
    const int height = pixmap->h;
    const int n = pixmap->n;
    knockout = false;
    // Which of the pixel's components is the plate's: -1 none.
    int component = -1;
    const enum fz_colorspace_type type = fz_colorspace_type(ctx, space);
    if (IsColourManaged(ctx, space)) {
        if (ink.processIndex() < 0) {
            knockout = !overprint;
            return knockout;
        }
    } else if (type == FZ_COLORSPACE_GRAY || type == FZ_COLORSPACE_CMYK) {
        component = type == FZ_COLORSPACE_GRAY ? (ink.processIndex() == 3 ? 0 : -1) : ink.processIndex();
        if (component < 0) {
            // Gray paints C, M and Y with no ink.
            knockout = !overprint || (type == FZ_COLORSPACE_GRAY && ink.processIndex() >= 0);
            return knockout;
        }
    } else if (type == FZ_COLORSPACE_SEPARATION) {
        if (PlateInk::OnlyNone(ctx, space))
            return false;
        component = ink.ColorantIn(ctx, space);
        if (component < 0) {
            knockout = !overprint;
            return knockout;
        }
    } else {
        return false;
    }
    Append(ctx, [&] { gray.resize(static_cast<std::size_t>(width) * height); });
    if (component < 0)
        Append(ctx, [&] {
            packed.resize(static_cast<std::size_t>(width) * 3);
            cmyk.resize(static_cast<std::size_t>(width) * 4);
        });
    const bool bgr = type == FZ_COLORSPACE_BGR;
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = pixmap->samples + static_cast<ptrdiff_t>(y) * pixmap->stride;
        unsigned char* out = gray.data() + static_cast<ptrdiff_t>(y) * width;
        if (component >= 0) {
            for (int x = 0; x < width; ++x) {
                const unsigned char sample = in[static_cast<ptrdiff_t>(x) * n + component];
                out[x] = static_cast<unsigned char>(type == FZ_COLORSPACE_GRAY ? sample : 255 - sample);
            }
            continue;
        }
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                packed[3 * x + c] = in[static_cast<ptrdiff_t>(x) * n + (bgr ? 2 - c : c)];
        colours.ConvertPixels(SourceOf(ctx, space), IntentOfNumber(params.ri), packed.data(), cmyk.data(),
                                       static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<unsigned char>(255 - cmyk[4 * x + ink.processIndex()]);
    }
    return true;
}

void ImageMaskBits(fz_context* ctx, const fz_pixmap* mask, std::vector<unsigned char>& bits)
{
    const int width = mask->w;
    const int height = mask->h;
    const int rowBytes = (width + 7) / 8;
    Append(ctx, [&] { bits.assign(static_cast<std::size_t>(rowBytes) * height, 0); });
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = mask->samples + static_cast<ptrdiff_t>(y) * mask->stride;
        unsigned char* row = bits.data() + static_cast<ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x)
            if (in[static_cast<ptrdiff_t>(x) * mask->n + mask->n - 1] >= 128)
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
}

}  // namespace realhost
