/*
 * Breaks a shading into triangles and packs them as the data of a mesh. MeshCorners has MuPDF walk
 * the shading: TakeColour prepares each vertex, and TakeTriangle passes triangles to AddTriangle,
 * which may split them before storing three corners apiece. A MeshWalk carries the settings, the
 * output and the failure flag through these callbacks. MeshStream then turns the list of corners
 * into bytes and the ranges needed to decode them.
 */
#include "realhost/vector/PlateMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

namespace realhost {
namespace {

// One step of 8-bit gray, the error allowed before a triangle is split.
constexpr float kLevel = 1.0f / 255;
// Each split makes four triangles, so one triangle of the shading can grow to 4^8, or 65536.
constexpr int kMostSplits = 8;

struct MeshWalk {
    fz_shade* shade;
    bool byFunction;
    bool split;
    int components;
    MeshTint tint;
    void* arg;
    std::size_t mostCorners;
    std::vector<MeshCorner>* corners;
    bool marks = false;
    bool failed = false;
};

void TakeColour(fz_context*, void* walk, fz_vertex* vertex, const float* colour)
{
    const auto* mesh = static_cast<const MeshWalk*>(walk);
    if (!mesh->byFunction) {
        std::copy(colour, colour + mesh->components, vertex->c);
        return;
    }
    // A mesh's place in its function, from its own range to 0..1 as the
    // raster plates look it up.
    float t = colour[0];
    const fz_shade* shade = mesh->shade;
    // A mesh whose range runs from 2 to 6 turns 3 into 0.25. A range of no length is left
    // unscaled, as it would divide by zero.
    if (shade->type >= FZ_MESH_TYPE4 && shade->u.m.c1[0] != shade->u.m.c0[0])
        t = (t - shade->u.m.c0[0]) / (shade->u.m.c1[0] - shade->u.m.c0[0]);
    vertex->c[0] = std::clamp(t, 0.0f, 1.0f);
}

// The corner's gray, from the plate's tint of its colour.
float GrayOf(fz_context* ctx, MeshWalk& mesh, const fz_vertex& vertex)
{
    const PlateTint tint = mesh.tint(ctx, mesh.arg, mesh.shade->colorspace, vertex.c);
    // One corner that marks is enough for the whole shading, and the midpoints probed for
    // splitting count too.
    mesh.marks = mesh.marks || tint.marks;
    return 1 - std::clamp(tint.tint, 0.0f, 1.0f);
}

void AddCorner(MeshWalk& mesh, const fz_vertex& vertex, float value)
{
    if (mesh.failed)
        return;
    // Reaching the limit is handled like a failed allocation: the corners stored so far stay,
    // later ones are dropped, and MeshCorners throws at the end. The exception itself must not
    // pass through MuPDF's C code.
    if (mesh.corners->size() >= mesh.mostCorners) {
        mesh.failed = true;
        return;
    }
    try {
        mesh.corners->push_back({vertex.p.x, vertex.p.y, value});
    } catch (const std::exception&) {
        mesh.failed = true;
    }
}

fz_vertex Middle(const MeshWalk& mesh, const fz_vertex& one, const fz_vertex& other)
{
    fz_vertex half;
    half.p = {(one.p.x + other.p.x) / 2, (one.p.y + other.p.y) / 2};
    for (int i = 0; i < mesh.components; ++i)
        half.c[i] = (one.c[i] + other.c[i]) / 2;
    return half;
}

void AddTriangle(fz_context* ctx, MeshWalk& mesh, const fz_vertex& a, const fz_vertex& b, const fz_vertex& c,
                 int splits)
{
    // The corners hold the place in the function rather than a gray. No tint is asked for, so
    // `marks` comes back false for such a mesh.
    if (mesh.byFunction) {
        for (const fz_vertex* corner : {&a, &b, &c})
            AddCorner(mesh, *corner, corner->c[0]);
        return;
    }
    const float grayA = GrayOf(ctx, mesh, a);
    const float grayB = GrayOf(ctx, mesh, b);
    const float grayC = GrayOf(ctx, mesh, c);
    if (mesh.split && splits < kMostSplits) {
        const fz_vertex ab = Middle(mesh, a, b);
        const fz_vertex bc = Middle(mesh, b, c);
        const fz_vertex ca = Middle(mesh, c, a);
        // Halfway from the middle of ab to c, so its weights are a quarter of a, a quarter of b
        // and half of c, as in the last comparison below.
        const fz_vertex centre = Middle(mesh, ab, c);
        // The plate interpolates gray between corners, while the tint may follow the colour in a
        // curve. With corners of 0 and 1, a midpoint of 0.6 differs from 0.5 by far more than a
        // level, so the triangle is split.
        const bool linear = std::fabs(GrayOf(ctx, mesh, ab) - (grayA + grayB) / 2) <= kLevel &&
                            std::fabs(GrayOf(ctx, mesh, bc) - (grayB + grayC) / 2) <= kLevel &&
                            std::fabs(GrayOf(ctx, mesh, ca) - (grayC + grayA) / 2) <= kLevel &&
                            std::fabs(GrayOf(ctx, mesh, centre) - (grayA + grayB + 2 * grayC) / 4) <= kLevel;
        if (!linear) {
            // Three triangles at the corners and one in the middle cover the same area and keep
            // the order of the corners.
            AddTriangle(ctx, mesh, a, ab, ca, splits + 1);
            AddTriangle(ctx, mesh, ab, b, bc, splits + 1);
            AddTriangle(ctx, mesh, ca, bc, c, splits + 1);
            AddTriangle(ctx, mesh, ab, bc, ca, splits + 1);
            return;
        }
    }
    AddCorner(mesh, a, grayA);
    AddCorner(mesh, b, grayB);
    AddCorner(mesh, c, grayC);
}

void TakeTriangle(fz_context* ctx, void* walk, fz_vertex* a, fz_vertex* b, fz_vertex* c)
{
    auto* mesh = static_cast<MeshWalk*>(walk);
    if (!mesh->failed)
        AddTriangle(ctx, *mesh, *a, *b, *c, 0);
}

void PutBigEndian(std::string& out, std::uint32_t value, int bytes)
{
    // The highest byte goes first: 0x1234 in 2 bytes is written as 0x12, 0x34.
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

void MeshCorners(fz_context* ctx, fz_shade* shade, bool split, MeshTint tint, void* arg, std::size_t mostCorners,
                 std::vector<MeshCorner>& corners, bool& marks)
{
    // Splitting is switched off for a shading with a function, since its corners carry no gray
    // that could be compared.
    MeshWalk mesh{shade,
                  shade->use_function != 0,
                  split && shade->use_function == 0,
                  fz_colorspace_n(ctx, shade->colorspace),
                  tint,
                  arg,
                  mostCorners,
                  &corners};
    corners.clear();
    // The identity matrix leaves the corners in the coordinates of the shading, so the caller has
    // to apply its matrix.
    fz_process_shade(ctx, shade, fz_identity, fz_infinite_rect, TakeColour, TakeTriangle, &mesh);
    if (mesh.failed)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while writing a shading of a vector plate");
    marks = mesh.marks;
}

std::string MeshStream(const std::vector<MeshCorner>& corners, float decode[6])
{
    float x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    // An empty mesh keeps the ranges 0 to 1 and gives an empty stream.
    if (!corners.empty()) {
        x0 = x1 = corners.front().x;
        y0 = y1 = corners.front().y;
        for (const MeshCorner& corner : corners) {
            x0 = std::min(x0, corner.x);
            x1 = std::max(x1, corner.x);
            y0 = std::min(y0, corner.y);
            y1 = std::max(y1, corner.y);
        }
    }
    // A range of no width still needs two ends.
    if (!(x1 > x0))
        x1 = x0 + 1;
    // With every corner at y = 5 the range becomes 5 to 6 and each y is stored as 0, which decodes
    // to 5 again.
    if (!(y1 > y0))
        y1 = y0 + 1;
    const float values[6] = {x0, x1, y0, y1, 0, 1};
    std::copy(values, values + 6, decode);
    const auto scaled = [](double value, double low, double high, double most) {
        return static_cast<std::uint32_t>(std::lround(std::clamp((value - low) / (high - low), 0.0, 1.0) * most));
    };
    std::string stream;
    // A corner takes 11 bytes: 1 for the flag, 4 for each coordinate and 2 for the value.
    stream.reserve(corners.size() * 11);
    for (const MeshCorner& corner : corners) {
        // Flag 0 starts a new triangle, so no triangle shares an edge with the one before and the
        // corners must come in threes.
        stream += '\0';
        PutBigEndian(stream, scaled(corner.x, x0, x1, 4294967295.0), 4);
        PutBigEndian(stream, scaled(corner.y, y0, y1, 4294967295.0), 4);
        // A value of 0.5 scales to 32767.5 and rounds to 32768, the bytes 0x80, 0x00.
        PutBigEndian(stream, scaled(corner.value, 0, 1, 65535.0), 2);
    }
    return stream;
}

}  // namespace realhost
