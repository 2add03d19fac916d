// The font objects of a page's PDF file, found again from the fonts its
// display list draws with: so that a plate PDF can show text in the page's
// own fonts (their programs, encodings, CIDToGIDMap and ToUnicode as they
// are), each glyph by a code of its font that shows it.
//
// The page's resources are looked through (forms, patterns, Type 3 glyphs'
// resources, annotations' appearances) and each font is loaded as the
// interpreter loads it: the same loaded font as the display list's while
// the PDF library keeps it. A font not found here is drawn otherwise.
#pragma once

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

extern "C" {
#include <mupdf/pdf.h>
}

namespace realhost {

class PageFontObjects {
public:
    PageFontObjects() = default;
    PageFontObjects(const PageFontObjects&) = delete;
    PageFontObjects& operator=(const PageFontObjects&) = delete;

    // Finds the fonts of `page`. Throws through MuPDF; what it found so far
    // stays held until Release.
    void Load(fz_context* ctx, pdf_page* page);
    // Gives back every font held; MuPDF's drops never fail.
    void Release(fz_context* ctx);

    struct Code {
        unsigned value = 0;
        int bytes = 0;  // 0: no code of the font shows the glyph
    };
    // The code that shows `glyph` in `font`, the one whose text is `unicode`
    // where several do.
    Code CodeOf(fz_context* ctx, const fz_font* font, int glyph, int unicode) const;

    // How far a reader of the font object moves on after the glyph of
    // `code`, in text space (the font's widths, as the page's text moves).
    double AdvanceOf(fz_context* ctx, const fz_font* font, Code code) const;

    // The font object `font` was loaded from, in `document()`; null when not found.
    pdf_obj* FontObject(const fz_font* font) const;
    // Whether the font object holds the font's program.
    bool Embedded(const fz_font* font) const;
    pdf_document* document() const { return document_; }

private:
    struct Found {
        pdf_obj* object;
        pdf_font_desc* font;
        // Each glyph's codes with their length, made when first asked.
        mutable std::unordered_map<int, std::vector<Code>> codesOfGlyph;
        mutable bool mapped = false;
    };
    // `holder` is the form, pattern or Type 3 font whose resources they are.
    void LoadResources(fz_context* ctx, pdf_obj* holder, pdf_obj* resources, int depth);
    void LoadAppearance(fz_context* ctx, pdf_obj* appearance, int depth);
    void MapCodes(fz_context* ctx, const Found& found) const;

    pdf_document* document_ = nullptr;
    std::map<const fz_font*, Found> fonts_;
    std::unordered_set<int> visited_;  // object numbers of the resources and their holders looked through
};

}  // namespace realhost
