// A page's total ink: the sum of every ink's coverage at one place, in
// percent (400 where the four process inks are full). It is measured on
// square cells of about a millimetre, each cell's inks averaged over its
// pixels, so that a stray pixel on an edge where two inks meet does not
// count. Fed the bands of every ink of the page (PlateBands.h), as many
// calls as they arrive in; a plate the page does not use adds nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "realhost/platefile/PlateBands.h"

namespace realhost {

// The most ink of any cell and where it is.
struct TotalInkPeak {
    double percent = 0;
    double x = 0;  // the cell's centre, in points from the plate's top left corner
    double y = 0;
};

class TotalInkGrid {
public:
    // The side of a cell, in millimetres.
    static constexpr double kCellMillimetres = 1.0;

    explicit TotalInkGrid(const PlateGeometry& geometry);

    // Every plane of the band counts once; null planes count as no ink.
    void AddBand(const PlateBand& band);

    // The first cell, in rows from the top, that holds the most ink.
    TotalInkPeak Peak() const;

    const PlateGeometry& geometry() const { return geometry_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cellPixels() const { return cell_; }
    // The total ink of one cell, in percent.
    double CellPercent(int column, int row) const;

private:
    PlateGeometry geometry_;
    int cell_ = 1;  // pixels a side
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::uint64_t> sums_;  // the sum of every ink's bytes over each cell
};

}  // namespace realhost
