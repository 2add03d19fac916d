// Where a page's plate lies on the page: which of the page's boxes is the
// plate's extent, and where the page's bleed, trim and art boxes fall on
// the plate.
//
// The boxes are the page's own, as PDF defines them: the crop box, bleed
// box, trim box and art box each cut to the media box, a missing or empty
// one the crop box. They turn with the page's /Rotate and scale with its
// /UserUnit, as MuPDF draws the page.
#pragma once

#include <optional>
#include <string>

extern "C" {
#include <mupdf/fitz/geometry.h>
}

#include "realhost/platefile/PlateBands.h"

struct fz_context;
struct fz_page;
struct pdf_obj;

namespace realhost {

// A box of the page that can be a plate's extent (the host's plate-box
// setting): the crop box by default, the bleed box for plates with bleed.
enum class PageBox { Media, Crop, Bleed, Trim };

// The box of a setting's value: "media", "crop", "bleed" or "trim".
std::optional<PageBox> PageBoxOfName(const std::string& name);

struct PlateFrame {
    // The plate in MuPDF's space of the page: points, y down, the page as
    // it is shown, the crop box's top left corner at the origin.
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    PlateBoxes boxes;

    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    fz_rect Extent() const
    {
        return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
    }
};

// The frame of a plate of `page` whose extent is the page's `extent`. A
// page that is not a PDF page is its own extent, without boxes. Raises
// MuPDF's error when the page's dictionary cannot be read.
PlateFrame PlateFrameOfPage(fz_context* ctx, fz_page* page, PageBox extent);

// The plate's extent as the page's crop box while MuPDF reads the page, so
// that MuPDF reads the plate as the page: what it clips to the page, such
// as a transparent page's group, then covers the whole plate. The document
// itself is never saved from MuPDF.
class PlateExtentAsCropBox {
public:
    // Sets the crop box, unless `extent` is the crop box, and moves `frame`
    // (the plate's) into the page space that then starts at the plate's
    // corner. Raises MuPDF's error.
    void Apply(fz_context* ctx, fz_page* page, PageBox extent, PlateFrame& frame);
    // Gives the page its own crop box back; never raises.
    void Undo(fz_context* ctx);

private:
    pdf_obj* page_ = nullptr;
    pdf_obj* own_ = nullptr;  // the page's own crop box entry, if any
};

}  // namespace realhost
