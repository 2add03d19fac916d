// PDF documents on MuPDF: opening a file, counting its pages, listing the
// spot inks of a page and separating a page into plates.
//
// A page is separated as it prints: its print-usage content (annotations by
// their print flags, optional content by its print state) goes once into a
// display list, which is then drawn band by band, without anti-aliasing and
// with every stroke at least a device pixel wide, through the separation
// filter (SeparationFilter.h) into MuPDF's draw device. One draw holds the
// four process inks and a limited number of spots; a page with more spots
// is drawn in several passes. Only a band's worth of pixels is held at any
// time: the plates leave a band at a time through a PlateBandSink.
//
// The work of a page is bounded in time and memory: every step of it, from
// reading the page to the last band or vector plate, ends at the page's
// deadline (PageDeadline.h), and MuPDF's context and our band buffers hold
// no more than the memory limit (MemoryLimit.h). A page larger than the
// host separates fails before any work.
//
// MuPDF reports failures with its own long jumps; they are caught inside
// every operation here and come back as results, so that no MuPDF frame is
// ever on the stack when the host raises an error. Single-threaded: one
// renderer serves one thread; renderers on other threads share nothing
// with it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "realhost/bounds/MemoryLimit.h"
#include "realhost/colour/ColourConversion.h"
#include "realhost/colour/ProfiledSpaces.h"
#include "realhost/page/InkInventory.h"
#include "realhost/platefile/PlateBands.h"
#include "realhost/preflight/Finding.h"
#include "realhost/preflight/PreflightLimits.h"
#include "realhost/render/PageDefects.h"
#include "realhost/render/PlateFrame.h"
#include "realhost/vector/PlateObjectImage.h"
#include "realhost/vector/VectorPlateDevice.h"

struct fz_context;
struct fz_document;
struct pdf_document;

namespace realhost {

class PageDeadline;
class PdfRenderer;

// An open PDF document; closes itself.
class PdfFile {
public:
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;
    ~PdfFile();

    // Which working CMYK profile the document is separated into, when it has
    // a PDF/X output intent ("colour: separated into the document's PDF/X
    // output intent ..."); empty for a document without one.
    const std::string& colourNotice() const { return colourNotice_; }

private:
    friend class PdfRenderer;
    PdfFile(fz_context* context, fz_document* document) : context_(context), document_(document) { }
    fz_context* context_;
    fz_document* document_;
    Type3Cuts type3Cuts_;  // made in the document as its pages were read
    ProfiledSpaces profiledSpaces_;
    // The conversion the document was opened with: into its output intent
    // where that is used, else the renderer's.
    std::optional<ColourConversion> colours_;
    std::string colourNotice_;
};

// How a page's separation ended.
struct SeparationOutcome {
    enum class Status {
        Separated,
        Unreadable,  // the page itself cannot be read
        Incomplete,  // some of the page's content cannot be drawn
        NoMemory,
        WorkLimit,  // the page needs more work than one page is allowed
    };
    Status status = Status::Separated;
    std::string detail;  // what went wrong, in MuPDF's words or ours (English)
};

// How a page's vector plates went, or why the page cannot have them.
struct VectorSeparation {
    SeparationOutcome outcome;
    // What PostScript cannot hold for one ink (VectorPageScan.h); empty
    // when the plates were drawn.
    std::string obstacle;
    // The page holds transparency that each plate's PDF holds and its
    // PostScript cannot: the plates' EPS files must be raster plates.
    bool transparency = false;
    double widthInPoints = 0;
    double heightInPoints = 0;
};

// Takes each vector plate as soon as it is drawn: its index among the inks
// asked for, its size in points and the page's boxes on it, and the plate.
// It may throw; the plate is given back once it returns.
using VectorPlateSink = std::function<void(std::size_t plate, const PlateGeometry& page, const VectorPlateContent&)>;

class PdfRenderer {
public:
    // `storeBytes` bounds what MuPDF keeps of decoded fonts and images for
    // pages to come.
    explicit PdfRenderer(std::size_t storeBytes = kDefaultStoreBytes);
    ~PdfRenderer();
    PdfRenderer(const PdfRenderer&) = delete;
    PdfRenderer& operator=(const PdfRenderer&) = delete;

