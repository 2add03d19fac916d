/*
 * Opens PDF files with MuPDF and renders a page into one interleaved pixmap that holds the process
 * inks and the page's spots. The renderer owns the one context that open files and separated pages
 * point to and use in their destructors, so it must outlive both. MuPDF reports errors by long
 * jumps: each operation catches them itself, and a flag or value set inside its try block tells
 * afterwards whether the work was done. A working profile applies to the pages separated after it
 * is set.
 */
#include "realhost/PdfRenderer.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace realhost {
namespace {

using SetDefaultsProc = void (*)(fz_context*, fz_device*, fz_default_colorspaces*);

// The draw device's own procedure, called after the working space is put in.
SetDefaultsProc gDrawDeviceSetDefaults = nullptr;

// A page's device CMYK is the working CMYK: colours already given in process
// inks keep their values, everything else is converted into the working space.
void UseWorkingSpaceAsDeviceCmyk(fz_context* context, fz_device* device, fz_default_colorspaces* defaults)
{
    // The procedure's signature has no place for the renderer, so SetWorkingProfile leaves the
    // space in the context's user pointer. It is null until a profile has been accepted, and the
    // page's defaults then pass on as they are.
    auto* working = static_cast<fz_colorspace*>(fz_user_context(context));
    if (working != nullptr && defaults != nullptr)
        fz_set_default_cmyk(context, defaults, working);
    // The draw device still has to take in the defaults; Separate saved its procedure before
    // putting this function in its place.
    gDrawDeviceSetDefaults(context, device, defaults);
}

void IgnoreMessage(void*, const char*) {}

bool IsReservedColorant(const char* name)
{
    // The match is exact, case included, so "black" would count as a spot.
    static const char* const kReserved[] = {"Cyan", "Magenta", "Yellow", "Black", "All", "None"};
    for (const char* reserved : kReserved)
        if (std::string_view(reserved) == name)
            return true;
    return false;
}

}  // namespace

PdfFile::~PdfFile() { fz_drop_document(context_, document_); }

SeparatedPage::~SeparatedPage() { fz_drop_pixmap(context_, pixmap_); }

std::optional<int> SeparatedPage::ChannelOf(const std::string& inkName) const
{
    // The search starts at channel 0, so a process ink is found at 0 to 3 before any spot of the
    // same name further on.
    for (std::size_t channel = 0; channel < channelNames_.size(); ++channel)
        if (channelNames_[channel] == inkName)
            return static_cast<int>(channel);
    return std::nullopt;
}

void SeparatedPage::CopyRow(int channel, int y, unsigned char* row) const
{
    const int components = fz_pixmap_components(context_, pixmap_);
    // The samples of one pixel lie side by side, one byte per channel. With five channels, channel
    // 4 of pixel 10 is byte 10 * 5 + 4 = 54 of its row. Neither channel nor y is checked here, and
    // the caller's row must hold width_ bytes.
    const unsigned char* source =
        fz_pixmap_samples(context_, pixmap_) + static_cast<std::ptrdiff_t>(y) * fz_pixmap_stride(context_, pixmap_);
    for (int x = 0; x < width_; ++x)
        row[x] = source[static_cast<std::ptrdiff_t>(x) * components + channel];
}

const std::vector<std::string>& PdfRenderer::ProcessInks()
{
    // This is the component order of a CMYK pixmap, so an index into this list is also the channel
    // number for CopyRow.
    static const std::vector<std::string> inks = {"Cyan", "Magenta", "Yellow", "Black"};
    return inks;
}

PdfRenderer::PdfRenderer()
{
    context_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    // Without a context SetWorkingProfile returns false and Open returns Damaged, so no PdfFile
    // comes into being and the operations that take one need no check of their own.
    if (context_ == nullptr)
        return;
    // MuPDF would print its warnings (repaired files and the like) to the
    // terminal; the host reports failures itself.
    fz_set_warning_callback(context_, IgnoreMessage, nullptr);
    fz_set_error_callback(context_, IgnoreMessage, nullptr);
}

PdfRenderer::~PdfRenderer()
{
    if (context_ == nullptr)
        return;
    // The space is released through the context, so it has to go first.
    fz_drop_colorspace(context_, workingSpace_);
    fz_drop_context(context_);
}

