// The compression stage of a plate: its samples of ink coverage (255 full
// ink) as one zlib stream, deflated in chunks that may run on any thread at
// once. Each chunk is raw deflate of its samples alone and ends on a byte
// boundary, so the chunks, joined in order between the stream's header and
// its end, make one zlib stream.
//
// How a chunk is deflated is chosen from its own samples, so that a plate's
// stream is the same whichever thread deflates which chunk: plates are
// mostly flat tints and empty paper, whose runs zlib's run-length strategy
// deflates fastest and smallest; a chunk of one value is deflated once and
// its bytes kept for every other chunk of its value and size; the rest
// (text, images) at a level that finds their repeats from row to row at a
// fraction of the cost of the default level. Back references never reach
// before a chunk: on such samples they save almost nothing and cost the
// hashing of what came before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace realhost {

// The size and CRC-32 of a plate's compressed image data.
struct ImageDataCheck {
    std::uint64_t bytes = 0;
    std::uint32_t crc = 0;
    bool operator==(const ImageDataCheck&) const = default;
};

// One chunk of a plate's stream, deflated.
struct DeflatedChunk {
    std::vector<unsigned char> bytes;
    std::uint32_t adler = 1;  // of the samples it holds
    std::uint32_t crc = 0;    // of `bytes`
    std::size_t sampleBytes = 0;
};

// What a chunk of samples holds, by how often a sample differs from the one
// before it.
enum class ChunkContent {
    Uniform,  // one value throughout
    Runs,     // runs of kShortestRun samples or more on average
    Mixed,
};
ChunkContent ContentOf(const unsigned char* samples, std::size_t size);

// Deflates chunks of samples for any number of threads at once.
class ChunkDeflater {
public:
    // Deflates `size` bytes of samples into `chunk`.
    void Deflate(const unsigned char* samples, std::size_t size, DeflatedChunk& chunk);

    static constexpr std::size_t kShortestRun = 64;
    static constexpr int kMixedLevel = 3;

private:
    std::mutex mutex_;
    // A chunk of one value, by its value and size.
    std::map<std::pair<unsigned char, std::size_t>, DeflatedChunk> uniform_;
};

// The stream around the chunks, in order, on one thread.
class PlateStream {
public:
    std::vector<unsigned char> Header();
    // Counts a chunk the caller writes after what came before.
    void Add(const DeflatedChunk& chunk);
    std::vector<unsigned char> End();
    // Of everything given out so far.
    const ImageDataCheck& check() const { return check_; }

private:
    void Count(const std::vector<unsigned char>& bytes);

    std::uint32_t adler_ = 1;
    ImageDataCheck check_;
};

}  // namespace realhost
