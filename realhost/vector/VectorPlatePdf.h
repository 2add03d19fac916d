// A device that writes one ink's vector plate of a page as a PDF file, with
// the decisions of the PostScript plate (VectorPlateDevice.h): the same
// tints (PlateTint.h), knockouts and overprints, the same image samples
// (PlateImageSamples.h), in DeviceGray, full ink black:
//
// - paths are filled, stroked and clip as paths;
// - text is text in the page's own fonts, grafted from the page's file as
//   they are (PageFontObjects.h), each glyph by a code of its font where the
//   page puts it; fonts the page does not embed as the plate's own
//   (PlatePdfFonts.h); a Type 3 glyph with colours of its own runs its
//   drawing;
// - images (resampled as there), image masks, axial and radial shadings as
//   in the PostScript;
// - paint and groups with an opacity or a separable blend mode as well,
//   which PostScript cannot hold (VectorPageScan.h): a graphics state of the
//   same opacity and blend mode, a group a transparency group (isolated,
//   knockout as the page's), an alpha
//   soft mask a soft mask of its drawing's shape, a luminosity soft mask one
//   of its drawing in DeviceGray at the gray each of its colours, images and
//   shadings has on the raster plates, so that no ink of the page enters the
//   plate through it; a clip by an image mask a luminosity soft mask of
//   the mask's samples over black; a tiling pattern a pattern of the
//   plate, its cell drawn as the page's content is. PDF blends
//   an ink on the complement of its tint, which is the plate's gray: on the
//   gray the same blend gives the ink's own channel.
//
// What this PDF cannot hold that the PostScript can (clipping by a stroke's
// outline, vertical text) leaves the plate without its PDF, said in
// `obstacle`; the PostScript plate is then the plate. Coordinates are the display list's: points, y down from
// the top of the page.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "realhost/page/PlateTint.h"
#include "realhost/platefile/PlateBands.h"
#include "realhost/vector/PlateMesh.h"
#include "realhost/vector/PlatePdfFonts.h"
#include "realhost/vector/VectorDeviceCalls.h"

extern "C" {
#include <mupdf/fitz/geometry.h>
}

struct fz_context;
struct fz_device;
struct fz_font;

namespace realhost {

class ColourConversion;
class PageFontObjects;

// What the device writes, kept outside MuPDF's error frames.
struct VectorPlatePdfContent {
    std::string pdf;                 // the whole file once the device closes; empty when it cannot be made
    const char* obstacle = nullptr;  // why it cannot, in a few English words
    VectorDrawingFailure failure = VectorDrawingFailure::None;

    std::string body;     // the page's content stream
    PlatePdfFonts fonts;  // the page's fonts grafted and the fonts made, by the fonts they show
    std::map<std::pair<float, int>, std::string> opacities;  // graphics states by opacity and blend mode
    // The transparency groups and soft masks open, innermost last, each
    // with the drawing around it.
    struct OpenGroup {
        enum Kind { Group, Mask, Masked, Tile };  // a mask's drawing, the drawing it masks, a pattern's cell
        std::string outer;
        float area[4] = {};  // x0, y0, x1, y1 in the page's space
        bool isolated = false;
        bool knockout = false;
        float alpha = 1;
        int blendMode = 0;  // Normal
        Kind kind = Group;
        int clips = 0;      // clips open inside it
        std::string state;  // a masked drawing's graphics state of its mask
        // A mask of the gray of its drawing over `backdrop`, not of its alpha.
        bool luminosity = false;
        float backdrop = 0;
        // A tiling pattern's cell (its box in the pattern's space), steps,
        // and the matrix from the pattern's space to the page's.
        float view[4] = {};
        float step[2] = {};
        float matrix[6] = {1, 0, 0, 1, 0, 0};
    };
    std::vector<OpenGroup> groups;
    // The soft masks whose drawing is open, innermost last: true for one of
    // luminosity, whose paint is its gray; in one of alpha every paint marks.
    std::vector<bool> masks;
    int resources = 0;

    std::vector<MeshCorner> meshCorners;  // of one shading at a time
    std::vector<unsigned char> scratchSamples;
    std::vector<unsigned char> scratchRgb;
    std::vector<unsigned char> scratchCmyk;
};

// Throws through MuPDF. `fonts` is the page's (it may have found none);
// `page` gives the plate's size in points and the page's boxes on it.
// Closing the device writes the file.
fz_device* NewVectorPlatePdfDevice(fz_context* ctx, const ColourConversion* colours, const PlateInk* ink,
                                   const PageFontObjects* fonts, const PlateGeometry& page,
                                   VectorPlatePdfContent* content, const VectorPlateBounds& bounds);

// Draws `grays` (`width` by `height` samples, row by row from the top, 0
// black to 255 paper) opaque over the unit square of `ctm` on the plate that
// `device`, one of NewVectorPlatePdfDevice, writes: an object of the page
// drawn as an image (PlateObjectImage.h). Throws through MuPDF.
void PaintPlatePixels(fz_context* ctx, fz_device* device, int width, int height,
                      const std::vector<unsigned char>& grays, fz_matrix ctm);

}  // namespace realhost
