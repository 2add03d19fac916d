/*
 * Writes a plate as an EPS file whose one image is the compressed samples in ASCII base-85.
 * PlateEpsWriter builds the header when it is made, encodes image data as it arrives and closes
 * the file with a trailer whose CRC-32 covers header and data together. The text gathers in one
 * buffer that goes to the sink in blocks, so image data has to come in stream order and Finish
 * once, last.
 */
#include "realhost/platefile/PlateEps.h"

#include <algorithm>
#include <zlib.h>

#include <cmath>
#include <cstdio>

namespace realhost {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kLongestDscLine = 255;
constexpr const char* kCreator = "Tarnwick host";

std::string DscComment(const std::string& key, const std::string& text)
{
    // The room leaves out the key and the space after it: "%%Title:" has 8 characters, so a title
    // gets 246 of the 255.
    return key + " " + DscText(text, kLongestDscLine - key.size() - 1) + "\n";
}

std::string Format(const char* pattern, double first, double second)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, first, second);
    return text;
}

// A thousandth of a point, without trailing zeros.
std::string PointsText(double points)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", points);
    std::string number = text;
    // Stops at the decimal point at the latest, so 100.000 becomes "100." and then "100", keeping
    // the zeros of the whole number.
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    // A tiny negative such as -0.0001 is printed as -0.000 and trimmed to "-0".
    return number == "-0" ? "0" : number;
}

std::string BoxArray(const PlateBox& box, double width, double height)
{
    const PlateBox shown = box.Empty() ? PlateBox{0, 0, width, height} : box;
    return "[" + PointsText(shown.x0) + " " + PointsText(shown.y0) + " " + PointsText(shown.x1) + " " +
           PointsText(shown.y1) + "]";
}

}  // namespace

PlateEpsLayout PlateEpsLayoutOf(const PlateGeometry& geometry, const PlateDescription& description, int bitsPerSample)
{
    return {geometry.width,    geometry.height,     geometry.widthInPoints, geometry.heightInPoints,
            description.title, description.inkName, geometry.boxes,         bitsPerSample};
}

std::string PlateBoxEntries(const PlateBoxes& boxes, double widthInPoints, double heightInPoints)
{
    return "/BleedBox " + BoxArray(boxes.bleed, widthInPoints, heightInPoints) + " /TrimBox " +
           BoxArray(boxes.trim, widthInPoints, heightInPoints) + " /ArtBox " +
           BoxArray(boxes.art, widthInPoints, heightInPoints);
}

std::string DscText(const std::string& text, std::size_t room)
{
    std::string plain;
    // Unsigned, so bytes from 0x80 up fail the range test; line ends become '?' too, so a title
    // cannot start a DSC line of its own.
    for (unsigned char byte : text.substr(0, room))
        plain += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    return plain;
}

std::string PlateDscTitle(const std::string& title)
{
    const std::string key = "%%Title:";
    return DscText(title, kLongestDscLine - key.size() - 1);
}

std::string PlateDscComments(double widthInPoints, double heightInPoints, const PlateBoxes& boxes,
                             const std::string& title, const std::string& inkName, bool binary,
                             const std::string& prolog)
{
    std::string comments = "%!PS-Adobe-3.0 EPSF-3.0\n";
    // Rounded up to whole points, less a thousandth so that noise adds no point: 595.276 gives
    // 596, but 595.0004 gives 595.
    comments +=
        Format("%%%%BoundingBox: 0 0 %.0f %.0f\n", std::ceil(widthInPoints - 1e-3), std::ceil(heightInPoints - 1e-3));
    comments += Format("%%%%HiResBoundingBox: 0 0 %.3f %.3f\n", widthInPoints, heightInPoints);
    comments += DscComment("%%Creator:", kCreator);
    comments += DscComment("%%Title:", title);
    comments += "%%LanguageLevel: 3\n";
    comments += binary ? "%%DocumentData: Binary\n" : "%%DocumentData: Clean7Bit\n";
    comments += "%%Pages: 1\n";
    comments += "%%EndComments\n";
    comments += "%%BeginProlog\n" + prolog + "%%EndProlog\n";
    comments += "%%Page: 1 1\n";
    comments += DscComment("%%PlateColor:", inkName);
    // Ghostscript's pdfwrite takes the boxes as they are written into the
    // page's dictionary; DSC has no comments for them. Elsewhere there may
    // be no pdfmark.
    comments += "%%BeginPageSetup\n";
    comments += std::string(kPlateBoxesPdfmark) + PlateBoxEntries(boxes, widthInPoints, heightInPoints) +
                " /PAGE pdfmark } if\n";
    comments += "%%EndPageSetup\n";
    return comments;
}

