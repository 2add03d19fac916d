// Whether a page's plates can be vector plates (VectorPlateDevice.h): a look
// through the page's display list for what PostScript cannot hold exactly
// for one ink. Transparency (non-separable blend modes, overprint inside
// transparency other than an isolated group; constant opacity, separable
// blend modes, soft masks, clips by image masks, knockout groups and
// overprint inside isolated groups only a plate's PDF holds, and so are
// mesh and function-based shadings, shadings with a background and tiling
// patterns), tiling patterns repeated more than a million times, images
// with a colour key mask, glyphs without outlines, and shadings in device
// CMYK that overprint with overprint mode 1 where some of their colours
// have zero components. And what PostScript would refuse: dashes of
// negative length, radial shadings of negative radius, text drawn through
// a matrix without an inverse.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

extern "C" {
#include <mupdf/fitz/device.h>
}

#include "realhost/vector/PageObjects.h"

namespace realhost {

// Nothing when the page can be written exactly for every ink; else the
// first thing found that cannot, in a few English words ("a soft mask").
// With `images`, an object found that cannot (PageObjects.h) is one of
// `images`, drawn as an image on the plates, where an image can stand in
// its place: the page's obstacle is then only what no image can stand in
// for, and `transparency` is set where there are images, which only the
// plates' PDF files hold.
// Nothing with `pastDeadline` set when the look ends at `deadline`; the
// look runs with the page's `cookie` and ends at its abort too.
// `transparency` tells that the page holds constant opacity, separable
// blend modes, soft masks, clips by image masks, knockout groups or mesh
// and function-based shadings, which the plates' PDF files hold and their
// PostScript cannot. Throws through MuPDF.
const char* VectorObstacle(fz_context* ctx, fz_display_list* page, std::chrono::steady_clock::time_point deadline,
                           fz_cookie* cookie, bool& pastDeadline, bool& transparency,
                           std::vector<PageObjectImage>* images = nullptr);

// At most this many objects of a page are images on its vector plates:
// each is drawn apart, through the whole page before it. A page of more
// has raster plates ("more than 64 objects without a vector form").
constexpr std::size_t kMostPageObjectImages = 64;

}  // namespace realhost
