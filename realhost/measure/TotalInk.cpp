/*
 * Sums plate bytes over a grid of square cells and turns the sums into percentages. The
 * constructor fixes the grid from the plate's geometry, AddBand adds each band into it, and
 * CellPercent and Peak read it. CellPercent divides by the cell's whole area on the plate, so a
 * cell reads too low until all its rows are in.
 */
#include "realhost/measure/TotalInk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace realhost {

TotalInkGrid::TotalInkGrid(const PlateGeometry& geometry) : geometry_(geometry)
{
    // At 300 pixels an inch a cell is 11.8 pixels, rounded to 12. The minimum of 1 keeps very low
    // resolutions from dividing by zero below.
    cell_ = std::max(1, static_cast<int>(std::lround(geometry.resolution * kCellMillimetres / 25.4)));
    // Rounded up, so a partial cell at the edge counts: 100 pixels in cells of 12 make 9 columns,
    // the last 4 pixels wide.
    columns_ = (std::max(geometry.width, 0) + cell_ - 1) / cell_;
    rows_ = (std::max(geometry.height, 0) + cell_ - 1) / cell_;
    sums_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
}

// Rows are placed by the band's top, so the order of bands does not matter, but a row fed twice is
// counted twice.
void TotalInkGrid::AddBand(const PlateBand& band)
{
    const int width = std::max(geometry_.width, 0);
    // A row of every plane is added up pixel by pixel first, and only the
    // sum goes into cells: a plane at a time into cells would divide for
    // every pixel of every plane.
    constexpr int kPlanesPerSum = 257;  // 257 planes of 255 fit in 16 bits
    std::vector<std::uint16_t> pixelSums(static_cast<std::size_t>(width));
    for (int y = 0; y < band.rows; ++y) {
        const int row = (band.top + y) / cell_;
        if (row >= rows_)
            break;
        std::uint64_t* cells = sums_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
        int summed = 0;
        // Walks x through the columns without dividing per pixel, then clears the pixel sums for
        // the next planes.
        const auto intoCells = [&] {
            for (int column = 0, x = 0; column < columns_; ++column) {
                const int end = std::min(width, x + cell_);
                std::uint32_t sum = 0;
                for (; x < end; ++x)
                    sum += pixelSums[static_cast<std::size_t>(x)];
                cells[column] += sum;
            }
            std::fill(pixelSums.begin(), pixelSums.end(), 0);
            summed = 0;
        };
        for (const unsigned char* plane : band.planes) {
            if (plane == nullptr)
                continue;
            // Rows of a plane follow each other at exactly `width` bytes, with no padding.
            const unsigned char* pixel = plane + static_cast<std::ptrdiff_t>(y) * width;
            std::uint16_t* sums = pixelSums.data();
            // Most of a plate is paper: eight pixels of no ink at once.
            int x = 0;
            for (; x + 8 <= width; x += 8) {
                std::uint64_t eight = 0;
                // Copied because a row need not start at an address aligned for 64 bits.
                std::memcpy(&eight, pixel + x, sizeof eight);
                if (eight == 0)
                    continue;
                for (int i = x; i < x + 8; ++i)
                    sums[i] = static_cast<std::uint16_t>(sums[i] + pixel[i]);
            }
            for (; x < width; ++x)
                sums[x] = static_cast<std::uint16_t>(sums[x] + pixel[x]);
            // 257 times 255 is 65535, the most 16 bits hold, so one more plane could overflow a
            // pixel's sum.
            if (++summed == kPlanesPerSum)
                intoCells();
        }
        if (summed > 0)
            intoCells();
    }
}

double TotalInkGrid::CellPercent(int column, int row) const
{
    const int width = std::min(cell_, geometry_.width - column * cell_);
    const int height = std::min(cell_, geometry_.height - row * cell_);
    if (width <= 0 || height <= 0)
        return 0;
    const std::uint64_t sum =
        sums_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
    // A cell cut off by the edge is averaged over the pixels it has. Two inks full on all of them
    // give 200.
    return 100.0 * static_cast<double>(sum) / (255.0 * width * height);
}

TotalInkPeak TotalInkGrid::Peak() const
{
    TotalInkPeak peak;
    int peakColumn = -1;
    int peakRow = -1;
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column) {
            const double percent = CellPercent(column, row);
            // Strictly greater, so the first of equal cells wins and a plate without ink leaves
            // peakColumn at -1.
            if (percent > peak.percent) {
                peak.percent = percent;
                peakColumn = column;
                peakRow = row;
            }
        }
    if (peakColumn < 0 || geometry_.resolution <= 0)
        return peak;
    // The centre of the cell's pixels on the page.
    const double pointsPerPixel = 72.0 / geometry_.resolution;
    const int width = std::min(cell_, geometry_.width - peakColumn * cell_);
    const int height = std::min(cell_, geometry_.height - peakRow * cell_);
    // At 300 pixels an inch with cells of 12, column 2 is centred on pixel 30, which is 7.2
    // points.
    peak.x = (peakColumn * cell_ + width / 2.0) * pointsPerPixel;
    peak.y = (peakRow * cell_ + height / 2.0) * pointsPerPixel;
    return peak;
}

}  // namespace realhost
