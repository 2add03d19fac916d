// The host's converter recognises its own plate EPS in whatever file a
// plug-in hands it. On any bytes the recogniser ends without a fault, and
// it takes a file only when the file is exactly what the host's writer
// makes of the layout and image data it read.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "realhost/platefile/PlateEps.h"
#include "realhost/platefile/PlateEpsReader.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::istringstream in(file);
    realhost::PlateEpsReader reader(in);
    const auto layout = reader.ReadHeader();
    if (!layout)
        return 0;
    std::string image;
    const bool recognised = reader.ReadImageData(*layout, [&](const unsigned char* bytes, std::size_t count) {
        image.append(reinterpret_cast<const char*>(bytes), count);
    });
    if (!recognised)
        return 0;

    std::string written;
    realhost::PlateEpsWriter writer(*layout,
                                    [&](const char* bytes, std::size_t count) { written.append(bytes, count); });
    writer.WriteImageData(reinterpret_cast<const unsigned char*>(image.data()), image.size());
    realhost::ImageDataCheck check;
    check.bytes = image.size();
    check.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const unsigned char*>(image.data()), static_cast<unsigned>(image.size())));
    writer.Finish(check);
    Check(written == file);
    return 0;
}
