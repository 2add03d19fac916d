#include "realhost/render/PageSeparation.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "realhost/colour/InkMapping.h"
#include "realhost/measure/CoverageTee.h"
#include "realhost/measure/TotalInkTee.h"
#include "realhost/sink/PlateEpsSet.h"
#include "realhost/vector/VectorPlateEps.h"

namespace realhost {

namespace {

constexpr int kPlatesetterResolution = 2400;

// Thrown out of the vector plates' sink when a plate cannot be written;
// caught where the page's separation began, as a stop is.
struct PlateNotWritten {
    SeparationOutcome outcome;
};

// Each plate's coverage, as the page's measures.
std::vector<SeparatedPage::Measure> MeasuresOf(CoverageTee& measured, std::size_t plates)
{
    std::vector<SeparatedPage::Measure> all;
    for (std::size_t i = 0; i < plates; ++i)
        all.push_back({measured.coverage(i).Percent(), measured.coverage(i).Blank()});
    return all;
}

// The plates' targets: each plate's bytes appended to its file in `page`.
std::vector<PlateTarget> TargetsIn(SeparatedPage& page, const PageRequest& request)
{
    std::vector<PlateTarget> targets;
    for (std::size_t i = 0; i < request.inks.size(); ++i) {
        std::shared_ptr<const HalftoneScreen> screen;
        if (i < request.screens.size())
            screen = std::make_shared<const HalftoneScreen>(request.screens[i]);
        targets.push_back({PlateDescriptionOf(request, i),
                           [&page, i](const char* data, std::size_t size) {
                               page.files[i].append(data, size);
                               page.writes.push_back({i, size});
                           },
                           std::move(screen)});
    }
    return targets;
}

// The page's vector plates into `page`; false when the page must have raster
// plates instead, with the notice that says why, or without one, `page`
// holding the plates' PDF files, when the raster plates are the EPS files of
// vector plates with transparency.
bool WriteAsVectors(PdfRenderer& renderer, PdfFile& file, const PageRequest& request,
                    const std::vector<PlateTarget>& targets, const std::function<bool()>& stopRequested,
                    PdfRenderer::Deadline deadline, SeparatedPage& page)
{
    // One plate's file at a time, written as soon as it is drawn.
    const VectorPlateSink write = [&](std::size_t plate, const PlateGeometry& geometry,
                                      const VectorPlateContent& content) {
        if (stopRequested && stopRequested())
            throw StopRequested{};
        std::string eps;
        try {
            eps = VectorPlateEps(geometry, targets[plate].description, content);
        } catch (const std::bad_alloc&) {
            throw PlateNotWritten{{SeparationOutcome::Status::NoMemory, "no memory to write the vector plates"}};
        }
        constexpr std::size_t kBlock = 64 * 1024;
        for (std::size_t at = 0; at < eps.size(); at += kBlock)
            targets[plate].sink(eps.data() + at, std::min(kBlock, eps.size() - at));
        page.platePdfs[plate] = content.pdf;
    };
    // Vector plates reach the plates' files only once every one is made.
    page.platePdfs.assign(request.inks.size(), {});
    const auto dropPlates = [&] {
        for (std::string& plate : page.files)
            plate.clear();
        page.writes.clear();
        page.platePdfs.clear();
    };
    VectorSeparation separation;
    try {
        separation =
            renderer.DrawVectorPlates(file, request.pageIndex, request.resolution, request.inks, write, deadline);
    } catch (const StopRequested&) {
        dropPlates();
        page.stopped = true;
        return true;
    } catch (const PlateNotWritten& failure) {
        dropPlates();
        page.outcome = failure.outcome;
        return true;
    }
    if (separation.outcome.status != SeparationOutcome::Status::Separated) {
        dropPlates();
        page.outcome = separation.outcome;
        return true;
    }
    page.pageNotices = renderer.pageNotices();
    if (!separation.obstacle.empty()) {
        dropPlates();
        page.notice =
            "raster plates at " + std::to_string(request.resolution) + " dpi: the page holds " + separation.obstacle;
        // A platesetter's resolution is what keeps a raster plate's text sharp.
        if (request.resolution < kPlatesetterResolution)
            page.notice += "; --resolution " + std::to_string(kPlatesetterResolution) + " for finer plates";
        page.pageNotices.push_back(page.notice);
        return false;
    }
    if (separation.transparency) {
        // PostScript cannot hold the page's transparency: each plate's EPS is
        // its raster plate, its PDF the vector plate drawn with it.
        for (std::string& plate : page.files)
            plate.clear();
        page.writes.clear();
        page.vector = true;
        page.rasterEps = true;
        return false;
    }
    page.vector = true;
    if (!request.measure)
        return true;
    // The coverage of each plate, measured on a coarse raster separation.
    DiscardedBands discarded;
    CoverageTee measured(discarded, stopRequested);
    try {
        page.outcome =
            renderer.DrawPlates(file, request.pageIndex, kCoverageResolution, request.inks, measured, deadline);
    } catch (const std::bad_alloc&) {
        page.outcome = {SeparationOutcome::Status::NoMemory, "no memory to measure the vector plates"};
    } catch (const StopRequested&) {
        page.stopped = true;
    }
    // Blank and coverage from the same pixels, as for raster plates.
    if (!page.stopped && page.outcome.status == SeparationOutcome::Status::Separated)
        page.measures = MeasuresOf(measured, request.inks.size());
    return true;
}

void SeparateAsRaster(PdfRenderer& renderer, PdfFile& file, const PageRequest& request,
                      std::vector<PlateTarget> targets, const std::function<bool()>& stopRequested,
                      unsigned compressionThreads, PdfRenderer::Deadline deadline, SeparatedPage& page)
{
    PlateEpsSet encoder(std::move(targets), compressionThreads);
    CoverageTee measured(encoder, stopRequested);
    try {
        page.outcome =
            renderer.DrawPlates(file, request.pageIndex, request.resolution, request.inks, measured, deadline);
    } catch (const std::bad_alloc&) {
        page.outcome = {SeparationOutcome::Status::NoMemory, "no memory to compress the plates"};
    } catch (const StopRequested&) {
        page.stopped = true;
    }
    // Nothing of the page runs on once it failed or stopped.
    encoder.Stop();
    if (!page.stopped && page.outcome.status == SeparationOutcome::Status::Separated) {
        page.measures = MeasuresOf(measured, request.inks.size());
        // After the vector pass's, those it did not find already.
        for (const std::string& notice : renderer.pageNotices())
            if (std::find(page.pageNotices.begin(), page.pageNotices.end(), notice) == page.pageNotices.end())
                page.pageNotices.push_back(notice);
    }
}

SeparatedPage SeparateWithin(PdfRenderer& renderer, PdfFile& file, const PageRequest& request,
                             const std::function<bool()>& stopRequested, unsigned compressionThreads,
                             PdfRenderer::Deadline deadline)
{
    SeparatedPage page;
    // Vector plates, their coverage and raster plates in their place: all
    // the page's work, within one page's time.
    try {
        page.files.resize(request.inks.size());
        std::vector<PlateTarget> targets = TargetsIn(page, request);
        // A screen is a raster plate's: vector plates are drawn at the
        // resolution for it.
        if (request.vector && request.screens.empty() &&
            WriteAsVectors(renderer, file, request, targets, stopRequested, deadline, page))
            return page;
        SeparateAsRaster(renderer, file, request, std::move(targets), stopRequested, compressionThreads, deadline,
                         page);
        // Vector PDF files of raster plates go only with a finished page.
        if (page.stopped || page.outcome.status != SeparationOutcome::Status::Separated) {
            page.vector = false;
            page.rasterEps = false;
            page.platePdfs.clear();
        }
    } catch (const std::bad_alloc&) {
        SeparatedPage failed;
        failed.notice = std::move(page.notice);
        failed.outcome = {SeparationOutcome::Status::NoMemory, "no memory to hold the plates"};
        return failed;
    }
    return page;
}

}  // namespace

PlateDescription PlateDescriptionOf(const PageRequest& request, std::size_t plate)
{
    return {request.title + ", " + request.inks[plate], request.inks[plate]};
}

std::size_t SeparatedPage::bytes() const
{
    std::size_t held =
        sizeof *this + notice.capacity() + writes.capacity() * sizeof(Write) + measures.capacity() * sizeof(Measure);
    for (const std::string& plate : files)
        held += sizeof(std::string) + plate.capacity();
    for (const std::string& plate : platePdfs)
        held += sizeof(std::string) + plate.capacity();
    return held;
}

TotalInkMeasure MeasurePageTotalInk(PdfRenderer& renderer, PdfFile& file, int pageIndex,
                                    const std::function<bool()>& stopRequested, PdfRenderer::Deadline deadline,
                                    const std::vector<std::string>* spots)
{
    TotalInkMeasure measure;
    std::optional<std::vector<std::string>> listed;
    if (spots == nullptr) {
        listed = renderer.SpotInks(file, pageIndex, &measure.outcome, deadline);
        if (!listed)
            return measure;
        spots = &*listed;
    }
    std::vector<std::string> inks = ProcessInkNames();
    inks.insert(inks.end(), spots->begin(), spots->end());
    DiscardedBands discarded;
    CoverageTee stoppable(discarded, stopRequested);
    TotalInkTee totalInk(stoppable);
    const PdfRenderer::RegistrationLeftOut leftOut(renderer);
    try {
        measure.outcome = renderer.DrawPlates(file, pageIndex, kCoverageResolution, inks, totalInk, deadline);
    } catch (const std::bad_alloc&) {
        measure.outcome = {SeparationOutcome::Status::NoMemory, "no memory to measure the page's total ink"};
    } catch (const StopRequested&) {
        measure.stopped = true;
    }
    if (!measure.stopped && measure.outcome.status == SeparationOutcome::Status::Separated)
        measure.grid = totalInk.grid();
    return measure;
}

SeparatedPage WritePagePlates(PdfRenderer& renderer, PdfFile& file, const PageRequest& request,
                              const std::function<bool()>& stopRequested, unsigned compressionThreads,
                              std::optional<PdfRenderer::Deadline> pageDeadline)
{
    const auto begun = std::chrono::steady_clock::now();
    const PdfRenderer::Deadline deadline = pageDeadline.value_or(renderer.DeadlineFromNow());
    SeparatedPage page = SeparateWithin(renderer, file, request, stopRequested, compressionThreads, deadline);
    // Measured with the page, where the page is separated: ahead, on a worker.
    if (request.totalInk && !page.stopped && page.outcome.status == SeparationOutcome::Status::Separated) {
        try {
            const TotalInkMeasure measure =
                MeasurePageTotalInk(renderer, file, request.pageIndex, stopRequested, deadline);
            page.stopped = measure.stopped;
            if (measure.grid)
                page.totalInk = measure.grid->Peak();
        } catch (const std::bad_alloc&) {
            // The host measures it again and says why.
        }
    }
    page.workTime = std::chrono::steady_clock::now() - begun;
    renderer.ForgetObjectsRead(file);
    return page;
}

}  // namespace realhost
