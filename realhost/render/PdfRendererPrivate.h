// What the renderer's files (PdfRenderer.cpp, RasterPass.cpp,
// VectorPass.cpp) share, and nothing else includes: a page read into a
// display list, and the guard that gives a page's objects back.
#pragma once

#include <mupdf/fitz.h>

#include <string>
#include <vector>

#include "realhost/render/PdfRenderer.h"
#include "realhost/render/PlateFrame.h"

namespace realhost {

// A page read into a display list, and its inks.
struct PdfRenderer::PageDrawing {
    explicit PageDrawing(fz_context* context) : context(context) { }
    PageDrawing(const PageDrawing&) = delete;
    PageDrawing& operator=(const PageDrawing&) = delete;
    ~PageDrawing()
    {
        fz_drop_display_list(context, list);
        fz_drop_page(context, page);
    }

    fz_context* context;
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_rect bounds{};
    PlateFrame frame;  // where the page's plates lie on it
    std::vector<std::string> spots;
    int unreadContent = 0;             // content left out: errors and what was not there to read
    std::vector<std::string> notices;  // defects drawn past (PageDefects.h)
    bool earlyEndsChecked = false;
};

// The transformation from the page's space to its plates' pixels at
// `resolution`, and those pixels, `area`.
fz_matrix PagePixels(const PlateFrame& frame, int resolution, fz_irect& area);

// Gives a page's objects back however the page ends: the filter's, the
// fonts found for its plates' PDF files.
template <typename State>
class ReleasedAtEnd {
public:
    ReleasedAtEnd(State& state, fz_context* context) : state_(state), context_(context) { }
    ReleasedAtEnd(const ReleasedAtEnd&) = delete;
    ReleasedAtEnd& operator=(const ReleasedAtEnd&) = delete;
    ~ReleasedAtEnd() { state_.Release(context_); }  // MuPDF's drops never fail

private:
    State& state_;
    fz_context* context_;
};

}  // namespace realhost
