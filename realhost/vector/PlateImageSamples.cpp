/*
 * Turns images into the samples a single plate needs. PlateImagePixmap first picks the pixel size
 * and averages down an image that is too fine. PlateImageSamples then finds which component of a
 * pixel belongs to the ink, or converts rows to CMYK where no component does, and writes gray.
 * ImageMaskBits packs a mask to one bit a pixel instead. Vectors grow through RaisingInMuPdf,
 * since these functions report failure as MuPDF errors.
 */
#include "realhost/vector/PlateImageSamples.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "realhost/colour/ColourConversion.h"
#include "realhost/colour/InkColour.h"
#include "realhost/vector/VectorDeviceCalls.h"

namespace realhost {

namespace {

// `source` at `columns` x `rows` samples, each the mean of the samples it
// covers.
fz_pixmap* Resampled(fz_context* ctx, const fz_pixmap* source, int columns, int rows)
{
    const int n = source->n;
    unsigned sums[FZ_MAX_COLORS + 1];
    if (n > static_cast<int>(std::size(sums)))
        fz_throw(ctx, FZ_ERROR_GENERIC, "an image has more components than a pixel holds");
    fz_pixmap* target = fz_new_pixmap(ctx, source->colorspace, columns, rows, source->seps, source->alpha);
    for (int y = 0; y < rows; ++y) {
        // Each target row takes the source rows from its own start to the next row's start: 5 rows
        // made into 2 give rows 0 to 1 and 2 to 4, with none lost or counted twice. The product is
        // taken in 64 bits so that large images do not overflow it.
        const int top = static_cast<int>(static_cast<long long>(y) * source->h / rows);
        // At least one row is taken, even where the source has fewer rows than the target, so the
        // count divided by below is not zero.
        const int bottom = std::max(top + 1, static_cast<int>(static_cast<long long>(y + 1) * source->h / rows));
        unsigned char* out = target->samples + static_cast<ptrdiff_t>(y) * target->stride;
        for (int x = 0; x < columns; ++x) {
            const int left = static_cast<int>(static_cast<long long>(x) * source->w / columns);
            const int right = std::max(left + 1, static_cast<int>(static_cast<long long>(x + 1) * source->w / columns));
            std::fill(sums, sums + n, 0u);
            for (int sy = top; sy < bottom; ++sy) {
                const unsigned char* in = source->samples + static_cast<ptrdiff_t>(sy) * source->stride;
                for (int sx = left; sx < right; ++sx)
                    for (int c = 0; c < n; ++c)
                        sums[c] += in[static_cast<ptrdiff_t>(sx) * n + c];
            }
            const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
            // Adding half the count rounds to nearest: 255 and 254 sum to 509, and (509 + 1) / 2
            // gives 255.
            for (int c = 0; c < n; ++c)
                out[static_cast<ptrdiff_t>(x) * n + c] = static_cast<unsigned char>((sums[c] + count / 2) / count);
        }
    }
    return target;
}

}  // namespace

fz_pixmap* PlateImagePixmap(fz_context* ctx, fz_image* image, fz_matrix ctm, int resolution, bool& resampled)
{
    resampled = false;
    const double perPoint = resolution / 72.0;
    // The matrix maps the unit square to the page, so the lengths of its two axes are the image's
    // size in points, also when it is rotated. An image 72 points wide at a resolution of 600 is
    // 600 dots wide.
    const double width = std::hypot(ctm.a, ctm.b) * perPoint;
    const double height = std::hypot(ctm.c, ctm.d) * perPoint;
    // Both directions must be within twice the plate's dots for the samples to stay as they are.
    // At 600 dots an image 1000 samples wide passes, and one 1300 wide is brought down to 600.
    if (resolution <= 0 || (image->w <= 2 * width && image->h <= 2 * height))
        return PixelsInBaseSpace(ctx, fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr));
    // The upper bound keeps a direction that is already coarse at its own sample count, so nothing
    // is enlarged. The lower bound leaves a very thin image one column.
    const int columns = static_cast<int>(std::clamp(std::lround(width), 1L, static_cast<long>(image->w)));
    const int rows = static_cast<int>(std::clamp(std::lround(height), 1L, static_cast<long>(image->h)));
    // MuPDF decodes at the power of two of its size that is still as fine.
    fz_matrix plate = fz_scale(static_cast<float>(columns), static_cast<float>(rows));
    fz_pixmap* decoded =
        PixelsInBaseSpace(ctx, fz_get_pixmap_from_image(ctx, image, nullptr, &plate, nullptr, nullptr));
    // Set even when the decoded size already fits and no averaging follows, because the size may
    // no longer be the image's own.
    resampled = true;
    if (decoded->w == columns && decoded->h == rows)
        return decoded;
    fz_pixmap* made = nullptr;
    fz_var(made);
    fz_try(ctx) { made = Resampled(ctx, decoded, columns, rows); }
    // The decoded samples are released whether the averaging succeeds or throws.
    fz_always(ctx) { fz_drop_pixmap(ctx, decoded); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return made;
}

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
        // A managed colour becomes process inks only, so a plate of another ink gets paper, or is
        // left alone under overprint. For a process ink `component` stays -1, which selects the
        // row conversion further down.
        if (ink.processIndex() < 0) {
            // When `knockout` is returned, true means the whole rectangle is paper and false means
            // the plate is unchanged. In both cases `gray` is not filled.
            knockout = !overprint;
            return knockout;
        }
    } else if (type == FZ_COLORSPACE_GRAY || type == FZ_COLORSPACE_CMYK) {
        // Gray is drawn by black alone, process index 3, from its only colour component. A CMYK
        // pixel holds the process inks in index order.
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
    // The buffers are reused between images, so their old contents remain until the rows below
    // overwrite them.
    RaisingInMuPdf(ctx, [&] { gray.resize(static_cast<std::size_t>(width) * height); });
    if (component < 0)
        RaisingInMuPdf(ctx, [&] {
            packed.resize(static_cast<std::size_t>(width) * 4);
            cmyk.resize(static_cast<std::size_t>(width) * 4);
        });
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = pixmap->samples + static_cast<ptrdiff_t>(y) * pixmap->stride;
        unsigned char* out = gray.data() + static_cast<ptrdiff_t>(y) * width;
        if (component >= 0) {
            for (int x = 0; x < width; ++x) {
                const unsigned char sample = in[static_cast<ptrdiff_t>(x) * n + component];
                // Gray samples already have 255 as paper. Ink amounts run the other way, so a
                // sample of 200 is written as 55.
                out[x] = static_cast<unsigned char>(type == FZ_COLORSPACE_GRAY ? sample : 255 - sample);
            }
            continue;
        }
        ConvertSamplesToCmyk(ctx, colours, space, params.ri, in, n, false, static_cast<std::size_t>(width),
                             packed.data(), cmyk.data());
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<unsigned char>(255 - cmyk[4 * x + ink.processIndex()]);
    }
    return true;
}

void ImageMaskBits(fz_context* ctx, const fz_pixmap* mask, std::vector<unsigned char>& bits)
{
    const int width = mask->w;
    const int height = mask->h;
    // Rounded up to whole bytes: 10 pixels need 2.
    const int rowBytes = (width + 7) / 8;
    // All bits start at 0 because the loop only sets those that paint; this also clears the
    // padding and any earlier contents.
    RaisingInMuPdf(ctx, [&] { bits.assign(static_cast<std::size_t>(rowBytes) * height, 0); });
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = mask->samples + static_cast<ptrdiff_t>(y) * mask->stride;
        unsigned char* row = bits.data() + static_cast<ptrdiff_t>(y) * rowBytes;
        // The last component is the mask's coverage, and half or more paints. The leftmost pixel
        // is the highest bit, so pixel 9 sets 0x40 in the second byte.
        for (int x = 0; x < width; ++x)
            if (in[static_cast<ptrdiff_t>(x) * mask->n + mask->n - 1] >= 128)
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
}

}  // namespace realhost
