// A plate's label, which names the plate on film: its text, laid out in
// the label's font (a copy of MuPDF's Helvetica, embedded and cut to the
// label's glyphs, so that a preflight finds no font missing) and, for the
// characters that font lacks, in outlines of MuPDF's fallback fonts.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <string>
#include <vector>

namespace realhost {

// What a plate's label says of it.
struct PlateLabel {
    std::string document;  // the document's file name, in UTF-8
    int page = 0;          // from 1
    std::string ink;       // the ink's name as shown, in UTF-8
    int resolution = 0;    // dots per inch
    std::string screen;    // the plate's screen when it is screened: "150 lpi at 15°"
    std::string madeAt;    // the run's date and time
};

// The label's text: "Flyer.pdf · page 1 · Cyan · 300 dpi · 2027-01-04 16:42 UTC",
// with the screen after the resolution when the plate is screened.
std::string LabelText(const PlateLabel& label);

// The date and time of now for labels, in local time with its zone; of
// $SOURCE_DATE_EPOCH in UTC when it is set.
std::string LabelTimeOfNow();

// The code points of UTF-8 text; a byte that starts no whole character is
// a question mark.
std::vector<unsigned> CodePointsOf(const std::string& utf8);

// The text as a PDF text string of UTF-16BE in hexadecimal.
std::string Utf16Hex(const std::vector<unsigned>& codePoints);

// The label as it is drawn: runs of text in the label font, and between
// them the glyphs it lacks as outlines of MuPDF's fallback fonts (CJK and
// others), so that a plate whose ink has a Japanese name names it; each
// piece's outline at a size of one, its origin at 0, 0.
struct LabelPiece {
    std::string winAnsi;  // text
    std::string outline;  // else a glyph's path
    double ems = 0;
};
struct LabelLayout {
    std::vector<LabelPiece> pieces;
    std::string winAnsi;  // all its text, for the font's subset
    double ems = 0;
    bool outlined = false;
    std::vector<unsigned> codePoints;
};

// The label font's program cut to the label's glyphs, and the tag of its
// name that says it is a subset; empty when HarfBuzz cannot cut it.
struct LabelFontSubset {
    std::string program;
    std::string tag;  // "ABCDEF"
};

// The label font. Throws through MuPDF.
fz_font* LabelFont(fz_context* ctx);

// Lays the label's characters (`layout.codePoints`) out in the label font
// and, for what it lacks, MuPDF's fallback fonts; a character none shows is
// a question mark. Throws through MuPDF.
void LayOutLabel(fz_context* ctx, fz_font* font, LabelLayout& layout);

// The label font cut to the glyphs of the label's text (WinAnsi bytes),
// each glyph keeping its number and name, so that the font's encoding and
// widths as MuPDF wrote them still hold.
LabelFontSubset SubsetOfLabelFont(fz_context* ctx, fz_font* font, const std::string& labelBytes);

// Corrects the label font as MuPDF added it to `document` (see the
// definition) and puts `subset` in as its program. Throws through MuPDF.
void NameTheLabelFontsProgram(fz_context* ctx, pdf_document* document, pdf_obj* font, const LabelFontSubset& subset);

}  // namespace realhost
