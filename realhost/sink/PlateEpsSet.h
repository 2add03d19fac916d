// One page's plates, each to its own plate EPS, as the renderer's bands
// arrive. A band's planes are copied at once (the renderer reuses them); their compression runs on the host's worker threads, in chunks of
// every plate, while the renderer draws the next band. The compressed bytes
// go to each plate's sink, in order, on the thread that calls Band and End,
// after the compression has ended: the sinks may raise a host error, and
// none is ever called while a compression runs. A plate with a screen is
// screened on the same threads, its EPS holding the halftone's bits.
#pragma once

#include <memory>
#include <vector>

#include "realhost/platefile/PlateBands.h"
#include "realhost/platefile/PlateCompressor.h"
#include "realhost/platefile/PlateEps.h"
#include "realhost/screen/HalftoneScreen.h"
#include "realhost/workers/WorkerPool.h"

namespace realhost {

struct PlateTarget {
    PlateDescription description;
    EpsSink sink;
    std::shared_ptr<const HalftoneScreen> screen;  // none: the plate stays contone
};

class PlateEpsSet final : public PlateBandSink {
public:
    // At most `threads` threads compress, the calling one among them.
    explicit PlateEpsSet(std::vector<PlateTarget> targets, unsigned threads = WorkerPool::AvailableCores());
    ~PlateEpsSet() override;

    void Begin(const PlateGeometry& geometry) override;
    void Band(const PlateBand& band) override;
    void End() override;

    // Waits for any compression still running and drops it; for the owner
    // before it reports that the page failed.
    void Stop();

    // Gray bytes of a plate that one compression task takes.
    static constexpr std::size_t kChunkBytes = 256 * 1024;

private:
    struct Plate {
        PlateStream stream;
        std::size_t rowBytes = 0;
        std::vector<unsigned char> copy;         // of the band, or its bits, while it is compressed
        const unsigned char* samples = nullptr;  // the band being compressed
        std::size_t size = 0;
        std::vector<DeflatedChunk> chunks;
    };
    struct Task {
        std::size_t plate;
        std::size_t chunk;
        std::size_t offset;
        std::size_t size;
    };

    // Waits for the band being compressed and writes it.
    void WriteCompressedBand();
    void WriteChunks();
    void Compress(const Task& task);

    std::vector<PlateTarget> targets_;
    std::size_t width_ = 0;
    int height_ = 0;
    std::vector<Plate> plates_;
    std::vector<PlateEpsWriter> writers_;
    std::vector<Task> tasks_;
    ChunkDeflater deflater_;
    bool compressing_ = false;
    // Last: the pool ends, waiting for its tasks, before what they use.
    WorkerPool pool_;
};

}  // namespace realhost
