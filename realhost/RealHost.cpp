#include "realhost/RealHost.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "consolebridge/InkNames.h"
#include "platform/Platform.h"
#include "realhost/colour/WorkingProfile.h"
#include "realhost/conversion/PdfSaver.h"
#include "realhost/conversion/PostScriptConverter.h"
#include "realhost/page/InkInventory.h"
#include "realhost/platefile/PlateEps.h"
#include "realhost/proof/ProofSheet.h"
#include "realhost/raster/CoverageTee.h"
#include "realhost/raster/WorkerPool.h"

namespace realhost {

// A document of the real host: a PDF file, read with MuPDF when first asked.
struct RealHost::RealDocument final : PDDocObject {
    std::filesystem::path pdfFile;
    std::unique_ptr<PdfFile> pdf;
    std::map<ASInt32, std::vector<std::string>> listedInks;  // each page's inks as the host listed them
    bool hostFile = false;                // made by the converter in the host's work folder: removed at close
    std::filesystem::path convertedFrom;  // the PostScript file it was converted from
    std::optional<std::set<ASInt32>> selectedPages;  // nothing: every page
};

namespace {

std::optional<std::vector<unsigned char>> ReadProfile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof())
        return std::nullopt;
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

std::filesystem::path PathOf(const std::u16string& text) { return std::filesystem::path(Utf8(text)); }

std::string DisplayName(const std::filesystem::path& path) { return path.string(); }

// Passes a page's bands on and measures their total ink on the way: every
// plane counts.
class TotalInkTee final : public PlateBandSink {
public:
    explicit TotalInkTee(PlateBandSink& next) : next_(next) { }

    void Begin(const PlateGeometry& geometry) override
    {
        grid_.emplace(geometry);
        next_.Begin(geometry);
    }
    void Band(const PlateBand& band) override
    {
        next_.Band(band);  // the next one asks whether to stop first
        grid_->AddBand(band);
    }
    void End() override { next_.End(); }

    const TotalInkGrid& grid() const { return *grid_; }  // once begun

private:
    PlateBandSink& next_;
    std::optional<TotalInkGrid> grid_;
};

// "total ink reaches 340 % at (120.5, 64.0) pt, above the limit of 300 %"
std::string TotalInkNotice(const TotalInkPeak& peak, int limit)
{
    char text[160];
    std::snprintf(text, sizeof text, "total ink reaches %.0f %% at (%.1f, %.1f) pt, above the limit of %d %%",
                  peak.percent, peak.x, peak.y, limit);
    return text;
}

// A proof sheet is for the eye: about 1400 pixels along the page's longer
// side, from 36 to 150 dots per inch.
int ProofResolution(const PlateGeometry& page)
{
    const double longer = std::max(page.widthInPoints, page.heightInPoints);
    return longer > 0 ? std::clamp(static_cast<int>(1400 * 72 / longer), 36, 150) : 72;
}

// What Ghostscript gave as its error ("limitcheck in definefont"), or a
// word for none. It may quote the file: printable ASCII only, and short.
std::string GhostscriptError(const std::string& diagnostics)
{
    const std::size_t at = diagnostics.find("Error: ");
    if (at == std::string::npos)
        return "Ghostscript refused it";
    std::string error = diagnostics.substr(at + 7, diagnostics.find('\n', at) - (at + 7));
    if (!error.empty() && error.front() == '/')
        error.erase(0, 1);
    constexpr std::size_t kLongest = 100;
    if (error.size() > kLongest)
        error = error.substr(0, kLongest) + "...";
    for (char& character : error)
        if (character < 0x20 || character > 0x7E)
            character = '?';
    return "Ghostscript: " + error;
}

}  // namespace

RealHost::RealHost(HostSettings settings) : settings_(std::move(settings)), messages_(settings_.language)
{
    core_.SetDocumentModel(this);
    messages_.Install(core_);
    converter_.uniqueID = PostScriptConverter::kUniqueId;
    converter_.defaultSettings = &RealHost::DefaultSettings;
    converter_.clientData = this;
    renderer_.SetPlateBox(settings_.plateBox);
}

RealHost::~RealHost()
{
    readAhead_.reset();
    core_.SetDocumentModel(nullptr);
    if (!workFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(workFolder_, ignored);
    }
}

void RealHost::LoadWorkingProfile()
{
    const std::optional<WorkingProfile> profile = WorkingProfile::Load(settings_.workingProfile);
    if (!profile)
        messages_.RaiseWithSubject(core_, HostFailure::ProfileNotUsable, DisplayName(settings_.workingProfile));
    const std::optional<std::vector<unsigned char>> rgbProfile = ReadProfile(settings_.defaultRgbProfile);
    std::optional<ColourConversion> colours;
    if (rgbProfile)
        colours = ColourConversion::Create(profile->bytes, *rgbProfile);
    if (!colours)
        messages_.RaiseWithSubject(core_, HostFailure::ProfileNotUsable, DisplayName(settings_.defaultRgbProfile));
    renderer_.SetColourConversion(*colours);
    renderer_.SetPageTimeLimit(std::chrono::seconds(settings_.pageTimeLimit));
    renderer_.SetMemoryLimit(settings_.memoryLimit);
    colours_ = std::move(colours);
    core_.SetWorkingProfileDescription(profile->description);
}

