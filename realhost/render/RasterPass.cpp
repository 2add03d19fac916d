// The renderer's raster pass: a page drawn band by band, its spots in
// passes of a draw's worth, each pass through the separation filter
// (SeparationFilter.h), and each plate's channel copied into its band.
#include <mupdf/fitz.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "realhost/bounds/PageDeadline.h"
#include "realhost/page/InkInventory.h"
#include "realhost/raster/PageOverprint.h"
#include "realhost/raster/RgbGroupBlending.h"
#include "realhost/raster/SeparationFilter.h"
#include "realhost/render/PdfRenderer.h"
#include "realhost/render/PdfRendererPrivate.h"

namespace realhost {
namespace {

// Where one plate's pixels come from: a channel of a pass's draw.
struct PlateSource {
    int pass = -1;  // none: the page does not use the ink, the plate is blank
    int channel = 0;
};

// A plate of the pass being drawn and the plane its band goes to.
struct PlateOfPass {
    unsigned char* plane;
    int channel;
};

// Spans of a row's pixels are copied to the plates together: blank paper,
// most of any plate, is known by a look at its bytes and written as zeros.
constexpr int kCopySpan = 64;

bool NoInk(const unsigned char* samples, std::size_t size)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, samples + i, sizeof word);
        any |= word;
    }
    for (; i < size; ++i)
        any |= samples[i];
    return any == 0;
}

// Copies the pass's plates' channels of the band's pixels, `Components` to
// a pixel (0: as many as the pixmap has; a count known when compiled lets
// the compiler copy several samples at once), until the page's deadline.
template <int Components>
void CopyPlates(const fz_pixmap& pixmap, int rows, const PlateOfPass* plates, int plateCount,
                const PageDeadline& deadline)
{
    const int components = Components > 0 ? Components : pixmap.n;
    const int width = pixmap.w;
    for (int y = 0; y < rows && !deadline.Passed(); ++y) {
        const unsigned char* line = pixmap.samples + static_cast<ptrdiff_t>(y) * pixmap.stride;
        const ptrdiff_t row = static_cast<ptrdiff_t>(y) * width;
        for (int x = 0; x < width; x += kCopySpan) {
            const int count = std::min(kCopySpan, width - x);
            const unsigned char* span = line + static_cast<ptrdiff_t>(x) * components;
            if (NoInk(span, static_cast<std::size_t>(count) * components)) {
                for (int i = 0; i < plateCount; ++i)
                    std::memset(plates[i].plane + row + x, 0, static_cast<std::size_t>(count));
                continue;
            }
            for (int i = 0; i < plateCount; ++i) {
                const unsigned char* sample = span + plates[i].channel;
                unsigned char* plane = plates[i].plane + row + x;
                for (int k = 0; k < count; ++k)
                    plane[k] = sample[k * components];
            }
        }
    }
}

// Whether a draw of the process inks alone must simulate overprint
// (PageOverprint.h); when the page cannot be looked through, it must.
bool DrawOverprints(fz_context* ctx, fz_display_list* list, fz_cookie* cookie)
{
    bool overprints = true;
    fz_var(overprints);
    fz_try(ctx) { overprints = PageOverprints(ctx, list, cookie); }
    fz_catch(ctx) { overprints = true; }
    return overprints;
}

// Whether isolated RGB groups must be drawn apart (RgbGroupBlending.h);
// when the page cannot be looked through, they are.
bool BlendsInRgbGroups(fz_context* ctx, fz_display_list* list, fz_cookie* cookie)
{
    bool blends = true;
    fz_var(blends);
    fz_try(ctx) { blends = PageBlendsInRgbGroups(ctx, list, cookie); }
    fz_catch(ctx) { blends = true; }
    return blends;
}

