// The real host: the host core with documents that are PDF files. MuPDF
// reads the documents, lists their inks and renders their separations as EPS
// plates; Ghostscript is the PostScript-to-PDF converter
// "com.adobe.acrobat.ps"; qpdf saves documents, linearized when asked; the
// working CMYK profile comes from the host's settings and is described with
// Little CMS.
//
// Failures the user can meet are host errors with the real host's messages
// (HostMessages.h), raised through the core: inside a plug-in's exception
// frame they resume there; elsewhere they leave as
// hostcore::UnhandledHostError for the host program to report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hostcore/DocumentModel.h"
#include "hostcore/HostCore.h"
#include "realhost/HostMessages.h"
#include "realhost/HostSettings.h"
#include "realhost/ahead/ReadAhead.h"
#include "realhost/conversion/ConverterSettings.h"
#include "realhost/conversion/PostScriptConverter.h"
#include "realhost/files/WholeFile.h"
#include "realhost/measure/TotalInk.h"
#include "realhost/preflight/Finding.h"
#include "realhost/preflight/SpotAliases.h"
#include "realhost/render/PageSeparation.h"
#include "realhost/render/PdfRenderer.h"

namespace realhost {

class RealHost final : public hostcore::DocumentModel {
public:
    explicit RealHost(HostSettings settings = {});
    ~RealHost() override;
    RealHost(const RealHost&) = delete;
    RealHost& operator=(const RealHost&) = delete;

    hostcore::HostCore& core() { return core_; }
    const HostSettings& settings() const { return settings_; }
    const HostMessages& messages() const { return messages_; }

    // Reads the working CMYK profile and the default RGB profile of the
    // settings, separates through them from now on and reports the working
    // profile's description as the working profile. Raises ProfileNotRead
    // when either is no regular file or is larger than kMostProfileBytes,
    // ProfileNotUsable when the working profile cannot be used and
    // RgbProfileNotUsable when the RGB one cannot.
    void LoadWorkingProfile();

    // Opens the PDF file at `path` as a document of the host, owned by the
    // host until closed, with `password` when it needs one (the host keeps no
    // copy). Raises FileNotOpened, DamagedDocument, EncryptedDocument (no
    // password given) or PasswordRefused, naming the file.
    PDDoc OpenDocument(const std::u16string& path, const std::string* password = nullptr);

    // Only these pages of the document (indices from 0) are to be separated:
    // every other page lists no inks, so a plug-in separates nothing there.
    void SelectPages(PDDoc document, std::set<ASInt32> pageIndices);

    void SetRenderMode(RenderMode mode) { settings_.render = mode; }

    // The converter's default settings: prepress plates, with the user's
    // overrides from the host settings.
    ConverterOptions ConverterDefaults() const;

    // What the host is working on, for a progress display.
    struct Progress {
        enum class Step { Separating, Converting };
        Step step = Step::Separating;
        ASInt32 pageIndex = 0;  // the page being separated, or last separated
        ASInt32 pageCount = 0;
        std::string fileName;  // the file being converted
    };
    // Called as each page's separation and each conversion starts.
    void SetProgressListener(std::function<void(const Progress&)> listener) { progressListener_ = std::move(listener); }

    // One plate of a page as it was written to its intermediate file, with
    // the ink it puts on the page.
    struct PlateWritten {
        ASInt32 pageIndex = 0;
        std::string inkName;  // the ink's bytes, as the document names it
        std::filesystem::path intermediateFile;
        double coverage = 0;                       // percent of the page area
        bool blank = true;                         // no ink at all
        bool vector = false;                       // a vector plate, not a picture
        std::optional<ScreenParameters> screen{};  // the plate's halftone screen, when it has one
    };
    // Called after each plate of a separation is written.
    void SetPlateListener(std::function<void(const PlateWritten&)> listener) { plateListener_ = std::move(listener); }