// Called from the catch blocks, while the context still holds the caught message; the copy
// outlasts later MuPDF calls.
void PdfRenderer::NoteError() { lastError_ = fz_caught_message(context_); }

bool PdfRenderer::SetWorkingProfile(const std::vector<unsigned char>& iccProfile)
{
    if (context_ == nullptr)
        return false;
    fz_buffer* buffer = nullptr;
    fz_colorspace* space = nullptr;
    // After a long jump, a local changed inside the try block may have lost its new value; fz_var
    // keeps it readable in the always and catch blocks and after them.
    fz_var(buffer);
    fz_var(space);
    bool made = false;
    fz_var(made);
    fz_try(context_)
    {
        buffer = fz_new_buffer_from_copied_data(context_, iccProfile.data(), iccProfile.size());
        space = fz_new_icc_colorspace(context_, FZ_COLORSPACE_CMYK, 0, "Working CMYK", buffer);
        made = true;
    }
    fz_always(context_) { fz_drop_buffer(context_, buffer); }
    fz_catch(context_)
    {
        NoteError();
    }
    if (!made)
        return false;
    // The earlier space is dropped only once the new one exists, so a refused profile leaves the
    // earlier one in use.
    fz_drop_colorspace(context_, workingSpace_);
    workingSpace_ = space;
    fz_set_user_context(context_, workingSpace_);
    return true;
}

