// A look over a page's display list before it is drawn: a device that
// draws nothing and notes whether the page holds what the draw must know
// of (PageOverprint.h, RgbGroupBlending.h).
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace realhost {

// Runs `look` over the whole of `list`, closes and drops it: whether it
// set `found`, one of its own members, or `cookie` aborted the look, since
// a look cut short cannot tell. Throws through MuPDF, `look` dropped.
bool LookFinds(fz_context* ctx, fz_display_list* list, fz_device* look, const bool& found, fz_cookie* cookie);

}  // namespace realhost
