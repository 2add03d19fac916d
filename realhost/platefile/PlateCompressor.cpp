#include "realhost/platefile/PlateCompressor.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <new>

namespace realhost {

namespace {

// Deflates the samples as one run of raw deflate ending on a byte boundary.
void DeflateWith(int level, int strategy, const unsigned char* samples, std::size_t size, DeflatedChunk& chunk)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        throw std::bad_alloc();
    chunk.bytes.resize(deflateBound(&stream, static_cast<uLong>(size)) + 16);
    stream.next_in = const_cast<unsigned char*>(samples);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = chunk.bytes.data();
    stream.avail_out = static_cast<uInt>(chunk.bytes.size());
    // Ends on a byte boundary without ending the stream.
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    chunk.bytes.resize(chunk.bytes.size() - stream.avail_out);
    deflateEnd(&stream);
    if (result != Z_OK || stream.avail_in != 0)
        throw std::bad_alloc();
    chunk.adler = static_cast<std::uint32_t>(adler32_z(1, samples, size));
    chunk.crc = static_cast<std::uint32_t>(crc32_z(0, chunk.bytes.data(), chunk.bytes.size()));
    chunk.sampleBytes = size;
}

// Every sample the first one: blocks of a size known when compiled let the
// compiler look at many samples at once.
bool OneValue(const unsigned char* samples, std::size_t size)
{
    constexpr std::size_t kBlock = 4096;
    const unsigned char first = samples[0];
    std::size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        unsigned char differ = 0;
        for (std::size_t k = 0; k < kBlock; ++k)
            differ |= samples[i + k] ^ first;
        if (differ != 0)
            return false;
    }
    for (; i < size; ++i)
        if (samples[i] != first)
            return false;
    return true;
}

}  // namespace

ChunkContent ContentOf(const unsigned char* samples, std::size_t size)
{
    // Most chunks of a plate: empty paper.
    if (size == 0 || OneValue(samples, size))
        return ChunkContent::Uniform;
    // More changes than this and the runs are short.
    const std::size_t mostChanges = size / ChunkDeflater::kShortestRun;
    std::size_t changes = 0;
    std::size_t i = 1;
    // Eight samples at a time against the eight before each of them; a chunk
    // of short runs is known as soon as it has shown enough of them.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t samplesHere;
        std::uint64_t samplesBefore;
        std::memcpy(&samplesHere, samples + i, sizeof samplesHere);
        std::memcpy(&samplesBefore, samples + i - 1, sizeof samplesBefore);
        std::uint64_t differ = samplesHere ^ samplesBefore;
        if (differ == 0)
            continue;
        differ |= differ >> 4;
        differ |= differ >> 2;
        differ |= differ >> 1;
        changes += static_cast<std::size_t>(std::popcount(differ & 0x0101010101010101ull));
        if (changes > mostChanges)
            return ChunkContent::Mixed;
    }
    for (; i < size; ++i)
        changes += samples[i] != samples[i - 1];
    return changes > mostChanges ? ChunkContent::Mixed : ChunkContent::Runs;
}

void ChunkDeflater::Deflate(const unsigned char* samples, std::size_t size, DeflatedChunk& chunk)
{
    const ChunkContent content = ContentOf(samples, size);
    if (content == ChunkContent::Mixed) {
        DeflateWith(kMixedLevel, Z_DEFAULT_STRATEGY, samples, size, chunk);
        return;
    }
    if (content == ChunkContent::Runs || size == 0) {
        DeflateWith(kMixedLevel, Z_RLE, samples, size, chunk);
        return;
    }
    const std::pair<unsigned char, std::size_t> key(samples[0], size);
    {
        std::lock_guard lock(mutex_);
        if (const auto known = uniform_.find(key); known != uniform_.end()) {
            chunk = known->second;
            return;
        }
    }
    // Threads that meet the same new chunk at once deflate it alike.
    DeflateWith(kMixedLevel, Z_RLE, samples, size, chunk);
    std::lock_guard lock(mutex_);
    uniform_.emplace(key, chunk);
}

std::vector<unsigned char> PlateStream::Header()
{
    // Deflate, a 32 KB window, the default level's flags.
    std::vector<unsigned char> header = {0x78, 0x9C};
    Count(header);
    return header;
}

void PlateStream::Add(const DeflatedChunk& chunk)
{
    adler_ = static_cast<std::uint32_t>(adler32_combine(adler_, chunk.adler, static_cast<z_off_t>(chunk.sampleBytes)));
    check_.crc =
        static_cast<std::uint32_t>(crc32_combine(check_.crc, chunk.crc, static_cast<z_off_t>(chunk.bytes.size())));
    check_.bytes += chunk.bytes.size();
}

std::vector<unsigned char> PlateStream::End()
{
    // An empty final block, then the Adler-32 of all the samples.
    std::vector<unsigned char> end = {0x03,
                                      0x00,
                                      static_cast<unsigned char>(adler_ >> 24),
                                      static_cast<unsigned char>(adler_ >> 16),
                                      static_cast<unsigned char>(adler_ >> 8),
                                      static_cast<unsigned char>(adler_)};
    Count(end);
    return end;
}

void PlateStream::Count(const std::vector<unsigned char>& bytes)
{
    check_.crc = static_cast<std::uint32_t>(crc32_z(check_.crc, bytes.data(), bytes.size()));
    check_.bytes += bytes.size();
}

}  // namespace realhost