    // Something the user should know about a page's plates, in English: a
    // page that gets raster plates where vector plates were asked for, and
    // why; a defect of the page that readers draw past, and what was done.
    struct Notice {
        ASInt32 pageIndex = 0;
        std::string text;       // "raster plates at 300 dpi: the page holds a soft mask"
        bool totalInk = false;  // the page's total ink is above the limit: a warning about the job
    };
    void SetNoticeListener(std::function<void(const Notice&)> listener) { noticeListener_ = std::move(listener); }
    // How a notice shows an ink's bytes as text: as they are until this is set.
    void SetInkNameShown(std::function<std::string(const std::string&)> shown) { inkNameShown_ = std::move(shown); }

    // The most total ink (TotalInk.h) of a separated page, over all of the
    // page's inks, chosen or not. Above the settings' limit the host also
    // gives notice ("total ink reaches 340 % at (120.5, 64.0) pt, above the
    // limit of 300 %").
    struct PageTotalInk {
        ASInt32 pageIndex = 0;
        TotalInkPeak peak;
    };
    // Called after each page's plates are written.
    void SetTotalInkListener(std::function<void(const PageTotalInk&)> listener)
    {
        totalInkListener_ = std::move(listener);
    }

    // An ink of a page, the colour it stands for and how much of it the page holds.
    struct PageInk {
        std::string name;  // the ink's bytes, as the document names it
        bool process = false;
        std::array<float, 4> cmyk{};          // at full tint, 0 to 1: a spot's alternate in the working CMYK
        std::array<unsigned char, 3> srgb{};  // that colour on screen, through the working profile
        double coverage = 0;                  // percent of the page area, on a coarse raster separation
        bool blank = true;
        // The document's inks that the ink mapping puts on this plate (ink-alias).
        std::vector<std::string> aliases;
    };
    // The page's inks, the process inks first, as PageInks lists them, with
    // their colours; with `measured` also their coverage, from a coarse
    // raster separation. The spots of the page that the ink mapping prints
    // on the process plates go to `inProcess`, when given, with their
    // alternates' colours. Raises as MakeSeparations does.
    std::vector<PageInk> PageInkDetails(PDDocObject& document, ASInt32 pageIndex, bool measured,
                                        std::vector<PageInk>* inProcess = nullptr);

    // Writes the page's proof sheet (realhost/proof/) as a PNG file at
    // `path`: the composite of all of its inks as they will print beside a
    // thumbnail of each plate, labelled with `labelOfInk` of the ink's bytes
    // (UTF-8) and its coverage, under `caption`, the places above the total
    // ink limit outlined, and the page's preflight `findings` (CheckPage)
    // that are warnings, or say that its plates will be pictures, outlined
    // and numbered, with their legend. Raises as MakeSeparations
    // does, and FileNotWritten.
    void WriteProofSheet(PDDocObject& document, ASInt32 pageIndex, const std::filesystem::path& path,
                         const std::string& caption, const std::function<std::string(const std::string&)>& labelOfInk,
                         const std::vector<Finding>& findings = {});

    // The page's preflight findings (realhost/preflight/), from the reading
    // of the page its separation uses: what the page holds, its total ink
    // above the limit, whether its plates will be pictures, and, through
    // `aliases` (the document's pages given in order), spot inks that are
    // one ink under two names. The page's total ink is kept for its
    // separation. Raises as MakeSeparations does.
    std::vector<Finding> CheckPage(PDDocObject& document, ASInt32 pageIndex, SpotAliases& aliases);
    // Checks `pages` of the document before CheckPage asks for them, on the
    // host's threads (Threads()), each with a renderer and a copy of the
    // document of its own, as pages are separated ahead: CheckPage then
    // takes the page's reading and total ink from here. A page no thread
    // checked (a copy that cannot be opened, a page that fails, a stop) is
    // left to CheckPage, which checks it on the host's thread and raises as
    // it does. Raises nothing itself.
    void CheckPagesAhead(PDDocObject& document, const std::vector<ASInt32>& pages);

