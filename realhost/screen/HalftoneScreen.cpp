#include "realhost/screen/HalftoneScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

namespace realhost {
namespace {

constexpr double kTurn = 4294967296.0;  // 2^32: one cell in fixed point

// How early a point of the cell is inked, higher first; x and y from -1 to
// 1 across the cell, the dot's centre at 0.
double SpotValue(DotShape shape, double x, double y)
{
    const double ax = std::abs(x);
    const double ay = std::abs(y);
    switch (shape) {
    case DotShape::Round:
        // Euclidean: a round dot up to the checkerboard at 50 %, a round
        // hole around the cell's corner above it, so both ends of the
        // scale stay round.
        if (ax + ay <= 1)
            return 1 - (ax * ax + ay * ay);
        return (ax - 1) * (ax - 1) + (ay - 1) * (ay - 1) - 1;
    case DotShape::Ellipse:
        // Longer across y, so the dots touch along it first (near 40 %) and
        // across x later, and the tone has no single jump where all four
        // neighbours meet.
        return -(ax * ax + 0.625 * ay * ay);
    case DotShape::Line:
        return -ay;
    }
    return 0;
}

// A cell coordinate of fixed point, the fractional part of `cells`.
std::uint32_t FixedCell(double cells)
{
    const double fraction = cells - std::floor(cells);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(fraction * kTurn) & 0xFFFFFFFFu);
}

// A step in cells as fixed point, wrapping as the coordinates do.
std::uint32_t FixedStep(double cells)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(cells * kTurn)));
}

// Where the grid of cells starts against the pixels. A dot centred between
// pixels puts its pixels in symmetric groups that turn on together, which
// would leave a screen at 0 or 45 degrees with a fraction of its gray
// levels; an offset with no symmetry gives each pixel of a cell a level of
// its own.
constexpr double kPhaseU = 0.2071;
constexpr double kPhaseV = 0.1309;

}  // namespace

const char* DotShapeName(DotShape shape)
{
    switch (shape) {
    case DotShape::Round:
        return "round";
    case DotShape::Ellipse:
        return "ellipse";
    case DotShape::Line:
        return "line";
    }
    return "round";
}

double GrayLevels(int resolution, double ruling)
{
    const double pixelsPerCell = resolution / ruling;
    return pixelsPerCell * pixelsPerCell + 1;
}

std::size_t PackedRowBytes(int width) { return (static_cast<std::size_t>(std::max(width, 0)) + 7) / 8; }

HalftoneScreen::HalftoneScreen(const ScreenParameters& parameters) : parameters_(parameters)
{
    // The cell's grid points from the first inked to the last.
    constexpr int kPoints = kGridSide * kGridSide;
    std::vector<double> spot(kPoints);
    for (int v = 0; v < kGridSide; ++v)
        for (int u = 0; u < kGridSide; ++u)
            spot[static_cast<std::size_t>(v) * kGridSide + static_cast<std::size_t>(u)] =
                SpotValue(parameters.dot, (u + 0.5) * 2 / kGridSide - 1, (v + 0.5) * 2 / kGridSide - 1);
    std::vector<int> order(kPoints);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return spot[static_cast<std::size_t>(a)] > spot[static_cast<std::size_t>(b)];
    });
    // The k-th point inks at any value above k * 255 / kPoints: a value c
    // inks ceil(c * kPoints / 255) points, c / 255 of the cell.
    thresholds_.resize(kPoints);
    for (int rank = 0; rank < kPoints; ++rank)
        thresholds_[static_cast<std::size_t>(order[static_cast<std::size_t>(rank)])] =
            static_cast<unsigned char>(static_cast<long long>(rank) * 255 / kPoints);

    // u along the screen's angle, v across it, with the plate's y upwards.
    const double cellsPerPixel = parameters.ruling / parameters.resolution;
    const double angle = parameters.angle * std::numbers::pi / 180;
    const double cosine = std::cos(angle) * cellsPerPixel;
    const double sine = std::sin(angle) * cellsPerPixel;
    uAlongRow_ = cosine;
    vAlongRow_ = -sine;
    uAlongColumn_ = -sine;
    vAlongColumn_ = -cosine;
    uAlongX_ = FixedStep(uAlongRow_);
    vAlongX_ = FixedStep(vAlongRow_);
    CalibrateToPixels();
}

