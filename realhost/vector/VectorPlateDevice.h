// A device that writes one ink's plate of a page as PostScript: every paint
// of the page becomes its tint of that ink as gray (PlateTint.h; full ink
// black), with its shape unchanged:
//
// - paths are filled and stroked as paths, clipping paths clip;
// - text is text: in the font's own program, cut to the glyphs shown
//   (FontSubset.h), where it is a name-keyed CFF whose every glyph name
//   finds its glyph alone and the renderer loads each glyph shown from it
//   (CffFontProgram.h), else in fonts of the glyphs' outlines (PostScript
//   Type 3), one PostScript font for each 256 glyphs of a page's font; a
//   Type 3 glyph of the page runs its own drawing, in the text's colour
//   when it has none of its own;
// - an image is an image of its own size whose samples are the ink's tint,
//   or of the plate's resolution where its own is above twice that; an
//   image mask is an image mask in the tint, resampled the same way;
// - an axial or radial shading is a shading whose sampled function gives
//   the ink's tint.
//
// Paint in no colorant of the ink is a knockout (its shape painted white)
// unless it overprints; then, like paint in "None", it leaves the plate as
// it is. What PostScript cannot hold for one ink (transparency, soft masks,
// blend modes, meshes, tiling patterns) must have been ruled out first
// (VectorPageScan.h): this device ignores it. A number it cannot write as
// PostScript reads it ends the plate (Failure::Unwritable); strings are
// written in 7-bit text with octal escapes.
//
// Coordinates are the display list's: points, y down from the top of the
// page; the plate's EPS (VectorPlateEps.h) puts them on the page.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "realhost/page/PlateTint.h"
#include "realhost/vector/VectorDeviceCalls.h"

struct fz_context;
struct fz_device;
struct fz_font;

namespace realhost {

class ColourConversion;

// What the device writes, kept outside MuPDF's error frames.
struct VectorPlateContent {
    std::string fonts;    // font definitions, before the body
    std::string body;     // the page's drawing
    bool binary = false;  // the fonts hold binary font programs
    // The same plate as a PDF file (VectorPlatePdf.h); empty where a PDF
    // cannot hold it as the PostScript does.
    std::string pdf;

    // The fonts made so far: for each font of the page, its PostScript
    // fonts' glyphs by code.
    struct Font {
        std::string name;
        int number;               // in the order the fonts were made
        std::vector<int> glyphs;  // the glyph of each code
    };
    std::map<const fz_font*, std::vector<Font>> madeFonts;
    std::vector<const fz_font*> fontOrder;  // the page's fonts as first used
    int fontCount = 0;

    // Why the drawing stopped short, beyond what the display list counts:
    // Unwritable when the page holds what PostScript cannot be given
    // (kUnwritable), so the plate cannot be made.
    using Failure = VectorDrawingFailure;
    Failure failure = Failure::None;
    static constexpr const char* kUnwritable = ::realhost::kUnwritable;
    int imagesResampled = 0;  // images and masks written at the plate's resolution

    // Buffers of one image at a time, kept here so that nothing the device
    // owns is left behind when MuPDF's error jumps out of it.
    std::vector<unsigned char> scratchSamples;
    std::vector<unsigned char> scratchRgb;
    std::vector<unsigned char> scratchCmyk;
};

// Throws through MuPDF. Closing the device writes the fonts. Past the
// deadline, or past the content's limit, the drawing ends, noted in the
// content's failure.
fz_device* NewVectorPlateDevice(fz_context* ctx, const ColourConversion* colours, const PlateInk* ink,
                                VectorPlateContent* content, const VectorPlateBounds& bounds);

}  // namespace realhost
