// How much ink one plate puts on its page: fed the plate's rows of 8-bit
// coverage (0 no ink, 255 full ink) in as many calls as the rows arrive in,
// band by band or all at once, it gives the ink's coverage in percent of
// the page area and whether the plate is blank.
#pragma once

#include <cstdint>

namespace realhost {

class PlateCoverage {
public:
    // A plate of `width` by `height` pixels; rows not fed count as no ink.
    PlateCoverage(int width, int height);

    // `rowCount` consecutive rows of `width` bytes each, contiguous.
    void AddRows(const unsigned char* rows, int rowCount);

    // The sum of the coverage over the page area, in percent of full ink on
    // every pixel: 0 for a blank plate, 100 for a solid one.
    double Percent() const;
    // No pixel holds any ink.
    bool Blank() const { return total_ == 0; }

private:
    std::uint64_t width_;
    std::uint64_t height_;
    std::uint64_t total_ = 0;  // the sum of every byte fed
};

}  // namespace realhost
