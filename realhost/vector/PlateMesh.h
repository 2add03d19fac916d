// A shading that no axial or radial shading of one ink holds (a
// function-based shading, a mesh) as a plate's PDF holds it: a free-form
// triangle mesh (shading type 4) in DeviceGray of the triangles MuPDF
// draws it as, each corner at the ink's tint of its colour. Where the
// shading's colours go through a function, the corners keep their place in
// it and the mesh a function of the ink's tints, as the raster plates look
// each pixel's colour up. Where the tint of the shading's colours is not
// linear in their components (colours converted to CMYK) and the raster
// plates blend the components, triangles are split until the tint at their
// middles is within a level (1/255) of their corners' blend.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

#include "realhost/page/PlateTint.h"

namespace realhost {

// One corner: where it lies in the shading's space, and its gray (0 black
// to 1 paper) or, for a shading of a function, its place in the function.
struct MeshCorner {
    float x = 0;
    float y = 0;
    float value = 0;
};

// The plate's tint of one colour of the shading's space.
using MeshTint = PlateTint (*)(fz_context* ctx, void* arg, fz_colorspace* space, const float* colour);

// The corners of the shading's triangles, three a triangle, into `corners`
// (in the shading's space: its own matrix applies after them); `marks`
// false when no corner's colour marks the plate (a shading of a function
// leaves that to its function's colours). `split` asks for the
// triangles to be split where the tint is not linear. Past `mostCorners`
// the shading cannot be written and this throws MuPDF's memory error, as it
// does when memory runs out.
void MeshCorners(fz_context* ctx, fz_shade* shade, bool split, MeshTint tint, void* arg, std::size_t mostCorners,
                 std::vector<MeshCorner>& corners, bool& marks);

// The stream of a type 4 shading of `corners` (one flag, two 32-bit
// coordinates and one 16-bit component each), and its Decode array's
// values: x0 x1 y0 y1 0 1. Throws std::bad_alloc.
std::string MeshStream(const std::vector<MeshCorner>& corners, float decode[6]);

}  // namespace realhost
