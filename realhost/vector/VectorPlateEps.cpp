#include "realhost/vector/VectorPlateEps.h"

#include <cstdio>

namespace realhost {
namespace {

// The page's procedures. The drawing's coordinates are the page's, y down:
// B is the page's own transformation, T (matrix) and R put a paint's
// transformation on it; t shows one glyph at x y of the span's matrix K in
// the transformation C.
constexpr const char* kProcedures =
    "/m /moveto load def /l /lineto load def /c /curveto load def /h /closepath load def\n"
    "/f /fill load def /F /eofill load def /S /stroke load def /g /setgray load def\n"
    "/w /setlinewidth load def /J /setlinecap load def /j /setlinejoin load def\n"
    "/M /setmiterlimit load def /d /setdash load def /q /gsave load def /Q /grestore load def\n"
    "/W { clip newpath } bind def /E { eoclip newpath } bind def\n"
    "/R { B setmatrix } bind def /T { B setmatrix concat } bind def\n"
    "/t { 3 1 roll B setmatrix C concat translate K concat 0 0 moveto show } bind def\n"
    "/D { currentfile /ASCII85Decode filter /FlateDecode filter } bind def\n";

}  // namespace

std::string VectorPlateEps(const PlateGeometry& page, const PlateDescription& description,
                           const VectorPlateContent& content)
{
    const double width = page.widthInPoints;
    const double height = page.heightInPoints;
    std::string eps;
    eps.reserve(content.fonts.size() + content.body.size() + 2048);
    // Font programs are binary; everything else is 7-bit text.
    eps += PlateDscComments(width, height, page.boxes, description.title, description.inkName, content.binary, "");
    eps += "save\n40 dict begin\n";
    eps += kProcedures;
    eps += content.fonts;
    char flip[64];
    std::snprintf(flip, sizeof flip, "0 %.3f translate 1 -1 scale\n", height);
    eps += flip;
    eps += "/B matrix currentmatrix def /C matrix def /K matrix def\n";
    eps += content.body;
    eps += "end\nrestore\nshowpage\n%%Trailer\n%%EOF\n";
    return eps;
}

}  // namespace realhost
