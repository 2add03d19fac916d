#include "realhost/measure/TotalInk.h"

#include <algorithm>
#include <cmath>

namespace realhost {

TotalInkGrid::TotalInkGrid(const PlateGeometry& geometry) : geometry_(geometry)
{
    cell_ = std::max(1, static_cast<int>(std::lround(geometry.resolution * kCellMillimetres / 25.4)));
    columns_ = (std::max(geometry.width, 0) + cell_ - 1) / cell_;
    rows_ = (std::max(geometry.height, 0) + cell_ - 1) / cell_;
    sums_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
}

void TotalInkGrid::AddBand(const PlateBand& band)
{
    const int width = geometry_.width;
    std::vector<std::uint32_t> rowSums(static_cast<std::size_t>(columns_));
    for (int y = 0; y < band.rows; ++y) {
        const int row = (band.top + y) / cell_;
        if (row >= rows_)
            break;
        std::fill(rowSums.begin(), rowSums.end(), 0);
        for (const unsigned char* plane : band.planes) {
            if (plane == nullptr)
                continue;
            const unsigned char* pixel = plane + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x)
                rowSums[static_cast<std::size_t>(x / cell_)] += pixel[x];
        }
        std::uint64_t* cells = sums_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
        for (int column = 0; column < columns_; ++column)
            cells[column] += rowSums[static_cast<std::size_t>(column)];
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
    peak.x = (peakColumn * cell_ + width / 2.0) * pointsPerPixel;
    peak.y = (peakRow * cell_ + height / 2.0) * pointsPerPixel;
    return peak;
}

}  // namespace realhost
