// A page's total ink on its grid of millimetre cells, whatever bands its
// rows come in.

#include <gtest/gtest.h>

#include <vector>

#include "realhost/measure/TotalInk.h"

namespace {

using realhost::PlateBand;
using realhost::PlateGeometry;
using realhost::TotalInkGrid;

// 72 dots per inch: cells of 3 pixels, 3 points; 10 x 7 pixels make 4 x 3
// cells, the last column and row narrower.
PlateGeometry GeometryOf(int width, int height, int resolution)
{
    PlateGeometry geometry;
    geometry.width = width;
    geometry.height = height;
    // A point is 1/72 inch, so 100 pixels at 300 dots per inch are 24 points.
    geometry.widthInPoints = width * 72.0 / resolution;
    geometry.heightInPoints = height * 72.0 / resolution;
    geometry.resolution = resolution;
    return geometry;
}

PlateGeometry Geometry() { return GeometryOf(10, 7, 72); }

// Whole-page planes of 10 x 7 bytes, one per plate, all without ink at first. Fill takes half-open
// ranges: 3, 3, 6, 6 covers the nine pixels from 3 to 5 both ways.
struct Plates {
    std::vector<std::vector<unsigned char>> planes;
    explicit Plates(int count) : planes(count, std::vector<unsigned char>(10 * 7, 0)) { }
    void Fill(int plate, int x0, int y0, int x1, int y1, unsigned char value)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                planes[plate][y * 10 + x] = value;
    }
    TotalInkGrid FedInBands(int bandRows) const
    {
        TotalInkGrid grid(Geometry());
        for (int top = 0; top < 7; top += bandRows) {
            // Each pointer leads to the band's first row within its whole-page plane, so the
            // planes have to outlive the AddBand call.
            PlateBand band;
            band.top = top;
            band.rows = std::min(bandRows, 7 - top);
            for (const auto& plane : planes)
                band.planes.push_back(plane.data() + top * 10);
            band.planes.push_back(nullptr);  // a plate the page does not use
            grid.AddBand(band);
        }
        return grid;
    }
};

TEST(TotalInk, IsTheMostInkOfAnyCellAveragedOverItsPixels)
{
    Plates cellOfFourInks(4);
    for (int plate = 0; plate < 4; ++plate)
        cellOfFourInks.Fill(plate, 3, 3, 6, 6, 255);  // the second cell of the second row
    // Four full inks on one pixel of nine average 400 / 9, about 44 %, so the patch of 204 / 255 =
    // 80 % in the next cell is the peak.
    Plates strayPixel(4);
    for (int plate = 0; plate < 4; ++plate)
        strayPixel.Fill(plate, 0, 0, 1, 1, 255);
    strayPixel.Fill(0, 3, 0, 6, 3, 204);  // a patch of 80 % beside it
    // The cell at the corner holds only pixel (9, 6). Dividing by its one real pixel gives 200 %;
    // dividing by nine would give about 22 %. Its centre is 9.5, 6.5.
    Plates narrowEdgeCell(2);
    narrowEdgeCell.Fill(0, 9, 6, 10, 7, 255);  // the corner cell is one pixel
    narrowEdgeCell.Fill(1, 9, 6, 10, 7, 255);
    struct Case {
        const char* name;
        Plates plates;
        double percent, x, y;
    };
    const std::vector<Case> cases = {
        {"no ink", Plates(4), 0, 0, 0},
        {"a cell of four full inks", cellOfFourInks, 400, 4.5, 4.5},
        {"a stray pixel weighs a ninth of its cell", strayPixel, 80, 4.5, 1.5},
        {"the edge cells have fewer pixels", narrowEdgeCell, 200, 9.5, 6.5},
    };
    for (const Case& testCase : cases) {
        // Cells are three rows high, so bands of 1, 2 and 4 rows cut through them and a cell's sum
        // has to carry over from one band to the next.
        for (const int bandRows : {7, 1, 2, 4}) {
            SCOPED_TRACE(std::string(testCase.name) + ", bands of " + std::to_string(bandRows));
            const TotalInkGrid grid = testCase.plates.FedInBands(bandRows);
            // Part cells count: 10 / 3 rounds up to 4 columns and 7 / 3 to 3 rows.
            EXPECT_EQ(grid.columns(), 4);
            EXPECT_EQ(grid.rows(), 3);
            const realhost::TotalInkPeak peak = grid.Peak();
            EXPECT_NEAR(peak.percent, testCase.percent, 1e-9);
            EXPECT_NEAR(peak.x, testCase.x, 1e-9);
            EXPECT_NEAR(peak.y, testCase.y, 1e-9);
        }
    }
}

TEST(TotalInk, CellsAreAboutAMillimetreAtAnyResolution)
{
    // An inch is 25.4 mm, so a millimetre is 72 / 25.4 = 2.83 pixels, rounded to 3; 300 gives 11.8
    // and so 12, and 25 gives 0.98 and so 1.
    for (const auto& [resolution, pixels] : std::vector<std::pair<int, int>>{{72, 3}, {150, 6}, {300, 12}, {25, 1}}) {
        SCOPED_TRACE(resolution);
        EXPECT_EQ(TotalInkGrid(GeometryOf(100, 100, resolution)).cellPixels(), pixels);
    }
}

}  // namespace