PDDoc RealHost::OpenDocument(const std::u16string& path, const std::string* password)
{
    messages_.Install(core_);
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(PathOf(path), error);
    const std::string shown = DisplayName(PathOf(path));
    if (error || !std::filesystem::is_regular_file(file, error))
        messages_.RaiseWithSubject(core_, HostFailure::FileNotOpened, shown);

    std::unique_ptr<PdfFile> pdf;
    switch (renderer_.Open(file.string(), pdf, password)) {
    case PdfRenderer::OpenStatus::Opened:
        break;
    case PdfRenderer::OpenStatus::Unreadable:
        messages_.RaiseWithSubject(core_, HostFailure::FileNotOpened, shown);
    case PdfRenderer::OpenStatus::Encrypted:
        messages_.RaiseWithSubject(core_, HostFailure::EncryptedDocument, shown);
    case PdfRenderer::OpenStatus::PasswordRefused:
        messages_.RaiseWithSubject(core_, HostFailure::PasswordRefused, shown);
    case PdfRenderer::OpenStatus::Damaged:
        messages_.RaiseWithSubject(core_, HostFailure::DamagedDocument, shown);
    }

    auto document = std::make_unique<RealDocument>();
    document->path = platform::FromUtf8(file.string());
    document->pdfFile = file;
    document->pdf = std::move(pdf);
    document->file = core_.AttachDocumentFile(document->path);
    return core_.AdoptDocument(std::move(document));
}

void RealHost::SelectPages(PDDoc document, std::set<ASInt32> pageIndices)
{
    Real(core_.Document(document)).selectedPages = std::move(pageIndices);
}

ConverterOptions RealHost::ConverterDefaults() const
{
    ConverterOptions options = DefaultConverterOptions();
    for (const auto& [option, value] : settings_.converterOverrides)
        options[option] = value;
    return options;
}

ASCab RealHost::DefaultSettings(const char* uniqueId, void* clientData)
{
    auto* host = static_cast<RealHost*>(clientData);
    if (host == nullptr || uniqueId == nullptr || std::strcmp(uniqueId, PostScriptConverter::kUniqueId) != 0)
        return nullptr;
    ASCab cabinet = host->core_.NewCabinet();
    if (cabinet == nullptr)
        return nullptr;
    for (const auto& [option, value] : host->ConverterDefaults())
        host->core_.Cabinet(cabinet).entries[option] = value;
    return cabinet;
}

RealHost::RealDocument& RealHost::Real(PDDocObject& document)
{
    auto* real = dynamic_cast<RealDocument*>(&document);
    if (real == nullptr)
        core_.Raise(hostcore::kErrorBadDocument);
    return *real;
}

PdfFile& RealHost::Pdf(RealDocument& document)
{
    if (!document.pdf) {
        std::unique_ptr<PdfFile> pdf;
        const auto status = renderer_.Open(document.pdfFile.string(), pdf);
        if (status == PdfRenderer::OpenStatus::Encrypted)
            messages_.RaiseWithSubject(core_, HostFailure::EncryptedDocument, DisplayName(document.pdfFile));
        if (status != PdfRenderer::OpenStatus::Opened)
            messages_.RaiseWithSubject(core_, HostFailure::DamagedDocument, DisplayName(document.pdfFile));
        document.pdf = std::move(pdf);
    }
    return *document.pdf;
}

const std::filesystem::path& RealHost::WorkFolder()
{
    if (workFolder_.empty()) {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "tarnwick-host-XXXXXX").string();
        if (error || mkdtemp(pattern.data()) == nullptr)
            messages_.RaiseWithSubject(core_, HostFailure::FolderNotWritable,
                                       DisplayName(std::filesystem::temp_directory_path(error)));
        workFolder_ = pattern;
    }
    return workFolder_;
}

ASInt32 RealHost::PageCount(PDDocObject& document)
{
    RealDocument& real = Real(document);
    const std::optional<int> count = renderer_.PageCount(Pdf(real));
    if (!count)
        messages_.RaiseWithSubject(core_, HostFailure::DamagedDocument, DisplayName(real.pdfFile));
    return *count;
}

bool RealHost::PageAvailable(PDDocObject& document, ASInt32 pageIndex)
{
    return pageIndex >= 0 && pageIndex < PageCount(document);
}

