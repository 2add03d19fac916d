// A proof sheet as PNG data: the picture of a page (ProofPicture.h) laid
// out on its sheet (ProofLayout.h) with a caption, each plate's thumbnail in
// its ink's colour with its name and coverage under it, and the places where
// the page's total ink (TotalInk.h) is above the limit outlined on the
// composite in black and white dashes, which show on any colour; the
// preflight's findings outlined in red and numbered, with their legend
// below the sheet. Drawn and
// encoded with MuPDF (its draw device, its own font for the text, its PNG
// writer), in a MuPDF context of its own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "realhost/measure/TotalInk.h"
#include "realhost/proof/ProofPicture.h"

namespace realhost {

// A finding of the preflight on the composite: its box, in the picture's
// pixels, outlined and numbered.
struct ProofMark {
    ProofRect box;
    int number = 0;
};

struct ProofSheetText {
    std::string caption;                             // UTF-8
    std::vector<std::array<std::string, 2>> labels;  // each plate's two lines, UTF-8
    std::vector<ProofMark> marks;
    // The findings, one a line under the sheet ("1 hairline: ..."), UTF-8;
    // in type of at least a sixtieth of the sheet's height, as the marks'
    // numbers are, so that both read on a sheet fitted to a screen.
    std::vector<std::string> legend;
};

// Which pixels of the picture's composite lie in a cell of `grid` whose
// total ink is above `limitPercent`: a byte a pixel, 1 or 0.
std::vector<unsigned char> OverLimitPixels(const TotalInkGrid& grid, double limitPercent, const PlateGeometry& picture);

struct ProofSheetPng {
    bool drawn = false;
    std::string png;      // the PNG file's bytes, when drawn
    std::string failure;  // else why not, in MuPDF's words
};

// The sheet as a PNG file's bytes. `inkScreenColours` are the plates' inks
// in sRGB; `overLimit` as OverLimitPixels gives, or empty.
ProofSheetPng DrawProofSheet(const ProofPicture& picture, const ProofSheetText& text,
                             const std::vector<std::array<unsigned char, 3>>& inkScreenColours,
                             const std::vector<unsigned char>& overLimit);

}  // namespace realhost
