/*
 * Splits each band of a page's plates into chunks, compresses them on a worker pool and writes the
 * results to one EPS per plate. Begin comes first, then the bands from the top down, then End. A
 * band handed to the pool is written only by the next Band or by End, so the output runs one band
 * behind the input. The targets, plates and writers share one index, and compressing_ tells
 * whether the pool still works on the plates' buffers.
 */
#include "realhost/sink/PlateEpsSet.h"

#include <algorithm>

namespace realhost {

PlateEpsSet::PlateEpsSet(std::vector<PlateTarget> targets, unsigned threads)
    : targets_(std::move(targets)), pool_(std::max(threads, 1u))
{
}

PlateEpsSet::~PlateEpsSet() { Stop(); }

void PlateEpsSet::Stop()
{
    if (!compressing_)
        return;
    compressing_ = false;
    pool_.Cancel();
}

void PlateEpsSet::Begin(const PlateGeometry& geometry)
{
    // A page broken off may still have tasks reading the plates, which are replaced below.
    Stop();
    width_ = static_cast<std::size_t>(geometry.width);
    height_ = geometry.height;
    plates_.assign(targets_.size(), {});
    writers_.clear();
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const bool screened = targets_[i].screen != nullptr;
        plates_[i].rowBytes = screened ? PackedRowBytes(geometry.width) : width_;
        writers_.emplace_back(PlateEpsLayoutOf(geometry, targets_[i].description, screened ? 1 : 8), targets_[i].sink);
        const std::vector<unsigned char> header = plates_[i].stream.Header();
        writers_[i].WriteImageData(header.data(), header.size());
    }
}

void PlateEpsSet::Band(const PlateBand& band)
{
    // Must come first: the copies, chunks and tasks of the previous band are reused below.
    WriteCompressedBand();
    const std::size_t rows = static_cast<std::size_t>(std::max(band.rows, 0));
    if (rows == 0 || width_ == 0 || plates_.empty())
        return;
    // The last band, and every band when this thread compresses alone, is
    // compressed before the renderer goes on: the band needs no copy, but
    // a screened plate's bits.
    const bool last = band.top + band.rows >= height_ || pool_.threads() == 1;
    const auto hold = [&](std::size_t plate) {
        Plate& held = plates_[plate];
        const unsigned char* samples = band.planes[plate];
        if (const HalftoneScreen* screen = targets_[plate].screen.get()) {
            held.copy.resize(held.rowBytes * rows);
            // The band's top row goes along so that the dots continue across the band's edge.
            screen->Screen(samples, static_cast<int>(width_), band.top, band.rows, held.copy.data());
            held.samples = held.copy.data();
        } else if (last) {
            held.samples = samples;
        } else {
            held.copy.assign(samples, samples + width_ * rows);
            held.samples = held.copy.data();
        }
    };
    // hold refers to locals of this call, so it has to finish here. Each call touches one plate
    // only.
    pool_.Run(plates_.size(), hold);
    // Rows whole in every chunk, about kChunkBytes each.
    tasks_.clear();
    for (std::size_t plate = 0; plate < plates_.size(); ++plate) {
        const std::size_t rowBytes = plates_[plate].rowBytes;
        const std::size_t size = rowBytes * rows;
        // With rows of 10000 bytes a chunk takes 26 rows, 260000 bytes, and 100 rows make three
        // such chunks and one of 220000. A row longer than kChunkBytes is a chunk by itself.
        const std::size_t chunkBytes = std::max<std::size_t>(1, kChunkBytes / rowBytes) * rowBytes;
        std::size_t chunk = 0;
        for (std::size_t offset = 0; offset < size; offset += chunkBytes)
            tasks_.push_back({plate, chunk++, offset, std::min(chunkBytes, size - offset)});
        // Sized before any task starts, so that each task fills its own slot and the vector does
        // not move under the workers.
        plates_[plate].chunks.resize(chunk);
        plates_[plate].size = size;
    }
    if (last) {
        pool_.Run(tasks_.size(), [this](std::size_t task) { Compress(tasks_[task]); });
        WriteChunks();
        return;
    }
    pool_.Start(tasks_.size(), [this](std::size_t task) { Compress(tasks_[task]); });
    compressing_ = true;
}

void PlateEpsSet::Compress(const Task& task)
{
    Plate& plate = plates_[task.plate];
    deflater_.Deflate(plate.samples + task.offset, task.size, plate.chunks[task.chunk]);
}

void PlateEpsSet::WriteCompressedBand()
{
    if (!compressing_)
        return;
    // Cleared before any sink is called: if one raises an error, Stop finds nothing left to
    // cancel.
    compressing_ = false;
    pool_.Wait();
    WriteChunks();
}

void PlateEpsSet::WriteChunks()
{
    for (std::size_t i = 0; i < plates_.size(); ++i) {
        Plate& plate = plates_[i];
        // Slots are in row order, whatever order the tasks ended in.
        for (const DeflatedChunk& chunk : plate.chunks) {
            plate.stream.Add(chunk);
            writers_[i].WriteImageData(chunk.bytes.data(), chunk.bytes.size());
        }
        plate.chunks.clear();
        plate.samples = nullptr;
        plate.size = 0;
    }
}

void PlateEpsSet::End()
{
    // Does nothing when the last band was already written within Band.
    WriteCompressedBand();
    for (std::size_t i = 0; i < plates_.size(); ++i) {
        const std::vector<unsigned char> end = plates_[i].stream.End();
        writers_[i].WriteImageData(end.data(), end.size());
        writers_[i].Finish(plates_[i].stream.check());
    }
}

}  // namespace realhost