std::vector<PDInkRec> RealHost::PageInks(PDDocObject& document, ASInt32 pageIndex)
{
    messages_.Install(core_);
    RealDocument& real = Real(document);
    if (real.selectedPages && !real.selectedPages->contains(pageIndex))
        return {};
    SeparationOutcome failure;
    const auto spots = renderer_.SpotInks(Pdf(real), pageIndex, &failure);
    if (!spots)
        RaisePageFailure(real, pageIndex, failure);

    std::vector<std::string> names = ProcessInkNames();
    names.insert(names.end(), spots->begin(), spots->end());
    real.listedInks[pageIndex] = names;
    std::vector<PDInkRec> inks;
    for (const std::string& name : names) {
        PDInkRec ink;
        std::memset(&ink, 0, sizeof ink);
        ink.size = sizeof ink;
        ink.inkName = core_.AtomFromString(name.c_str());
        // The host's own fields: whether this is a process ink.
        ink.hostFields[0] = inks.size() < ProcessInkNames().size() ? 1 : 0;
        inks.push_back(ink);
    }
    return inks;
}

ASBool RealHost::MakeSeparations(PDDocObject& document, ASInt32 pageIndex, const PDSeparationParams& params)
{
    messages_.Install(core_);
    failedPage_.reset();  // a failure of this call names its own page, or none
    RealDocument& real = Real(document);
    if (params.plateCount < 0 || (params.plateCount > 0 && params.plates == nullptr))
        core_.Raise(hostcore::kErrorBadParameter);
    std::vector<const PDPlateRec*> plates;
    for (ASInt32 i = 0; i < params.plateCount; ++i) {
        const PDPlateRec* plate = params.plates[i];
        if (plate == nullptr || plate->stream == nullptr)
            core_.Raise(hostcore::kErrorBadParameter);
        plates.push_back(plate);
    }

    if (progressListener_) {
        progress_ = {Progress::Step::Separating, pageIndex, PageCount(document), {}};
        progressListener_(progress_);
    }
    std::vector<std::string> inkNames;
    std::vector<EpsSink> sinks;
    std::vector<WrittenPlate> written(plates.size());
    for (std::size_t i = 0; i < plates.size(); ++i) {
        std::string inkName = core_.AtomString(plates[i]->inkName);
        // A write that fails names the plate's file.
        std::string shown = plates[i]->file != nullptr ? Utf8(core_.File(plates[i]->file).path) : inkName;
        ASStm stream = plates[i]->stream;
        WrittenPlate* record = &written[i];
        if (plates[i]->file != nullptr)
            platePages_[PathOf(core_.File(plates[i]->file).path)] = {real.pdfFile, pageIndex, &real, inkName};
        sinks.push_back([this, stream, shown, record](const char* data, std::size_t size) {
            messages_.NameSubject(core_, HostFailure::DiskFull, shown);
            messages_.NameSubject(core_, HostFailure::FileNotWritten, shown);
            core_.WriteToStream(stream, data, size);
            record->Add(data, size);
        });
        inkNames.push_back(std::move(inkName));
    }
    PageRequest request;
    request.document = real.pdfFile;
    request.pageIndex = pageIndex;
    request.resolution = settings_.resolution;
    request.vector = settings_.render != RenderMode::Raster;
    request.measure = static_cast<bool>(plateListener_);
    request.inks = std::move(inkNames);
    request.title = PageTitle(real, pageIndex);
    const SeparatedPage page = Separated(real, request);

    // Of a page that did not separate, only why it got raster plates.
    if (page.stopped || page.outcome.status != SeparationOutcome::Status::Separated) {
        if (!page.notice.empty())
            TellNotices(pageIndex, {page.notice});
    } else {
        TellNotices(pageIndex, page.pageNotices);
    }
    if (page.stopped)
        core_.Raise(hostcore::kErrorGeneral);
    if (page.vector)
        for (std::size_t i = 0; i < plates.size(); ++i)
            KeepPlatePdf(page.platePdfs[i], PlateDescriptionOf(request, i).title, written[i]);
    // The plates' files, in the pieces and the order they were made.
    std::vector<std::size_t> writtenBytes(plates.size(), 0);
    for (const SeparatedPage::Write& write : page.writes) {
        sinks[write.plate](page.files[write.plate].data() + writtenBytes[write.plate], write.size);
        writtenBytes[write.plate] += write.size;
    }
    if (page.outcome.status != SeparationOutcome::Status::Separated)
        RaisePageFailure(real, pageIndex, page.outcome);
    for (WrittenPlate& plate : written)
        plate.vectorEps = page.vector && !page.rasterEps;
    RememberOwnPlates(plates, written);
    if (plateListener_) {
        for (std::size_t i = 0; i < plates.size(); ++i) {
            const std::filesystem::path file =
                plates[i]->file != nullptr ? PathOf(core_.File(plates[i]->file).path) : std::filesystem::path();
            plateListener_(
                {pageIndex, request.inks[i], file, page.measures[i].coverage, page.measures[i].blank, page.vector});
            if (plates[i]->file != nullptr) {
                platePages_[file].coverage = page.measures[i].coverage;
                platePages_[file].blank = page.measures[i].blank;
            }
        }
    }
    // The plates asked for are exact; the total ink needs every ink of the page.
    if (TotalInkWanted()) {
        const auto checked = checkedTotalInk_.find({real.pdfFile, pageIndex});
        ReportTotalInk(pageIndex, checked != checkedTotalInk_.end()
                                      ? checked->second
                                      : MeasureTotalInk(real, pageIndex, renderer_.DeadlineFromNow()).Peak());
    }
    messages_.Install(core_);
    return kASTrue;
}

