#include "realhost/render/PdfRenderer.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "realhost/page/InkInventory.h"
#include "realhost/page/PlateTint.h"
#include "realhost/raster/SeparationFilter.h"
#include "realhost/vector/PageFontObjects.h"
#include "realhost/vector/VectorPageScan.h"
#include "realhost/vector/VectorPlatePdf.h"

namespace realhost {

namespace {

// MuPDF's warning that a Flate stream ended without its end marker, which
// loses nothing when the data before it is whole (PageDefects.h).
bool SaysFlateEndedEarly(const char* warning)
{
    return std::strstr(warning, "premature end of data in flate filter") != nullptr;
}

// MuPDF's warnings that some of the page's data could not be read, so that
// what depends on it is left out, cut short or drawn in a stand-in font. A
// flate stream whose checksum is wrong counts too: the data is not what was
// written, and zlib cannot tell a wrong checksum from data broken off.
bool SaysDataWasLost(const char* warning)
{
    static const char* const kDataLoss[] = {
        "premature end",                            // lzw or jpeg data cut short
        "ignoring zlib error",                      // damaged flate data
        "cannot load content stream part",
        "content stream is not a stream",
        "unknown filter name",
        "read error",
        "padding truncated image",                  // an image's samples end before the image does
        "ignored error when loading embedded font", // text drawn in a substitute font
        "jbig2dec error",
        "openjpeg error",
    };
    for (const char* loss : kDataLoss)
        if (std::strstr(warning, loss) != nullptr)
            return true;
    return false;
}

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

// Draws rows [top, top + rows) of one pass and copies its plates' channels
// out in one sweep over the pixels. Failures are counted in `cookie` and
// noted in `state`.
void DrawBand(fz_context* ctx, fz_display_list* list, fz_matrix transform, fz_irect area, int top, int rows,
              const std::vector<std::string>& spots, SeparationFilterState& state, const PlateOfPass* plates,
              int plateCount, fz_cookie& cookie)
{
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
        separations = fz_new_separations(ctx, 0);
        for (std::size_t i = 0; i < spots.size(); ++i) {
            fz_add_separation(ctx, separations, spots[i].c_str(), nullptr, 0);
            fz_set_separation_behavior(ctx, separations, static_cast<int>(i), FZ_SEPARATION_SPOT);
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

        const int width = band.x1 - band.x0;
        const int components = pixmap->n;
        for (int y = 0; y < rows; ++y) {
            const unsigned char* pixel = pixmap->samples + static_cast<ptrdiff_t>(y) * pixmap->stride;
            const ptrdiff_t row = static_cast<ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x, pixel += components)
                for (int i = 0; i < plateCount; ++i)
                    plates[i].plane[row + x] = pixel[plates[i].channel];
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

enum class VectorPlateResult { Written, Incomplete, NoMemory, PastDeadline, Unwritable };

// Runs the display list (none: nothing) into the device `make` gives, and
// closes it: how the drawing went, by the device's own note of a failure.
template <typename MakeDevice>
VectorPlateResult RunVectorDevice(fz_context* ctx, fz_display_list* list, fz_matrix transform,
                                  const VectorDrawingFailure& failure, MakeDevice make)
{
    fz_cookie cookie{};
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
        written = cookie.errors == 0;
    }
    fz_always(ctx) { fz_drop_device(ctx, device); }
    fz_catch(ctx) { noMemory = fz_caught(ctx) == FZ_ERROR_MEMORY; }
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

// One ink's vector plate of the page: its PostScript, and the same drawing
// as a PDF file where one can hold it.
VectorPlateResult WriteVectorPlate(fz_context* ctx, fz_display_list* list, fz_matrix transform,
                                   const ColourConversion& colours, const PlateInk& ink, const PageFontObjects& fonts,
                                   const PlateGeometry& page, VectorPlateContent& content,
                                   std::chrono::steady_clock::time_point deadline)
{
    VectorPlateResult result = RunVectorDevice(ctx, list, transform, content.failure, [&] {
        return NewVectorPlateDevice(ctx, &colours, &ink, &content, deadline);
    });
    content.scratchSamples = {};
    content.scratchRgb = {};
    content.scratchCmyk = {};
    if (result != VectorPlateResult::Written)
        return result;
    VectorPlatePdfContent pdf;
    result = RunVectorDevice(ctx, list, transform, pdf.failure, [&] {
        return NewVectorPlatePdfDevice(ctx, &colours, &ink, &fonts, page, &pdf, deadline);
    });
    if (result == VectorPlateResult::NoMemory || result == VectorPlateResult::PastDeadline)
        return result;
    // A drawing the PostScript plate took whole and this file did not is
    // left to the PostScript.
    content.pdf = result == VectorPlateResult::Written ? std::move(pdf.pdf) : std::string();
    return VectorPlateResult::Written;
}

// Gives a page's objects back however the page ends: the filter's, the
// fonts found for its plates' PDF files.
template <typename State>
class ReleasedAtEnd {
public:
    ReleasedAtEnd(State& state, fz_context* context) : state_(state), context_(context) {}
    ReleasedAtEnd(const ReleasedAtEnd&) = delete;
    ReleasedAtEnd& operator=(const ReleasedAtEnd&) = delete;
    ~ReleasedAtEnd() { state_.Release(context_); }  // MuPDF's drops never fail

private:
    State& state_;
    fz_context* context_;
};
using FilterStateRelease = ReleasedAtEnd<SeparationFilterState>;

}  // namespace

// A page read into a display list, and its inks.
struct PdfRenderer::PageDrawing {
    explicit PageDrawing(fz_context* context) : context(context) {}
    PageDrawing(const PageDrawing&) = delete;
    PageDrawing& operator=(const PageDrawing&) = delete;
    ~PageDrawing()
    {
        fz_drop_display_list(context, list);
        fz_drop_page(context, page);
    }

    fz_context* context;
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_rect bounds{};
    PlateFrame frame;  // where the page's plates lie on it
    std::vector<std::string> spots;
    int unreadContent = 0;  // content left out: errors and what was not there to read
    std::vector<std::string> notices;  // defects drawn past (PageDefects.h)
    bool earlyEndsChecked = false;
};

PdfFile::~PdfFile() { fz_drop_document(context_, document_); }

PdfRenderer::PdfRenderer(std::size_t storeBytes)
{
    context_ = fz_new_context(nullptr, nullptr, storeBytes);
    if (context_ == nullptr)
        return;
    // MuPDF's warnings say why content was left out of a page; the first one
    // of a page is kept for the failure's message. Errors are reported by
    // the host itself; the last one is kept for a warning that names none.
    fz_set_warning_callback(context_, KeepFirstWarning, this);
    fz_set_error_callback(context_, KeepLastError, this);
    // Plates go to platesetters: no edge is a tint, and no rule vanishes.
    fz_set_aa_level(context_, 0);
    fz_set_graphics_min_line_width(context_, 1.0f);
}

PdfRenderer::~PdfRenderer()
{
    if (context_ != nullptr)
        fz_drop_context(context_);
}

void PdfRenderer::NoteError() { lastError_ = fz_caught_message(context_); }

void PdfRenderer::KeepLastError(void* renderer, const char* message)
{
    auto* self = static_cast<PdfRenderer*>(renderer);
    std::snprintf(self->lastThrown_, sizeof self->lastThrown_, "%s", message);
}

void PdfRenderer::KeepFirstWarning(void* renderer, const char* message)
{
    auto* self = static_cast<PdfRenderer*>(renderer);
    // MuPDF's interpreter warns that it ignores an error without saying
    // which: the error itself is the reason.
    if (self->firstWarning_[0] == '\0' && std::strcmp(message, "Ignoring error during interpretation") == 0 &&
        self->lastThrown_[0] != '\0')
        std::snprintf(self->firstWarning_, sizeof self->firstWarning_, "%s", self->lastThrown_);
    if (self->firstWarning_[0] == '\0')
        std::snprintf(self->firstWarning_, sizeof self->firstWarning_, "%s", message);
    if (SaysFlateEndedEarly(message)) {
        self->flateEndedEarly_ = true;
        self->dataLost_ = true;
    } else if (self->firstDataLoss_[0] == '\0' && SaysDataWasLost(message)) {
        std::snprintf(self->firstDataLoss_, sizeof self->firstDataLoss_, "%s", message);
        self->dataLost_ = true;
    }
}

PdfRenderer::OpenStatus PdfRenderer::Open(const std::string& path, std::unique_ptr<PdfFile>& file,
                                          const std::string* password)
{
    if (context_ == nullptr)
        return OpenStatus::Damaged;
    if (std::FILE* readable = std::fopen(path.c_str(), "rb")) {
        std::fclose(readable);
    } else {
        lastError_ = "cannot open file";
        return OpenStatus::Unreadable;
    }
    pdf_document* document = nullptr;
    fz_var(document);
    OpenStatus status = OpenStatus::Damaged;
    fz_var(status);
    fz_try(context_)
    {
        document = pdf_open_document(context_, path.c_str());
        // A document with an owner password alone opens with the empty user password.
        const bool locked = pdf_needs_password(context_, document) &&
                            !pdf_authenticate_password(context_, document, "") &&
                            (password == nullptr || !pdf_authenticate_password(context_, document, password->c_str()));
        if (locked) {
            status = password == nullptr ? OpenStatus::Encrypted : OpenStatus::PasswordRefused;
        } else {
            // Reading the page tree now finds a damaged file at once, not in
            // the middle of a run. A document without pages is one whose
            // page tree was lost: MuPDF's repair of a file cut short gives it.
            // MuPDF stands in a blank page for each one it cannot find;
            // here a lost page makes the file damaged.
            const int pages = fz_count_pages(context_, &document->super);
            bool everyPageFound = pages > 0;
            for (int i = 0; i < pages && everyPageFound; ++i)
                everyPageFound = pdf_is_dict(context_, pdf_lookup_page_obj(context_, document, i));
            status = everyPageFound ? OpenStatus::Opened : OpenStatus::Damaged;
        }
    }
    fz_catch(context_)
    {
        NoteError();
        status = OpenStatus::Damaged;
    }
    fz_flush_warnings(context_);
    if (status != OpenStatus::Opened) {
        fz_drop_document(context_, document ? &document->super : nullptr);
        return status;
    }
    file.reset(new PdfFile(context_, &document->super));
    return status;
}

std::optional<int> PdfRenderer::PageCount(PdfFile& file)
{
    int count = -1;
    fz_var(count);
    fz_try(context_) { count = fz_count_pages(context_, file.document_); }
    fz_catch(context_) { NoteError(); }
    if (count < 0)
        return std::nullopt;
    return count;
}

bool PdfRenderer::Read(PdfFile& file, int pageIndex, PageDrawing& drawing)
{
    firstWarning_[0] = '\0';
    firstDataLoss_[0] = '\0';
    flateEndedEarly_ = false;
    fz_cookie cookie{};
    fz_device* recorder = nullptr;
    bool read = false;
    PlateExtentAsCropBox plateAsPage;
    fz_var(recorder);
    fz_var(read);
    fz_try(context_)
    {
        // Before MuPDF loads the page, which follows the page's resources
        // however deep they nest, and its fonts, where a Type 3 cycle would
        // recurse until its error stack overflows.
        if (pdf_document* pdf = pdf_document_from_fz_document(context_, file.document_))
            CutType3FontCycles(context_, pdf_lookup_page_obj(context_, pdf, pageIndex), file.type3Cuts_,
                               drawing.notices);
        drawing.page = fz_load_page(context_, file.document_, pageIndex);
        drawing.frame = PlateFrameOfPage(context_, drawing.page, plateBox_);
        plateAsPage.Apply(context_, drawing.page, plateBox_, drawing.frame);
        drawing.bounds = fz_bound_page(context_, drawing.page);
        drawing.list = fz_new_display_list(context_, drawing.bounds);
        recorder = fz_new_list_device(context_, drawing.list);
        if (pdf_page* page = pdf_page_from_fz_page(context_, drawing.page))
            pdf_run_page_with_usage(context_, page, recorder, fz_identity, "Print", &cookie);
        else
            fz_run_page(context_, drawing.page, recorder, fz_identity, &cookie);
        fz_close_device(context_, recorder);
        if (!CollectSpotInks(context_, drawing.list, &drawing.spots))
            ++cookie.errors;
        read = true;
    }
    fz_always(context_)
    {
        fz_drop_device(context_, recorder);
        plateAsPage.Undo(context_);
    }
    fz_catch(context_) { NoteError(); }
    fz_flush_warnings(context_);
    drawing.unreadContent = cookie.errors + cookie.incomplete;
    return read;
}

std::optional<std::vector<std::string>> PdfRenderer::SpotInks(PdfFile& file, int pageIndex)
{
    if (context_ == nullptr)
        return std::nullopt;
    PageDrawing drawing(context_);
    if (!Read(file, pageIndex, drawing))
        return std::nullopt;
    return std::move(drawing.spots);
}

std::optional<std::vector<SpotInkColour>> PdfRenderer::SpotInkColours(PdfFile& file, int pageIndex)
{
    if (context_ == nullptr || !colours_)
        return std::nullopt;
    PageDrawing drawing(context_);
    if (!Read(file, pageIndex, drawing))
        return std::nullopt;
    std::vector<SpotInkColour> inks;
    bool listed = false;
    fz_var(listed);
    fz_try(context_)
    {
        CollectSpotInkColours(context_, drawing.list, *colours_, &inks);
        listed = true;
    }
    fz_catch(context_) { NoteError(); }
    fz_flush_warnings(context_);
    if (!listed)
        return std::nullopt;
    return inks;
}

std::optional<SeparationOutcome> PdfRenderer::ReadToSeparate(PdfFile& file, int pageIndex, PageDrawing& drawing)
{
    using Status = SeparationOutcome::Status;
    if (!Read(file, pageIndex, drawing))
        return SeparationOutcome{Status::Unreadable, lastError_};
    if (auto lost = DataLost(drawing))
        return lost;
    if (drawing.unreadContent > 0)
        return SeparationOutcome{Status::Incomplete,
                                 firstWarning_[0] != '\0' ? firstWarning_ : "some of its content cannot be read"};
    return std::nullopt;
}

std::optional<SeparationOutcome> PdfRenderer::DataLost(PageDrawing& drawing)
{
    using Status = SeparationOutcome::Status;
    if (firstDataLoss_[0] != '\0')
        return SeparationOutcome{Status::Incomplete, firstDataLoss_};
    if (!flateEndedEarly_ || drawing.earlyEndsChecked)
        return std::nullopt;
    // Images are decoded as they are drawn: each draw may bring the warning
    // first, and the page's streams are looked at once.
    drawing.earlyEndsChecked = true;
    pdf_page* page = pdf_page_from_fz_page(context_, drawing.page);
    if (page == nullptr)
        return SeparationOutcome{Status::Incomplete, "premature end of data in flate filter"};
    EarlyStreamEnds ends;
    bool checked = false;
    fz_var(checked);
    fz_try(context_)
    {
        ends = CheckEarlyStreamEnds(context_, page->obj);
        checked = true;
    }
    fz_catch(context_) { NoteError(); }
    if (!checked)
        return SeparationOutcome{Status::Incomplete, "premature end of data in flate filter"};
    if (ends.dataLost)
        return SeparationOutcome{Status::Incomplete, ends.what};
    drawing.notices.push_back(ends.what);
    return std::nullopt;
}

SeparationOutcome PdfRenderer::Separate(PdfFile& file, int pageIndex, int resolution,
                                        const std::vector<std::string>& plateInks, PlateBandSink& sink)
{
    using Status = SeparationOutcome::Status;
    pageNotices_.clear();
    if (context_ == nullptr)
        return {Status::NoMemory, "the renderer could not be started"};
    if (!colours_)
        return {Status::Incomplete, "no colour management was set up"};
    const auto deadline = std::chrono::steady_clock::now() + pageTimeLimit_;
    // What MuPDF read or decoded before carries no warning when it is used
    // again: once data was lost, every page's data is read afresh, so that
    // each page says what it lost.
    if (dataLost_)
        fz_empty_store(context_);

    PageDrawing drawing(context_);
    if (auto failed = ReadToSeparate(file, pageIndex, drawing))
        return *failed;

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
                sources[i] = {static_cast<int>(pass),
                              static_cast<int>(process.size() + (spot - passes[pass].begin()))};
        }
    }

