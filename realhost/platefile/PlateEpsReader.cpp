/*
 * Tells a plate EPS written by the host from other files by rebuilding what the host would write
 * and comparing. ReadHeader pulls a layout out of the header lines, then accepts it if
 * PlateEpsHeader gives back the same bytes for that layout. ReadImageData decodes the base-85
 * data, keeps a running size and CRC-32, and compares what follows with the trailer
 * PlateEpsTrailer makes from them. Both read the same stream forward, so ReadHeader must come
 * first and leave the stream just after the header.
 */
#include "realhost/platefile/PlateEpsReader.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace realhost {
namespace {

// The header holds this many lines, whatever its values.
std::size_t HeaderLines()
{
    // Counted once, from a sample layout with empty texts: values change the length of a line, not
    // the number of lines, because a DSC text stays on one line.
    static const std::size_t lines = [] {
        const std::string header = PlateEpsHeader({1, 1, 1, 1, "", "", {}});
        return static_cast<std::size_t>(std::count(header.begin(), header.end(), '\n'));
    }();
    return lines;
}

// The value after `key` on the line of `text` that starts with it.
std::string_view ValueOf(std::string_view text, std::string_view key)
{
    // The newline before the key ties the match to the start of a line, so the caller must pass
    // text that itself begins with a newline or its first line cannot match. The result is a view
    // into `text`, and empty when the key is absent.
    std::size_t start = text.find("\n" + std::string(key));
    if (start == std::string_view::npos)
        return {};
    start += 1 + key.size();
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Takes a number off the front of `text` together with one space after it, so that calls can be
// chained: "700 900" gives 700 and leaves "900". On failure `text` stays as it was.
// std::from_chars ignores the locale and skips no leading blanks.
template <typename Number>
std::optional<Number> NumberAt(std::string_view& text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return value;
}

// The box after `key` in `text`: four finite numbers up to the ']'.
std::optional<PlateBox> BoxAfter(std::string_view text, std::string_view key)
{
    const std::size_t start = text.find(key);
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start + key.size());
    PlateBox box;
    // std::from_chars also reads "inf" and "nan", hence the test for finite values. The closing
    // bracket is not looked at here; the comparison at the end of ReadHeader covers it.
    for (double* corner : {&box.x0, &box.y0, &box.x1, &box.y1}) {
        const auto number = NumberAt<double>(text);
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        *corner = *number;
    }
    return box;
}

}  // namespace

std::optional<PlateEpsLayout> PlateEpsReader::ReadHeader()
{
    // Bounded reading: a line longer than any of the header's ends it.
    constexpr std::size_t kLongestLine = 512;
    // Kept byte for byte as read, newlines included, since the final comparison is made against
    // it.
    std::string header;
    for (std::size_t line = 0; line < HeaderLines(); ++line) {
        for (;;) {
            const int character = in_.get();
            if (character == std::char_traits<char>::eof())
                return std::nullopt;
            header += static_cast<char>(character);
            if (character == '\n')
                break;
            if (header.size() > kLongestLine * HeaderLines())
                return std::nullopt;
        }
    }
    const std::string lines = "\n" + header;  // every line after a newline
    const std::string_view text = lines;
    PlateEpsLayout layout;
    std::string_view box = ValueOf(text, "%%HiResBoundingBox: 0 0 ");
    std::string_view image = ValueOf(text, "<< /ImageType 1 /Width ");
    const auto width = NumberAt<double>(box);
    const auto height = NumberAt<double>(box);
    // NumberAt has eaten the space after the width, so the view now begins at "/Height ", whose 8
    // characters are dropped before the next number; "/BitsPerComponent " is 18 characters long.
    const auto pixelsWide = NumberAt<int>(image);
    if (image.starts_with("/Height "))
        image.remove_prefix(8);
    const auto pixelsHigh = NumberAt<int>(image);
    if (image.starts_with("/BitsPerComponent "))
        image.remove_prefix(18);
    const auto bitsPerSample = NumberAt<int>(image);
    if (!width || !height || !pixelsWide || !pixelsHigh || !bitsPerSample ||
        (*bitsPerSample != 8 && *bitsPerSample != 1))
        return std::nullopt;
    // NaN compares false with everything and would slip through the range tests, so finiteness is
    // tested separately.
    if (!std::isfinite(*width) || !std::isfinite(*height) || *width <= 0 || *height <= 0 || *width > 1e7 ||
        *height > 1e7 || *pixelsWide <= 0 || *pixelsHigh <= 0 || *pixelsWide > kLargestSide ||
        *pixelsHigh > kLargestSide)
        return std::nullopt;
    layout.widthInPoints = *width;
    layout.heightInPoints = *height;
    layout.width = *pixelsWide;
    layout.height = *pixelsHigh;
    layout.bitsPerSample = *bitsPerSample;
    const std::string_view boxes = ValueOf(text, kPlateBoxesPdfmark);
    const auto bleed = BoxAfter(boxes, "/BleedBox [");
    const auto trim = BoxAfter(boxes, "/TrimBox [");
    const auto art = BoxAfter(boxes, "/ArtBox [");
    if (!bleed || !trim || !art)
        return std::nullopt;
    layout.boxes = {*bleed, *trim, *art};
    // Assigning to a std::string copies the characters, which the layout needs because the view
    // points into the local `lines`.
    layout.title = ValueOf(text, "%%Title: ");
    layout.inkName = ValueOf(text, "%%PlateColor: ");
    // The full check: the header is exactly what the host writes for it.
    if (PlateEpsHeader(layout) != header)
        return std::nullopt;
    return layout;
}

// The CRC and the size are taken over the decoded bytes, not over the base-85 text. With an empty
// `data` function the file is still checked in full and the bytes are dropped.
bool PlateEpsReader::ReadImageData(const PlateEpsLayout& layout, const DataSink& data)
{
    Ascii85Decoder decoder;
    ImageDataCheck check;
    check.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::string bytes;
    char buffer[64 * 1024];
    std::size_t used = 0;
    std::size_t filled = 0;
    while (decoder.state() == Ascii85Decoder::State::Data) {
        if (used == filled) {
            in_.read(buffer, sizeof buffer);
            filled = static_cast<std::size_t>(in_.gcount());
            used = 0;
            // The file ended before the decoder saw the end of the data.
            if (filled == 0)
                return false;
        }
        bytes.clear();
        // The decoder reports how many characters it took. When the data ends inside the buffer,
        // the characters from `used` on already belong to the trailer.
        used += decoder.Read(buffer + used, filled - used, bytes);
        check.bytes += bytes.size();
        check.crc = static_cast<std::uint32_t>(
            crc32_z(check.crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        if (data && !bytes.empty())
            data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    if (decoder.state() != Ascii85Decoder::State::Finished)
        return false;

    // The trailer, and nothing after it.
    const std::string trailer = PlateEpsTrailer(layout, check);
    std::string rest(buffer + used, filled - used);
    // One byte more than the trailer is enough to prove that something follows it, so a long tail
    // is not read to its end. With a trailer of 80 bytes and 80 already at hand, another read is
    // made to learn whether the file really stops there.
    while (rest.size() <= trailer.size() && in_) {
        in_.read(buffer, sizeof buffer);
        rest.append(buffer, static_cast<std::size_t>(in_.gcount()));
    }
    return rest == trailer;
}

}  // namespace realhost
