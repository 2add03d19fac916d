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
#include "realhost/render/PdfRendererPrivate.h"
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

// MuPDF's warning that an embedded font's program could not be loaded.
constexpr const char* kFontNotLoaded = "ignored error when loading embedded font";

// The reason for a font whose program FreeType refused, from the error
// MuPDF raised for it ("FT_New_Memory_Face(Name): reason"): the font by
// its name.
std::string FontNotLoaded(const char* error)
{
    const char* open = std::strchr(error, '(');
    const char* close = open != nullptr ? std::strstr(open, "): ") : nullptr;
    if (std::strncmp(error, "FT_", 3) != 0 || close == nullptr || close == open + 1)
        return std::string("an embedded font cannot be loaded (") + error + ")";
    return "the embedded font " + std::string(open + 1, close) + " cannot be loaded (FreeType: " + (close + 3) + ")";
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
        "padding truncated image",  // an image's samples end before the image does
        kFontNotLoaded,             // text drawn in a substitute font
        "jbig2dec error",
        "openjpeg error",
    };
    for (const char* loss : kDataLoss)
        if (std::strstr(warning, loss) != nullptr)
            return true;
    return false;
}

// A figure of a page's size: whole units, or three digits for the absurd.
std::string Figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, value < 1e9 ? "%.0f" : "%.3g", value);
    return text;
}

}  // namespace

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
        if (std::strstr(message, kFontNotLoaded) != nullptr && self->lastThrown_[0] != '\0')
            std::snprintf(self->firstDataLoss_, sizeof self->firstDataLoss_, "%s",
                          FontNotLoaded(self->lastThrown_).c_str());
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
    // The check above read every page's dictionary.
    ForgetObjectsRead(*file);
    return status;
}

void PdfRenderer::ForgetObjectsRead(PdfFile& file)
{
    pdf_document* pdf = pdf_document_from_fz_document(context_, file.document_);
    if (pdf == nullptr)
        return;
    // The sections before num_incremental_sections hold what was changed or
    // added; the rest are the file's own and read again when asked for.
    for (int section = pdf->num_incremental_sections; section < pdf->num_xref_sections; ++section) {
        for (pdf_xref_subsec* part = pdf->xref_sections[section].subsec; part != nullptr; part = part->next) {
            for (int i = 0; i < part->len; ++i) {
                pdf_xref_entry& entry = part->table[i];
                if (entry.obj != nullptr && entry.stm_buf == nullptr && pdf_obj_refs(context_, entry.obj) == 1) {
                    pdf_drop_obj(context_, entry.obj);
                    entry.obj = nullptr;
                }
            }
        }
    }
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
    SeparationOutcome failed = NotStarted();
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
    std::vector<SpotInkColour> inks;
    const bool collected =
        ReadThenCollect(file, pageIndex, false, failure, [&](PageDrawing& drawing, PageDeadline& deadline) {
            bool listed = false;
            fz_var(listed);
            fz_try(context_)
            {
                CollectSpotInkColours(context_, drawing.list, *colours(file), &inks, deadline.cookie());
                listed = true;
            }
            fz_catch(context_) { NoteError(); }
            fz_flush_warnings(context_);
            return listed && !deadline.Passed();
        });
    if (!collected)
        return std::nullopt;
    return inks;
}

std::optional<PdfRenderer::PageCheckResult> PdfRenderer::CheckPage(PdfFile& file, int pageIndex,
                                                                   const PreflightLimits& limits, bool vector,
                                                                   SeparationOutcome* failure)
{
    PageCheckResult result;
    const bool collected =
        ReadThenCollect(file, pageIndex, true, failure, [&](PageDrawing& drawing, PageDeadline& deadline) {
            PageFontObjects fonts;
            const ReleasedAtEnd releaseFonts(fonts, context_);
            PageCheck check(limits, *colours_, fonts, drawing.bounds);
            fz_device* device = nullptr;
            const char* obstacle = nullptr;
            std::vector<PageObjectImage> images;
            bool checked = false;
            bool pastDeadline = false;
            fz_var(device);
            fz_var(obstacle);
            fz_var(checked);
            fz_var(pastDeadline);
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
                                              transparency, &images);
                checked = true;
            }
            fz_always(context_) { fz_drop_device(context_, device); }
            fz_catch(context_) { NoteError(); }
            fz_flush_warnings(context_);
            if (!checked || pastDeadline || deadline.Passed())
                return false;
            result.findings = check.Findings(pageIndex, drawing.frame.x0, drawing.frame.y0);
            result.obstacle = obstacle != nullptr ? obstacle : "";
            const PlateFrame& frame = drawing.frame;
            if (obstacle == nullptr)
                for (PageObjectImage& image : images) {
                    image.area = fz_intersect_rect(image.area, frame.Extent());
                    result.objectImages.push_back({DescribeObject(image, frame.x0, frame.y0),
                                                   FindingBox{image.area.x0 - frame.x0, image.area.y0 - frame.y0,
                                                              image.area.x1 - frame.x0, image.area.y1 - frame.y0}});
                }
            return true;
        });
    if (!collected)
        return std::nullopt;
    return result;
}

bool PdfRenderer::ReadThenCollect(PdfFile& file, int pageIndex, bool whole, SeparationOutcome* failure,
                                  const std::function<bool(PageDrawing& drawing, PageDeadline& deadline)>& collect)
{
    SeparationOutcome failed = NotStarted();
    if (context_ != nullptr && colours_) {
        PageDeadline deadline(DeadlineFromNow());
        memory_.ForgetRefusals();
        PageDrawing drawing(context_);
        std::optional<SeparationOutcome> unread =
            whole ? ReadToSeparate(file, pageIndex, 0, drawing, deadline) : Read(file, pageIndex, 0, drawing, deadline);
        if (!unread) {
            if (collect(drawing, deadline))
                return true;
            unread = SeparationOutcome{SeparationOutcome::Status::Unreadable, lastError_};
        }
        failed = Bounded(*unread, deadline);
    }
    if (failure != nullptr)
        *failure = failed;
    return false;
}

std::optional<SeparationOutcome> PdfRenderer::ReadToSeparate(PdfFile& file, int pageIndex, int resolution,
                                                             PageDrawing& drawing, PageDeadline& deadline)
{
    if (auto unread = Read(file, pageIndex, resolution, drawing, deadline))
        return Bounded(*unread, deadline);
    if (auto lost = DataLost(drawing, deadline))
        return lost;
    if (drawing.unreadContent > 0)
        return Incomplete("some of its content cannot be read");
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

SeparationOutcome PdfRenderer::NotStarted()
{
    return {SeparationOutcome::Status::NoMemory, "the renderer could not be started"};
}

SeparationOutcome PdfRenderer::Incomplete(const char* otherwise) const
{
    return {SeparationOutcome::Status::Incomplete, firstWarning_[0] != '\0' ? firstWarning_ : otherwise};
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

}  // namespace realhost
