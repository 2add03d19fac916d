// Whether a page's paint asks to overprint. MuPDF's draw device simulates
// overprint only on a pixmap with a set of separations, and a set without
// spots makes it draw each band into a copy of the band and copy it back;
// a draw of the process inks alone needs the set only when some paint of
// the page overprints: without it, every pixel comes out the same.
#pragma once

extern "C" {
#include <mupdf/fitz/device.h>
}

struct fz_display_list;

namespace realhost {

// True when any paint of `list` (fills, strokes, text, images, shadings,
// masks) overprints, or when `cookie` aborted the look. Throws through
// MuPDF.
bool PageOverprints(fz_context* ctx, fz_display_list* list, fz_cookie* cookie);

}  // namespace realhost