    // Colours in RGB and Lab reach the plates through `colours` from now on.
    void SetColourConversion(ColourConversion colours) { colours_ = std::move(colours); }
    // The colour conversion set, if any.
    const ColourConversion* colours() const { return colours_ ? &*colours_ : nullptr; }
    // The one the document's pages are separated through: the one set when
    // it was opened, or into its PDF/X output intent where that is used.
    const ColourConversion* colours(const PdfFile& file) const { return file.colours_ ? &*file.colours_ : colours(); }

    // Whether a document's PDF/X output intent, where it has one, is the
    // working CMYK of its separation (the default) or the working CMYK
    // profile of the conversion set is, for documents opened from now on.
    void SetDocumentOutputIntentsUsed(bool used) { outputIntentsUsed_ = used; }

    // The longest one page's drawing may take.
    void SetPageTimeLimit(std::chrono::seconds limit) { pageTimeLimit_ = limit; }

    // When the work of a page begun now must end. A page's raster and vector
    // plates made one after the other share one deadline.
    using Deadline = std::chrono::steady_clock::time_point;
    Deadline DeadlineFromNow() const { return std::chrono::steady_clock::now() + pageTimeLimit_; }

    // The most memory the renderer may hold, in bytes.
    void SetMemoryLimit(std::size_t bytes) { memory_.SetLimit(bytes); }
    // The most the renderer held (its store of decoded fonts and images,
    // its documents, a page's bands while it draws) since ForgetMemoryPeak.
    std::size_t memoryPeak() const { return memory_.peak(); }
    void ForgetMemoryPeak() { memory_.ForgetPeak(); }

    // Pixels of one band, over all the inks of a pass: what one draw holds.
    void SetBandBytes(std::size_t bytes) { bandBytes_ = bytes; }
    // Bands narrower than their budget for want of memory fail the page for
    // want of memory instead: for a renderer with a share of the memory whose
    // plates must be those of one with all of it, band for band.
    void SetBandsOfFullBudgetOnly(bool only) { bandsOfFullBudgetOnly_ = only; }

    // Which of the page's boxes each plate covers from now on (PlateFrame.h).
    void SetPlateBox(PageBox box) { plateBox_ = box; }

    // Spots in one draw, from 1 to kSpotsPerPass; fewer make more passes.
    void SetSpotsPerPass(int spots) { spotsPerPass_ = std::clamp(spots, 1, kSpotsPerPass); }

    enum class OpenStatus { Opened, Unreadable, Damaged, Encrypted, PasswordRefused };
    // Opens the PDF file at `path` (UTF-8); `file` holds it when Opened. A
    // file without pages, or with a page that cannot be found, is damaged. A
    // file that needs a password is Encrypted without one (`password` null)
    // and PasswordRefused with one that opens it neither as its user nor as
    // its owner; a file that opens without one ignores it.
    OpenStatus Open(const std::string& path, std::unique_ptr<PdfFile>& file, const std::string* password = nullptr);

    // Nothing when the document's pages cannot be read.
    std::optional<int> PageCount(PdfFile& file);

    // Lets go of the objects MuPDF read from the file that nothing holds
    // any more. MuPDF keeps every object it has read until the document
    // closes, so a long document would hold every page read so far. What
    // was changed in the document (cut Type 3 cycles, a plate's crop box)
    // stays. Only between pages: nothing may hold an object it borrowed.
    void ForgetObjectsRead(PdfFile& file);

    // The page's spot inks (InkInventory.h). Nothing when the page cannot be
    // read, or not within the page's time or memory, and then `failure`, if
    // given, says why. Content that cannot be drawn still gives the inks of
    // the rest: separating the page is where that fails. The reading ends at
    // `deadline`, by default the page time limit from now.
    std::optional<std::vector<std::string>> SpotInks(PdfFile& file, int pageIndex, SeparationOutcome* failure = nullptr,
                                                     std::optional<Deadline> deadline = std::nullopt);

    // The same inks with the colours they stand for (InkInventory.h), through
    // the colour conversion set; nothing when the page cannot be read, or not
    // within the page's time or memory, or no colour conversion was set, and
    // then `failure`, if given, says why.
    std::optional<std::vector<SpotInkColour>> SpotInkColours(PdfFile& file, int pageIndex,
                                                             SeparationOutcome* failure = nullptr);

