// PDF documents on MuPDF: opening a file, counting its pages, listing the
// colorants of a page, and rendering a page once into all of its
// separations.
//
// MuPDF reports failures with its own long jumps; they are caught inside
// every operation here and come back as results, so that no MuPDF frame is
// ever on the stack when the host raises an error. Single-threaded: one
// renderer serves one host.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct fz_context;
struct fz_document;
struct fz_pixmap;
struct fz_colorspace;

namespace realhost {

class PdfRenderer;

// An open PDF document; closes itself.
class PdfFile {
public:
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;
    ~PdfFile();

private:
    friend class PdfRenderer;
    PdfFile(fz_context* context, fz_document* document) : context_(context), document_(document) {}
    fz_context* context_;
    fz_document* document_;
};

// One page rendered into its separations: for every pixel, one ink coverage
// byte per channel (0 no ink, 255 full ink). Channels are the process inks
// Cyan, Magenta, Yellow and Black, then the page's spot colorants.
class SeparatedPage {
public:
    SeparatedPage(const SeparatedPage&) = delete;
    SeparatedPage& operator=(const SeparatedPage&) = delete;
    ~SeparatedPage();

    int width() const { return width_; }
    int height() const { return height_; }
    double widthInPoints() const { return widthInPoints_; }
    double heightInPoints() const { return heightInPoints_; }
    const std::vector<std::string>& channelNames() const { return channelNames_; }
    // The channel of that ink, or nothing when the page does not use it.
    std::optional<int> ChannelOf(const std::string& inkName) const;
    // Row `y` (0 at the top) of `channel`, one byte per pixel, into `row`.
    void CopyRow(int channel, int y, unsigned char* row) const;

private:
    friend class PdfRenderer;
    SeparatedPage() = default;
    fz_context* context_ = nullptr;
    fz_pixmap* pixmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    double widthInPoints_ = 0;
    double heightInPoints_ = 0;
    std::vector<std::string> channelNames_;
};

class PdfRenderer {
public:
    PdfRenderer();
    ~PdfRenderer();
    PdfRenderer(const PdfRenderer&) = delete;
    PdfRenderer& operator=(const PdfRenderer&) = delete;

    // Renders into the CMYK space of this ICC profile from now on; the
    // documents' own device CMYK is taken to be in it, so process ink values
    // pass unchanged. False when MuPDF cannot use the profile.
    bool SetWorkingProfile(const std::vector<unsigned char>& iccProfile);

    enum class OpenStatus { Opened, Unreadable, Damaged, Encrypted };
    // Opens the PDF file at `path` (UTF-8); `file` holds it when Opened. A
    // file without pages, or with a page that cannot be found, is damaged.
    OpenStatus Open(const std::string& path, std::unique_ptr<PdfFile>& file);

    // Nothing when the document's pages cannot be read.
    std::optional<int> PageCount(PdfFile& file);
    // The page's spot colorants (Separation and DeviceN), without the
    // process inks, "All" and "None", each once, in the document's order.
    // Nothing when the page cannot be read.
    std::optional<std::vector<std::string>> SpotColorants(PdfFile& file, int pageIndex);
    // Renders the page once at `resolution` dots per inch with every spot in
    // a channel of its own and overprint simulated.
    std::unique_ptr<SeparatedPage> Separate(PdfFile& file, int pageIndex, int resolution);

    // MuPDF's message for the last failure.
    const std::string& lastError() const { return lastError_; }

    // The four process inks, in channel order.
    static const std::vector<std::string>& ProcessInks();

private:
    void NoteError();

    fz_context* context_ = nullptr;
    fz_colorspace* workingSpace_ = nullptr;
    std::string lastError_;
};

}  // namespace realhost
