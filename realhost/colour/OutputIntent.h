// A document's PDF/X output intent: the ICC profile of the printing
// condition the document was made for (the catalog's /OutputIntents entry of
// subtype /GTS_PDFX and its /DestOutputProfile). Where it has one, and the
// settings name no working profile, the document is separated into it.
#pragma once

#include <optional>
#include <vector>

struct fz_context;
struct pdf_document;

namespace realhost {

// The bytes of the profile of the document's PDF/X output intent; nothing
// when it has none, or its profile cannot be read or is larger than the
// host's own profile files may be (kMostProfileBytes). Never throws.
std::optional<std::vector<unsigned char>> PdfxOutputProfile(fz_context* ctx, pdf_document* document);

}  // namespace realhost
