// The real host's preflight of a page: what the renderer's check of the
// page's reading finds, its total ink above the limit, spot aliases across
// the document's pages, and whether its plates will be pictures; the pages
// read and measured ahead on the host's threads, and what needs them all in
// order (spot aliases) on its own.
#include "realhost/RealHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "realhost/proof/ProofCaptions.h"
#include "realhost/render/PageSeparation.h"
#include "realhost/workers/WorkerPool.h"

#include "realhost/RealHostPrivate.h"

namespace realhost {
namespace {

// The spots of a page's check that have plates of their own, in order.
std::vector<std::string> PlateSpots(const std::vector<SpotInkColour>& spots)
{
    std::vector<std::string> plates;
    for (const SpotInkColour& spot : spots)
        if (spot.mapped == SpotInkColour::Mapped::Plate)
            plates.push_back(spot.name);
    return plates;
}

}  // namespace

std::vector<Finding> RealHost::CheckPage(PDDocObject& document, ASInt32 pageIndex, SpotAliases& aliases)
{
    messages_.Install(core_);
    RealDocument& real = Real(document);
    std::optional<PdfRenderer::PageCheckResult> checked;
    std::optional<TotalInkPeak> peak;
    if (const auto ahead = checkedAhead_.find({real.pdfFile, pageIndex}); ahead != checkedAhead_.end()) {
        checked = std::move(ahead->second.checked);
        peak = ahead->second.peak;
        checkedAhead_.erase(ahead);
    } else {
        SeparationOutcome failure;
        checked = renderer_.CheckPage(Pdf(real), pageIndex, settings_.preflight, settings_.render != RenderMode::Raster,
                                      &failure);
        if (!checked)
            RaisePageFailure(real, pageIndex, failure);
        const std::vector<std::string> spots = PlateSpots(checked->spots);
        peak = MeasureTotalInk(real, pageIndex, std::nullopt, &spots).Peak();
    }
    std::vector<Finding> findings = std::move(checked->findings);
    checkedTotalInk_[{real.pdfFile, pageIndex}] = *peak;
    // What the notice says is what counts: 300.4 % is not above 300 %.
    if (settings_.totalInkLimit > 0 && std::round(peak->percent) > settings_.totalInkLimit)
        findings.push_back({pageIndex, FindingKind::TotalInk, SeverityOf(FindingKind::TotalInk),
                            TotalInkNotice(*peak, settings_.totalInkLimit),
                            FindingBox{peak->x - 1.5, peak->y - 1.5, peak->x + 1.5, peak->y + 1.5}});
    for (Finding& alias : aliases.AddPage(pageIndex, checked->spots))
        findings.push_back(std::move(alias));
    if (!checked->obstacle.empty())
        findings.push_back({pageIndex, FindingKind::RasterPlates, SeverityOf(FindingKind::RasterPlates),
                            "its plates will be pictures at " + std::to_string(settings_.resolution) +
                                " dpi: the page holds " + checked->obstacle,
                            std::nullopt});
    for (const PdfRenderer::PageCheckResult::ObjectImage& image : checked->objectImages)
        findings.push_back({pageIndex, FindingKind::RasterPlates, SeverityOf(FindingKind::RasterPlates),
                            image.object + ", will be an image at " + std::to_string(settings_.resolution) +
                                " dpi inside its vector plates",
                            image.box});
    messages_.Install(core_);
    return findings;
}

void RealHost::CheckPagesAhead(PDDocObject& document, const std::vector<ASInt32>& pages)
{
    const unsigned threads = Threads();
    RealDocument* real = dynamic_cast<RealDocument*>(&document);
    if (real == nullptr || !colours_)
        return;
    const std::string path = real->pdfFile.string();
    // A thread's renderer and copy of the document serve a few pages at least.
    constexpr std::size_t kPagesAThread = 4;
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(threads, (pages.size() + kPagesAThread - 1) / kPagesAThread));
    if (workers < 2)
        return;
    std::atomic<std::size_t> next{0};
    std::mutex resultsLock;
    std::map<ASInt32, CheckedAhead> results;
    WorkerPool pool(workers);
    pool.Run(workers, [&](std::size_t) {
        // The file before the renderer it lives in goes.
        PdfRenderer renderer;
        SetUpWorkerRenderer(renderer, workers);
        std::unique_ptr<PdfFile> file;
        // Whatever a thread cannot check, the host's thread checks again,
        // and says why it fails, if it does.
        try {
            if (renderer.Open(path, file) != PdfRenderer::OpenStatus::Opened)
                return;
            for (std::size_t i = next++; i < pages.size() && !(stopRequested_ && stopRequested_()); i = next++) {
                SeparationOutcome failure;
                std::optional<PdfRenderer::PageCheckResult> checked = renderer.CheckPage(
                    *file, pages[i], settings_.preflight, settings_.render != RenderMode::Raster, &failure);
                if (!checked)
                    continue;
                const std::vector<std::string> spots = PlateSpots(checked->spots);
                const TotalInkMeasure measure =
                    MeasurePageTotalInk(renderer, *file, pages[i], stopRequested_, renderer.DeadlineFromNow(), &spots);
                // Its copy of the document would hold every page it read.
                renderer.ForgetObjectsRead(*file);
                if (!measure.grid)
                    continue;
                const std::lock_guard<std::mutex> lock(resultsLock);
                results.emplace(pages[i], CheckedAhead{std::move(*checked), measure.grid->Peak()});
            }
        } catch (...) {
        }
        file.reset();
    });
    for (auto& [page, result] : results)
        checkedAhead_.insert_or_assign({real->pdfFile, page}, std::move(result));
}

}  // namespace realhost
