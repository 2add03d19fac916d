// A stream object of a vector plate's PDF file made of bytes the writer
// holds (VectorPlatePdf.cpp, PlatePdfFonts.cpp). Private to the vector
// stage.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstddef>
#include <string>

namespace realhost {

// A new stream object of `document` holding a copy of the `size` bytes at
// `bytes` (already encoded when `encoded`), with `dictionary` (null for
// none), for the caller to drop. Throws through MuPDF.
pdf_obj* AddStreamObject(fz_context* ctx, pdf_document* document, const unsigned char* bytes, std::size_t size,
                         pdf_obj* dictionary, bool encoded = false);

inline pdf_obj* AddStreamObject(fz_context* ctx, pdf_document* document, const std::string& bytes, pdf_obj* dictionary)
{
    return AddStreamObject(ctx, document, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           dictionary);
}

}  // namespace realhost