    // The page's preflight (PageCheck.h), from the reading its separation
    // uses, with its spot inks and their colours and, with `vector`, what
    // keeps it from vector plates (VectorPageScan.h; empty when nothing
    // does). Boxes are in points from the plates' top left corner. Nothing
    // when the page cannot be read completely, or not within the page's time
    // or memory, or no colour conversion was set, and then `failure`, if
    // given, says why.
    struct PageCheckResult {
        std::vector<Finding> findings;
        std::vector<SpotInkColour> spots;
        std::string obstacle;
        // The objects drawn as images inside the vector plates
        // (PlateObjectImage.h): which, and where.
        struct ObjectImage {
            std::string object;  // DescribeObject's
            FindingBox box;
        };
        std::vector<ObjectImage> objectImages;
    };
    std::optional<PageCheckResult> CheckPage(PdfFile& file, int pageIndex, const PreflightLimits& limits, bool vector,
                                             SeparationOutcome* failure = nullptr);

    // Separates the page at `resolution` dots per inch into one plate per
    // name of `plateInks`, in that order, into `sink`: a process ink, a spot
    // ink of the page, or an ink the page does not use, whose plate is
    // blank. Whatever `sink` raises passes through; on any other failure
    // the sink gets no more calls. The work ends at `deadline`, by default
    // the page time limit from now.
    SeparationOutcome DrawPlates(PdfFile& file, int pageIndex, int resolution,
                                 const std::vector<std::string>& plateInks, PlateBandSink& sink,
                                 std::optional<Deadline> deadline = std::nullopt);

    // The page's plates as vector plates (VectorPlateDevice.h), one for each
    // name of `plateInks`, in that order, as DrawPlates would make them, each
    // to `sink` as it is drawn; none, with the reason in `obstacle`, when the
    // page holds what they cannot. A plate that cannot be written also ends
    // with the reason in `obstacle`, after the plates before it went to the
    // sink: those are to be dropped. Images are written at no more than
    // twice `resolution`. After a failure the sink gets no more. The work
    // ends at `deadline`, by default the page time limit from now.
    VectorSeparation DrawVectorPlates(PdfFile& file, int pageIndex, int resolution,
                                      const std::vector<std::string>& plateInks, const VectorPlateSink& sink,
                                      std::optional<Deadline> deadline = std::nullopt);

    // While one lives, DrawPlates leaves out paint in "All" alone, as it does
    // paint in "None": the page's own ink without its registration marks.
    class RegistrationLeftOut {
    public:
        explicit RegistrationLeftOut(PdfRenderer& renderer) : renderer_(renderer)
        {
            renderer_.registrationLeftOut_ = true;
        }
        ~RegistrationLeftOut() { renderer_.registrationLeftOut_ = false; }
        RegistrationLeftOut(const RegistrationLeftOut&) = delete;
        RegistrationLeftOut& operator=(const RegistrationLeftOut&) = delete;

    private:
        PdfRenderer& renderer_;
    };

    // Each defect that the page separated last was drawn past, and what was
    // done about it (PageDefects.h), in English; also when its vector plates
    // gave way to raster plates.
    const std::vector<std::string>& pageNotices() const { return pageNotices_; }

