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

// The page's boxes in its PDF user space, as PDF defines them, and MuPDF's
// turn of that space into its page space.
struct PageBoxes {
    fz_rect media;
    fz_rect crop;
    fz_rect bleed;
    fz_rect trim;
    fz_rect art;
    fz_matrix toPageSpace;
};

PageBoxes PageBoxesOf(fz_context* ctx, pdf_page* page)
{
    PageBoxes boxes;
    // MuPDF's crop box is cut to the media box.
    pdf_page_transform(ctx, page, &boxes.crop, &boxes.toPageSpace);
    // Corners in any order are read as the box they span.
    boxes.media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(MediaBox)));
    if (fz_is_empty_rect(boxes.media))
        boxes.media = {0, 0, 612, 792};  // as MuPDF takes a page without one
    const auto boxOf = [&](pdf_obj* name) {
        const fz_rect box = fz_intersect_rect(pdf_to_rect(ctx, pdf_dict_get(ctx, page->obj, name)), boxes.media);
        return fz_is_empty_rect(box) ? boxes.crop : box;
    };
    boxes.bleed = boxOf(PDF_NAME(BleedBox));
    boxes.trim = boxOf(PDF_NAME(TrimBox));
    boxes.art = boxOf(PDF_NAME(ArtBox));
    return boxes;
}

fz_rect ExtentOf(const PageBoxes& boxes, PageBox extent)
{
    switch (extent) {
    case PageBox::Media:
        return boxes.media;
    case PageBox::Crop:
        break;
    case PageBox::Bleed:
        return boxes.bleed;
    case PageBox::Trim:
        return boxes.trim;
    }
    return boxes.crop;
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
    const PageBoxes boxes = PageBoxesOf(ctx, pdfPage);
    const auto inPageSpace = [&](fz_rect box) { return fz_transform_rect(box, boxes.toPageSpace); };
    const fz_rect plate = inPageSpace(ExtentOf(boxes, extent));
    const fz_rect bleed = inPageSpace(boxes.bleed);
    const fz_rect trim = inPageSpace(boxes.trim);
    const fz_rect art = inPageSpace(boxes.art);
    return {plate.x0, plate.y0, plate.x1, plate.y1, {OnPlate(bleed, plate), OnPlate(trim, plate), OnPlate(art, plate)}};
}

void PlateExtentAsCropBox::Apply(fz_context* ctx, fz_page* page, PageBox extent, PlateFrame& frame)
{
    pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page);
    if (pdfPage == nullptr || extent == PageBox::Crop)
        return;
    const fz_rect plate = ExtentOf(PageBoxesOf(ctx, pdfPage), extent);
    page_ = pdfPage->obj;
    own_ = pdf_keep_obj(ctx, pdf_dict_get(ctx, page_, PDF_NAME(CropBox)));
    pdf_dict_put_rect(ctx, page_, PDF_NAME(CropBox), plate);
    frame = {0, 0, frame.Width(), frame.Height(), frame.boxes};
}

void PlateExtentAsCropBox::Undo(fz_context* ctx)
{
    if (page_ == nullptr)
        return;
    // Neither allocates: the page holds the entry.
    fz_try(ctx)
    {
        if (own_ != nullptr)
            pdf_dict_put(ctx, page_, PDF_NAME(CropBox), own_);
        else
            pdf_dict_del(ctx, page_, PDF_NAME(CropBox));
    }
    fz_catch(ctx) { }
    pdf_drop_obj(ctx, own_);
    page_ = nullptr;
    own_ = nullptr;
}

}  // namespace realhost
