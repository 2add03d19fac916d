// The fonts of a vector plate's PDF (VectorPlatePdf.h): which font object
// and code show a glyph of the page, and the fonts the plate makes itself.
//
// A font the page embeds is grafted from the page's file as it is
// (PageFontObjects.h). Any other font the renderer draws with is made for
// the plate: its own CFF program, cut to the glyphs shown (CffSubset.h),
// where the renderer draws the program as it is, else a Type 3 font of the
// glyphs' outlines. Private to the vector stage.
#pragma once

#include <map>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/pdf.h>
}

#include "realhost/vector/PageFontObjects.h"

namespace realhost {

// What a plate has found and made of its fonts so far, kept outside
// MuPDF's error frames.
struct PlatePdfFonts {
    // The fonts made of a page's font, 256 glyphs each.
    struct MadeFont {
        std::string resource;
        std::vector<int> glyphs;  // the glyph of each code
        std::vector<int> unicodes;
    };
    std::map<const fz_font*, std::vector<MadeFont>> made;
    std::map<const fz_font*, std::string> page;  // the page's own fonts by resource name
};

// The plate's file the fonts go into.
struct PlatePdfFontFile {
    pdf_document* document = nullptr;
    pdf_graft_map* graft = nullptr;  // from the page's file
    pdf_obj* fontResources = nullptr;
    int* resources = nullptr;  // resources named so far in the file, for the next name
};

// How a glyph of the page is shown on the plate.
struct PlateGlyphFont {
    std::string resource;  // empty: no font here can show it
    PageFontObjects::Code code;
    double advance = 0;  // how far a reader moves on after it, in text space
};

// The font and code that show `glyph` of `font` (whose text is `unicode`):
// the page's own font, else a font made on first use. Throws through MuPDF.
PlateGlyphFont FontOfGlyph(fz_context* ctx, const PageFontObjects& pageFonts, PlatePdfFonts& fonts,
                           const PlatePdfFontFile& file, fz_font* font, int glyph, int unicode);

// Writes the fonts made into the file. Throws through MuPDF.
void AddMadeFonts(fz_context* ctx, const PlatePdfFonts& fonts, const PlatePdfFontFile& file);

}  // namespace realhost
