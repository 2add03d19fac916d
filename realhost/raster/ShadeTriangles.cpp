/*
 * Breaks a shading into triangles small enough to be filled with one colour each. MuPDF walks the
 * shading and hands over triangles whose corners are already in device space and carry colours in
 * the shading's own space. Each triangle is quartered recursively until its colours or its size no
 * longer matter, then filled on the device as an ordinary path. The settings shared by these steps
 * travel through MuPDF's callbacks as one untyped pointer.
 */
#include "realhost/raster/ShadeTriangles.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>

namespace realhost {

namespace {

struct FlatTriangles {
    fz_device* device;
    fz_colorspace* space;
    int components;
    float alpha;
    fz_color_params params;
    fz_rect area;
};

constexpr float kLevel = 1.0f / 255;
// Bounds the recursion: one triangle yields at most 4^8 = 65536 fills. Eight halvings bring a
// corner difference of 1 down to 1/256, just under kLevel.
constexpr int kMostSplits = 8;

void TakeCornerColour(fz_context*, void* triangles, fz_vertex* vertex, const float* colour)
{
    const auto* flat = static_cast<const FlatTriangles*>(triangles);
    std::copy(colour, colour + flat->components, vertex->c);
}

void FillFlatTriangle(fz_context* ctx, const FlatTriangles& flat, const fz_vertex& a, const fz_vertex& b,
                      const fz_vertex& c)
{
    float colour[FZ_MAX_COLORS];
    for (int i = 0; i < flat.components; ++i)
        colour[i] = (a.c[i] + b.c[i] + c.c[i]) / 3;
    fz_path* path = fz_new_path(ctx);
    fz_try(ctx)
    {
        fz_moveto(ctx, path, a.p.x, a.p.y);
        fz_lineto(ctx, path, b.p.x, b.p.y);
        fz_lineto(ctx, path, c.p.x, c.p.y);
        fz_closepath(ctx, path);
        // The corners are in device space already, so a matrix other than the identity would
        // transform them twice.
        fz_fill_path(ctx, flat.device, path, 0, fz_identity, flat.space, colour, flat.alpha, flat.params);
    }
    // Runs also when the fill throws, so the path is not leaked.
    fz_always(ctx) { fz_drop_path(ctx, path); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void SplitTriangle(fz_context* ctx, const FlatTriangles& flat, const fz_vertex& a, const fz_vertex& b,
                   const fz_vertex& c, int splits)
{
    const fz_rect bounds = {std::min({a.p.x, b.p.x, c.p.x}), std::min({a.p.y, b.p.y, c.p.y}),
                            std::max({a.p.x, b.p.x, c.p.x}), std::max({a.p.y, b.p.y, c.p.y})};
    if (bounds.x1 < flat.area.x0 || bounds.x0 > flat.area.x1 || bounds.y1 < flat.area.y0 || bounds.y0 > flat.area.y1)
        return;
    float spread = 0;
    for (int i = 0; i < flat.components; ++i)
        spread = std::max({spread, std::fabs(a.c[i] - b.c[i]), std::fabs(b.c[i] - c.c[i]), std::fabs(a.c[i] - c.c[i])});
    const float size = std::max(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
    // Each split halves both measures: a triangle 100 pixels across is filled after six splits at
    // the latest, at about 1.6 pixels.
    if (spread <= kLevel || size <= 2 || splits == kMostSplits) {
        FillFlatTriangle(ctx, flat, a, b, c);
        return;
    }
    auto middle = [&](const fz_vertex& one, const fz_vertex& other) {
        fz_vertex half;
        half.p = {(one.p.x + other.p.x) / 2, (one.p.y + other.p.y) / 2};
        for (int i = 0; i < flat.components; ++i)
            half.c[i] = (one.c[i] + other.c[i]) / 2;
        return half;
    };
    const fz_vertex ab = middle(a, b);
    const fz_vertex bc = middle(b, c);
    const fz_vertex ca = middle(c, a);
    // Three quarters keep one corner each; the last is the middle one, between the three
    // midpoints.
    SplitTriangle(ctx, flat, a, ab, ca, splits + 1);
    SplitTriangle(ctx, flat, ab, b, bc, splits + 1);
    SplitTriangle(ctx, flat, ca, bc, c, splits + 1);
    SplitTriangle(ctx, flat, ab, bc, ca, splits + 1);
}

void FillTriangle(fz_context* ctx, void* triangles, fz_vertex* a, fz_vertex* b, fz_vertex* c)
{
    SplitTriangle(ctx, *static_cast<const FlatTriangles*>(triangles), *a, *b, *c, 0);
}

}  // namespace

bool PaintsFromCornerColours(const fz_shade* shade)
{
    // With a function, a mesh's corners hold the function's parameter, not a colour.
    return shade->type == FZ_FUNCTION_BASED || (shade->type >= FZ_MESH_TYPE4 && !shade->use_function);
}

void FillShadeAsTriangles(fz_context* ctx, fz_device* device, fz_shade* shade, fz_matrix ctm, float alpha,
                          fz_color_params params, fz_rect area)
{
    FlatTriangles flat = {device, shade->colorspace, fz_colorspace_n(ctx, shade->colorspace), alpha, params, area};
    fz_process_shade(ctx, shade, fz_concat(shade->matrix, ctm), area, TakeCornerColour, FillTriangle, &flat);
}

}  // namespace realhost
