// The real host's inks of a page: their colours and coverage, the page's
// total ink and its notice, and the page's proof sheet; each drawn as a
// coarse raster separation.
#include "realhost/RealHost.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "realhost/measure/CoverageTee.h"
#include "realhost/page/InkInventory.h"
#include "realhost/proof/ProofCaptions.h"
#include "realhost/proof/ProofSheet.h"

#include "realhost/RealHostPrivate.h"

namespace realhost {

// Brings the ways a drawing can fail to one place: a stop becomes the general error, and running
// out of memory becomes a page failure whose detail names the purpose. A normal return means every
// plate asked for was separated.
void RealHost::DrawOrRaise(RealDocument& document, ASInt32 pageIndex, int resolution,
                           const std::vector<std::string>& inkNames, PlateBandSink& sink, const char* purpose,
                           std::optional<PdfRenderer::Deadline> deadline)
{
    SeparationOutcome outcome;
    bool stopped = false;
    try {
        outcome = renderer_.DrawPlates(Pdf(document), pageIndex, resolution, inkNames, sink, deadline);
    } catch (const std::bad_alloc&) {
        outcome = {SeparationOutcome::Status::NoMemory, std::string("no memory to ") + purpose};
    } catch (const StopRequested&) {
        stopped = true;
    }
    // The stop is raised outside the handler and before the outcome is looked at, because a
    // stopped drawing never assigned one.
    if (stopped)
        core_.Raise(hostcore::kErrorGeneral);
    if (outcome.status != SeparationOutcome::Status::Separated)
        RaisePageFailure(document, pageIndex, outcome);
}

// Without a deadline of the caller's, the measuring gets a fresh page time starting now. A stop is
// checked before the missing grid, so that it is not reported as a failure of the page.
TotalInkGrid RealHost::MeasureTotalInk(RealDocument& document, ASInt32 pageIndex,
                                       std::optional<PdfRenderer::Deadline> deadline,
                                       const std::vector<std::string>* spots)
{
    const TotalInkMeasure measure = MeasurePageTotalInk(renderer_, Pdf(document), pageIndex, stopRequested_,
                                                        deadline.value_or(renderer_.DeadlineFromNow()), spots);
    if (measure.stopped)
        core_.Raise(hostcore::kErrorGeneral);
    if (!measure.grid)
        RaisePageFailure(document, pageIndex, measure.outcome);
    return *measure.grid;
}

// Returns the inks that have plates: the process inks first, then the page's spots with plates of
// their own. Spots printed on another plate become that plate's aliases, and those printed in
// process colours go to inProcess.
std::vector<RealHost::PageInk> RealHost::InkColours(RealDocument& document, ASInt32 pageIndex,
                                                    std::vector<PageInk>* inProcess)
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
        // The position in ProcessInkNames is also the CMYK component, so the first name gets full
        // ink in component 0. Reordering the names would give the inks wrong colours.
        ink.cmyk[i] = 1;
        inks.push_back(ink);
    }
    std::vector<PageInk> printedInProcess;
    for (const SpotInkColour& spot : *spots) {
        PageInk ink;
        ink.name = spot.name;
        ink.cmyk = spot.cmyk;
        switch (spot.mapped) {
        case SpotInkColour::Mapped::Plate:
            inks.push_back(ink);
            break;
        case SpotInkColour::Mapped::Alias:
            // The plates come first in the inventory.
            for (PageInk& plate : inks)
                if (plate.name == spot.plate)
                    plate.aliases.push_back(spot.name);
            break;
        case SpotInkColour::Mapped::InProcess:
            printedInProcess.push_back(ink);
            break;
        }
    }
    // Expects components from 0 to 1 and rounds to the nearest byte: 0.5 gives 127.5, stored as
    // 128. A value outside that range would not fit the byte.
    const auto shown = [&](PageInk& ink) {
        float rgb[3];
        renderer_.colours(Pdf(document))->ShowColour(ink.cmyk.data(), rgb);
        for (int c = 0; c < 3; ++c)
            ink.srgb[c] = static_cast<unsigned char>(std::lround(rgb[c] * 255));
    };
    std::for_each(inks.begin(), inks.end(), shown);
    std::for_each(printedInProcess.begin(), printedInProcess.end(), shown);
    // A caller that passes null does not learn of the spots printed in process colours; they are
    // not among the returned inks either.
    if (inProcess != nullptr)
        *inProcess = std::move(printedInProcess);
    return inks;
}

