#include "realhost/VectorPlateEps.h"

#include <cmath>
#include <cstdio>

namespace realhost {
namespace {

std::string DscComment(const std::string& key, const std::string& text)
{
    constexpr std::size_t kLongestDscLine = 255;
    return key + " " + DscText(text, kLongestDscLine - key.size() - 1) + "\n";
}

std::string Format(const char* pattern, double first, double second)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, first, second);
    return text;
}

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

std::string VectorPlateEps(double width, double height, const PlateDescription& description,
                           const VectorPlateContent& content)
{
    std::string eps;
    eps.reserve(content.fonts.size() + content.body.size() + 2048);
    eps += "%!PS-Adobe-3.0 EPSF-3.0\n";
    eps += Format("%%%%BoundingBox: 0 0 %.0f %.0f\n", std::ceil(width - 1e-3), std::ceil(height - 1e-3));
    eps += Format("%%%%HiResBoundingBox: 0 0 %.3f %.3f\n", width, height);
    eps += DscComment("%%Creator:", "Tarnwick host");
    eps += DscComment("%%Title:", description.title);
    eps += "%%LanguageLevel: 3\n";
    // Font programs are binary; everything else is 7-bit text.
    eps += content.binary ? "%%DocumentData: Binary\n" : "%%DocumentData: Clean7Bit\n";
    eps += "%%Pages: 1\n";
    eps += "%%EndComments\n";
    eps += "%%BeginProlog\n%%EndProlog\n";
    eps += "%%Page: 1 1\n";
    eps += DscComment("%%PlateColor:", description.inkName);
    eps += "save\n40 dict begin\n";
    eps += kProcedures;
    eps += content.fonts;
    eps += Format("0 %.3f translate 1 -1 scale\n", height, 0);
    eps += "/B matrix currentmatrix def /C matrix def /K matrix def\n";
    eps += content.body;
    eps += "end\nrestore\nshowpage\n%%Trailer\n%%EOF\n";
    return eps;
}

}  // namespace realhost
