#include "realhost/render/PdfRenderer.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "realhost/bounds/PageDeadline.h"
#include "realhost/colour/OutputIntent.h"
#include "realhost/colour/WorkingProfile.h"
#include "realhost/page/InkInventory.h"
#include "realhost/page/PlateTint.h"
#include "realhost/preflight/PageCheck.h"
#include "realhost/raster/PageOverprint.h"
#include "realhost/raster/SeparationFilter.h"
#include "realhost/render/PrintRun.h"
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
        "premature end",        // lzw or jpeg data cut short
        "ignoring zlib error",  // damaged flate data
        "cannot load content stream part",
        "content stream is not a stream",
        "unknown filter name",
        "read error",
        "padding truncated image",                   // an image's samples end before the image does
        "ignored error when loading embedded font",  // text drawn in a substitute font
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

// A figure of a page's size: whole units, or three digits for the absurd.
std::string Figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, value < 1e9 ? "%.0f" : "%.3g", value);
    return text;
}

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

// One ink's vector plate of the page: its PostScript, and the same drawing
// as a PDF file where one can hold it, each within `bounds`.
VectorPlateResult WriteVectorPlate(fz_context* ctx, fz_display_list* list, fz_matrix transform,
                                   const ColourConversion& colours, const PlateInk& ink, const PageFontObjects& fonts,
                                   const PlateGeometry& page, VectorPlateContent& content, PageDeadline& deadline,
                                   const VectorPlateBounds& bounds)
{
    VectorPlateResult result = RunVectorDevice(ctx, list, transform, content.failure, deadline, [&] {
        return NewVectorPlateDevice(ctx, &colours, &ink, &content, bounds);
    });
    content.scratchSamples = {};
    content.scratchRgb = {};
    content.scratchCmyk = {};
    if (result != VectorPlateResult::Written)
        return result;
    VectorPlatePdfContent pdf;
    result = RunVectorDevice(ctx, list, transform, pdf.failure, deadline,
                             [&] { return NewVectorPlatePdfDevice(ctx, &colours, &ink, &fonts, page, &pdf, bounds); });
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
    ReleasedAtEnd(State& state, fz_context* context) : state_(state), context_(context) { }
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
    explicit PageDrawing(fz_context* context) : context(context) { }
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
    int unreadContent = 0;             // content left out: errors and what was not there to read
    std::vector<std::string> notices;  // defects drawn past (PageDefects.h)
    bool earlyEndsChecked = false;
};

PdfFile::~PdfFile()
{
    profiledSpaces_.Release(context_);
    fz_drop_document(context_, document_);
}