void HalftoneScreen::CalibrateToPixels()
{
    // The pixels sample the cell only at their centres: where the screen
    // repeats in few pixels (0 degrees, a whole number of pixels a cell),
    // always at the same points, whose thresholds need not be spread as
    // the cell's are. Each threshold becomes the middle of its share of
    // the pixels of an area of many cells, so that a value inks its share
    // of the pixels there, as it does of the cell.
    const double pixelsPerCell = parameters_.resolution / parameters_.ruling;
    const int side = static_cast<int>(std::clamp(std::ceil(32 * pixelsPerCell), 256.0, 2048.0));
    std::vector<double> count(256, 0);
    std::vector<unsigned char> row(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        Thresholds(y, side, row.data());
        for (unsigned char threshold : row)
            ++count[threshold];
    }
    const double pixels = static_cast<double>(side) * side;
    std::vector<unsigned char> calibrated(256);
    double before = 0;
    for (int threshold = 0; threshold < 256; ++threshold) {
        const double middle = (before + count[static_cast<std::size_t>(threshold)] / 2) / pixels;
        calibrated[static_cast<std::size_t>(threshold)] =
            static_cast<unsigned char>(std::clamp(std::floor(middle * 255), 0.0, 254.0));
        before += count[static_cast<std::size_t>(threshold)];
    }
    for (unsigned char& threshold : thresholds_)
        threshold = calibrated[threshold];
}

void HalftoneScreen::Thresholds(int y, int width, unsigned char* thresholds) const
{
    std::uint32_t u = 0;
    std::uint32_t v = 0;
    RowStart(y, u, v);
    for (int x = 0; x < width; ++x) {
        thresholds[x] = ThresholdAt(u, v);
        u += uAlongX_;
        v += vAlongX_;
    }
}

void HalftoneScreen::RowStart(int y, std::uint32_t& u, std::uint32_t& v) const
{
    // The first pixel's centre.
    const double centre = y + 0.5;
    u = FixedCell(0.5 * uAlongRow_ + centre * uAlongColumn_ + kPhaseU);
    v = FixedCell(0.5 * vAlongRow_ + centre * vAlongColumn_ + kPhaseV);
}

void HalftoneScreen::Screen(const unsigned char* contone, int width, int top, int rows, unsigned char* bits) const
{
    const std::size_t rowBytes = PackedRowBytes(width);
    for (int row = 0; row < rows; ++row) {
        const unsigned char* samples = contone + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        unsigned char* out = bits + static_cast<std::size_t>(row) * rowBytes;
        std::uint32_t u = 0;
        std::uint32_t v = 0;
        RowStart(top + row, u, v);
        int x = 0;
        for (std::size_t byte = 0; byte < rowBytes; ++byte) {
            const int count = std::min(8, width - x);
            std::uint64_t eight = 0;
            if (count == 8)
                std::memcpy(&eight, samples + x, 8);
            // Paper, most of a plate: no ink to look up.
            if (count == 8 && eight == 0) {
                out[byte] = 0;
                u += 8 * uAlongX_;
                v += 8 * vAlongX_;
                x += 8;
                continue;
            }
            unsigned packed = 0;
            for (int bit = 0; bit < count; ++bit) {
                packed |= static_cast<unsigned>(samples[x + bit] > ThresholdAt(u, v)) << (7 - bit);
                u += uAlongX_;
                v += vAlongX_;
            }
            out[byte] = static_cast<unsigned char>(packed);
            x += count;
        }
    }
}

}  // namespace realhost