    // A document saved under its final name: `source` is the file it was
    // converted from (the intermediate plate file), or its own file when it
    // was opened, not converted.
    struct Saved {
        std::filesystem::path source;
        std::filesystem::path target;
    };
    // Called after each save that succeeded.
    void SetSaveListener(std::function<void(const Saved&)> listener) { saveListener_ = std::move(listener); }

    // Asked between the bands and plates of a page and before a saved file
    // gets its name: when it says stop, the work in hand ends without leaving
    // anything half-made and the general error is raised. The read-ahead
    // workers ask it too, from their own threads.
    void SetStopCheck(std::function<bool()> stopRequested)
    {
        StopReadAhead();  // its workers ask the check they began with
        stopRequested_ = std::move(stopRequested);
    }

    // Stops the read-ahead workers, waits for them and drops the pages they
    // made: after it no thread of the host's but the caller's asks the stop
    // check or reads the documents. Whoever owns what the stop check reads
    // calls it before letting that go.
    void StopReadAhead() { readAhead_.reset(); }

    // The page whose failure was raised last, if any.
    std::optional<ASInt32> failedPage() const { return failedPage_; }

    // The host's private working folder, made on first use and removed with
    // the host: converted documents live here until closed.
    const std::filesystem::path& WorkFolder();

    // For tests: every save fails as a full disk would once this many bytes
    // are written; nothing resets it.
    void SimulateDiskFullAfter(std::optional<std::size_t> bytes) { diskFullAfter_ = bytes; }

    // DocumentModel
    ASInt32 PageCount(PDDocObject& document) override;
    bool PageAvailable(PDDocObject& document, ASInt32 pageIndex) override;
    std::vector<PDInkRec> PageInks(PDDocObject& document, ASInt32 pageIndex) override;
    ASBool MakeSeparations(PDDocObject& document, ASInt32 pageIndex, const PDSeparationParams& params) override;
    std::vector<AVConversionToPDFHandler> Converters() override;
    AVConversionStatus Convert(AVConversionToPDFHandler handler, const ASCabObject& settings, ASUns32 flags,
                               const std::u16string& path, PDDoc* document) override;
    void Save(PDDocObject& document, ASUns32 flags, const std::u16string& path) override;
    void Close(PDDocObject& document) override;

private:
    // The bytes of a profile file (InputFile.h), or ProfileNotRead with its reason.
    std::vector<unsigned char> ReadProfile(const std::filesystem::path& path);
    struct RealDocument;
    RealDocument& Real(PDDocObject& document);
    PdfFile& Pdf(RealDocument& document);
    static ASCab DefaultSettings(const char* uniqueId, void* clientData);
    // A plate EPS as the host wrote it. The converter makes a PDF directly
    // only of a file that the host wrote and that is still as it was: any
    // other file, however much it looks like the host's, goes to Ghostscript.
    struct WrittenPlate {
        std::uintmax_t size = 0;
        std::uint32_t crc = 0;   // CRC-32 of the whole file
        HostsPlatePdf pdf;       // a vector plate's PDF, made with it; none for a raster plate
        bool vectorEps = false;  // the file is a vector plate, which Ghostscript may refuse
        void Add(const char* data, std::size_t bytes);
    };
    // The record of the host's own plate EPS `file` when it is still as written.
    const WrittenPlate* OwnPlateAsWritten(const std::filesystem::path& file) const;
    void RememberOwnPlates(const std::vector<const PDPlateRec*>& plates, const std::vector<WrittenPlate>& written);
    // The plug-in converts a page's plates before it asks for another
    // page's: what the host knows of the plate files of every other page
    // goes, with the PDF files kept for their vector plates, so that a long
    // run holds one page's. A plate file converted later is not the host's
    // own any more and goes to Ghostscript.
    void ForgetPlateFilesOfOtherPages(const std::filesystem::path& document, ASInt32 pageIndex);
    // Keeps a vector plate's PDF in the work folder for its conversion.
    void KeepPlatePdf(const std::string& pdf, const std::string& title, WrittenPlate& plate);
    // The bounds of a child process of the host's (BoundedProcess.h): until
    // `deadline`, stopped when asked, with the workers holding still while
    // it is forked.
    ProcessBounds ChildBounds(PdfRenderer::Deadline deadline);
    // Writes qpdf's repaired copy of `file`, which MuPDF refuses, to
    // `repaired`, within a page's time: whether it did.
    bool RepairedByQpdf(const std::filesystem::path& file, const std::filesystem::path& repaired);
    // Converts `input` into `output` within what is left of the page time
    // limit of the page the plate EPS `input` belongs to (PageWorkDeadline),
    // or until `deadline` when given.
    PostScriptConverter::Result ConvertWithinBounds(const std::filesystem::path& input,
                                                    const std::filesystem::path& output,
                                                    const ConverterOptions& options, const WrittenPlate* own,
                                                    std::optional<PdfRenderer::Deadline> deadline = std::nullopt);
    // Raises what ended a conversion of the plate EPS `input` short: a stop,
    // the page time limit, a full disk.
    void RaiseIfCutShort(const PostScriptConverter::Result& result, const std::filesystem::path& input,
                         const std::filesystem::path& output);
    // For the host's vector plate EPS `input` that Ghostscript refused or
    // did not finish (`why`, for the notice): its page's raster plate of the
    // same ink, made now and converted into `output`, and a notice that says
    // so. Not converted when the plate's page is not known or its document
    // is closed.
    PostScriptConverter::Result ConvertRasterPlateInstead(const std::filesystem::path& input,
                                                          const std::filesystem::path& output,
                                                          const ConverterOptions& options, const std::string& why);
    // The screens of plates of `inks` as the settings give them; none
    // when the plates stay contone.
    std::vector<ScreenParameters> PlateScreens(const std::vector<std::string>& inks) const;
    // Finishes the converted PDF `output` of the host's own plate EPS
    // `input` as the settings ask (FinishedPlate.h): marks, polarity,
    // mirror. Raises when it cannot; any other file is left as it is.
    void FinishConvertedPlate(const std::filesystem::path& input, const std::filesystem::path& output);

