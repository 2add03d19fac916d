// The real host's separation of a page: the plates the plug-in asks for,
// written into its streams, prepared ahead on worker threads or made now,
// and a page's failure raised as the host error that says why.
#include "realhost/RealHost.h"

#include <chrono>
#include <utility>

#include "realhost/platefile/PlateEps.h"
#include "realhost/screen/ScreenChoice.h"
#include "realhost/workers/WorkerPool.h"

#include "realhost/RealHostPrivate.h"

namespace realhost {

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

    ForgetPlateFilesOfOtherPages(real.pdfFile, pageIndex);
    // From here to the last plate's conversion: one page's time.
    const PdfRenderer::Deadline deadline = PageWorkDeadline(real.pdfFile, pageIndex);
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
            plateFiles_[PathOf(core_.File(plates[i]->file).path)].page = {real.pdfFile, pageIndex, &real, inkName};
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
    request.totalInk = TotalInkToMeasure(real, pageIndex);
    request.inks = std::move(inkNames);
    request.screens = PlateScreens(request.inks);
    request.title = PageTitle(real, pageIndex);
    const SeparatedPage page = PagePlates(real, request, deadline);

    // Of a page that did not separate, only why it got raster plates.
    if (page.stopped || page.outcome.status != SeparationOutcome::Status::Separated) {
        if (!page.notice.empty())
            TellNotices(pageIndex, {page.notice});
    } else {
        if (!real.colourNoticeGiven && !real.repairNotice.empty())
            TellNotices(pageIndex, {real.repairNotice});
        if (!real.colourNoticeGiven && !Pdf(real).colourNotice().empty())
            TellNotices(pageIndex, {Pdf(real).colourNotice()});
        if (const std::string notice = FewGrayLevelsNotice(settings_.finishing.screenRuling, settings_.resolution);
            !real.colourNoticeGiven && !notice.empty())
            TellNotices(pageIndex, {notice});
        real.colourNoticeGiven = true;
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
            std::optional<ScreenParameters> screen;
            if (i < request.screens.size())
                screen = request.screens[i];
            plateListener_({pageIndex, request.inks[i], file, page.measures[i].coverage, page.measures[i].blank,
                            page.vector, screen});
            if (plates[i]->file != nullptr) {
                PlatePage& plate = plateFiles_[file].page;
                plate.coverage = page.measures[i].coverage;
                plate.blank = page.measures[i].blank;
            }
        }
    }
    // The plates asked for are exact; the total ink needs every ink of the page.
    // A page checked before has its total ink measured already, and a page
    // separated ahead had it measured with its plates.
    if (TotalInkWanted()) {
        const auto checked = checkedTotalInk_.find({real.pdfFile, pageIndex});
        ReportTotalInk(pageIndex,
                       checked != checkedTotalInk_.end() ? checked->second
                       : page.totalInk
                           ? *page.totalInk
                           : MeasureTotalInk(real, pageIndex, PageWorkDeadline(real.pdfFile, pageIndex)).Peak());
    }
    messages_.Install(core_);
    return kASTrue;
}

void RealHost::ForgetPlateFilesOfOtherPages(const std::filesystem::path& document, ASInt32 pageIndex)
{
    for (auto plate = plateFiles_.begin(); plate != plateFiles_.end();) {
        if (plate->second.page.document == document && plate->second.page.pageIndex == pageIndex) {
            ++plate;
            continue;
        }
        if (plate->second.written && !plate->second.written->pdf.file.empty()) {
            std::error_code ignored;
            std::filesystem::remove(plate->second.written->pdf.file, ignored);
        }
        plate = plateFiles_.erase(plate);
    }
}

void RealHost::RememberOwnPlates(const std::vector<const PDPlateRec*>& plates, const std::vector<WrittenPlate>& written)
{
    for (std::size_t i = 0; i < plates.size(); ++i)
        if (plates[i]->file != nullptr)
            plateFiles_[PathOf(core_.File(plates[i]->file).path)].written = written[i];
}

std::string RealHost::PageTitle(const RealDocument& document, ASInt32 pageIndex)
{
    return document.pdfFile.stem().string() + ", page " + std::to_string(pageIndex + 1);
}

unsigned RealHost::Threads() const
{
    return settings_.jobs > 0 ? static_cast<unsigned>(settings_.jobs) : WorkerPool::AvailableCores();
}

PdfRenderer::Deadline RealHost::PageWorkDeadline(const std::filesystem::path& document, ASInt32 pageIndex)
{
    if (pageClock_.pageIndex != pageIndex || pageClock_.document != document)
        pageClock_ = {document, pageIndex, renderer_.DeadlineFromNow()};
    return pageClock_.deadline;
}

void RealHost::SetUpWorkerRenderer(PdfRenderer& renderer, unsigned threads) const
{
    if (colours_)
        renderer.SetColourConversion(*colours_);
    renderer.SetDocumentOutputIntentsUsed(!settings_.workingProfileNamed);
    renderer.SetPlateBox(settings_.plateBox);
    // The workers and the host's thread within the host's limit; a page past
    // a worker's share is the host's.
    renderer.SetMemoryLimit(settings_.memoryLimit / (threads + 1));
    renderer.SetPageTimeLimit(std::chrono::seconds(settings_.pageTimeLimit));
}

SeparatedPage RealHost::PagePlates(RealDocument& document, const PageRequest& request, PdfRenderer::Deadline deadline)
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
            limits, [this, threads](PdfRenderer& renderer) { SetUpWorkerRenderer(renderer, threads); }, stopRequested_);
    }
    if (!readAhead_)
        return WritePagePlates(renderer_, pdf, request, stopRequested_, Threads(), deadline);
    std::optional<SeparatedPage> prepared = readAhead_->Take(request);
    readAhead_->Prepare(Upcoming(document, request, threads));
    if (prepared) {
        // The page's work began on the worker.
        if (pageClock_.document == document.pdfFile && pageClock_.pageIndex == request.pageIndex)
            pageClock_.deadline -= std::chrono::duration_cast<PdfRenderer::Deadline::duration>(prepared->workTime);
        return std::move(*prepared);
    }
    return WritePagePlates(renderer_, pdf, request, stopRequested_, Threads(), deadline);
}

std::vector<ScreenParameters> RealHost::PlateScreens(const std::vector<std::string>& inks) const
{
    const PlateFinishing& finishing = settings_.finishing;
    return ScreensOf(inks, settings_.resolution, finishing.screenRuling, finishing.screenDot, finishing.screenAngles);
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
        next.totalInk = TotalInkToMeasure(document, page);
        if (inksOfEachPage) {
            const auto inks = document.listedInks.find(page);
            if (inks == document.listedInks.end())
                continue;
            next.inks = inks->second;
            next.screens = PlateScreens(next.inks);
        }
        upcoming.push_back(std::move(next));
    }
    return upcoming;
}

bool RealHost::TotalInkToMeasure(const RealDocument& document, ASInt32 pageIndex) const
{
    return TotalInkWanted() && !checkedTotalInk_.contains({document.pdfFile, pageIndex});
}

void RealHost::KeepPlatePdf(const std::string& pdf, const std::string& title, WrittenPlate& plate)
{
    if (pdf.empty())
        return;
    const std::filesystem::path file = WorkFolder() / ("plate-" + std::to_string(++platePdfs_) + ".pdf");
    // A file that could not be written leaves the plate to Ghostscript.
    if (WriteFileWhole(file, pdf, std::nullopt, {}, Durability::Cached).status != SaveStatus::Saved)
        return;
    plate.pdf = {file, PlateDscTitle(title)};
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

}  // namespace realhost