    const float scale = static_cast<float>(resolution) / 72.0f;
    const fz_matrix transform = fz_scale(scale, scale);
    const PlateFrame& frame = drawing.frame;
    const fz_rect extent = {static_cast<float>(frame.x0), static_cast<float>(frame.y0), static_cast<float>(frame.x1),
                            static_cast<float>(frame.y1)};
    const fz_irect area = fz_round_rect(fz_transform_rect(extent, transform));
    PlateGeometry geometry;
    geometry.width = area.x1 - area.x0;
    geometry.height = area.y1 - area.y0;
    geometry.widthInPoints = frame.Width();
    geometry.heightInPoints = frame.Height();
    geometry.resolution = resolution;
    geometry.boxes = frame.boxes;
    if (geometry.width <= 0 || geometry.height <= 0)
        return {Status::Incomplete, "the page has no area"};

    std::size_t widestPass = 0;
    for (const auto& pass : passes)
        widestPass = std::max(widestPass, pass.size());
    const std::size_t bytesPerRow = static_cast<std::size_t>(geometry.width) * (process.size() + widestPass);
    const int bandRows = static_cast<int>(
        std::clamp<std::size_t>(bandBytes_ / bytesPerRow, 1, static_cast<std::size_t>(geometry.height)));

    std::vector<std::vector<unsigned char>> planes(
        plateInks.size(), std::vector<unsigned char>(static_cast<std::size_t>(geometry.width) * bandRows, 0));
    std::vector<std::vector<PlateOfPass>> platesOfPass(passes.size());
    PlateBand band;
    for (std::size_t i = 0; i < plateInks.size(); ++i) {
        band.planes.push_back(planes[i].data());
        if (sources[i].pass >= 0)
            platesOfPass[sources[i].pass].push_back({planes[i].data(), sources[i].channel});
    }

