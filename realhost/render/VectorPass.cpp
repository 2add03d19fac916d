// The renderer's vector pass: a page's plates drawn through the vector
// plate devices (VectorPlateDevice.h, VectorPlatePdf.h), one plate at a
// time, after a scan for what they cannot hold (VectorPageScan.h).
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <optional>

#include "realhost/bounds/PageDeadline.h"
#include "realhost/page/PlateTint.h"
#include "realhost/render/PdfRenderer.h"
#include "realhost/render/PdfRendererPrivate.h"
#include "realhost/vector/PageFontObjects.h"
#include "realhost/vector/VectorPageScan.h"
#include "realhost/vector/VectorPlateDevice.h"
#include "realhost/vector/VectorPlatePdf.h"

namespace realhost {
namespace {

enum class VectorPlateResult { Written, Incomplete, NoMemory, PastDeadline, Unwritable };

// Runs the display list (none: nothing) into the device `make` gives, and
// closes it, until the page's deadline: how the drawing went, by the
// device's own note of a failure.
template <typename MakeDevice>
VectorPlateResult RunVectorDevice(fz_context* ctx, fz_display_list* list, fz_matrix transform,
                                  const VectorDrawingFailure& failure, PageDeadline& deadline, MakeDevice make)
{
    fz_cookie& cookie = *deadline.cookie();
    const int errorsBefore = cookie.errors;
    fz_device* device = nullptr;
    bool written = false;
    bool noMemory = false;
    fz_var(device);
    fz_var(written);
    fz_var(noMemory);
    fz_try(ctx)
    {
        device = make();
        if (list != nullptr)
            fz_run_display_list(ctx, list, device, transform, fz_infinite_rect, &cookie);
        fz_close_device(ctx, device);
        written = cookie.errors == errorsBefore;
    }
    fz_always(ctx) { fz_drop_device(ctx, device); }
    fz_catch(ctx) { noMemory = fz_caught(ctx) == FZ_ERROR_MEMORY; }
    // A drawing the deadline cut short is no drawing.
    if (deadline.Passed())
        return VectorPlateResult::PastDeadline;
    switch (failure) {
    case VectorDrawingFailure::PastDeadline:
        return VectorPlateResult::PastDeadline;
    case VectorDrawingFailure::NoMemory:
        return VectorPlateResult::NoMemory;
    case VectorDrawingFailure::Unwritable:
        return VectorPlateResult::Unwritable;
    case VectorDrawingFailure::None:
        break;
    }
    if (noMemory)
        return VectorPlateResult::NoMemory;
    return written ? VectorPlateResult::Written : VectorPlateResult::Incomplete;
}

// The objects of the page drawn as images on its plates, and the plate's
// index among the inks asked for. On a page of transparency, whose plates
// are their PDF files, `refused` takes the object the PDF file cannot hold,
// where an image of it can stand in its place.
struct PlateObjects {
    const std::vector<PageObjectImage>& images;
    const std::vector<PlateObjectPixels>& pixels;
    std::size_t plate;
    std::optional<PageObjectImage>* refused = nullptr;
};

// One ink's vector plate of the page: its PostScript, and the same drawing
// as a PDF file where one can hold it, each within `bounds`.
VectorPlateResult WriteVectorPlate(fz_context* ctx, fz_display_list* list, fz_matrix transform,
                                   const ColourConversion& colours, const PlateInk& ink, const PageFontObjects& fonts,
                                   const PlateGeometry& page, const PlateObjects& objects, VectorPlateContent& content,
                                   PageDeadline& deadline, const VectorPlateBounds& bounds)
{
    // Each device with the page's object images, where it has any.
    PlateObjectImages inPostScript(objects.images, objects.pixels, objects.plate, transform);
    PlateObjectImages inPdf(objects.images, objects.pixels, objects.plate, transform);
    const auto withImages = [&](PlateObjectImages& images, fz_device* device, bool pdf) {
        return objects.images.empty() && (!pdf || objects.refused == nullptr) ? device
                                                                              : images.Around(ctx, device, pdf);
    };
    VectorPlateResult result = RunVectorDevice(ctx, list, transform, content.failure, deadline, [&] {
        return withImages(inPostScript, NewVectorPlateDevice(ctx, &colours, &ink, &content, bounds), false);
    });
    content.scratchSamples = {};
    content.scratchRgb = {};
    content.scratchCmyk = {};
    if (result != VectorPlateResult::Written)
        return result;
    VectorPlatePdfContent pdf;
    if (objects.refused != nullptr)
        inPdf.WatchRefusal(&pdf.obstacle);
    result = RunVectorDevice(ctx, list, transform, pdf.failure, deadline, [&] {
        return withImages(inPdf, NewVectorPlatePdfDevice(ctx, &colours, &ink, &fonts, page, &pdf, bounds), true);
    });
    if (result == VectorPlateResult::NoMemory || result == VectorPlateResult::PastDeadline)
        return result;
    // A drawing the PostScript plate took whole and this file did not is
    // left to the PostScript.
    content.pdf = result == VectorPlateResult::Written ? std::move(pdf.pdf) : std::string();
    if (objects.refused != nullptr && content.pdf.empty())
        *objects.refused = inPdf.refused();
    return VectorPlateResult::Written;
}

}  // namespace

VectorSeparation PdfRenderer::DrawVectorPlates(PdfFile& file, int pageIndex, int resolution,
                                               const std::vector<std::string>& plateInks, const VectorPlateSink& sink,
                                               std::optional<Deadline> pageDeadline)
{
    using Status = SeparationOutcome::Status;
    VectorSeparation result;
    pageNotices_.clear();
    if (context_ == nullptr || !colours_) {
        result.outcome = NotStarted();
        return result;
    }
    PageDeadline deadline(pageDeadline.value_or(DeadlineFromNow()));
    memory_.ForgetRefusals();
    PageDrawing drawing(context_);
    if (auto failed = ReadToSeparate(file, pageIndex, resolution, drawing, deadline)) {
        result.outcome = *failed;
        return result;
    }
    result.widthInPoints = drawing.frame.Width();
    result.heightInPoints = drawing.frame.Height();
    PlateGeometry page;
    page.widthInPoints = result.widthInPoints;
    page.heightInPoints = result.heightInPoints;
    page.boxes = drawing.frame.boxes;
    if (!(result.widthInPoints > 0 && result.heightInPoints > 0)) {
        result.outcome = {Status::Incomplete, "the page has no area"};
        return result;
    }

    const char* obstacle = nullptr;
    std::vector<PageObjectImage> images;
    bool scanned = false;
    bool pastDeadline = false;
    bool transparency = false;
    fz_var(obstacle);
    fz_var(scanned);
    fz_var(pastDeadline);
    fz_var(transparency);
    fz_try(context_)
    {
        obstacle = VectorObstacle(context_, drawing.list, deadline.when(), deadline.cookie(), pastDeadline,
                                  transparency, &images);
        scanned = true;
    }
    fz_catch(context_) { NoteError(); }
    if (!scanned) {
        result.outcome = Bounded(
            {fz_caught(context_) == FZ_ERROR_MEMORY ? Status::NoMemory : Status::Incomplete, lastError_}, deadline);
        return result;
    }
    if (pastDeadline || deadline.Passed()) {
        result.outcome = Bounded({Status::WorkLimit, {}}, deadline);
        return result;
    }
    // A page that falls back keeps what its reading found, for the user to
    // see beside what its raster plates find.
    const auto fallsBack = [&](const char* why) {
        result.obstacle = why;
        pageNotices_ = std::move(drawing.notices);
        return result;
    };
    if (obstacle != nullptr)
        return fallsBack(obstacle);
    result.transparency = transparency;
    std::vector<PlateObjectPixels> pixels;
    for (PageObjectImage& image : images)
        image.area = fz_intersect_rect(image.area, drawing.frame.Extent());
    if (!images.empty()) {
        if (auto failed = DrawObjectImages(file, drawing, resolution, plateInks, images, deadline, pixels)) {
            result.outcome = *failed;
            return result;
        }
    }

    // The page's own coordinates from the plate's top left corner.
    const fz_matrix toCorner =
        fz_translate(static_cast<float>(-drawing.frame.x0), static_cast<float>(-drawing.frame.y0));
    // The page's fonts for the plates' PDF files; without them the text is
    // drawn otherwise or left to the PostScript plates.
    PageFontObjects fonts;
    const ReleasedAtEnd releaseFonts(fonts, context_);
    fz_try(context_) { fonts.Load(context_, pdf_page_from_fz_page(context_, drawing.page)); }
    fz_catch(context_) { fonts.Release(context_); }
    int imagesResampled = 0;  // on any one plate: each plate draws every image
    for (std::size_t i = 0; i < plateInks.size(); ++i) {
        std::optional<PageObjectImage> refused;
        const PlateInk ink(plateInks[i]);
        VectorPlateContent plate;
        // As in DrawPlates: the plate of an ink the page does not use is blank,
        // its drawing nothing.
        const bool blank = ink.processIndex() < 0 &&
                           std::find(drawing.spots.begin(), drawing.spots.end(), plateInks[i]) == drawing.spots.end();
        // The plate, and the files made of it, within the memory left.
        const VectorPlateBounds bounds{deadline.when(), resolution, memory_.available() / 3};
        const VectorPlateResult written =
            WriteVectorPlate(context_, blank ? nullptr : drawing.list, toCorner, *colours(file), ink, fonts, page,
                             {images, pixels, i, result.transparency ? &refused : nullptr}, plate, deadline, bounds);
        fz_flush_warnings(context_);
        if (written == VectorPlateResult::Unwritable)
            return fallsBack(VectorPlateContent::kUnwritable);
        if (written == VectorPlateResult::PastDeadline || written == VectorPlateResult::NoMemory) {
            result.outcome =
                written == VectorPlateResult::PastDeadline
                    ? Bounded({Status::WorkLimit, {}}, deadline)
                    : SeparationOutcome{Status::NoMemory, "its vector plates need more memory than the host's memory "
                                                          "limit of " +
                                                              memory_.Describe()};
            return result;
        }
        if (auto lost = DataLost(drawing, deadline)) {
            result.outcome = *lost;
            return result;
        }
        if (written != VectorPlateResult::Written) {
            result.outcome = Incomplete("some of its content cannot be drawn");
            return result;
        }
        // An object the plate's PDF file cannot hold becomes an image too,
        // and every plate is drawn again with it.
        if (result.transparency && plate.pdf.empty() && !blank && refused && images.size() < kMostPageObjectImages) {
            refused->area = fz_intersect_rect(refused->area, drawing.frame.Extent());
            const auto place = std::find_if(images.begin(), images.end(),
                                            [&](const PageObjectImage& image) { return image.index > refused->index; });
            images.insert(place, *refused);
            if (auto failed = DrawObjectImages(file, drawing, resolution, plateInks, images, deadline, pixels)) {
                result.outcome = *failed;
                return result;
            }
            i = static_cast<std::size_t>(-1);  // the first plate next
            continue;
        }
        if (result.transparency && plate.pdf.empty() && !blank)
            return fallsBack("transparency with what a plate's PDF file cannot hold");
        imagesResampled = std::max(imagesResampled, plate.imagesResampled);
        sink(i, page, plate);
    }
    for (const PageObjectImage& image : images)
        drawing.notices.push_back("vector plates: " + DescribeObject(image, drawing.frame.x0, drawing.frame.y0) +
                                  ", drawn as an image at " + std::to_string(resolution) + " dpi");
    if (imagesResampled > 0)
        drawing.notices.push_back(
            "vector plates: " + std::to_string(imagesResampled) + (imagesResampled == 1 ? " image" : " images") +
            " finer than " + std::to_string(2 * resolution) + " dpi written at " + std::to_string(resolution) + " dpi");
    pageNotices_ = std::move(drawing.notices);
    return result;
}

}  // namespace realhost
