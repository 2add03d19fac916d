// A plate's ink coverage and blank flag, whatever bands its rows come in.

#include <gtest/gtest.h>

#include <vector>

#include "realhost/PlateCoverage.h"

namespace {

using realhost::PlateCoverage;

// Seven by six gives 42 pixels, and six rows do not divide evenly into bands of four.
constexpr int kWidth = 7;
constexpr int kHeight = 6;

// A plate whose every pixel is `value`.
std::vector<unsigned char> Plate(unsigned char value) { return std::vector<unsigned char>(kWidth * kHeight, value); }

// The last band is cut to the rows that are left: with `bandRows` 4, the plate goes in as 4 rows
// and then 2.
PlateCoverage FedInBands(const std::vector<unsigned char>& plate, int bandRows)
{
    PlateCoverage coverage(kWidth, kHeight);
    for (int top = 0; top < kHeight; top += bandRows)
        coverage.AddRows(plate.data() + top * kWidth, std::min(bandRows, kHeight - top));
    return coverage;
}

TEST(PlateCoverage, GivesPercentOfThePageAreaAndBlankFromEveryPixel)
{
    std::vector<unsigned char> onePixel = Plate(0);
    onePixel.back() = 1;  // the faintest ink in the last pixel of the last row
    std::vector<unsigned char> halfSolid = Plate(0);
    // The first 21 of 42 pixels are set, which is exactly the top three rows.
    std::fill(halfSolid.begin(), halfSolid.begin() + kWidth * kHeight / 2, 255);
    struct Case {
        const char* name;
        std::vector<unsigned char> plate;
        double percent;
        bool blank;
    };
    // The expected percentage is the sum of the pixel values over 255 times the pixel count. A
    // value of 51 everywhere gives 51 / 255, or 20 percent. The one faint pixel gives 1 / 10,710,
    // about 0.0093 percent, which is close to nothing yet must not count as blank.
    const std::vector<Case> cases = {
        {"no ink", Plate(0), 0.0, true},
        {"full ink", Plate(255), 100.0, false},
        {"half ink everywhere", Plate(51), 20.0, false},
        {"solid top half", halfSolid, 50.0, false},
        {"one faint pixel", onePixel, 100.0 / (255.0 * kWidth * kHeight), false},
    };
    for (const Case& testCase : cases) {
        for (const int bandRows : {kHeight, 1, 4}) {
            SCOPED_TRACE(std::string(testCase.name) + ", bands of " + std::to_string(bandRows));
            const PlateCoverage coverage = FedInBands(testCase.plate, bandRows);
            EXPECT_NEAR(coverage.Percent(), testCase.percent, 1e-9);
            EXPECT_EQ(coverage.Blank(), testCase.blank);
        }
    }
}

TEST(PlateCoverage, RowsNeverFedCountAsNoInk)
{
    PlateCoverage untouched(kWidth, kHeight);
    EXPECT_TRUE(untouched.Blank());
    EXPECT_EQ(untouched.Percent(), 0.0);

    const std::vector<unsigned char> plate = Plate(255);
    PlateCoverage topRowsOnly(kWidth, kHeight);
    // Three solid rows of six give 50 percent, because the sum is divided by the area of the whole
    // plate and not by the rows fed so far.
    topRowsOnly.AddRows(plate.data(), 3);
    EXPECT_NEAR(topRowsOnly.Percent(), 50.0, 1e-9);

    // A plate without area has nothing to divide by, and must give zero rather than the NaN of 0 /
    // 0.
    PlateCoverage empty(0, 0);
    empty.AddRows(plate.data(), 0);
    EXPECT_EQ(empty.Percent(), 0.0);
    EXPECT_TRUE(empty.Blank());
}

TEST(PlateCoverage, APageOfManyMegapixelsDoesNotOverflow)
{
    // 2400 dpi on A0: about 11,200 by 7,900 pixels of full ink.
    constexpr int width = 11'200;
    constexpr int height = 7'950;
    const std::vector<unsigned char> row(width, 255);
    // 11,200 by 7,950 pixels at 255 add up to 22,705,200,000, more than five times what an
    // unsigned 32-bit sum can hold. One row is fed again for each line, so the test needs no
    // buffer of the full size.
    PlateCoverage coverage(width, height);
    for (int y = 0; y < height; ++y)
        coverage.AddRows(row.data(), 1);
    EXPECT_NEAR(coverage.Percent(), 100.0, 1e-9);
}

}  // namespace