PdfRenderer::PdfRenderer(std::size_t storeBytes)
{
    context_ = fz_new_context(memory_.allocator(), nullptr, storeBytes);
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

void PdfRenderer::ChooseWorkingCmyk(PdfFile& file, pdf_document* document)
{
    if (!colours_)
        return;
    // The document keeps the conversion it opened with, whatever is set later.
    file.colours_ = colours_;
    std::optional<std::vector<unsigned char>> bytes = PdfxOutputProfile(context_, document);
    if (!bytes)
        return;
    const std::optional<WorkingProfile> intent =
        WorkingProfile::Of("the PDF/X output intent's profile", std::move(*bytes));
    std::optional<ColourConversion> intoIntent;
    if (intent && outputIntentsUsed_)
        intoIntent = colours_->IntoWorkingCmyk(intent->bytes);
    const bool intoIntentUsed = intoIntent.has_value();
    if (intoIntentUsed)
        file.colours_ = std::move(intoIntent);
    if (!intent || (outputIntentsUsed_ && !intoIntentUsed)) {
        file.colourNotice_ =
            "colour: the profile of the document's PDF/X output intent cannot be used; separated into the "
            "working CMYK profile";
        return;
    }
    const std::string name = "\"" + platform::ToUtf8(intent->description) + "\"";
    file.colourNotice_ = outputIntentsUsed_
                             ? "colour: separated into the document's PDF/X output intent " + name
                             : "colour: separated into the working CMYK profile of the settings, not the "
                               "document's PDF/X output intent " +
                                   name;
}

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
    ChooseWorkingCmyk(*file, document);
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

std::optional<SeparationOutcome> PdfRenderer::Read(PdfFile& file, int pageIndex, int resolution, PageDrawing& drawing,
                                                   PageDeadline& deadline)
{
    using Status = SeparationOutcome::Status;
    firstWarning_[0] = '\0';
    firstDataLoss_[0] = '\0';
    flateEndedEarly_ = false;
    fz_cookie* cookie = deadline.cookie();
    const int countedBefore = cookie->errors + cookie->incomplete;
    fz_device* recorder = nullptr;
    bool read = false;
    bool noMemory = false;
    bool fits = true;
    PlateExtentAsCropBox plateAsPage;
    fz_var(recorder);
    fz_var(read);
    fz_var(noMemory);
    fz_var(fits);
    fz_try(context_)
    {
        // Before MuPDF loads the page, which follows the page's resources
        // however deep they nest, and its fonts, where a Type 3 cycle would
        // recurse until its error stack overflows.
        if (pdf_document* pdf = pdf_document_from_fz_document(context_, file.document_)) {
            pdf_obj* pageObject = pdf_lookup_page_obj(context_, pdf, pageIndex);
            CutType3FontCycles(context_, pageObject, file.type3Cuts_, drawing.notices, deadline.when());
            // Before MuPDF loads a colour space of the page.
            if (colours_)
                file.profiledSpaces_.Prepare(context_, pageObject, *colours(file));
        }
        drawing.page = fz_load_page(context_, file.document_, pageIndex);
        drawing.frame = PlateFrameOfPage(context_, drawing.page, plateBox_);
        plateAsPage.Apply(context_, drawing.page, plateBox_, drawing.frame);
        drawing.bounds = fz_bound_page(context_, drawing.page);
        // A page too large for its plates fails before its content is read.
        fits = resolution <= 0 ||
               PlateFits(drawing.bounds.x1 - drawing.bounds.x0, drawing.bounds.y1 - drawing.bounds.y0, resolution);
        if (fits) {
            drawing.list = fz_new_display_list(context_, drawing.bounds);
            recorder = fz_new_list_device(context_, drawing.list);
            if (pdf_page* page = pdf_page_from_fz_page(context_, drawing.page))
                RunPageForPrint(context_, page, recorder, fz_identity, cookie);
            else
                fz_run_page(context_, drawing.page, recorder, fz_identity, cookie);
            fz_close_device(context_, recorder);
            if (!CollectSpotInks(context_, drawing.list, &drawing.spots, cookie))
                ++cookie->errors;
        }
        read = true;
    }
    fz_always(context_)
    {
        fz_drop_device(context_, recorder);
        plateAsPage.Undo(context_);
    }
    fz_catch(context_)
    {
        NoteError();
        noMemory = fz_caught(context_) == FZ_ERROR_MEMORY;
    }
    fz_flush_warnings(context_);
    drawing.unreadContent = cookie->errors + cookie->incomplete - countedBefore;
    if (!fits)
        return TooLarge(drawing.bounds.x1 - drawing.bounds.x0, drawing.bounds.y1 - drawing.bounds.y0, resolution, 0);
    // What was read before the deadline is only part of the page.
    if (deadline.Passed())
        return SeparationOutcome{Status::WorkLimit, {}};
    if (!read)
        return SeparationOutcome{noMemory ? Status::NoMemory : Status::Unreadable, lastError_};
    return std::nullopt;
}

std::optional<std::vector<std::string>> PdfRenderer::SpotInks(PdfFile& file, int pageIndex, SeparationOutcome* failure,
                                                              std::optional<Deadline> pageDeadline)
{
    SeparationOutcome failed{SeparationOutcome::Status::NoMemory, "the renderer could not be started"};
    if (context_ != nullptr) {
        PageDeadline deadline(pageDeadline.value_or(DeadlineFromNow()));
        memory_.ForgetRefusals();
        PageDrawing drawing(context_);
        const auto unread = Read(file, pageIndex, 0, drawing, deadline);
        if (!unread)
            return std::move(drawing.spots);
        failed = Bounded(*unread, deadline);
    }
    if (failure != nullptr)
        *failure = failed;
    return std::nullopt;
}

std::optional<std::vector<SpotInkColour>> PdfRenderer::SpotInkColours(PdfFile& file, int pageIndex,
                                                                      SeparationOutcome* failure)
{
    SeparationOutcome failed{SeparationOutcome::Status::NoMemory, "the renderer could not be started"};
    if (context_ != nullptr && colours_) {
        PageDeadline deadline(DeadlineFromNow());
        memory_.ForgetRefusals();
        PageDrawing drawing(context_);
        std::optional<SeparationOutcome> unread = Read(file, pageIndex, 0, drawing, deadline);
        std::vector<SpotInkColour> inks;
        bool listed = false;
        fz_var(listed);
        if (!unread) {
            fz_try(context_)
            {
                CollectSpotInkColours(context_, drawing.list, *colours(file), &inks, deadline.cookie());
                listed = true;
            }
            fz_catch(context_) { NoteError(); }
            fz_flush_warnings(context_);
            if (listed && !deadline.Passed())
                return inks;
            unread = SeparationOutcome{SeparationOutcome::Status::Unreadable, lastError_};
        }
        failed = Bounded(*unread, deadline);
    }
    if (failure != nullptr)
        *failure = failed;
    return std::nullopt;
}

std::optional<PdfRenderer::PageCheckResult> PdfRenderer::CheckPage(PdfFile& file, int pageIndex,
                                                                   const PreflightLimits& limits, bool vector,
                                                                   SeparationOutcome* failure)
{
    SeparationOutcome failed{SeparationOutcome::Status::NoMemory, "the renderer could not be started"};
    if (context_ != nullptr && colours_) {
        PageDeadline deadline(DeadlineFromNow());
        memory_.ForgetRefusals();
        PageDrawing drawing(context_);
        std::optional<SeparationOutcome> unread = ReadToSeparate(file, pageIndex, 0, drawing, deadline);
        PageCheckResult result;
        PageFontObjects fonts;
        const ReleasedAtEnd releaseFonts(fonts, context_);
        PageCheck check(limits, *colours_, fonts, drawing.bounds);
        fz_device* device = nullptr;
        const char* obstacle = nullptr;
        bool checked = false;
        bool pastDeadline = false;
        fz_var(device);
        fz_var(obstacle);
        fz_var(checked);
        fz_var(pastDeadline);
        if (!unread) {
            fz_try(context_)
            {
                fonts.Load(context_, pdf_page_from_fz_page(context_, drawing.page));
                device = NewPageCheckDevice(context_, &check);
                fz_run_display_list(context_, drawing.list, device, fz_identity, fz_infinite_rect, deadline.cookie());
                fz_close_device(context_, device);
                CollectSpotInkColours(context_, drawing.list, *colours_, &result.spots, deadline.cookie());
                bool transparency = false;
                if (vector)
                    obstacle = VectorObstacle(context_, drawing.list, deadline.when(), deadline.cookie(), pastDeadline,
                                              transparency);
                checked = true;
            }
            fz_always(context_) { fz_drop_device(context_, device); }
            fz_catch(context_) { NoteError(); }
            fz_flush_warnings(context_);
            if (checked && !pastDeadline && !deadline.Passed()) {
                result.findings = check.Findings(pageIndex, drawing.frame.x0, drawing.frame.y0);
                result.obstacle = obstacle != nullptr ? obstacle : "";
                return result;
            }
            unread = SeparationOutcome{SeparationOutcome::Status::Unreadable, lastError_};
        }
        failed = Bounded(*unread, deadline);
    }
    if (failure != nullptr)
        *failure = failed;
    return std::nullopt;
}

std::optional<SeparationOutcome> PdfRenderer::ReadToSeparate(PdfFile& file, int pageIndex, int resolution,
                                                             PageDrawing& drawing, PageDeadline& deadline)
{
    using Status = SeparationOutcome::Status;
    if (auto unread = Read(file, pageIndex, resolution, drawing, deadline))
        return Bounded(*unread, deadline);
    if (auto lost = DataLost(drawing, deadline))
        return lost;
    if (drawing.unreadContent > 0)
        return SeparationOutcome{Status::Incomplete,
                                 firstWarning_[0] != '\0' ? firstWarning_ : "some of its content cannot be read"};
    return std::nullopt;
}

SeparationOutcome PdfRenderer::Bounded(SeparationOutcome outcome, const PageDeadline& deadline) const
{
    using Status = SeparationOutcome::Status;
    if (outcome.status == Status::Separated)
        return outcome;
    if (deadline.Passed())
        return {Status::WorkLimit, "the page takes longer than the time allowed for one page, " +
                                       std::to_string(pageTimeLimit_.count()) +
                                       (pageTimeLimit_.count() == 1 ? " second" : " seconds")};
    if (memory_.Refused())
        return {Status::NoMemory, "the page needs more memory than the host's memory limit of " + memory_.Describe()};
    return outcome;
}

bool PdfRenderer::PlateFits(double widthInPoints, double heightInPoints, int resolution)
{
    return widthInPoints * resolution / 72.0 <= kLargestPlateSide &&
           heightInPoints * resolution / 72.0 <= kLargestPlateSide;
}

std::optional<SeparationOutcome> PdfRenderer::TooLarge(double widthInPoints, double heightInPoints, int resolution,
                                                       std::size_t bytesPerPixel) const
{
    using Status = SeparationOutcome::Status;
    const double width = widthInPoints * resolution / 72.0;
    const double height = heightInPoints * resolution / 72.0;
    const std::string size =
        Figure(width) + " x " + Figure(height) + " pixels at " + std::to_string(resolution) + " dpi";
    if (!PlateFits(widthInPoints, heightInPoints, resolution))
        return SeparationOutcome{Status::WorkLimit, "its plates would be " + size +
                                                        ", and the host's largest plate is " +
                                                        Figure(kLargestPlateSide) + " pixels a side"};
    const double rowBytes = std::ceil(width) * static_cast<double>(bytesPerPixel);
    if (rowBytes > static_cast<double>(memory_.available()))
        return SeparationOutcome{Status::NoMemory, "its plates would be " + size +
                                                       ", and one row of them takes more "
                                                       "than the host's memory limit of " +
                                                       memory_.Describe()};
    return std::nullopt;
}

std::optional<SeparationOutcome> PdfRenderer::DataLost(PageDrawing& drawing, const PageDeadline& deadline)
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
        ends = CheckEarlyStreamEnds(context_, page->obj, deadline.when());
        checked = true;
    }
    fz_catch(context_) { NoteError(); }
    if (!checked)
        return SeparationOutcome{Status::Incomplete, "premature end of data in flate filter"};
    if (ends.pastDeadline)
        return Bounded({Status::WorkLimit, {}}, deadline);
    if (ends.dataLost)
        return SeparationOutcome{Status::Incomplete, ends.what};
    drawing.notices.push_back(ends.what);
    return std::nullopt;
}

