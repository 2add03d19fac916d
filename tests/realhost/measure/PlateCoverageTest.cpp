// A plate's ink coverage and blank flag, whatever bands its rows come in.

#include <gtest/gtest.h>

#include <vector>

#include "realhost/measure/PlateCoverage.h"

namespace {

using realhost::PlateCoverage;

// Seven by six makes 42 pixels, so half the page is exactly 21 pixels or three whole rows, and one
// row is shorter than an eight-byte word.
constexpr int kWidth = 7;
constexpr int kHeight = 6;

// A plate whose every pixel is `value`.
std::vector<unsigned char> Plate(unsigned char value) { return std::vector<unsigned char>(kWidth * kHeight, value); }

PlateCoverage FedInBands(const std::vector<unsigned char>& plate, int bandRows)
{
    PlateCoverage coverage(kWidth, kHeight);
    // The last band takes only the rows that are left: bands of 4 over 6 rows feed 4 and then 2.
    for (int top = 0; top < kHeight; top += bandRows)
        coverage.AddRows(plate.data() + top * kWidth, std::min(bandRows, kHeight - top));
    return coverage;
}

TEST(PlateCoverage, GivesPercentOfThePageAreaAndBlankFromEveryPixel)
{
    std::vector<unsigned char> onePixel = Plate(0);
    onePixel.back() = 1;  // the faintest ink in the last pixel of the last row
    std::vector<unsigned char> halfSolid = Plate(0);
    std::fill(halfSolid.begin(), halfSolid.begin() + kWidth * kHeight / 2, 255);
    struct Case {
        const char* name;
        std::vector<unsigned char> plate;
        double percent;
        bool blank;
    };
    // The percentage is the sum of the bytes over 255 times the pixel count, so 51 everywhere
    // gives 51 / 255 = 20 %. A single byte of 1 among 42 pixels is about 0.0093 %, yet the plate
    // must not count as blank.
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

TEST(PlateCoverage, EveryByteCountsWhateverTheRowLength)
{
    // Rows of lengths that are not multiples of a machine word, of bytes of
    // every value, summed in pieces and in one.
    for (const int width : {1, 7, 8, 9, 1031}) {
        SCOPED_TRACE("rows of " + std::to_string(width));
        constexpr int height = 13;
        std::vector<unsigned char> plate(static_cast<std::size_t>(width) * height);
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < plate.size(); ++i) {
            // The multiplier scatters the index over the byte values and gives the same plate on
            // every run; the expected sum is taken from the stored byte, after the cast has cut it
            // to 8 bits.
            plate[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
            expected += plate[i];
        }
        PlateCoverage coverage(width, height);
        // Splitting 13 rows into 5 and 8 makes the two calls start and end off word boundaries:
        // rows of 7 give runs of 35 and 56 bytes.
        coverage.AddRows(plate.data(), 5);
        coverage.AddRows(plate.data() + 5 * width, height - 5);
        EXPECT_NEAR(coverage.Percent(), 100.0 * static_cast<double>(expected) / (255.0 * width * height), 1e-9);
    }
}

TEST(PlateCoverage, RowsNeverFedCountAsNoInk)
{
    PlateCoverage untouched(kWidth, kHeight);
    EXPECT_TRUE(untouched.Blank());
    EXPECT_EQ(untouched.Percent(), 0.0);

    const std::vector<unsigned char> plate = Plate(255);
    PlateCoverage topRowsOnly(kWidth, kHeight);
    // Three of six rows at full ink must give 50 %, because the divisor is the page size given to
    // the constructor, not the rows fed so far.
    topRowsOnly.AddRows(plate.data(), 3);
    EXPECT_NEAR(topRowsOnly.Percent(), 50.0, 1e-9);

    // A page without pixels would divide zero by zero; the result has to be 0, not NaN.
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
    // The bytes add up to 11,200 x 7,950 x 255, about 22.7 billion, which is beyond 32 bits.
    // Feeding one row again and again avoids holding a plate of 89 MB.
    const std::vector<unsigned char> row(width, 255);
    PlateCoverage coverage(width, height);
    for (int y = 0; y < height; ++y)
        coverage.AddRows(row.data(), 1);
    EXPECT_NEAR(coverage.Percent(), 100.0, 1e-9);
}

}  // namespace
