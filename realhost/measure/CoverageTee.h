// Band sinks that sit between the renderer and what takes its plates: one
// that measures each plate's ink on the way and stops between bands when
// asked, and one that keeps nothing, for plates that are only measured.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "realhost/measure/PlateCoverage.h"
#include "realhost/platefile/PlateBands.h"

namespace realhost {

// Thrown out of a CoverageTee when a stop is asked for; caught where the
// page's separation began.
struct StopRequested { };

// A plate's coverage is measured, where the plate itself is written
// otherwise, on a raster separation of the page at this resolution: a
// fraction of the work of the plate itself.
constexpr int kCoverageResolution = 72;

class CoverageTee final : public PlateBandSink {
public:
    CoverageTee(PlateBandSink& next, const std::function<bool()>& stopRequested)
        : next_(next), stopRequested_(stopRequested)
    {
    }

    void Begin(const PlateGeometry& geometry) override
    {
        geometry_ = geometry;
        next_.Begin(geometry);
    }
    void Band(const PlateBand& band) override
    {
        if (stopRequested_ && stopRequested_())
            throw StopRequested{};
        while (coverages_.size() < band.planes.size())
            coverages_.emplace_back(geometry_.width, geometry_.height);
        for (std::size_t i = 0; i < band.planes.size(); ++i)
            if (band.planes[i] != nullptr)
                coverages_[i].AddRows(band.planes[i], band.rows);
        next_.Band(band);
    }
    void End() override { next_.End(); }

    // The plate's coverage; a plate that no band reached has no ink.
    const PlateCoverage& coverage(std::size_t plate)
    {
        while (coverages_.size() <= plate)
            coverages_.emplace_back(geometry_.width, geometry_.height);
        return coverages_[plate];
    }

private:
    PlateBandSink& next_;
    const std::function<bool()>& stopRequested_;
    PlateGeometry geometry_;
    std::vector<PlateCoverage> coverages_;
};

// Takes a page's bands and keeps nothing.
class DiscardedBands final : public PlateBandSink {
public:
    void Begin(const PlateGeometry&) override { }
    void Band(const PlateBand&) override { }
    void End() override { }
};

}  // namespace realhost