std::vector<Finding> RealHost::CheckPage(PDDocObject& document, ASInt32 pageIndex, SpotAliases& aliases)
{
    messages_.Install(core_);
    RealDocument& real = Real(document);
    SeparationOutcome failure;
    const bool vector = settings_.render != RenderMode::Raster;
    std::optional<PdfRenderer::PageCheckResult> checked =
        renderer_.CheckPage(Pdf(real), pageIndex, settings_.preflight, vector, &failure);
    if (!checked)
        RaisePageFailure(real, pageIndex, failure);
    std::vector<Finding> findings = std::move(checked->findings);
    const TotalInkPeak peak = MeasureTotalInk(real, pageIndex).Peak();
    checkedTotalInk_[{real.pdfFile, pageIndex}] = peak;
    // What the notice says is what counts: 300.4 % is not above 300 %.
    if (settings_.totalInkLimit > 0 && std::round(peak.percent) > settings_.totalInkLimit)
        findings.push_back({pageIndex, FindingKind::TotalInk, SeverityOf(FindingKind::TotalInk),
                            TotalInkNotice(peak, settings_.totalInkLimit),
                            FindingBox{peak.x - 1.5, peak.y - 1.5, peak.x + 1.5, peak.y + 1.5}});
    for (Finding& alias : aliases.AddPage(pageIndex, checked->spots))
        findings.push_back(std::move(alias));
    if (!checked->obstacle.empty())
        findings.push_back({pageIndex, FindingKind::RasterPlates, SeverityOf(FindingKind::RasterPlates),
                            "its plates will be pictures at " + std::to_string(settings_.resolution) +
                                " dpi: the page holds " + checked->obstacle,
                            std::nullopt});
    messages_.Install(core_);
    return findings;
}

void RealHost::RememberOwnPlates(const std::vector<const PDPlateRec*>& plates, const std::vector<WrittenPlate>& written)
{
    for (std::size_t i = 0; i < plates.size(); ++i)
        if (plates[i]->file != nullptr)
            ownPlates_[PathOf(core_.File(plates[i]->file).path)] = written[i];
}

std::string RealHost::PageTitle(const RealDocument& document, ASInt32 pageIndex)
{
    return document.pdfFile.stem().string() + ", page " + std::to_string(pageIndex + 1);
}

unsigned RealHost::Threads() const
{
    return settings_.jobs > 0 ? static_cast<unsigned>(settings_.jobs) : WorkerPool::AvailableCores();
}

SeparatedPage RealHost::Separated(RealDocument& document, const PageRequest& request)
{
    PdfFile& pdf = Pdf(document);
    const unsigned threads = Threads();
    if (threads > 1 && !readAhead_) {
        ReadAheadLimits limits;
        // The host's thread waits for the pages ahead; it separates only
        // those the workers did not.
        limits.workers = threads;
        limits.memoryBytes = static_cast<std::size_t>(settings_.readAheadMegabytes) << 20;
        readAhead_ = std::make_unique<ReadAhead>(
            limits,
            [this, threads](PdfRenderer& renderer) {
                if (colours_)
                    renderer.SetColourConversion(*colours_);
                renderer.SetPlateBox(settings_.plateBox);
                // The workers and the host's thread within the host's limit;
                // a page past a worker's share is the host's.
                renderer.SetMemoryLimit(settings_.memoryLimit / (threads + 1));
                renderer.SetPageTimeLimit(std::chrono::seconds(settings_.pageTimeLimit));
            },
            stopRequested_);
    }
    if (!readAhead_)
        return SeparatePage(renderer_, pdf, request, stopRequested_, Threads());
    std::optional<SeparatedPage> prepared = readAhead_->Take(request);
    readAhead_->Prepare(Upcoming(document, request, threads));
    if (prepared)
        return std::move(*prepared);
    return SeparatePage(renderer_, pdf, request, stopRequested_, Threads());
}