// Without measured, the page is not drawn and the inks come back with coverage and blank not
// filled in.
std::vector<RealHost::PageInk> RealHost::PageInkDetails(PDDocObject& document, ASInt32 pageIndex, bool measured,
                                                        std::vector<PageInk>* inProcess)
{
    messages_.Install(core_);
    RealDocument& real = Real(document);
    std::vector<PageInk> inks = InkColours(real, pageIndex, inProcess);
    if (!measured)
        return inks;
    // The names keep the order of inks, which is what lets coverage(i) be stored in inks[i] after
    // the drawing.
    std::vector<std::string> names;
    for (const PageInk& ink : inks)
        names.push_back(ink.name);
    // Only the coverage is wanted here, so the tee counts the bands and passes them to a sink that
    // keeps nothing.
    DiscardedBands discarded;
    CoverageTee coverages(discarded, stopRequested_);
    DrawOrRaise(real, pageIndex, kCoverageResolution, names, coverages, "measure the page's inks");
    for (std::size_t i = 0; i < inks.size(); ++i) {
        inks[i].coverage = coverages.coverage(i).Percent();
        inks[i].blank = coverages.coverage(i).Blank();
    }
    return inks;
}

// The total ink is measured before the plates are drawn, because its geometry decides the proof's
// resolution. Captions and marks come after the drawing, since they need the coverages and the
// picture's final size, and the file is written only once the whole sheet exists.
void RealHost::WriteProofSheet(PDDocObject& document, ASInt32 pageIndex, const std::filesystem::path& path,
                               const std::string& caption,
                               const std::function<std::string(const std::string&)>& labelOfInk,
                               const std::vector<Finding>& findings)
{
    messages_.Install(core_);
    RealDocument& real = Real(document);
    if (progressListener_) {
        progress_ = {Progress::Step::Separating, pageIndex, PageCount(document), {}};
        progressListener_(progress_);
    }
    std::vector<PageInk> inProcess;
    const std::vector<PageInk> inks = InkColours(real, pageIndex, &inProcess);
    const TotalInkGrid totalInk = MeasureTotalInk(real, pageIndex);
    // Three parallel lists in the order of inks; an index means the same ink in the plates drawn,
    // their colours, the labels and the coverages.
    std::vector<std::string> names;
    std::vector<std::array<float, 4>> colours;
    std::vector<std::array<unsigned char, 3>> screenColours;
    for (const PageInk& ink : inks) {
        names.push_back(ink.name);
        colours.push_back(ink.cmyk);
        screenColours.push_back(ink.srgb);
    }
    ProofPicture picture(*renderer_.colours(Pdf(real)), colours);
    CoverageTee stoppable(picture, stopRequested_);  // and each plate's coverage
    DrawOrRaise(real, pageIndex, ProofResolution(totalInk.geometry()), names, stoppable, "draw the proof sheet");

    ProofSheetText text;
    text.caption = ProofCaption(caption, totalInk.Peak(), settings_.totalInkLimit);
    for (std::size_t i = 0; i < inks.size(); ++i)
        text.labels.push_back({labelOfInk(inks[i].name), ProofCoverageLabel(stoppable.coverage(i))});
    // Each finding of what may print wrong, and a page whose plates will
    // be pictures, with a place outlined and numbered, in the picture's
    // pixels; the other findings are the report's.
    const PlateGeometry& drawn = picture.geometry();
    // Turns a finding's box from points, 72 to the inch, into pixels: at 144 dpi the scale is 2,
    // so edges at 10.3 and 20.2 become 20.6 and 40.4, widened to pixels 20 and 41.
    const double scale = drawn.resolution / 72.0;
    // How the plates are finished, when they are: the sheet shows the page
    // as its plates print, not the plates' film.
    if (settings_.finishing.ChangesPlates())
        text.legend.push_back(FinishingCaption(settings_.finishing));
    for (const Finding& finding : findings) {
        if (finding.severity != FindingSeverity::Warning && finding.kind != FindingKind::RasterPlates)
            continue;
        std::string line = std::string(NameOf(finding.kind)) + ": " + finding.message;
        if (finding.box) {
            // Only findings with a box take a number, so the numbers run from 1 without gaps and
            // match between outline and legend.
            const int number = static_cast<int>(text.marks.size()) + 1;
            // The near edge stops one pixel short of the far side, which leaves room for a mark at
            // least one pixel wide. A box with both edges at pixel 20 becomes 20 to 21, and one
            // beyond the page is held at its edge.
            const int x0 = std::clamp(static_cast<int>(std::floor(finding.box->x0 * scale)), 0, drawn.width - 1);
            const int y0 = std::clamp(static_cast<int>(std::floor(finding.box->y0 * scale)), 0, drawn.height - 1);
            const int x1 = std::clamp(static_cast<int>(std::ceil(finding.box->x1 * scale)), x0 + 1, drawn.width);
            const int y1 = std::clamp(static_cast<int>(std::ceil(finding.box->y1 * scale)), y0 + 1, drawn.height);
            text.marks.push_back({{x0, y0, x1 - x0, y1 - y0}, number});
            line = std::to_string(number) + "  " + line;
        }
        text.legend.push_back(std::move(line));
    }
    // What the ink manager moved on this page, after the findings.
    for (const PageInk& ink : inks)
        for (const std::string& alias : ink.aliases)
            text.legend.push_back("ink-alias: " + labelOfInk(alias) + " on the plate of " + labelOfInk(ink.name));
    for (const PageInk& spot : inProcess)
        text.legend.push_back("spot-to-process: " + labelOfInk(spot.name) + " on the process plates");
    const std::vector<unsigned char> overLimit = OverLimitPixels(totalInk, settings_.totalInkLimit, picture.geometry());
    const ProofSheetPng sheet = DrawProofSheet(picture, text, screenColours, overLimit);
    // A sheet that cannot be composed is raised as the page's failure; with the status Incomplete
    // it is reported as a page not drawn.
    if (!sheet.drawn)
        RaisePageFailure(real, pageIndex, {SeparationOutcome::Status::Incomplete, sheet.failure});
    const SaveResult written = WriteFileWhole(path, sheet.png, diskFullAfter_, stopRequested_);
    if (written.status != SaveStatus::Saved)
        RaiseSaveFailure(written, path);
    messages_.Install(core_);
}

// A notice listener alone is not enough: with a limit of 0 no notice could follow, so measuring
// the page would be wasted.
bool RealHost::TotalInkWanted() const { return totalInkListener_ || (noticeListener_ && settings_.totalInkLimit > 0); }

void RealHost::ReportTotalInk(ASInt32 pageIndex, const TotalInkPeak& peak)
{
    // This listener gets the peak of each page reported, above the limit or not, and unrounded.
    // The notice below needs a rounded value above the limit: 300.6 % counts as 301 and is told
    // against a limit of 300.
    if (totalInkListener_)
        totalInkListener_({pageIndex, peak});
    // What the notice says is what counts: 300.4 % is not above 300 %.
    if (noticeListener_ && settings_.totalInkLimit > 0 && std::round(peak.percent) > settings_.totalInkLimit)
        noticeListener_({pageIndex, TotalInkNotice(peak, settings_.totalInkLimit), true});
}

}  // namespace realhost
