// The fonts of a vector plate's PDF (VectorPlatePdf.h): which font object
// and code show a glyph of the page, and the fonts the plate makes itself.
//
// A font the page embeds is grafted from the page's file as it is
// (PageFontObjects.h). Any other font the renderer draws with is made for
// the plate of its own program cut to the glyphs shown (FontSubset.h), so
// that every glyph is the one the renderer draws: a simple font for each
// 256 glyphs of a name-keyed CFF of at most 1,024 glyphs whose every glyph
// name finds its glyph alone, else one CIDFont whose codes are the glyphs' numbers (a
// CID-keyed CFF's CIDs); a substitute stretched to the page's widths is its program,
// each glyph stretched as the renderer stretches it. The glyphs no such
// program shows (a Type 1 program, a simulated bold or italic, a glyph the
// renderer cannot load from the program) are Type 3 fonts of their
// outlines, 256 each. Private to the vector stage.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
#include <mupdf/pdf.h>
}

#include "realhost/vector/PageFontObjects.h"

namespace realhost {

// What a plate has found and made of its fonts so far, kept outside
// MuPDF's error frames.
struct PlatePdfFonts {
    // Glyphs of a page's font in a font of the plate's.
    struct MadeFont {
        std::string resource;
        std::vector<int> glyphs;  // in the order first shown
        std::vector<unsigned> codes;
        std::vector<double> widths;  // in thousandths of the text space
        std::vector<int> unicodes;
        std::unordered_map<int, std::size_t> shown;  // where each glyph is in `glyphs`
    };
    // What the plate makes of a page's font: fonts of its program, and
    // fonts of outlines for what those do not show.
    struct Made {
        enum class Program { None, ByName, ById };
        Program program = Program::None;
        std::vector<std::string> names;  // of the program's glyphs, by ByName
        std::vector<MadeFont> programFonts;
        std::vector<MadeFont> outlineFonts;
    };
    std::map<const fz_font*, Made> made;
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
    double stretch = 1;  // the glyph's width scaled by this, as the renderer draws it
};

// The font and code that show `glyph` of `font` (whose text is `unicode`):
// the page's own font, else a font made on first use. Throws through MuPDF.
PlateGlyphFont FontOfGlyph(fz_context* ctx, const PageFontObjects& pageFonts, PlatePdfFonts& fonts,
                           const PlatePdfFontFile& file, fz_font* font, int glyph, int unicode);

// Writes the fonts made into the file. Throws through MuPDF.
void AddMadeFonts(fz_context* ctx, const PlatePdfFonts& fonts, const PlatePdfFontFile& file);

}  // namespace realhost