    // The plates' title: the document's name and the page.
    static std::string PageTitle(const RealDocument& document, ASInt32 pageIndex);
    // When the work of the page must end: the deadline of the page under
    // way, or the page time limit from now for a page not begun before.
    PdfRenderer::Deadline PageWorkDeadline(const std::filesystem::path& document, ASInt32 pageIndex);
    // The page as the plug-in asks for it: prepared ahead, or separated now
    // within `deadline`. The time a worker spent on a page prepared ahead
    // is taken from the page's deadline.
    SeparatedPage PagePlates(RealDocument& document, const PageRequest& request, PdfRenderer::Deadline deadline);
    // The threads a page is separated on: --jobs, else every core the process may use.
    unsigned Threads() const;
    // The pages the plug-in is expected to ask for after `asked`.
    std::vector<PageRequest> Upcoming(RealDocument& document, const PageRequest& asked, unsigned threads);
    // Separates the page into `sink`; raises the page's failure, or the
    // general error when a stop was asked for. `purpose` names the work in a
    // failure for want of memory ("measure the vector plates"). The work
    // ends at `deadline`, by default the page time limit from now.
    void DrawOrRaise(RealDocument& document, ASInt32 pageIndex, int resolution,
                     const std::vector<std::string>& inkNames, PlateBandSink& sink, const char* purpose,
                     std::optional<PdfRenderer::Deadline> deadline = std::nullopt);
    // The page's total ink over all of its inks, from a coarse raster
    // separation that ends at `deadline` (MeasurePageTotalInk), of its
    // `spots` when they are known already; raises as DrawOrRaise does.
    TotalInkGrid MeasureTotalInk(RealDocument& document, ASInt32 pageIndex,
                                 std::optional<PdfRenderer::Deadline> deadline = std::nullopt,
                                 const std::vector<std::string>* spots = nullptr);
    // Whether a separation of the page measures its total ink: wanted, and
    // not measured already by its check.
    bool TotalInkToMeasure(const RealDocument& document, ASInt32 pageIndex) const;
    // Readies a renderer of one of `threads` threads as the host's own is:
    // its colours, box and time limit, and its share of the memory.
    void SetUpWorkerRenderer(PdfRenderer& renderer, unsigned threads) const;
    // The page's inks with their colours, the process inks first.
    std::vector<PageInk> InkColours(RealDocument& document, ASInt32 pageIndex,
                                    std::vector<PageInk>* inProcess = nullptr);
    bool TotalInkWanted() const;
    void ReportTotalInk(ASInt32 pageIndex, const TotalInkPeak& peak);
    // Raises the host error that tells why the page could not be separated.
    [[noreturn]] void RaisePageFailure(RealDocument& document, ASInt32 pageIndex, const SeparationOutcome& outcome);
    void TellNotices(ASInt32 pageIndex, const std::vector<std::string>& notices);
    // Raises the host error of a file that was not saved at `target`.
    [[noreturn]] void RaiseSaveFailure(const SaveResult& result, const std::filesystem::path& target);
    // The page as a failure's message names it: "3 (file: why)".
    static std::string PageSubject(const std::filesystem::path& document, ASInt32 pageIndex, const std::string& detail);