std::vector<PageRequest> RealHost::Upcoming(RealDocument& document, const PageRequest& asked, unsigned threads)
{
    // The plug-in asks for each page's plates in page order. When it asked
    // for the inks the host listed for the page, it will for the next pages
    // too; otherwise, for the same inks.
    const auto listed = document.listedInks.find(asked.pageIndex);
    const bool inksOfEachPage = listed != document.listedInks.end() && listed->second == asked.inks;
    const std::optional<int> pages = renderer_.PageCount(Pdf(document));
    std::vector<PageRequest> upcoming;
    for (int page = asked.pageIndex + 1;
         pages && page < *pages && page <= asked.pageIndex + 2 * static_cast<int>(threads); ++page) {
        PageRequest next = asked;
        next.pageIndex = page;
        next.title = PageTitle(document, page);
        if (inksOfEachPage) {
            const auto inks = document.listedInks.find(page);
            if (inks == document.listedInks.end())
                continue;
            next.inks = inks->second;
        }
        upcoming.push_back(std::move(next));
    }
    return upcoming;
}

void RealHost::KeepPlatePdf(const std::string& pdf, const std::string& title, WrittenPlate& plate)
{
    if (pdf.empty())
        return;
    const std::filesystem::path file = WorkFolder() / ("plate-" + std::to_string(++platePdfs_) + ".pdf");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
    out.close();
    // A file that could not be written leaves the plate to Ghostscript.
    if (!out) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return;
    }
    plate.pdf = {file, PlateDscTitle(title)};
}

void RealHost::SeparateOrRaise(RealDocument& document, ASInt32 pageIndex, int resolution,
                               const std::vector<std::string>& inkNames, PlateBandSink& sink, const char* purpose,
                               std::optional<PdfRenderer::Deadline> deadline)
{
    SeparationOutcome outcome;
    bool stopped = false;
    try {
        outcome = renderer_.Separate(Pdf(document), pageIndex, resolution, inkNames, sink, deadline);
    } catch (const std::bad_alloc&) {
        outcome = {SeparationOutcome::Status::NoMemory, std::string("no memory to ") + purpose};
    } catch (const StopRequested&) {
        stopped = true;
    }
    if (stopped)
        core_.Raise(hostcore::kErrorGeneral);
    if (outcome.status != SeparationOutcome::Status::Separated)
        RaisePageFailure(document, pageIndex, outcome);
}

TotalInkGrid RealHost::MeasureTotalInk(RealDocument& document, ASInt32 pageIndex,
                                       std::optional<PdfRenderer::Deadline> deadline)
{
    SeparationOutcome failure;
    const std::optional<std::vector<std::string>> spots = renderer_.SpotInks(Pdf(document), pageIndex, &failure);
    if (!spots)
        RaisePageFailure(document, pageIndex, failure);
    std::vector<std::string> inks = ProcessInkNames();
    inks.insert(inks.end(), spots->begin(), spots->end());
    DiscardedBands discarded;
    CoverageTee stoppable(discarded, stopRequested_);
    TotalInkTee totalInk(stoppable);
    // Registration marks print on every plate by design: no press limit is about them.
    const PdfRenderer::RegistrationLeftOut leftOut(renderer_);
    SeparateOrRaise(document, pageIndex, kCoverageResolution, inks, totalInk, "measure the page's total ink", deadline);
    return totalInk.grid();
}

std::vector<RealHost::PageInk> RealHost::InkColours(RealDocument& document, ASInt32 pageIndex)
{
    SeparationOutcome failure;
    const std::optional<std::vector<SpotInkColour>> spots =
        renderer_.SpotInkColours(Pdf(document), pageIndex, &failure);
    if (!spots)
        RaisePageFailure(document, pageIndex, failure);
    std::vector<PageInk> inks;
    for (std::size_t i = 0; i < ProcessInkNames().size(); ++i) {
        PageInk ink;
        ink.name = ProcessInkNames()[i];
        ink.process = true;
        ink.cmyk[i] = 1;
        inks.push_back(ink);
    }
    for (const SpotInkColour& spot : *spots) {
        PageInk ink;
        ink.name = spot.name;
        ink.cmyk = spot.cmyk;
        inks.push_back(ink);
    }
    for (PageInk& ink : inks) {
        float rgb[3];
        renderer_.colours()->ShowColour(ink.cmyk.data(), rgb);
        for (int c = 0; c < 3; ++c)
            ink.srgb[c] = static_cast<unsigned char>(std::lround(rgb[c] * 255));
    }
    return inks;
}

std::vector<RealHost::PageInk> RealHost::PageInkDetails(PDDocObject& document, ASInt32 pageIndex, bool measured)
{
    messages_.Install(core_);
    RealDocument& real = Real(document);
    std::vector<PageInk> inks = InkColours(real, pageIndex);
    if (!measured)
        return inks;
    std::vector<std::string> names;
    for (const PageInk& ink : inks)
        names.push_back(ink.name);
    DiscardedBands discarded;
    CoverageTee coverages(discarded, stopRequested_);
    SeparateOrRaise(real, pageIndex, kCoverageResolution, names, coverages, "measure the page's inks");
    for (std::size_t i = 0; i < inks.size(); ++i) {
        inks[i].coverage = coverages.coverage(i).Percent();
        inks[i].blank = coverages.coverage(i).Blank();
    }
    return inks;
}

