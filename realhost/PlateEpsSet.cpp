/*
 * Band and End fill one buffer per plate through CompressAndWrite and hand the buffers to the
 * writers. Begin must come first for each page, since it builds the compressors, writers and
 * buffers that share one index with the targets. End flushes the compressors before the writers
 * close their files with the check values.
 */
#include "realhost/PlateEpsSet.h"

#include <algorithm>

namespace realhost {

// The pool gets one thread per plate, held between 1 and `threads`: 4 plates and 8 threads give 4,
// 6 plates and 2 threads give 2.
PlateEpsSet::PlateEpsSet(std::vector<PlateTarget> targets, unsigned threads)
    : targets_(std::move(targets)),
      pool_(std::clamp<unsigned>(static_cast<unsigned>(targets_.size()), 1, std::max(threads, 1u)))
{
}

PlateEpsSet::~PlateEpsSet() = default;

void PlateEpsSet::Begin(const PlateGeometry& geometry)
{
    compressors_.clear();
    writers_.clear();
    compressed_.assign(targets_.size(), {});
    for (const PlateTarget& target : targets_) {
        compressors_.push_back(std::make_unique<PlateCompressor>(geometry.width));
        writers_.push_back(
            std::make_unique<PlateEpsWriter>(PlateEpsLayoutOf(geometry, target.description), target.sink));
    }
}

void PlateEpsSet::Band(const PlateBand& band)
{
    CompressAndWrite([&](std::size_t plate, std::vector<unsigned char>& out) {
        compressors_[plate]->Compress(band.planes[plate], band.rows, out);
    });
}

void PlateEpsSet::End()
{
    CompressAndWrite([&](std::size_t plate, std::vector<unsigned char>& out) { compressors_[plate]->Finish(out); });
    for (std::size_t plate = 0; plate < writers_.size(); ++plate)
        writers_[plate]->Finish(compressors_[plate]->check());
}

void PlateEpsSet::CompressAndWrite(
    const std::function<void(std::size_t plate, std::vector<unsigned char>& out)>& compress)
{
    pool_.Run(writers_.size(), [&](std::size_t plate) {
        compressed_[plate].clear();
        compress(plate, compressed_[plate]);
    });
    for (std::size_t plate = 0; plate < writers_.size(); ++plate)
        writers_[plate]->WriteImageData(compressed_[plate].data(), compressed_[plate].size());
}

}  // namespace realhost
