// The seam between the renderer and the plate encoders: one page's plates
// leave the renderer a band of rows at a time, so that no stage ever holds a
// whole page of pixels.
//
// A plate is 8-bit gray coverage of one ink: 0 no ink, 255 full ink, row 0 at
// the top of the page. The renderer calls Begin once, Band for consecutive
// bands from the top to the bottom of the page, then End; after a failure it
// stops calling, and the sink's owner discards what was written.
#pragma once

#include <vector>

namespace realhost {

struct PlateGeometry {
    int width = 0;    // pixels
    int height = 0;   // pixels
    double widthInPoints = 0;
    double heightInPoints = 0;
    int resolution = 0;  // dots per inch
};

// Rows [top, top + rows) of every plate of the page: planes[i] belongs to
// the i-th plate asked for, `rows` rows of `width` bytes each, contiguous.
// The planes stay valid only during the call.
struct PlateBand {
    int top = 0;
    int rows = 0;
    std::vector<const unsigned char*> planes;
};

class PlateBandSink {
public:
    virtual ~PlateBandSink() = default;
    virtual void Begin(const PlateGeometry& geometry) = 0;
    virtual void Band(const PlateBand& band) = 0;
    virtual void End() = 0;
};

}  // namespace realhost