void RealHost::WriteProofSheet(PDDocObject& document, ASInt32 pageIndex, const std::filesystem::path& path,
                               const std::string& caption,
                               const std::function<std::string(const std::string&)>& labelOfInk)
{
    messages_.Install(core_);
    RealDocument& real = Real(document);
    if (progressListener_) {
        progress_ = {Progress::Step::Separating, pageIndex, PageCount(document), {}};
        progressListener_(progress_);
    }
    const std::vector<PageInk> inks = InkColours(real, pageIndex);
    const TotalInkGrid totalInk = MeasureTotalInk(real, pageIndex);
    std::vector<std::string> names;
    std::vector<std::array<float, 4>> colours;
    std::vector<std::array<unsigned char, 3>> screenColours;
    for (const PageInk& ink : inks) {
        names.push_back(ink.name);
        colours.push_back(ink.cmyk);
        screenColours.push_back(ink.srgb);
    }
    ProofPicture picture(*renderer_.colours(), colours);
    CoverageTee stoppable(picture, stopRequested_);  // and each plate's coverage
    SeparateOrRaise(real, pageIndex, ProofResolution(totalInk.geometry()), names, stoppable, "draw the proof sheet");

    ProofSheetText text;
    const TotalInkPeak peak = totalInk.Peak();
    char summary[160];
    std::snprintf(summary, sizeof summary, "; total ink %.0f %% at (%.1f, %.1f) pt", peak.percent, peak.x, peak.y);
    text.caption = caption + summary;
    if (settings_.totalInkLimit > 0)
        text.caption += "; limit " + std::to_string(settings_.totalInkLimit) + " %";
    for (std::size_t i = 0; i < inks.size(); ++i) {
        char coverage[64];
        std::snprintf(coverage, sizeof coverage, "%.1f %%%s", stoppable.coverage(i).Percent(),
                      stoppable.coverage(i).Blank() ? " (blank)" : "");
        text.labels.push_back({labelOfInk(inks[i].name), coverage});
    }
    const std::vector<unsigned char> overLimit = OverLimitPixels(totalInk, settings_.totalInkLimit, picture.geometry());
    const ProofSheetPng sheet = DrawProofSheet(picture, text, screenColours, overLimit);
    if (!sheet.drawn)
        RaisePageFailure(real, pageIndex, {SeparationOutcome::Status::Incomplete, sheet.failure});
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    switch (WriteFileWhole(path, sheet.png, diskFullAfter_, stopRequested_).status) {
    case SaveStatus::Saved:
        break;
    case SaveStatus::DiskFull:
        messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(path));
    case SaveStatus::FolderNotWritable:
        messages_.RaiseWithSubject(core_, HostFailure::FolderNotWritable, DisplayName(folder));
    case SaveStatus::Stopped:
        core_.Raise(hostcore::kErrorGeneral);
    default:
        messages_.RaiseWithSubject(core_, HostFailure::FileNotWritten, DisplayName(path));
    }
    messages_.Install(core_);
}

bool RealHost::TotalInkWanted() const { return totalInkListener_ || (noticeListener_ && settings_.totalInkLimit > 0); }

void RealHost::ReportTotalInk(ASInt32 pageIndex, const TotalInkPeak& peak)
{
    if (totalInkListener_)
        totalInkListener_({pageIndex, peak});
    // What the notice says is what counts: 300.4 % is not above 300 %.
    if (noticeListener_ && settings_.totalInkLimit > 0 && std::round(peak.percent) > settings_.totalInkLimit)
        noticeListener_({pageIndex, TotalInkNotice(peak, settings_.totalInkLimit), true});
}

void RealHost::WrittenPlate::Add(const char* data, std::size_t bytes)
{
    crc = static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const unsigned char*>(data), bytes));
    size += bytes;
}

