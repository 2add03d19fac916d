// A band sink between the renderer and the next sink that measures the
// page's total ink (TotalInk.h) on the way: every plane counts. The bands
// pass on unchanged, and the next sink is asked first, so that it may stop
// the page before the band is measured.
#pragma once

#include <optional>

#include "realhost/measure/TotalInk.h"
#include "realhost/platefile/PlateBands.h"

namespace realhost {

class TotalInkTee final : public PlateBandSink {
public:
    explicit TotalInkTee(PlateBandSink& next) : next_(next) { }

    void Begin(const PlateGeometry& geometry) override
    {
        grid_.emplace(geometry);
        next_.Begin(geometry);
    }
    void Band(const PlateBand& band) override
    {
        next_.Band(band);  // the next one asks whether to stop first
        grid_->AddBand(band);
    }
    void End() override { next_.End(); }

    const TotalInkGrid& grid() const { return *grid_; }  // once begun

private:
    PlateBandSink& next_;
    std::optional<TotalInkGrid> grid_;
};

}  // namespace realhost
