// A shading that MuPDF paints from colours at its corners (function-based
// shadings, and meshes without a function) goes through a colour converter
// to process inks only: spots would go through their alternate and RGB
// through MuPDF's own formula. The separation filter paints such a shading
// itself instead, as triangles of one colour each, small enough that
// neighbours differ by about a level, each an ordinary fill of the filter.
#pragma once

extern "C" {
#include <mupdf/fitz/device.h>
#include <mupdf/fitz/shade.h>
}

namespace realhost {

bool PaintsFromCornerColours(const fz_shade* shade);

// Fills `shade` at `ctm` into `device` as flat triangles, those that touch
// `area` (device space) only. Throws through MuPDF.
void FillShadeAsTriangles(fz_context* ctx, fz_device* device, fz_shade* shade, fz_matrix ctm, float alpha,
                          fz_color_params params, fz_rect area);

}  // namespace realhost