const RealHost::WrittenPlate* RealHost::OwnPlateAsWritten(const std::filesystem::path& file) const
{
    const auto own = ownPlates_.find(file);
    if (own == ownPlates_.end())
        return nullptr;
    std::ifstream in(file, std::ios::binary);
    WrittenPlate found;
    std::vector<char> block(64 * 1024);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        found.Add(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    const bool asWritten = in.eof() && found.size == own->second.size && found.crc == own->second.crc;
    return asWritten ? &own->second : nullptr;
}

void RealHost::TellNotices(ASInt32 pageIndex, const std::vector<std::string>& notices)
{
    if (noticeListener_)
        for (const std::string& notice : notices)
            noticeListener_({pageIndex, notice});
}

std::string RealHost::PageSubject(const std::filesystem::path& document, ASInt32 pageIndex, const std::string& detail)
{
    return std::to_string(pageIndex + 1) + " (" + DisplayName(document) + ": " + detail + ")";
}

void RealHost::RaisePageFailure(RealDocument& document, ASInt32 pageIndex, const SeparationOutcome& outcome)
{
    using Status = SeparationOutcome::Status;
    // Only the page is at fault: the document opened, and its other pages
    // may separate.
    failedPage_ = pageIndex;
    const std::string page = PageSubject(document.pdfFile, pageIndex, outcome.detail);
    switch (outcome.status) {
    case Status::NoMemory:
        messages_.RaiseWithSubject(core_, HostFailure::NoMemory, page);
    case Status::WorkLimit:
        messages_.RaiseWithSubject(core_, HostFailure::PageTooComplex, page);
    default:
        messages_.RaiseWithSubject(core_, HostFailure::PageNotDrawn, page);
    }
}

std::vector<AVConversionToPDFHandler> RealHost::Converters() { return {&converter_}; }

AVConversionStatus RealHost::Convert(AVConversionToPDFHandler handler, const ASCabObject& settings, ASUns32,
                                     const std::u16string& path, PDDoc* document)
{
    messages_.Install(core_);
    failedPage_.reset();  // a failure of this call names its own page, or none
    if (handler != &converter_)
        return kAVConversionFailed;
    ConverterOptions options = ConverterDefaults();
    for (const auto& [option, value] : settings.entries)
        options[option] = value;

    if (progressListener_) {
        progress_.step = Progress::Step::Converting;
        progress_.fileName = PathOf(path).filename().string();
        progressListener_(progress_);
    }
    const std::filesystem::path input = PathOf(path);
    const std::filesystem::path output = WorkFolder() / ("converted-" + std::to_string(++conversions_) + ".pdf");
    const WrittenPlate* own = OwnPlateAsWritten(input);
    const bool vectorEps = own != nullptr && own->vectorEps;
    PostScriptConverter::Result result = ConvertWithinBounds(input, output, options, own);
    // A vector plate's PDF serves its conversion once; the work folder holds
    // no more than the plates not yet converted.
    if (own != nullptr && !own->pdf.file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(own->pdf.file, ignored);
        ownPlates_[input].pdf = {};
    }
    RaiseIfCutShort(result, input, output);
    if (!result.converted && vectorEps)
        result = ConvertRasterPlateInstead(input, output, options, result.diagnostics);
    if (!result.converted)
        return kAVConversionFailed;

    auto converted = std::make_unique<RealDocument>();
    converted->path = platform::FromUtf8(output.string());
    converted->pdfFile = output;
    converted->hostFile = true;
    converted->convertedFrom = PathOf(path);
    converted->fromConversion = true;
    *document = core_.AdoptDocument(std::move(converted));
    return kAVConversionSuccess;
}

PostScriptConverter::Result RealHost::ConvertWithinBounds(const std::filesystem::path& input,
                                                          const std::filesystem::path& output,
                                                          const ConverterOptions& options, const WrittenPlate* own)
{
    // A conversion is held to the time of a page, and stops when asked. The
    // workers hold still while Ghostscript's child process is forked.
    ProcessBounds bounds;
    bounds.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.pageTimeLimit);
    bounds.stopRequested = stopRequested_;
    if (ReadAhead* ahead = readAhead_.get()) {
        bounds.beforeFork = [ahead] { ahead->Pause(); };
        bounds.afterFork = [ahead] { ahead->Resume(); };
    }
    const PostScriptConverter::Result result = PostScriptConverter::Convert(
        input, output, options, own != nullptr ? PlateOrigin::HostsOwn : PlateOrigin::Unknown, bounds,
        own != nullptr ? own->pdf : HostsPlatePdf{});
    return result;
}

void RealHost::RaiseIfCutShort(const PostScriptConverter::Result& result, const std::filesystem::path& input,
                               const std::filesystem::path& output)
{
    if (result.ending == ProcessOutcome::Ending::Stopped)
        core_.Raise(hostcore::kErrorGeneral);
    if (result.ending == ProcessOutcome::Ending::PastDeadline) {
        const auto plate = platePages_.find(input);
        if (plate != platePages_.end())
            failedPage_ = plate->second.pageIndex;
        messages_.RaiseWithSubject(core_, HostFailure::PageTooComplex,
                                   plate == platePages_.end()
                                       ? std::string()
                                       : PageSubject(plate->second.document, plate->second.pageIndex,
                                                     "its conversion to PDF took longer than the page time limit"));
    }
    if (result.diskFull)
        messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(output));
}

