#include "realhost/measure/PlateCoverage.h"

#include <algorithm>

namespace realhost {

PlateCoverage::PlateCoverage(int width, int height)
    : width_(static_cast<std::uint64_t>(std::max(width, 0))), height_(static_cast<std::uint64_t>(std::max(height, 0)))
{
}

void PlateCoverage::AddRows(const unsigned char* rows, int rowCount)
{
    const std::uint64_t bytes = width_ * static_cast<std::uint64_t>(std::max(rowCount, 0));
    // Blocks of a size known when compiled, whose sums 32 bits hold, let the
    // compiler add many bytes at once.
    constexpr std::uint64_t kBlock = 4096;
    std::uint64_t i = 0;
    for (; i + kBlock <= bytes; i += kBlock) {
        std::uint32_t block = 0;
        for (std::uint64_t k = 0; k < kBlock; ++k)
            block += rows[i + k];
        total_ += block;
    }
    for (; i < bytes; ++i)
        total_ += rows[i];
}

double PlateCoverage::Percent() const
{
    const std::uint64_t area = width_ * height_;
    if (area == 0)
        return 0;
    return 100.0 * static_cast<double>(total_) / (255.0 * static_cast<double>(area));
}

}  // namespace realhost
