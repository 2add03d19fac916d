// The halftone screen of a plate: its contone rows (8-bit ink coverage, 255
// full ink, PlateBands.h) in, 1-bit rows out, at the plate's resolution. An
// amplitude-modulated screen: dots on a grid of `ruling` lines per inch
// turned by the screen's angle, each dot as large as the ink's tint asks.
//
// What it is not: it knows nothing of inks, pages or files; the plates
// choose each ink's angle (ScreenAngles.h) and write the bits.
//
// The screen is a threshold cell: the dot shape's spot function ranked over
// a fine grid of one cell, each grid point's threshold the share of the
// cell inked before it, so a flat tint inks as much of each cell as its
// value says, whatever the shape. A plate pixel takes the threshold of the
// grid point under its centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace realhost {

enum class DotShape {
    Round,    // round dots that join at 50 % and leave round holes above
    Ellipse,  // elliptical dots that join along one axis first
    Line,     // lines along the screen's angle
};

// The name the settings give a dot shape ("round", "ellipse", "line").
const char* DotShapeName(DotShape shape);

// One ink's screen.
struct ScreenParameters {
    int resolution = 0;  // dots per inch of the plate
    double ruling = 0;   // lines per inch
    double angle = 0;    // degrees, counterclockwise from the plate's x axis
    DotShape dot = DotShape::Round;

    bool operator==(const ScreenParameters&) const = default;
};

// The gray levels a screen of that ruling shows at that resolution: the
// pixels of a cell, plus none at all.
double GrayLevels(int resolution, double ruling);

// Bytes of one 1-bit row of `width` pixels: whole bytes, the last padded
// with zero bits.
std::size_t PackedRowBytes(int width);

class HalftoneScreen {
public:
    // `parameters` must be valid: resolution and ruling above zero, the
    // ruling below the resolution.
    explicit HalftoneScreen(const ScreenParameters& parameters);

    // Screens `rows` rows of `width` contone samples, the first of them the
    // plate's row `top` (row 0 at the top), into `rows` 1-bit rows of
    // PackedRowBytes(width) bytes each at `bits`: the most significant bit
    // first, 1 where the pixel is inked. Safe on any number of threads at
    // once.
    void Screen(const unsigned char* contone, int width, int top, int rows, unsigned char* bits) const;

    const ScreenParameters& parameters() const { return parameters_; }

    // The threshold cell's grid: kGridSide points a side.
    static constexpr int kGridBits = 8;
    static constexpr int kGridSide = 1 << kGridBits;

private:
    void CalibrateToPixels();
    // The thresholds of `width` pixels of row `y`.
    void Thresholds(int y, int width, unsigned char* thresholds) const;
    // The cell coordinates of the first pixel of row `y`.
    void RowStart(int y, std::uint32_t& u, std::uint32_t& v) const;
    unsigned char ThresholdAt(std::uint32_t u, std::uint32_t v) const
    {
        constexpr int kShift = 32 - kGridBits;
        return thresholds_[((v >> kShift) << kGridBits) | (u >> kShift)];
    }

    ScreenParameters parameters_;
    // A sample inks its pixel where it is above the threshold (0 to 254),
    // row by row of the cell's v coordinate.
    std::vector<unsigned char> thresholds_;
    // Cells a pixel moves along each axis, in 2^32ths of a cell: x to the
    // right, y down.
    std::uint32_t uAlongX_ = 0;
    std::uint32_t vAlongX_ = 0;
    double uAlongRow_ = 0;
    double vAlongRow_ = 0;
    double uAlongColumn_ = 0;
    double vAlongColumn_ = 0;
};

}  // namespace realhost
