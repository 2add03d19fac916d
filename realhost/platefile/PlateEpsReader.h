// Recognises the host's own plate EPS (PlateEps.h) in any file: the header
// exactly as the host writes it for the layout it states, the image data in
// exactly the host's ASCII base-85 layout, the size and CRC-32 stated after
// it for the header and the data, and the trailer, with nothing after it. Anything else, or any
// changed or damaged byte, is not the host's plate. Reads as it goes, so a
// file of any size takes a bounded amount of memory.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>

#include "realhost/platefile/Ascii85.h"
#include "realhost/platefile/PlateCompressor.h"
#include "realhost/platefile/PlateEps.h"

namespace realhost {

class PlateEpsReader {
public:
    explicit PlateEpsReader(std::istream& in) : in_(in) { }

    // The layout, when the file begins with the host's header for it.
    std::optional<PlateEpsLayout> ReadHeader();

    // After ReadHeader, with the layout it gave: passes the compressed image data to `data` as it is
    // read (the last pieces may come before a mismatch is found), and tells
    // whether the rest of the file is the host's to its end.
    using DataSink = std::function<void(const unsigned char* data, std::size_t size)>;
    bool ReadImageData(const PlateEpsLayout& layout, const DataSink& data);

    // The largest plate a header may state, in pixels each way.
    static constexpr int kLargestSide = 1 << 20;

private:
    std::istream& in_;
};

}  // namespace realhost