// Draws rows [top, top + rows) of one pass and copies its plates' channels
// out, until the page's deadline; `overprints` when a pass without spots
// must simulate overprint. Failures are counted in the deadline's cookie
// and noted in `state`.
void DrawBand(fz_context* ctx, fz_display_list* list, fz_matrix transform, fz_irect area, int top, int rows,
              const std::vector<std::string>& spots, bool overprints, SeparationFilterState& state,
              const PlateOfPass* plates, int plateCount, PageDeadline& deadline)
{
    fz_cookie& cookie = *deadline.cookie();
    fz_separations* separations = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_device* draw = nullptr;
    fz_device* filter = nullptr;
    fz_var(separations);
    fz_var(pixmap);
    fz_var(draw);
    fz_var(filter);
    fz_try(ctx)
    {
        // Even without spots the set makes the draw device simulate overprint.
        if (!spots.empty() || overprints) {
            separations = fz_new_separations(ctx, 0);
            for (std::size_t i = 0; i < spots.size(); ++i) {
                fz_add_separation(ctx, separations, spots[i].c_str(), nullptr, 0);
                fz_set_separation_behavior(ctx, separations, static_cast<int>(i), FZ_SEPARATION_SPOT);
            }
        }
        const fz_irect band = {area.x0, area.y0 + top, area.x1, area.y0 + top + rows};
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_cmyk(ctx), band, separations, 0);
        fz_clear_pixmap(ctx, pixmap);  // no ink anywhere
        draw = fz_new_draw_device(ctx, fz_identity, pixmap);
        // A platesetter images samples as they are: no smoothing between them.
        fz_enable_device_hints(ctx, draw, FZ_DONT_INTERPOLATE_IMAGES);
        filter = NewSeparationFilter(ctx, draw, &state, fz_rect_from_irect(band));
        fz_run_display_list(ctx, list, filter, transform, fz_rect_from_irect(band), &cookie);
        fz_close_device(ctx, filter);

        // The process inks and up to four spots, the most passes hold.
        switch (pixmap->n) {
        case 4:
            CopyPlates<4>(*pixmap, rows, plates, plateCount, deadline);
            break;
        case 5:
            CopyPlates<5>(*pixmap, rows, plates, plateCount, deadline);
            break;
        case 6:
            CopyPlates<6>(*pixmap, rows, plates, plateCount, deadline);
            break;
        case 7:
            CopyPlates<7>(*pixmap, rows, plates, plateCount, deadline);
            break;
        case 8:
            CopyPlates<8>(*pixmap, rows, plates, plateCount, deadline);
            break;
        default:
            CopyPlates<0>(*pixmap, rows, plates, plateCount, deadline);
            break;
        }
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, filter);
        fz_drop_device(ctx, draw);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_separations(ctx, separations);
    }
    fz_catch(ctx)
    {
        state.NoteFailure(fz_caught(ctx) == FZ_ERROR_MEMORY ? RenderFailure::NoMemory : RenderFailure::Drawing,
                          fz_caught_message(ctx));
        ++cookie.errors;
    }
}

using FilterStateRelease = ReleasedAtEnd<SeparationFilterState>;

}  // namespace

SeparationOutcome PdfRenderer::DrawPlates(PdfFile& file, int pageIndex, int resolution,
                                          const std::vector<std::string>& plateInks, PlateBandSink& sink,
                                          std::optional<Deadline> pageDeadline)
{
    using Status = SeparationOutcome::Status;
    pageNotices_.clear();
    if (context_ == nullptr)
        return NotStarted();
    if (!colours_)
        return {Status::Incomplete, "no colour management was set up"};
    PageDeadline deadline(pageDeadline.value_or(DeadlineFromNow()));
    memory_.ForgetRefusals();
    // What MuPDF read or decoded before carries no warning when it is used
    // again: once data was lost, every page's data is read afresh, so that
    // each page says what it lost.
    if (dataLost_)
        fz_empty_store(context_);

    PageDrawing drawing(context_);
    if (auto failed = ReadToSeparate(file, pageIndex, resolution, drawing, deadline))
        return *failed;
    SeparationOutcome drawn = DrawListPlates(file, drawing, drawing.list, resolution, plateInks, sink, deadline);
    if (drawn.status == Status::Separated)
        pageNotices_ = std::move(drawing.notices);
    return drawn;
}

fz_matrix PagePixels(const PlateFrame& frame, int resolution, fz_irect& area)
{
    const float scale = static_cast<float>(resolution) / 72.0f;
    const fz_rect extent = frame.Extent();
    area = fz_round_rect(fz_transform_rect(extent, fz_scale(scale, scale)));
    // The page's extent fills the plate's whole pixels, stretched by less
    // than a pixel: without anti-aliasing MuPDF inks a pixel by a sample
    // that, in a last partial row or column, lies beyond the page's edge,
    // so that paint ending there (a path to the edge, a form's or a soft
    // mask's bounding box) would leave that row and column blank.
    return fz_concat(fz_concat(fz_translate(-extent.x0, -extent.y0),
                               fz_scale(static_cast<float>(area.x1 - area.x0) / (extent.x1 - extent.x0),
                                        static_cast<float>(area.y1 - area.y0) / (extent.y1 - extent.y0))),
                     fz_translate(static_cast<float>(area.x0), static_cast<float>(area.y0)));
}

