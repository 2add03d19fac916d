// A page as its plates will print, built from the plates themselves: fed
// the bands (PlateBands.h) of every ink of the page, it makes
//
// - the composite: at each pixel the inks' colours at their tints added up
//   in CMYK, as inks lie over each other on paper (each spot through the
//   colour it stands for), then shown in sRGB through the working CMYK
//   profile (ColourConversion::ShowPixels);
// - a thumbnail of each plate, the size of its place on the sheet
//   (ProofLayout.h), each of its pixels the mean of the plate's pixels it covers.
//
// Overprint, knockouts and transparency are already in the plates.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "realhost/colour/ColourConversion.h"
#include "realhost/platefile/PlateBands.h"
#include "realhost/proof/ProofLayout.h"

namespace realhost {

class ProofPicture final : public PlateBandSink {
public:
    // One colour for each plate of the bands, in working CMYK from 0 to 1.
    ProofPicture(const ColourConversion& colours, const std::vector<std::array<float, 4>>& inkColours);

    void Begin(const PlateGeometry& geometry) override;
    void Band(const PlateBand& band) override;
    void End() override;

    const PlateGeometry& geometry() const { return geometry_; }
    const ProofLayout& layout() const { return layout_; }
    // Three bytes a pixel, row by row from the top.
    const std::vector<unsigned char>& composite() const { return composite_; }

    struct Thumbnail {
        int width = 0;
        int height = 0;
        std::vector<unsigned char> coverage;  // a byte a pixel, 255 full ink
    };
    const std::vector<Thumbnail>& thumbnails() const { return thumbnails_; }

private:
    const ColourConversion& colours_;
    std::vector<std::array<unsigned, 4>> inkColours_;  // 0 to 255
    PlateGeometry geometry_;
    ProofLayout layout_;
    std::vector<int> thumbnailColumn_;            // of each column of the page
    std::vector<int> thumbnailRow_;               // of each row
    std::vector<std::uint32_t> thumbnailPixels_;  // the page's pixels in each thumbnail pixel
    std::vector<unsigned char> composite_;
    std::vector<Thumbnail> thumbnails_;
    std::vector<std::vector<std::uint32_t>> thumbnailSums_;
    std::vector<unsigned char> cmykRow_;
};

}  // namespace realhost