std::string PlateEpsHeader(const PlateEpsLayout& layout)
{
    const double width = layout.widthInPoints;
    const double height = layout.heightInPoints;
    const std::string pixelsWide = std::to_string(layout.width);
    const std::string pixelsHigh = std::to_string(layout.height);
    std::string header = PlateDscComments(width, height, layout.boxes, layout.title, layout.inkName, false,
                                          "% Tarnwick host plate, layout 2\n");
    header += "save\n/DeviceGray setcolorspace\n";
    header += Format("%.3f %.3f scale\n", width, height);
    // Samples count ink while DeviceGray counts light, so the Decode array [1 0] turns 255, full
    // ink, into black.
    header += "<< /ImageType 1 /Width " + pixelsWide + " /Height " + pixelsHigh + " /BitsPerComponent " +
              std::to_string(layout.bitsPerSample) + " /Decode [1 0]\n";
    // The negative height puts row 0 at the top of the unit square, which the scale above
    // stretches to the plate.
    header += "   /ImageMatrix [" + pixelsWide + " 0 0 -" + pixelsHigh + " 0 " + pixelsHigh + "]\n";
    header += "   /DataSource currentfile /ASCII85Decode filter /FlateDecode filter >>\nimage\n";
    return header;
}

std::string PlateEpsTrailer(const PlateEpsLayout& layout, const ImageDataCheck& data)
{
    const std::string header = PlateEpsHeader(layout);
    const uLong headerCrc = crc32_z(0, reinterpret_cast<const unsigned char*>(header.data()), header.size());
    // Covers the header and then the compressed bytes, not their base-85 text; the header is built
    // again here, so the layout has to be the one it was written from.
    const uLong crc = crc32_combine(headerCrc, data.crc, static_cast<z_off_t>(data.bytes));
    char line[96];
    std::snprintf(line, sizeof line, "%% header and %llu bytes of image data: CRC-32 %08lx\n",
                  static_cast<unsigned long long>(data.bytes), crc);
    return line + std::string("restore\nshowpage\n%%Trailer\n%%EOF\n");
}

PlateEpsWriter::PlateEpsWriter(const PlateEpsLayout& layout, EpsSink sink)
    : layout_(layout), sink_(std::move(sink)), text_(PlateEpsHeader(layout))
{
    text_.reserve(kBlock + 1024);
    Flush(false);
}

void PlateEpsWriter::WriteImageData(const unsigned char* data, std::size_t size)
{
    // In pieces, so that the text never grows far past a block.
    constexpr std::size_t kPiece = kBlock / 2;
    for (std::size_t done = 0; done < size; done += kPiece) {
        // A piece may end inside a group of four, which the encoder carries over to the next;
        // 32,768 bytes become at most about 42,100 characters.
        ascii85_.Write(data + done, std::min(kPiece, size - done), text_);
        Flush(false);
    }
}

void PlateEpsWriter::Finish(const ImageDataCheck& check)
{
    // Ends the base-85 data first, since the trailer is PostScript that must follow "~>".
    ascii85_.Finish(text_);
    text_ += PlateEpsTrailer(layout_, check);
    Flush(true);
}

void PlateEpsWriter::Flush(bool always)
{
    if (text_.empty() || (!always && text_.size() < kBlock))
        return;
    // The sink gets a pointer into the buffer that is cleared next, so it has to use the bytes
    // during the call.
    sink_(text_.data(), text_.size());
    text_.clear();
}

}  // namespace realhost