    // Spots in one draw: MuPDF's draw device holds 32 colorants.
    static constexpr int kSpotsPerPass = 28;
    static constexpr std::size_t kDefaultBandBytes = std::size_t{8} << 20;
    static constexpr std::size_t kDefaultStoreBytes = std::size_t{256} << 20;
    static constexpr std::chrono::seconds kDefaultPageTimeLimit{300};
    static constexpr std::size_t kDefaultMemoryLimit = std::size_t{4} << 30;
    // The longest side of a plate in pixels: a page of 200 inches, the
    // largest a PDF file holds at its default unit, at 5080 dots per inch,
    // the host's highest resolution.
    static constexpr double kLargestPlateSide = 1016000;

private:
    struct PageDrawing;
    // Reads the page's print-usage content into a display list and takes
    // its inks, within the page's deadline; the failure, with the error
    // noted, when the page cannot be read at all, or is too large for plates
    // at `resolution` (when above 0). Content that cannot be read is counted
    // in the drawing.
    std::optional<SeparationOutcome> Read(PdfFile& file, int pageIndex, int resolution, PageDrawing& drawing,
                                          PageDeadline& deadline);
    void NoteError();
    // The working CMYK of `file`'s separation, and the notice that says which.
    void ChooseWorkingCmyk(PdfFile& file, pdf_document* document);
    // Reads the page for separating it; the failure when it cannot be read completely.
    std::optional<SeparationOutcome> ReadToSeparate(PdfFile& file, int pageIndex, int resolution, PageDrawing& drawing,
                                                    PageDeadline& deadline);
    // The failure when what MuPDF warned of so far lost some of the page's
    // drawing; a stream that only lacks its end marker is noted instead.
    // Looking at the streams ends at the deadline, as a page over its time.
    std::optional<SeparationOutcome> DataLost(PageDrawing& drawing, const PageDeadline& deadline);
    // The failure of a page with its true reason: a page past its deadline
    // ran out of time, and one that was refused memory ran out of memory,
    // whatever MuPDF made of what was cut short.
    SeparationOutcome Bounded(SeparationOutcome outcome, const PageDeadline& deadline) const;
    // Reads the page, completely when `whole` (ReadToSeparate), within a
    // deadline of its own, and then runs `collect` on what was read; true
    // when `collect` returns true, which it does when it took what it looks
    // for before the deadline. Otherwise `failure`, when given, says why:
    // the page could not be read, or `collect` failed with the error noted.
    bool ReadThenCollect(PdfFile& file, int pageIndex, bool whole, SeparationOutcome* failure,
                         const std::function<bool(PageDrawing& drawing, PageDeadline& deadline)>& collect);
    // The failure of a renderer without its MuPDF context or its colours.
    static SeparationOutcome NotStarted();
    // The failure of a page that lost some of its content: MuPDF's first
    // warning on it, or `otherwise`.
    SeparationOutcome Incomplete(const char* otherwise) const;
    // The failure of a page too large to separate at `resolution`, before
    // any work: a side beyond the largest plate, or a row of its plates and
    // of one draw (`bytesPerPixel`) beyond the memory limit.
    std::optional<SeparationOutcome> TooLarge(double widthInPoints, double heightInPoints, int resolution,
                                              std::size_t bytesPerPixel) const;
    // DrawPlates' drawing of `list` (the page's display list, or one made of
    // it) for the page `drawing` read: the whole page, or its pixels within
    // `region` alone (in the plate's pixels).
    SeparationOutcome DrawListPlates(PdfFile& file, PageDrawing& drawing, fz_display_list* list, int resolution,
                                     const std::vector<std::string>& plateInks, PlateBandSink& sink,
                                     PageDeadline& deadline, const fz_irect* region = nullptr);
    // The pixels of each of `images` on every plate (PlateObjectImage.h);
    // the failure when they cannot be drawn.
    std::optional<SeparationOutcome> DrawObjectImages(PdfFile& file, PageDrawing& drawing, int resolution,
                                                      const std::vector<std::string>& plateInks,
                                                      const std::vector<PageObjectImage>& images,
                                                      PageDeadline& deadline, std::vector<PlateObjectPixels>& pixels);
    // No side of the page's plates at `resolution` beyond the largest plate.
    static bool PlateFits(double widthInPoints, double heightInPoints, int resolution);
    static void KeepFirstWarning(void* renderer, const char* message);
    static void KeepLastError(void* renderer, const char* message);

    // Before the context, which allocates through it until it goes.
    MemoryLimit memory_{kDefaultMemoryLimit};
    fz_context* context_ = nullptr;
    std::optional<ColourConversion> colours_;
    bool outputIntentsUsed_ = true;
    std::chrono::seconds pageTimeLimit_ = kDefaultPageTimeLimit;
    std::size_t bandBytes_ = kDefaultBandBytes;
    bool bandsOfFullBudgetOnly_ = false;
    int spotsPerPass_ = kSpotsPerPass;
    bool registrationLeftOut_ = false;
    PageBox plateBox_ = PageBox::Crop;
    std::string lastError_;
    std::vector<std::string> pageNotices_;
    // MuPDF reads damaged streams as far as they go and warns; the first
    // warning of a page that says data was lost is why the page is
    // incomplete. Plain storage, written from inside MuPDF.
    char firstWarning_[512] = {};
    char firstDataLoss_[512] = {};
    char lastThrown_[512] = {};  // the last error MuPDF raised, caught or not
    bool dataLost_ = false;      // on any page read so far
    // A Flate stream of the page ended without its end marker: whether it
    // lost data is decided by looking at the page's streams.
    bool flateEndedEarly_ = false;
};

}  // namespace realhost
