// The real host's preflight of a page: what the renderer's check of the
// page's reading finds, its total ink above the limit, spot aliases across
// the document's pages, and whether its plates will be pictures.
#include "realhost/RealHost.h"

#include <cmath>

#include "realhost/proof/ProofCaptions.h"

#include "realhost/RealHostPrivate.h"

namespace realhost {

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
    for (const PdfRenderer::PageCheckResult::ObjectImage& image : checked->objectImages)
        findings.push_back({pageIndex, FindingKind::RasterPlates, SeverityOf(FindingKind::RasterPlates),
                            image.object + ", will be an image at " + std::to_string(settings_.resolution) +
                                " dpi inside its vector plates",
                            image.box});
    messages_.Install(core_);
    return findings;
}

}  // namespace realhost
