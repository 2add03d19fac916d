#include "realhost/render/PlateFrame.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace realhost {
namespace {

// Where `box` (page space) lies on the plate of `extent`, cut to it; empty
// when nothing of it is on the plate.
PlateBox OnPlate(fz_rect box, fz_rect extent)
{
    const fz_rect cut = fz_intersect_rect(box, extent);
    if (fz_is_empty_rect(cut))
        return {};
    // The plate's y runs up from its bottom edge.
    return {static_cast<double>(cut.x0) - extent.x0, static_cast<double>(extent.y1) - cut.y1,
            static_cast<double>(cut.x1) - extent.x0, static_cast<double>(extent.y1) - cut.y0};
}

}  // namespace

std::optional<PageBox> PageBoxOfName(const std::string& name)
{
    if (name == "media")
        return PageBox::Media;
    if (name == "crop")
        return PageBox::Crop;
    if (name == "bleed")
        return PageBox::Bleed;
    if (name == "trim")
        return PageBox::Trim;
    return std::nullopt;
}

PlateFrame PlateFrameOfPage(fz_context* ctx, fz_page* page, PageBox extent)
{
    const fz_rect bounds = fz_bound_page(ctx, page);
    PlateFrame frame{bounds.x0, bounds.y0, bounds.x1, bounds.y1, {}};
    pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page);
    if (pdfPage == nullptr)
        return frame;

    // MuPDF's crop box (cut to the media box) and its turn into page space.
    fz_rect crop;
    fz_matrix toPageSpace;
    pdf_page_transform(ctx, pdfPage, &crop, &toPageSpace);
    // Corners in any order are read as the box they span.
    fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pdfPage->obj, PDF_NAME(MediaBox)));
    if (fz_is_empty_rect(media))
        media = {0, 0, 612, 792};  // as MuPDF takes a page without one
    const auto boxOf = [&](pdf_obj* name) {
        const fz_rect box = fz_intersect_rect(pdf_to_rect(ctx, pdf_dict_get(ctx, pdfPage->obj, name)), media);
        return fz_transform_rect(fz_is_empty_rect(box) ? crop : box, toPageSpace);
    };
    const fz_rect bleed = boxOf(PDF_NAME(BleedBox));
    const fz_rect trim = boxOf(PDF_NAME(TrimBox));
    const fz_rect art = boxOf(PDF_NAME(ArtBox));

    fz_rect plate = bounds;
    switch (extent) {
    case PageBox::Media:
        plate = fz_transform_rect(media, toPageSpace);
        break;
    case PageBox::Crop:
        break;
    case PageBox::Bleed:
        plate = bleed;
        break;
    case PageBox::Trim:
        plate = trim;
        break;
    }
    frame = {plate.x0, plate.y0, plate.x1, plate.y1, {OnPlate(bleed, plate), OnPlate(trim, plate), OnPlate(art, plate)}};
    return frame;
}

}  // namespace realhost