    SeparationFilterState state(&*colours_, deadline);
    state.SetRegistrationLeftOut(registrationLeftOut_);
    FilterStateRelease release(state, context_);
    fz_cookie cookie{};
    sink.Begin(geometry);
    for (int top = 0; top < geometry.height; top += bandRows) {
        const int rows = std::min(bandRows, geometry.height - top);
        for (std::size_t pass = 0; pass < passes.size(); ++pass) {
            state.SetPass(static_cast<int>(pass), &passes[pass]);
            DrawBand(context_, drawing.list, transform, area, top, rows, passes[pass], state,
                     platesOfPass[pass].data(), static_cast<int>(platesOfPass[pass].size()), cookie);
            fz_flush_warnings(context_);
            if (auto lost = DataLost(drawing))
                return *lost;
            if (cookie.errors == 0 && state.failure() == RenderFailure::None)
                continue;
            switch (state.failure()) {
            case RenderFailure::NoMemory:
                return {Status::NoMemory, state.failureDetail()};
            case RenderFailure::WorkLimit:
                return {Status::WorkLimit, state.failureDetail()};
            case RenderFailure::Drawing:
                return {Status::Incomplete, state.failureDetail()};
            case RenderFailure::None:
                return {Status::Incomplete,
                        firstWarning_[0] != '\0' ? firstWarning_ : "some of its content cannot be drawn"};
            }
        }
        band.top = top;
        band.rows = rows;
        sink.Band(band);
    }
    sink.End();
    pageNotices_ = std::move(drawing.notices);
    return {};
}

VectorSeparation PdfRenderer::SeparateAsVectors(PdfFile& file, int pageIndex,
                                                const std::vector<std::string>& plateInks, const VectorPlateSink& sink)
{
    using Status = SeparationOutcome::Status;
    VectorSeparation result;
    pageNotices_.clear();
    if (context_ == nullptr || !colours_) {
        result.outcome = {Status::NoMemory, "the renderer could not be started"};
        return result;
    }
    PageDrawing drawing(context_);
    if (auto failed = ReadToSeparate(file, pageIndex, drawing)) {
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

    const auto deadline = std::chrono::steady_clock::now() + pageTimeLimit_;
    static constexpr const char* kPastDeadline = "the page takes longer than the time allowed for one page";
    const char* obstacle = nullptr;
    bool scanned = false;
    bool pastDeadline = false;
    fz_var(obstacle);
    fz_var(scanned);
    fz_var(pastDeadline);
    fz_try(context_)
    {
        obstacle = VectorObstacle(context_, drawing.list, deadline, pastDeadline);
        scanned = true;
    }
    fz_catch(context_) { NoteError(); }
    if (!scanned) {
        result.outcome = {fz_caught(context_) == FZ_ERROR_MEMORY ? Status::NoMemory : Status::Incomplete, lastError_};
        return result;
    }
    if (pastDeadline) {
        result.outcome = {Status::WorkLimit, kPastDeadline};
        return result;
    }
    if (obstacle != nullptr) {
        result.obstacle = obstacle;
        return result;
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
    for (std::size_t i = 0; i < plateInks.size(); ++i) {
        const PlateInk ink(plateInks[i]);
        VectorPlateContent plate;
        // As in Separate: the plate of an ink the page does not use is blank,
        // its drawing nothing.
        const bool blank = ink.processIndex() < 0 &&
                           std::find(drawing.spots.begin(), drawing.spots.end(), plateInks[i]) == drawing.spots.end();
        const VectorPlateResult written =
            WriteVectorPlate(context_, blank ? nullptr : drawing.list, toCorner, *colours_, ink, fonts, page, plate,
                             deadline);
        fz_flush_warnings(context_);
        if (written == VectorPlateResult::Unwritable) {
            result.obstacle = VectorPlateContent::kUnwritable;
            return result;
        }
        if (written == VectorPlateResult::PastDeadline || written == VectorPlateResult::NoMemory) {
            result.outcome = written == VectorPlateResult::PastDeadline
                                 ? SeparationOutcome{Status::WorkLimit, kPastDeadline}
                                 : SeparationOutcome{Status::NoMemory, "no memory to draw its vector plates"};
            return result;
        }
        if (auto lost = DataLost(drawing)) {
            result.outcome = *lost;
            return result;
        }
        if (written != VectorPlateResult::Written) {
            result.outcome = {Status::Incomplete,
                              firstWarning_[0] != '\0' ? firstWarning_ : "some of its content cannot be drawn"};
            return result;
        }
        sink(i, page, plate);
    }
    pageNotices_ = std::move(drawing.notices);
    return result;
}

}  // namespace realhost