PdfRenderer::OpenStatus PdfRenderer::Open(const std::string& path, std::unique_ptr<PdfFile>& file)
{
    if (context_ == nullptr)
        return OpenStatus::Damaged;
    // Tells a file that cannot be opened from one that MuPDF cannot parse, which comes back as
    // Damaged. MuPDF has no part in this failure, so the message is set by hand.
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
        if (pdf_needs_password(context_, document) && !pdf_authenticate_password(context_, document, "")) {
            status = OpenStatus::Encrypted;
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
    if (status != OpenStatus::Opened) {
        // A document may be open even though the status is not Opened, as with an encrypted file.
        // No PdfFile owns it yet, so it is dropped here.
        fz_drop_document(context_, document ? &document->super : nullptr);
        return status;
    }
    file.reset(new PdfFile(context_, &document->super));
    return status;
}

std::optional<int> PdfRenderer::PageCount(PdfFile& file)
{
    // A count of -1 marks failure, so that a document with 0 pages still gives a count.
    int count = -1;
    fz_var(count);
    fz_try(context_) { count = fz_count_pages(context_, file.document_); }
    fz_catch(context_) { NoteError(); }
    if (count < 0)
        return std::nullopt;
    return count;
}

std::optional<std::vector<std::string>> PdfRenderer::SpotColorants(PdfFile& file, int pageIndex)
{
    fz_page* page = nullptr;
    fz_separations* separations = nullptr;
    fz_var(page);
    fz_var(separations);
    // Filled inside the try block, so kept to plain storage there.
    char names[FZ_MAX_SEPARATIONS][256];
    int count = 0;
    bool read = false;
    fz_var(count);
    fz_var(read);
    fz_try(context_)
    {
        page = fz_load_page(context_, file.document_, pageIndex);
        separations = fz_page_separations(context_, page);
        const int total = separations ? fz_count_separations(context_, separations) : 0;
        for (int i = 0; i < total && count < FZ_MAX_SEPARATIONS; ++i) {
            const char* name = fz_separation_name(context_, separations, i);
            if (name == nullptr || IsReservedColorant(name))
                continue;
            // Names are cut to 255 bytes, here and in Separate alike, so a long name listed here
            // still matches its channel name there.
            std::snprintf(names[count++], sizeof names[0], "%s", name);
        }
        read = true;
    }
    fz_always(context_)
    {
        fz_drop_separations(context_, separations);
        fz_drop_page(context_, page);
    }
    fz_catch(context_) { NoteError(); }
    if (!read)
        return std::nullopt;
    std::vector<std::string> spots;
    // The strings are built only now because a long jump out of the try block would skip their
    // destructors. A name that occurs twice keeps its first place.
    for (int i = 0; i < count; ++i)
        if (std::find(spots.begin(), spots.end(), names[i]) == spots.end())
            spots.emplace_back(names[i]);
    return spots;
}

std::unique_ptr<SeparatedPage> PdfRenderer::Separate(PdfFile& file, int pageIndex, int resolution)
{
    fz_page* page = nullptr;
    fz_separations* separations = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    fz_var(page);
    fz_var(separations);
    fz_var(pixmap);
    fz_var(device);
    char names[FZ_MAX_SEPARATIONS][256];
    int spotCount = 0;
    fz_rect bounds{};
    bool rendered = false;
    fz_var(spotCount);
    fz_var(bounds);
    fz_var(rendered);
    fz_try(context_)
    {
        page = fz_load_page(context_, file.document_, pageIndex);
        separations = fz_page_separations(context_, page);
        if (separations == nullptr) {
            // No spots: an empty set still makes MuPDF simulate overprint.
            separations = fz_new_separations(context_, 0);
        }
        const int total = fz_count_separations(context_, separations);
        // Unlike in SpotColorants, no name is left out: the pixmap gets one channel for each
        // separation, so separation i must stay the name of channel 4 + i.
        for (int i = 0; i < total; ++i) {
            fz_set_separation_behavior(context_, separations, i, FZ_SEPARATION_SPOT);
            std::snprintf(names[spotCount++], sizeof names[0], "%s", fz_separation_name(context_, separations, i));
        }
        bounds = fz_bound_page(context_, page);
        // PDF units are 1/72 inch. At 300 dots per inch the scale is about 4.167, and a page of
        // 612 by 792 points becomes 2550 by 3300 pixels.
        const float scale = static_cast<float>(resolution) / 72.0f;
        const fz_matrix transform = fz_scale(scale, scale);
        const fz_irect area = fz_round_rect(fz_transform_rect(bounds, transform));
        fz_colorspace* target = workingSpace_ != nullptr ? workingSpace_ : fz_device_cmyk(context_);
        pixmap = fz_new_pixmap_with_bbox(context_, target, area, separations, 0);
        fz_clear_pixmap(context_, pixmap);  // no ink anywhere
        device = fz_new_draw_device(context_, transform, pixmap);
        // The device's own procedure is saved and replaced before the page runs, since running the
        // page is what hands the device its default colour spaces. The saved pointer is a global,
        // which relies on rendering in one thread.
        gDrawDeviceSetDefaults = device->set_default_colorspaces;
        device->set_default_colorspaces = UseWorkingSpaceAsDeviceCmyk;
        // The device already carries the scale, so the page runs with the identity; passing the
        // transform here as well would scale it twice.
        fz_run_page(context_, page, device, fz_identity, nullptr);
        fz_close_device(context_, device);
        // Set only after the device has closed, so an error while closing also counts as a failed
        // page.
        rendered = true;
    }
    fz_always(context_)
    {
        // The pixmap is not dropped with the rest: on success it passes to the SeparatedPage, and
        // on failure it is dropped below.
        fz_drop_device(context_, device);
        fz_drop_separations(context_, separations);
        fz_drop_page(context_, page);
    }
    fz_catch(context_) { NoteError(); }
    if (!rendered) {
        fz_drop_pixmap(context_, pixmap);
        return nullptr;
    }

    std::unique_ptr<SeparatedPage> separated(new SeparatedPage());
    separated->context_ = context_;
    separated->pixmap_ = pixmap;
    separated->width_ = fz_pixmap_width(context_, pixmap);
    separated->height_ = fz_pixmap_height(context_, pixmap);
    // The size in points comes from the page's bounds, not from the pixels, which are rounded to
    // whole ones: a width of 595.276 points at 300 dots per inch takes 2481 pixels but stays
    // 595.276 here.
    separated->widthInPoints_ = bounds.x1 - bounds.x0;
    separated->heightInPoints_ = bounds.y1 - bounds.y0;
    separated->channelNames_ = ProcessInks();
    for (int i = 0; i < spotCount; ++i)
        separated->channelNames_.emplace_back(names[i]);
    return separated;
}

}  // namespace realhost