PostScriptConverter::Result RealHost::ConvertRasterPlateInstead(const std::filesystem::path& input,
                                                                const std::filesystem::path& output,
                                                                const ConverterOptions& options,
                                                                const std::string& diagnostics)
{
    const auto known = platePages_.find(input);
    if (known == platePages_.end() || known->second.source == nullptr)
        return {};
    const PlatePage plate = known->second;
    PageRequest request;
    request.document = plate.source->pdfFile;
    request.pageIndex = plate.pageIndex;
    request.resolution = settings_.resolution;
    request.inks = {plate.inkName};
    request.title = PageTitle(*plate.source, plate.pageIndex);
    const SeparatedPage raster = SeparatePage(renderer_, Pdf(*plate.source), request, stopRequested_, Threads());
    if (raster.stopped)
        core_.Raise(hostcore::kErrorGeneral);
    if (raster.outcome.status != SeparationOutcome::Status::Separated)
        RaisePageFailure(*plate.source, plate.pageIndex, raster.outcome);

    // The raster plate's EPS is the host's own, in the work folder while it is converted.
    const std::filesystem::path eps = WorkFolder() / ("raster-plate-" + std::to_string(++conversions_) + ".eps");
    WrittenPlate written;
    written.Add(raster.files[0].data(), raster.files[0].size());
    std::ofstream out(eps, std::ios::binary | std::ios::trunc);
    out.write(raster.files[0].data(), static_cast<std::streamsize>(raster.files[0].size()));
    out.close();
    PostScriptConverter::Result result;
    if (out)
        result = ConvertWithinBounds(eps, output, options, &written);
    std::error_code ignored;
    std::filesystem::remove(eps, ignored);
    if (!out) {
        if (!HasRoomFor(eps.parent_path(), raster.files[0].size()))
            messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(eps));
        messages_.RaiseWithSubject(core_, HostFailure::FileNotWritten, DisplayName(eps));
    }
    RaiseIfCutShort(result, input, output);
    if (!result.converted)
        return result;
    // The plate the run gets is this raster plate: said once it is made.
    if (noticeListener_)
        noticeListener_({plate.pageIndex, "raster plate of " + consolebridge::ShownInkName(plate.inkName) +
                                              ": its vector plate cannot be converted to PDF (" +
                                              GhostscriptError(diagnostics) + ")"});
    if (plateListener_)
        plateListener_({plate.pageIndex, plate.inkName, input, plate.coverage, plate.blank, false});
    return result;
}

void RealHost::Save(PDDocObject& document, ASUns32 flags, const std::u16string& path)
{
    messages_.Install(core_);
    failedPage_.reset();  // a failure of this call names its own page, or none
    RealDocument& real = Real(document);
    SaveRequest request;
    request.source = real.pdfFile;
    request.target = PathOf(path);
    request.linearize = (flags & PDSaveLinearized) != 0;
    request.sourceMustBeWhole = real.hostFile;
    request.diskFullAfter = diskFullAfter_;
    request.stopRequested = stopRequested_;
    const SaveResult result = SavePdf(request);
    const std::filesystem::path folder = request.target.has_parent_path() ? request.target.parent_path() : ".";
    switch (result.status) {
    case SaveStatus::Saved:
        if (saveListener_)
            saveListener_({real.convertedFrom.empty() ? real.pdfFile : real.convertedFrom, request.target});
        return;
    case SaveStatus::SourceDamaged:
        messages_.RaiseWithSubject(core_, HostFailure::DamagedDocument, DisplayName(real.pdfFile));
    case SaveStatus::SourceIncomplete:
        // The host's own conversion was cut short: by a full disk, or else
        // the conversion failed.
        if (!HasRoomFor(real.pdfFile.parent_path(), std::size_t{1} << 20))
            messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(real.pdfFile));
        messages_.RaiseWithSubject(core_, HostFailure::ConversionFailed, DisplayName(real.convertedFrom));
    case SaveStatus::DiskFull:
        messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(request.target));
    case SaveStatus::FolderNotWritable:
        messages_.RaiseWithSubject(core_, HostFailure::FolderNotWritable, DisplayName(folder));
    case SaveStatus::WriteFailed:
        messages_.RaiseWithSubject(core_, HostFailure::FileNotWritten, DisplayName(request.target));
    case SaveStatus::Stopped:
        core_.Raise(hostcore::kErrorGeneral);
    }
}

void RealHost::Close(PDDocObject& document)
{
    auto* real = dynamic_cast<RealDocument*>(&document);
    if (real == nullptr)
        return;
    if (readAhead_)
        readAhead_->Forget(real->pdfFile);
    for (auto& [file, plate] : platePages_)
        if (plate.source == real)
            plate.source = nullptr;
    real->pdf.reset();
    if (real->hostFile) {
        std::error_code ignored;
        std::filesystem::remove(real->pdfFile, ignored);
    }
}

}  // namespace realhost
