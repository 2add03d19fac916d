/*
 * Streams a page's plates into an sRGB composite and a reduced coverage map for each ink, without
 * keeping the plates. Begin sizes the buffers and works out which thumbnail pixel each page pixel
 * falls in. Band sums the tints for the thumbnails and mixes the inks of each row, and End turns
 * the sums into means. The calls must come in that order; until End the thumbnails have no
 * coverage.
 */
#include "realhost/proof/ProofPicture.h"

#include <algorithm>
#include <cmath>

namespace realhost {

ProofPicture::ProofPicture(const ColourConversion& colours, const std::vector<std::array<float, 4>>& inkColours)
    : colours_(colours)
{
    for (const auto& colour : inkColours) {
        std::array<unsigned, 4> bytes{};
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned>(std::lround(std::clamp(colour[i], 0.0f, 1.0f) * 255));
        inkColours_.push_back(bytes);
    }
}

void ProofPicture::Begin(const PlateGeometry& geometry)
{
    geometry_ = geometry;
    layout_ = LayOutProofSheet(geometry.width, geometry.height, static_cast<int>(inkColours_.size()));
    composite_.assign(static_cast<std::size_t>(geometry.width) * static_cast<std::size_t>(geometry.height) * 3, 255);
    cmykRow_.assign(static_cast<std::size_t>(geometry.width) * 4, 0);
    int width = 1;
    int height = 1;
    if (!layout_.thumbnails.empty()) {
        // The layout's least thumbnail can be larger than a small page. The cap gives every
        // thumbnail pixel at least one page pixel: a page 20 pixels high gets thumbnails 20 high,
        // not 40.
        width = std::min(layout_.thumbnails.front().width, std::max(geometry.width, 1));
        height = std::min(layout_.thumbnails.front().height, std::max(geometry.height, 1));
    }
    thumbnailColumn_.resize(static_cast<std::size_t>(std::max(geometry.width, 0)));
    for (int x = 0; x < geometry.width; ++x)
        thumbnailColumn_[x] = static_cast<int>(static_cast<long long>(x) * width / geometry.width);
    thumbnailRow_.resize(static_cast<std::size_t>(std::max(geometry.height, 0)));
    for (int y = 0; y < geometry.height; ++y)
        thumbnailRow_[y] = static_cast<int>(static_cast<long long>(y) * height / geometry.height);
    // Neighbouring thumbnail pixels can cover different numbers of page pixels, so End's divisors
    // are counted here rather than computed.
    thumbnailPixels_.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < geometry.height; ++y)
        for (int x = 0; x < geometry.width; ++x)
            ++thumbnailPixels_[static_cast<std::size_t>(thumbnailRow_[y]) * width + thumbnailColumn_[x]];
    thumbnails_.assign(inkColours_.size(), Thumbnail{width, height, {}});
    thumbnailSums_.assign(inkColours_.size(), std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0));
}

void ProofPicture::Band(const PlateBand& band)
{
    const int width = geometry_.width;
    const int thumbnailWidth = thumbnails_.empty() ? 0 : thumbnails_.front().width;
    for (int y = 0; y < band.rows; ++y) {
        std::fill(cmykRow_.begin(), cmykRow_.end(), 0);
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * width;
        // band.top + y must be a row of the page given to Begin, since it indexes the row table
        // and the composite.
        const std::size_t thumbnailRow = static_cast<std::size_t>(thumbnailRow_[band.top + y]) * thumbnailWidth;
        for (std::size_t ink = 0; ink < inkColours_.size() && ink < band.planes.size(); ++ink) {
            const unsigned char* plane = band.planes[ink];
            // A missing plane counts as no ink on these rows.
            if (plane == nullptr)
                continue;
            const std::array<unsigned, 4>& colour = inkColours_[ink];
            std::uint32_t* sums = thumbnailSums_[ink].data() + thumbnailRow;
            for (int x = 0; x < width; ++x) {
                const unsigned tint = plane[row + x];
                sums[thumbnailColumn_[x]] += tint;
                if (tint == 0)
                    continue;
                unsigned char* cmyk = &cmykRow_[static_cast<std::size_t>(x) * 4];
                // Adds tint times colour, rounded: tint 128 of an ink with 255 in this component
                // adds 128. The sum stops at 255, where a byte would otherwise wrap round to a
                // light colour.
                for (int i = 0; i < 4; ++i)
                    cmyk[i] = static_cast<unsigned char>(std::min(255u, cmyk[i] + (tint * colour[i] + 127) / 255));
            }
        }
        colours_.ShowPixels(cmykRow_.data(), &composite_[static_cast<std::size_t>(band.top + y) * width * 3],
                            static_cast<std::size_t>(width));
    }
}

void ProofPicture::End()
{
    for (std::size_t ink = 0; ink < thumbnails_.size(); ++ink) {
        Thumbnail& thumbnail = thumbnails_[ink];
        thumbnail.coverage.resize(thumbnailSums_[ink].size());
        // The division drops fractions, yet a fully inked area still gives exactly 255.
        for (std::size_t at = 0; at < thumbnail.coverage.size(); ++at)
            thumbnail.coverage[at] =
                static_cast<unsigned char>(thumbnailSums_[ink][at] / std::max<std::uint32_t>(thumbnailPixels_[at], 1));
    }
    // Frees the sums, so another Band needs a new Begin first.
    thumbnailSums_.clear();
}

}  // namespace realhost
