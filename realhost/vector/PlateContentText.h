// What both vector plate writers write of numbers, matrices, grays and
// paths, with each plate's number form passed in: PostScript's
// (VectorPlateDevice.cpp) or PDF's (VectorPlatePdf.cpp, PlatePdfFonts.cpp).
// PlateStroke.h is the stroke's state in the same way. Of the vector
// stage, and of finishing, which draws a label's glyphs as outlines.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <string>

namespace realhost {

// Writes `value` and a space in a plate's own form.
using NumberForm = void (*)(std::string& out, double value);

// `value` as PostScript reads it: six significant digits, and at least
// three decimals however large. Throws UnwritableNumber for a value beyond
// the range of PostScript's reals.
void PostScriptNumber(std::string& out, double value);

// `value` as PDF reads it: no exponent, six significant digits and at least
// four decimals; a value not finite is 0.
void PdfNumber(std::string& out, double value);

// The matrix's six numbers.
void WriteMatrixNumbers(std::string& out, fz_matrix m, NumberForm number);

// The plate's gray for an ink's `tint` (the gray is its complement), then
// `op`.
void WriteGray(std::string& out, float tint, NumberForm number, const char* op);

// The operators a path's segments end in.
struct PathOperators {
    const char* moveto;
    const char* lineto;
    const char* curveto;
    const char* closepath;
};

// The short names: PDF's operators, and the page procedures of the
// PostScript plate.
inline constexpr PathOperators kShortPathOperators{"m\n", "l\n", "c\n", "h\n"};
// PostScript's own, for procedures that run outside the page's dictionary.
inline constexpr PathOperators kPostScriptPathOperators{"moveto ", "lineto ", "curveto ", "closepath "};

// The path's segments, each point through `transform` where there is one.
// Throws through MuPDF: a number the form cannot write (UnwritableNumber)
// as RaisingInMuPdf raises it, memory run out as MuPDF's.
void WritePath(fz_context* ctx, std::string& out, const fz_path* path, NumberForm number,
               const PathOperators& operators, const fz_matrix* transform);

}  // namespace realhost
