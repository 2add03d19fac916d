// Small PDF documents drawn for a test: pages of 100 by 100 points unless
// given another size, each with its content stream and its spot inks; the
// font /F1 is Helvetica.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct SmallPdfPage {
    std::string content;  // the page's content stream; spot ink i is the colour space /S<i>
    // Spot ink names as PDF names are written, without the slash
    // ("Gold#2C#20Silver" for "Gold, Silver"); each a Separation space.
    std::vector<std::string> spotInks;
    double width = 100;  // points
    double height = 100;
    std::string pageEntries{};  // more of the page dictionary: "/TrimBox [10 10 90 90] /Rotate 90"
    std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";  // the dictionary of /F1
    std::string resources{};     // more of the resource dictionary: "/ExtGState << /G1 << /ca 0.5 >> >>"
    std::string colourSpaces{};  // more of its colour spaces: "/X1 [/Separation /Gold /DeviceGray ...]"
};

// The bytes of a well-formed PDF file of `objects`, object i + 1 the
// dictionary or stream objects[i], object 1 the catalog.
std::string PdfOfObjects(const std::vector<std::string>& objects);

// The bytes of a well-formed PDF file of these pages.
std::string SmallPdf(const std::vector<SmallPdfPage>& pages);

}  // namespace testsupport