SeparationOutcome PdfRenderer::Separate(PdfFile& file, int pageIndex, int resolution,
                                        const std::vector<std::string>& plateInks, PlateBandSink& sink,
                                        std::optional<Deadline> pageDeadline)
{
    using Status = SeparationOutcome::Status;
    pageNotices_.clear();
    if (context_ == nullptr)
        return {Status::NoMemory, "the renderer could not be started"};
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

    const float scale = static_cast<float>(resolution) / 72.0f;
    const PlateFrame& frame = drawing.frame;
    const fz_rect extent = {static_cast<float>(frame.x0), static_cast<float>(frame.y0), static_cast<float>(frame.x1),
                            static_cast<float>(frame.y1)};
    const fz_irect area = fz_round_rect(fz_transform_rect(extent, fz_scale(scale, scale)));
    PlateGeometry geometry;
    geometry.width = area.x1 - area.x0;
    geometry.height = area.y1 - area.y0;
    geometry.widthInPoints = frame.Width();
    geometry.heightInPoints = frame.Height();
    geometry.resolution = resolution;
    geometry.boxes = frame.boxes;
    if (geometry.width <= 0 || geometry.height <= 0)
        return {Status::Incomplete, "the page has no area"};
    // The page's extent fills the plate's whole pixels, stretched by less
    // than a pixel: without anti-aliasing MuPDF inks a pixel by a sample
    // that, in a last partial row or column, lies beyond the page's edge,
    // so that paint ending there (a path to the edge, a form's or a soft
    // mask's bounding box) would leave that row and column blank.
    const fz_matrix transform =
        fz_concat(fz_concat(fz_translate(-extent.x0, -extent.y0),
                            fz_scale(static_cast<float>(area.x1 - area.x0) / (extent.x1 - extent.x0),
                                     static_cast<float>(area.y1 - area.y0) / (extent.y1 - extent.y0))),
                  fz_translate(static_cast<float>(area.x0), static_cast<float>(area.y0)));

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
    FilterStateRelease release(state, context_);
    const fz_cookie& cookie = *deadline.cookie();
    // Only the first pass can be without spots; a page of no plate's inks has no pass.
    const bool overprints =
        passes.empty() || !passes[0].empty() || DrawOverprints(context_, drawing.list, deadline.cookie());
    sink.Begin(geometry);
    for (int top = 0; top < geometry.height; top += bandRows) {
        const int rows = std::min(bandRows, geometry.height - top);
        for (std::size_t pass = 0; pass < passes.size(); ++pass) {
            state.SetPass(static_cast<int>(pass), &passes[pass]);
            DrawBand(context_, drawing.list, transform, area, top, rows, passes[pass], overprints, state,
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
                return Bounded({Status::Incomplete,
                                firstWarning_[0] != '\0' ? firstWarning_ : "some of its content cannot be drawn"},
                               deadline);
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

VectorSeparation PdfRenderer::SeparateAsVectors(PdfFile& file, int pageIndex, int resolution,
                                                const std::vector<std::string>& plateInks, const VectorPlateSink& sink,
                                                std::optional<Deadline> pageDeadline)
{
    using Status = SeparationOutcome::Status;
    VectorSeparation result;
    pageNotices_.clear();
    if (context_ == nullptr || !colours_) {
        result.outcome = {Status::NoMemory, "the renderer could not be started"};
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
    bool scanned = false;
    bool pastDeadline = false;
    bool transparency = false;
    fz_var(obstacle);
    fz_var(scanned);
    fz_var(pastDeadline);
    fz_var(transparency);
    fz_try(context_)
    {
        obstacle =
            VectorObstacle(context_, drawing.list, deadline.when(), deadline.cookie(), pastDeadline, transparency);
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
        const PlateInk ink(plateInks[i]);
        VectorPlateContent plate;
        // As in Separate: the plate of an ink the page does not use is blank,
        // its drawing nothing.
        const bool blank = ink.processIndex() < 0 &&
                           std::find(drawing.spots.begin(), drawing.spots.end(), plateInks[i]) == drawing.spots.end();
        // The plate, and the files made of it, within the memory left.
        const VectorPlateBounds bounds{deadline.when(), resolution, memory_.available() / 3};
        const VectorPlateResult written = WriteVectorPlate(context_, blank ? nullptr : drawing.list, toCorner,
                                                           *colours(file), ink, fonts, page, plate, deadline, bounds);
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
            result.outcome = {Status::Incomplete,
                              firstWarning_[0] != '\0' ? firstWarning_ : "some of its content cannot be drawn"};
            return result;
        }
        if (result.transparency && plate.pdf.empty() && !blank)
            return fallsBack("transparency with what a plate's PDF file cannot hold");
        imagesResampled = std::max(imagesResampled, plate.imagesResampled);
        sink(i, page, plate);
    }
    if (imagesResampled > 0)
        drawing.notices.push_back(
            "vector plates: " + std::to_string(imagesResampled) + (imagesResampled == 1 ? " image" : " images") +
            " finer than " + std::to_string(2 * resolution) + " dpi written at " + std::to_string(resolution) + " dpi");
    pageNotices_ = std::move(drawing.notices);
    return result;
}

}  // namespace realhost
