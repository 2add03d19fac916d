// Numbers and paths as the vector plate's PDF content writes them
// (VectorPlatePdf.cpp), for the writer's own parts. Private to the vector
// stage.
#pragma once

#include <string>

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

// `value` as PDF reads it, and a space: no exponent, six significant
// digits and at least four decimals.
void Number(std::string& out, double value);

// The path's segments, through `transform`. Throws through MuPDF.
void WritePath(fz_context* ctx, std::string& out, const fz_path* path, fz_matrix transform);

}  // namespace realhost
