#include "realhost/platefile/PlateCompressor.h"

#include <zlib.h>

#include <new>

namespace realhost {

void DeflateChunk(const unsigned char* samples, std::size_t size, const unsigned char* history, std::size_t historySize,
                  DeflatedChunk& chunk)
{
    z_stream stream{};
    if (deflateInit2(&stream, PlateStream::kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    if (historySize > 0)
        deflateSetDictionary(&stream, history, static_cast<uInt>(historySize));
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
    check_.crc = static_cast<std::uint32_t>(crc32_combine(check_.crc, chunk.crc, static_cast<z_off_t>(chunk.bytes.size())));
    check_.bytes += chunk.bytes.size();
}

std::vector<unsigned char> PlateStream::End()
{
    // An empty final block, then the Adler-32 of all the samples.
    std::vector<unsigned char> end = {0x03, 0x00, static_cast<unsigned char>(adler_ >> 24),
                                      static_cast<unsigned char>(adler_ >> 16), static_cast<unsigned char>(adler_ >> 8),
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
