/*
 * Sums a plate's bytes as rows arrive and gives their mean as a percentage of full ink, 255 being
 * full.
 */
#include "realhost/raster/PlateCoverage.h"

#include <algorithm>
#include <cstring>

namespace realhost {

PlateCoverage::PlateCoverage(int width, int height)
    : width_(static_cast<std::uint64_t>(std::max(width, 0))), height_(static_cast<std::uint64_t>(std::max(height, 0)))
{
}

void PlateCoverage::AddRows(const unsigned char* rows, int rowCount)
{
    // Rows must lie back to back without padding, as they are read as one run.
    const std::uint64_t bytes = width_ * static_cast<std::uint64_t>(std::max(rowCount, 0));
    // Eight bytes at a time: pairs of bytes summed into four 16-bit lanes,
    // which 128 words cannot overflow (2 * 255 * 128 < 65536).
    constexpr std::uint64_t kPairs = 0x00FF00FF00FF00FFull;
    auto fold = [](std::uint64_t lanes) {
        return (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    };
    std::uint64_t i = 0;
    std::uint64_t lanes = 0;
    int words = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        // memcpy reads a word at any alignment; byte order is irrelevant to a sum.
        std::memcpy(&word, rows + i, sizeof word);
        lanes += (word & kPairs) + ((word >> 8) & kPairs);
        if (++words == 128) {
            total_ += fold(lanes);
            lanes = 0;
            words = 0;
        }
    }
    // Up to 127 words may still wait in the lanes.
    total_ += fold(lanes);
    for (; i < bytes; ++i)
        total_ += rows[i];
}

double PlateCoverage::Percent() const
{
    const std::uint64_t area = width_ * height_;
    if (area == 0)
        return 0;
    // On a 2 by 2 plate, bytes 255, 255, 0, 0 give 100 * 510 / 1020 = 50.
    return 100.0 * static_cast<double>(total_) / (255.0 * static_cast<double>(area));
}

}  // namespace realhost