SeparationOutcome PdfRenderer::DrawListPlates(PdfFile& file, PageDrawing& drawing, fz_display_list* list,
                                              int resolution, const std::vector<std::string>& plateInks,
                                              PlateBandSink& sink, PageDeadline& deadline, const fz_irect* region)
{
    using Status = SeparationOutcome::Status;
    // The passes: the spots asked for, in the page's order, a draw's worth
    // each; the process inks come with the first.
    std::vector<std::vector<std::string>> passes;
    for (const std::string& spot : drawing.spots) {
        if (std::find(plateInks.begin(), plateInks.end(), spot) == plateInks.end())
            continue;
        if (passes.empty() || passes.back().size() == static_cast<std::size_t>(spotsPerPass_))
            passes.emplace_back();
        passes.back().push_back(spot);
    }
    const std::vector<std::string>& process = ProcessInkNames();
    std::vector<PlateSource> sources(plateInks.size());
    for (std::size_t i = 0; i < plateInks.size(); ++i) {
        const auto processInk = std::find(process.begin(), process.end(), plateInks[i]);
        if (processInk != process.end()) {
            if (passes.empty())
                passes.emplace_back();
            sources[i] = {0, static_cast<int>(processInk - process.begin())};
            continue;
        }
        for (std::size_t pass = 0; pass < passes.size(); ++pass) {
            const auto spot = std::find(passes[pass].begin(), passes[pass].end(), plateInks[i]);
            if (spot != passes[pass].end())
                sources[i] = {static_cast<int>(pass), static_cast<int>(process.size() + (spot - passes[pass].begin()))};
        }
    }

    std::size_t widestPass = 0;
    for (const auto& pass : passes)
        widestPass = std::max(widestPass, pass.size());
    // A pixel of one draw and of every plate's band.
    const std::size_t drawBytesPerPixel = process.size() + widestPass;
    const std::size_t bytesPerPixel = drawBytesPerPixel + plateInks.size();
    if (auto tooLarge = TooLarge(drawing.frame.Width(), drawing.frame.Height(), resolution, bytesPerPixel))
        return *tooLarge;

    const PlateFrame& frame = drawing.frame;
    fz_irect area{};
    const fz_matrix transform = PagePixels(frame, resolution, area);
    if (region != nullptr)
        area = fz_intersect_irect(area, *region);
    PlateGeometry geometry;
    geometry.width = area.x1 - area.x0;
    geometry.height = area.y1 - area.y0;
    geometry.widthInPoints = frame.Width();
    geometry.heightInPoints = frame.Height();
    geometry.resolution = resolution;
    geometry.boxes = frame.boxes;
    if (geometry.width <= 0 || geometry.height <= 0)
        return {Status::Incomplete, "the page has no area"};

    // A band within its budget, and a draw and the plates' bands within half
    // the memory left: the other half is for what the draw device adds.
    const std::size_t width = static_cast<std::size_t>(geometry.width);
    const std::size_t rowsInBudget = bandBytes_ / (width * drawBytesPerPixel);
    const std::size_t rowsInMemory = memory_.available() / 2 / (width * bytesPerPixel);
    const int bandRows = static_cast<int>(
        std::clamp<std::size_t>(std::min(rowsInBudget, rowsInMemory), 1, static_cast<std::size_t>(geometry.height)));
    if (bandsOfFullBudgetOnly_ && rowsInMemory < std::min(rowsInBudget, static_cast<std::size_t>(geometry.height)))
        return Bounded({Status::NoMemory, {}}, deadline);

    const MemoryHeld bandMemory(memory_, width * bandRows * plateInks.size());
    if (!bandMemory.held())
        return Bounded({Status::NoMemory, {}}, deadline);
    std::vector<std::vector<unsigned char>> planes(
        plateInks.size(), std::vector<unsigned char>(static_cast<std::size_t>(geometry.width) * bandRows, 0));
    std::vector<std::vector<PlateOfPass>> platesOfPass(passes.size());
    PlateBand band;
    for (std::size_t i = 0; i < plateInks.size(); ++i) {
        band.planes.push_back(planes[i].data());
        if (sources[i].pass >= 0)
            platesOfPass[sources[i].pass].push_back({planes[i].data(), sources[i].channel});
    }

    SeparationFilterState state(colours(file), deadline.when());
    state.SetRegistrationLeftOut(registrationLeftOut_);
    state.SetRgbGroupsDrawnApart(BlendsInRgbGroups(context_, list, deadline.cookie()));
    FilterStateRelease release(state, context_);
    const fz_cookie& cookie = *deadline.cookie();
    // Only the first pass can be without spots; a page of no plate's inks has no pass.
    const bool overprints = passes.empty() || !passes[0].empty() || DrawOverprints(context_, list, deadline.cookie());
    sink.Begin(geometry);
    for (int top = 0; top < geometry.height; top += bandRows) {
        const int rows = std::min(bandRows, geometry.height - top);
        for (std::size_t pass = 0; pass < passes.size(); ++pass) {
            state.SetPass(static_cast<int>(pass), &passes[pass]);
            DrawBand(context_, list, transform, area, top, rows, passes[pass], overprints, state,
                     platesOfPass[pass].data(), static_cast<int>(platesOfPass[pass].size()), deadline);
            fz_flush_warnings(context_);
            // A band the deadline cut short is no band.
            if (deadline.Passed())
                return Bounded({Status::WorkLimit, {}}, deadline);
            if (auto lost = DataLost(drawing, deadline))
                return *lost;
            if (cookie.errors == 0 && state.failure() == RenderFailure::None)
                continue;
            switch (state.failure()) {
            case RenderFailure::NoMemory:
                return Bounded({Status::NoMemory, state.failureDetail()}, deadline);
            case RenderFailure::WorkLimit:
                return {Status::WorkLimit, state.failureDetail()};
            case RenderFailure::Drawing:
                return Bounded({Status::Incomplete, state.failureDetail()}, deadline);
            case RenderFailure::None:
                return Bounded(Incomplete("some of its content cannot be drawn"), deadline);
            }
        }
        band.top = top;
        band.rows = rows;
        sink.Band(band);
    }
    sink.End();
    return {};
}

}  // namespace realhost
