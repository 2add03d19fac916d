// One page separated into its plates' finished files, held in memory until
// the host writes them to the plug-in's plate streams. The host separates
// every page this way, on its own thread when the plug-in asks for the page
// or on a read-ahead worker before (ReadAhead.h): either way the same bytes
// come out, written in the same order and the same pieces, and a failure or
// a notice is kept with the page to be told when the plug-in reaches it.
//
// Nothing here calls the host: a page is only bytes, measures, a notice and
// how it ended, so that any thread may make one.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "realhost/measure/TotalInk.h"
#include "realhost/platefile/PlateEps.h"
#include "realhost/render/PdfRenderer.h"
#include "realhost/screen/HalftoneScreen.h"

namespace realhost {

// A page's separation as the plug-in asks for it.
struct PageRequest {
    std::filesystem::path document;
    int pageIndex = 0;
    int resolution = 0;             // dots per inch of raster plates
    bool vector = false;            // vector plates where the page allows them exactly
    bool measure = false;           // each plate's coverage, also of vector plates
    bool totalInk = false;          // the page's total ink over all of its inks, chosen or not
    std::vector<std::string> inks;  // a plate each, in this order
    std::string title;              // the plates' title: the document's name and the page
    // Each plate's halftone screen, in the order of `inks`; none: contone
    // plates. Screened plates are raster plates at `resolution`.
    std::vector<ScreenParameters> screens;

    bool operator==(const PageRequest&) const = default;
};

struct SeparatedPage {
    SeparationOutcome outcome;  // Separated, or why the page failed
    bool stopped = false;       // a stop was asked for: the page is not finished
    // Why the page got raster plates where vector plates were asked for, in
    // English ("raster plates at 300 dpi: the page holds a soft mask"); empty when not.
    std::string notice;
    // Vector plates; with transparency (`rasterEps`), whose plate EPS files
    // are the raster plates, their PDF files the vector drawing.
    bool vector = false;
    bool rasterEps = false;
    // Each vector plate as the host's own PDF (VectorPlateDevice.h); empty
    // where it has none.
    std::vector<std::string> platePdfs;
    // What the user should know about the page's plates, in English
    // (PdfRenderer::pageNotices), once separated: each once, in the order it
    // arose, the vector pass's, then `notice`, then the raster pass's.
    std::vector<std::string> pageNotices;
    // Each plate's file as far as it was written: whole once separated.
    std::vector<std::string> files;
    // The pieces of the files in the order they were written.
    struct Write {
        std::size_t plate;
        std::size_t size;
    };
    std::vector<Write> writes;
    // Each plate's ink, once separated and measured.
    struct Measure {
        double coverage = 0;  // percent of the page area
        bool blank = true;    // no ink at all
    };
    std::vector<Measure> measures;
    // The page's total ink, when asked for and measured; a page whose
    // measure failed has none, and the host measures it again to say why.
    std::optional<TotalInkPeak> totalInk;
    // The time its separation took: the part of the page's time limit spent.
    std::chrono::steady_clock::duration workTime{};

    // Memory the page holds.
    std::size_t bytes() const;
};

// The description of the plate of `request.inks[plate]`.
PlateDescription PlateDescriptionOf(const PageRequest& request, std::size_t plate);

// The page's total ink over every ink it holds (TotalInk.h), from a
// separation at kCoverageResolution without registration marks, which print
// on every plate by design and are no press limit's concern; of the page's
// spot inks `spots` when they are known already, else as the page lists
// them. Asks `stopRequested` (may be empty) between bands; ends at `deadline`.
struct TotalInkMeasure {
    std::optional<TotalInkGrid> grid;  // once measured
    SeparationOutcome outcome;         // Separated, or why it was not measured
    bool stopped = false;              // a stop was asked for
};
TotalInkMeasure MeasurePageTotalInk(PdfRenderer& renderer, PdfFile& file, int pageIndex,
                                    const std::function<bool()>& stopRequested, PdfRenderer::Deadline deadline,
                                    const std::vector<std::string>* spots = nullptr);

// Separates the page `request` names with `renderer` from `file`, asking
// `stopRequested` (may be empty) between bands and plates. Raster plates are
// compressed on at most `compressionThreads` threads, the calling one among
// them. All of it ends at `deadline`, by default the page time limit from
// now. Never throws.
SeparatedPage WritePagePlates(PdfRenderer& renderer, PdfFile& file, const PageRequest& request,
                              const std::function<bool()>& stopRequested, unsigned compressionThreads,
                              std::optional<PdfRenderer::Deadline> deadline = std::nullopt);

}  // namespace realhost
