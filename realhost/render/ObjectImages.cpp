// The renderer's images of the objects of a page that have no exact vector
// form (PlateObjectImage.h): for each, the page's display list up to and
// with the object, drawn by the raster pass over the object's area alone.
#include <mupdf/fitz.h>

#include <cstring>
#include <new>
#include <string>

#include "realhost/bounds/PageDeadline.h"
#include "realhost/render/PdfRenderer.h"
#include "realhost/render/PdfRendererPrivate.h"

namespace realhost {
namespace {

// Keeps each plate's band in the object's pixels.
class ObjectPixelsSink : public PlateBandSink {
public:
    ObjectPixelsSink(PlateObjectPixels& pixels, std::size_t plates) : pixels_(pixels), plates_(plates) { }

    void Begin(const PlateGeometry& geometry) override
    {
        pixels_.width = geometry.width;
        pixels_.height = geometry.height;
        pixels_.tints.assign(plates_, std::vector<unsigned char>(static_cast<std::size_t>(geometry.width) *
                                                                 static_cast<std::size_t>(geometry.height)));
    }

    void Band(const PlateBand& band) override
    {
        const std::size_t width = static_cast<std::size_t>(pixels_.width);
        for (std::size_t i = 0; i < plates_ && i < band.planes.size(); ++i)
            std::memcpy(pixels_.tints[i].data() + static_cast<std::size_t>(band.top) * width, band.planes[i],
                        static_cast<std::size_t>(band.rows) * width);
    }

    void End() override { }

private:
    PlateObjectPixels& pixels_;
    std::size_t plates_;
};

// The display list of the page up to and with its object `index`, the clips
// around it closed; throws through MuPDF.
fz_display_list* ListUpTo(fz_context* ctx, fz_display_list* page, int index, fz_cookie* cookie)
{
    fz_display_list* list = fz_new_display_list(ctx, fz_infinite_rect);
    fz_device* front = nullptr;
    PageObjectFilter upTo;
    upTo.DrawUpTo(index);
    fz_var(front);
    fz_try(ctx)
    {
        front = upTo.NewDevice(ctx, fz_new_list_device(ctx, list));
        fz_run_display_list(ctx, page, front, fz_identity, fz_infinite_rect, cookie);
        fz_close_device(ctx, front);
    }
    fz_always(ctx) { fz_drop_device(ctx, front); }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        fz_rethrow(ctx);
    }
    return list;
}

// ListUpTo, or none with MuPDF's error in `error` and whether it was for memory.
fz_display_list* TryListUpTo(fz_context* ctx, fz_display_list* page, int index, fz_cookie* cookie, std::string& error,
                             bool& noMemory)
{
    fz_display_list* list = nullptr;
    fz_var(list);
    fz_try(ctx) { list = ListUpTo(ctx, page, index, cookie); }
    fz_catch(ctx)
    {
        error = fz_caught_message(ctx);
        noMemory = fz_caught(ctx) == FZ_ERROR_MEMORY;
    }
    return list;
}

}  // namespace

std::optional<SeparationOutcome> PdfRenderer::DrawObjectImages(PdfFile& file, PageDrawing& drawing, int resolution,
                                                               const std::vector<std::string>& plateInks,
                                                               const std::vector<PageObjectImage>& images,
                                                               PageDeadline& deadline,
                                                               std::vector<PlateObjectPixels>& pixels)
{
    using Status = SeparationOutcome::Status;
    fz_irect page{};
    const fz_matrix toPixels = PagePixels(drawing.frame, resolution, page);
    const fz_matrix fromPixels = fz_invert_matrix(toPixels);
    try {
        pixels.assign(images.size(), {});
        for (std::size_t i = 0; i < images.size(); ++i) {
            const fz_irect region =
                fz_intersect_irect(fz_round_rect(fz_transform_rect(images[i].area, toPixels)), page);
            if (fz_is_empty_irect(region))
                continue;  // nothing of it on the plates
            pixels[i].area = fz_transform_rect(fz_rect_from_irect(region), fromPixels);
            bool noMemory = false;
            fz_display_list* list =
                TryListUpTo(context_, drawing.list, images[i].index, deadline.cookie(), lastError_, noMemory);
            if (list == nullptr)
                return Bounded({noMemory ? Status::NoMemory : Status::Incomplete, lastError_}, deadline);
            ObjectPixelsSink sink(pixels[i], plateInks.size());
            SeparationOutcome drawn;
            try {
                drawn = DrawListPlates(file, drawing, list, resolution, plateInks, sink, deadline, &region);
            } catch (...) {
                fz_drop_display_list(context_, list);
                throw;
            }
            fz_drop_display_list(context_, list);
            if (drawn.status != Status::Separated)
                return drawn;
        }
    } catch (const std::bad_alloc&) {
        return SeparationOutcome{Status::NoMemory, "no memory for the images of its objects without a vector form"};
    }
    return std::nullopt;
}

}  // namespace realhost