    HostSettings settings_;
    // The date and time of the run, as the plates' labels give it.
    std::string runTime_;
    HostMessages messages_;
    // Declared before the core: the core's documents use it as they close.
    PdfRenderer renderer_;
    hostcore::HostCore core_;
    AVConversionToPDFHandlerRec converter_{};
    // The page a plate file the host wrote belongs to, and its plate.
    struct PlatePage {
        std::filesystem::path document;
        ASInt32 pageIndex = 0;
        RealDocument* source = nullptr;  // while open
        std::string inkName;
        double coverage = 0;
        bool blank = true;
    };
    struct PlateFile {
        PlatePage page;
        std::optional<WrittenPlate> written;  // once its page's plates were all written
    };
    // Each plate file the host wrote, by its path.
    std::map<std::filesystem::path, PlateFile> plateFiles_;
    // The page whose work is under way and when all of it must end: its
    // plates, its total ink and the conversion of each plate share one page
    // time limit (PageWorkDeadline), from the plug-in's asking for its plates.
    struct PageClock {
        std::filesystem::path document;
        ASInt32 pageIndex = -1;
        PdfRenderer::Deadline deadline{};
    };
    PageClock pageClock_;
    // The total ink of each page checked, by document and page, for its separation.
    std::map<std::pair<std::filesystem::path, ASInt32>, TotalInkPeak> checkedTotalInk_;
    // Pages checked ahead (CheckPagesAhead) that CheckPage has not taken yet.
    struct CheckedAhead {
        PdfRenderer::PageCheckResult checked;
        TotalInkPeak peak;
    };
    std::map<std::pair<std::filesystem::path, ASInt32>, CheckedAhead> checkedAhead_;
    std::filesystem::path workFolder_;  // converted documents live here until closed
    std::size_t conversions_ = 0;
    std::size_t platePdfs_ = 0;
    std::optional<std::size_t> diskFullAfter_;
    std::function<void(const Progress&)> progressListener_;
    std::function<void(const PlateWritten&)> plateListener_;
    std::function<void(const Saved&)> saveListener_;
    std::function<void(const Notice&)> noticeListener_;
    std::function<std::string(const std::string&)> inkNameShown_;
    std::function<void(const PageTotalInk&)> totalInkListener_;
    std::function<bool()> stopRequested_;
    Progress progress_;
    std::optional<ASInt32> failedPage_;
    std::optional<ColourConversion> colours_;  // for the read-ahead workers' renderers
    // Last: its workers stop before anything else goes.
    std::unique_ptr<ReadAhead> readAhead_;
};

}  // namespace realhost
