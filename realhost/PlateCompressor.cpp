/*
 * Turns rows of ink coverage into gray and feeds them to a single zlib stream that runs on from
 * one Compress call to the next until Finish ends it. Both go through Deflate, which updates the
 * byte count and CRC with the same bytes it appends, so check() describes the whole plate only
 * after Finish.
 */
#include "realhost/PlateCompressor.h"

#include <new>

namespace realhost {

PlateCompressor::PlateCompressor(int width) : width_(width), gray_(static_cast<std::size_t>(width))
{
    if (deflateInit(&stream_, kLevel) != Z_OK)
        throw std::bad_alloc();
    check_.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
}

PlateCompressor::~PlateCompressor() { deflateEnd(&stream_); }

void PlateCompressor::Compress(const unsigned char* coverage, int rows, std::vector<unsigned char>& out)
{
    for (int y = 0; y < rows; ++y) {
        const unsigned char* row = coverage + static_cast<std::ptrdiff_t>(y) * width_;
        for (int x = 0; x < width_; ++x)
            gray_[static_cast<std::size_t>(x)] = static_cast<unsigned char>(255 - row[x]);
        Deflate(gray_.data(), gray_.size(), Z_NO_FLUSH, out);
    }
}

void PlateCompressor::Finish(std::vector<unsigned char>& out) { Deflate(nullptr, 0, Z_FINISH, out); }

void PlateCompressor::Deflate(const unsigned char* data, std::size_t size, int flush, std::vector<unsigned char>& out)
{
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    // Without a flush the loop may end while zlib still holds output; that comes out in a later
    // call, at the latest in Finish, which runs until Z_STREAM_END.
    do {
        stream_.next_out = chunk_;
        stream_.avail_out = sizeof chunk_;
        result = deflate(&stream_, flush);
        const std::size_t produced = sizeof chunk_ - stream_.avail_out;
        out.insert(out.end(), chunk_, chunk_ + produced);
        check_.bytes += produced;
        check_.crc = static_cast<std::uint32_t>(crc32_z(check_.crc, chunk_, produced));
    } while (stream_.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END));
}

}  // namespace realhost
