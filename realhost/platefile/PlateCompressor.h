// The compression stage of a plate: its samples of ink coverage (255 full
// ink) as one zlib stream at level 6, deflated in chunks that may run on any
// thread at once. Each chunk is raw deflate primed with the 32 KB of samples
// just before it and ends on a byte boundary, so the chunks, joined in
// order between the stream's header and its end, make one zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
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
    std::uint32_t adler = 1;   // of the samples it holds
    std::uint32_t crc = 0;     // of `bytes`
    std::size_t sampleBytes = 0;
};

// Deflates `size` bytes of samples, with the `historySize` bytes before
// them (at most kHistory) at `history`. Touches only its arguments.
void DeflateChunk(const unsigned char* samples, std::size_t size, const unsigned char* history, std::size_t historySize,
                  DeflatedChunk& chunk);

// The stream around the chunks, in order, on one thread.
class PlateStream {
public:
    std::vector<unsigned char> Header();
    // Counts a chunk the caller writes after what came before.
    void Add(const DeflatedChunk& chunk);
    std::vector<unsigned char> End();
    // Of everything given out so far.
    const ImageDataCheck& check() const { return check_; }

    static constexpr int kLevel = 6;
    static constexpr std::size_t kHistory = 32 * 1024;

private:
    void Count(const std::vector<unsigned char>& bytes);

    std::uint32_t adler_ = 1;
    ImageDataCheck check_;
};

}  // namespace realhost
