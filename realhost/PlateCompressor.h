// The compression stage of a plate: rows of ink coverage in, the plate
// EPS's image data out, zlib-deflated at level 6 as gray (full ink black,
// no ink white). One compressor holds one plate's deflate stream from the
// first band to the last; it touches nothing but its own state and the
// buffers it is given, so that each plate's compressor may run on a thread
// of its own.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace realhost {

// The size and CRC-32 of a plate's compressed image data, which the EPS
// carries after the data so that a reader can tell it is complete.
struct ImageDataCheck {
    std::uint64_t bytes = 0;
    std::uint32_t crc = 0;
    bool operator==(const ImageDataCheck&) const = default;
};

class PlateCompressor {
public:
    explicit PlateCompressor(int width);
    ~PlateCompressor();
    PlateCompressor(const PlateCompressor&) = delete;
    PlateCompressor& operator=(const PlateCompressor&) = delete;

    // Appends to `out` what `rows` rows of coverage (the plate's width each,
    // 255 full ink) compress to so far.
    void Compress(const unsigned char* coverage, int rows, std::vector<unsigned char>& out);
    // Appends the rest of the stream.
    void Finish(std::vector<unsigned char>& out);
    // Of everything appended so far.
    const ImageDataCheck& check() const { return check_; }

    static constexpr int kLevel = 6;

private:
    void Deflate(const unsigned char* data, std::size_t size, int flush, std::vector<unsigned char>& out);

    int width_;
    z_stream stream_{};
    std::vector<unsigned char> gray_;  // one row, ink dark
    unsigned char chunk_[16 * 1024];
    ImageDataCheck check_;
};

}  // namespace realhost
