// One plate of a separated page as the host's own Encapsulated PostScript
// file: a DSC-conforming, grayscale EPS whose bounding box is the page's
// size in points, with the plate's ink coverage as gray (full ink black, no
// ink white: the samples are the coverage, decoded from 1 to 0), deflated
// and in 7-bit text. A screened plate's samples are its halftone's bits, 1
// where the pixel is inked, each row padded to a whole byte.
//
// Its layout is fixed, so that the host's converter can recognise it
// (PlateEpsReader.h): the header below, with the signature line in the
// prolog; the image data in ASCII base-85 (Ascii85.h); after the data a
// comment with the data's size and the CRC-32 of the header and the data;
// the trailer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "realhost/platefile/Ascii85.h"
#include "realhost/platefile/PlateBands.h"
#include "realhost/platefile/PlateCompressor.h"

namespace realhost {

// Receives the file's bytes in order; it may raise a host error.
using EpsSink = std::function<void(const char* data, std::size_t size)>;

struct PlateDescription {
    std::string title;    // the document's name and the page, for %%Title
    std::string inkName;  // for %%PlateColor
};

// Everything a plate EPS's header says.
struct PlateEpsLayout {
    int width = 0;   // pixels
    int height = 0;  // pixels
    double widthInPoints = 0;
    double heightInPoints = 0;
    std::string title;    // DSC text
    std::string inkName;  // DSC text
    PlateBoxes boxes;
    int bitsPerSample = 8;  // 1 for a screened plate
};

// The layout of a plate of that size, with the description as DSC text.
PlateEpsLayout PlateEpsLayoutOf(const PlateGeometry& geometry, const PlateDescription& description,
                                int bitsPerSample = 8);

// DSC text: the value as it is, on one line of 7-bit printable characters;
// any other byte becomes '?', and the text is cut to `room` characters.
std::string DscText(const std::string& text, std::size_t room);

// The title as a plate EPS's %%Title line holds it.
std::string PlateDscTitle(const std::string& title);

// The page's boxes on a plate of that size as the entries of a PDF page
// dictionary: "/BleedBox [0 0 700 900] /TrimBox [...] /ArtBox [...]", an
// empty box as the whole plate.
std::string PlateBoxEntries(const PlateBoxes& boxes, double widthInPoints, double heightInPoints);

// The DSC comments every plate EPS opens with, raster or vector, up to and
// with its page setup, which gives the page's boxes (PlateBoxEntries) to a
// PDF writer by pdfmark; `prolog` (whole lines) stands between
// %%BeginProlog and %%EndProlog.
std::string PlateDscComments(double widthInPoints, double heightInPoints, const PlateBoxes& boxes,
                             const std::string& title, const std::string& inkName, bool binary,
                             const std::string& prolog);

// The page setup line that holds the boxes, up to them.
constexpr const char* kPlateBoxesPdfmark = "/pdfmark where { pop [ ";

// The file up to the image data, and from the end of the image data on.
std::string PlateEpsHeader(const PlateEpsLayout& layout);
std::string PlateEpsTrailer(const PlateEpsLayout& layout, const ImageDataCheck& data);

// The writing stage: the header at once, the compressed image data as it
// comes, the trailer at Finish, to the sink in blocks.
class PlateEpsWriter {
public:
    PlateEpsWriter(const PlateEpsLayout& layout, EpsSink sink);

    void WriteImageData(const unsigned char* data, std::size_t size);
    // `check` describes all the data written.
    void Finish(const ImageDataCheck& check);

private:
    void Flush(bool always);

    PlateEpsLayout layout_;
    EpsSink sink_;
    Ascii85Encoder ascii85_;
    std::string text_;
};

}  // namespace realhost
