// One page's plates, each to its own plate EPS, as the renderer's bands
// arrive: every plate's band is compressed on the host's worker threads,
// then each plate's bytes go to that plate's sink, in order, on the thread
// that called. The sinks may raise a host error; no sink is ever called
// while a compression runs, so nothing is left running when one raises.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "realhost/PlateBands.h"
#include "realhost/PlateCompressor.h"
#include "realhost/PlateEps.h"
#include "realhost/WorkerPool.h"

namespace realhost {

struct PlateTarget {
    PlateDescription description;
    EpsSink sink;
};

class PlateEpsSet final : public PlateBandSink {
public:
    // At most `threads` threads compress, the calling one among them.
    explicit PlateEpsSet(std::vector<PlateTarget> targets, unsigned threads = WorkerPool::MachineThreads());
    ~PlateEpsSet() override;

    void Begin(const PlateGeometry& geometry) override;
    void Band(const PlateBand& band) override;
    void End() override;

private:
    // Compresses every plate's part with `compress`, then writes the parts
    // in the order of the targets.
    void CompressAndWrite(const std::function<void(std::size_t plate, std::vector<unsigned char>& out)>& compress);

    std::vector<PlateTarget> targets_;
    WorkerPool pool_;
    std::vector<std::unique_ptr<PlateCompressor>> compressors_;
    std::vector<std::unique_ptr<PlateEpsWriter>> writers_;
    std::vector<std::vector<unsigned char>> compressed_;  // each plate's part of the band
};

}  // namespace realhost
