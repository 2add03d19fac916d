// An object of a page that has no exact vector form, drawn on each of the
// page's vector plates as an image (PageObjects.h): the raster plate's
// pixels over the object's area, once the page below it and the object are
// drawn, at the plate's resolution. The clips around the object clip the
// image as they would clip the object; everything drawn after it is drawn
// over it as before, and the rest of the page stays vector.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <cstddef>
#include <optional>
#include <vector>

#include "realhost/vector/PageObjects.h"

namespace realhost {

// One object's pixels on every plate.
struct PlateObjectPixels {
    fz_rect area{};  // where they lie, in the display list's space
    int width = 0;   // none where the object lies outside the page
    int height = 0;
    // Each plate's, in the order of the plates asked for: `width` by
    // `height` tints, row by row from the top, 0 no ink to 255 full ink.
    std::vector<std::vector<unsigned char>> tints;
};

// A plate's drawing with the objects of `images` left out, and in the place
// of each, on a plate's PDF file, its pixels of `pixels` (one for each of
// `images`) for the plate `plate`.
class PlateObjectImages {
public:
    PlateObjectImages(const std::vector<PageObjectImage>& images, const std::vector<PlateObjectPixels>& pixels,
                      std::size_t plate, fz_matrix transform);
    PlateObjectImages(const PlateObjectImages&) = delete;
    PlateObjectImages& operator=(const PlateObjectImages&) = delete;

    // In front of the PostScript plate's `device`, which leaves the objects
    // out (its plate EPS is the raster plate), or, `pdf`, of the PDF
    // plate's, which draws their pixels; the device returned drops `device`
    // with itself and lives no longer than this.
    fz_device* Around(fz_context* ctx, fz_device* device, bool pdf);

    // Watches `obstacle`, the PDF plate's (VectorPlatePdf.h), for an object
    // it refuses: refused() is then that object, where an image of it can
    // stand in its place, and its reason.
    void WatchRefusal(const char* const* obstacle);
    std::optional<PageObjectImage> refused() const;

private:
    static void Paint(fz_context* ctx, void* arg, std::size_t image);
    static void Watch(void* arg, PageObjectFilter::Event event);

    const std::vector<PageObjectImage>& images_;
    const std::vector<PlateObjectPixels>& pixels_;
    std::size_t plate_;
    fz_matrix transform_;  // from the display list's space to the plate device's
    PageObjectFilter filter_;
    fz_device* pdf_ = nullptr;
    std::vector<unsigned char> grays_;
    const char* const* obstacle_ = nullptr;
    bool refusedBefore_ = false;  // the obstacle was there as the current object began
    int refusedIndex_ = -1;       // none refused
    fz_rect refusedArea_{};
    const char* refusedWhat_ = nullptr;
};

}  // namespace realhost
