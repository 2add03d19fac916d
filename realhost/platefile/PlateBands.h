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

// A box of the page on its plate, in points from the plate's bottom left
// corner.
struct PlateBox {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    bool Empty() const { return !(x1 > x0 && y1 > y0); }
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    PlateBox Moved(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    bool operator==(const PlateBox&) const = default;
};

// Where the page's bleed, trim and art boxes lie on its plate, clipped to
// the plate, so that imposition places the plate as it would the page. A
// box left empty is the whole plate.
struct PlateBoxes {
    PlateBox bleed;
    PlateBox trim;
    PlateBox art;
};

// A plate's size and the page's boxes on it; a vector plate has no pixels
// (width, height and resolution 0).
struct PlateGeometry {
    int width = 0;   // pixels
    int height = 0;  // pixels
    double widthInPoints = 0;
    double heightInPoints = 0;
    int resolution = 0;  // dots per inch
    PlateBoxes boxes;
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
