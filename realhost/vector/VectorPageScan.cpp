#include "realhost/vector/VectorPageScan.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "realhost/colour/InkColour.h"
#include "realhost/page/InkInventory.h"
#include "realhost/page/Type3GlyphRun.h"
#include "realhost/vector/VectorDeviceCalls.h"

namespace realhost {
namespace {

// What the scan keeps of the open groups, masks and clips: saved as each
// of the page's objects begins, and put back where the object is refused.
struct ScanNesting {
    int glyphDepth;  // inside a Type 3 glyph without colours of its own
    // The open groups, innermost in the lowest bit: 1 for an isolated one.
    std::uint64_t isolatedGroups;
    // The open groups with an opacity below 1 or a blend mode, as isolatedGroups.
    std::uint64_t translucentGroups;
    // The open isolated groups whose colour space is RGB, as isolatedGroups:
    // what blends in them blends in RGB, across the inks.
    std::uint64_t rgbGroups;
    int maskDrawing;  // inside the drawing of soft masks
    int groupDepth;
    // The clips open, soft masks among them, and the clip depth at which
    // each open soft mask began.
    int clipDepth;
    int maskCount;
    int maskAt[64];
};

struct ScanDevice {
    fz_device super;
    const char* obstacle;
    ScanNesting nesting;
    ScanNesting atObject;       // as the current object began
    const fz_text* filledText;  // the last text filled (Type3GlyphRun.h)
    std::chrono::steady_clock::time_point deadline;
    bool pastDeadline;
    bool transparency;  // what only a PDF plate holds: constant opacity, separable blend modes
    // The page's objects, and those that become images (PageObjects.h);
    // none where the page has no object images.
    PageObjectFilter* objects;
    std::vector<PageObjectImage>* images;
};

ScanDevice* Scan(fz_device* device) { return reinterpret_cast<ScanDevice*>(device); }

// Ends the scan once the page's time is up.
void CheckTime(fz_context* ctx, fz_device* dev)
{
    if (std::chrono::steady_clock::now() > Scan(dev)->deadline) {
        Scan(dev)->pastDeadline = true;
        fz_throw(ctx, FZ_ERROR_ABORT, "page time limit reached");
    }
}

// Notes an object that becomes an image and leaves the rest of it out, as
// if it had not begun; or, where no image can stand in its place, notes the
// page's obstacle and ends the scan.
void Stop(fz_context* ctx, fz_device* dev, const char* obstacle)
{
    ScanDevice* scan = Scan(dev);
    if (scan->objects != nullptr && scan->objects->replaceable() && scan->images->size() == kMostPageObjectImages)
        obstacle = "more than 64 objects without a vector form";
    else if (scan->objects != nullptr && scan->objects->replaceable()) {
        const fz_rect area = scan->objects->area();
        RaisingInMuPdf(ctx, [&] { scan->images->push_back({scan->objects->current(), area, obstacle}); });
        scan->objects->RefuseCurrent();
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", obstacle);
    }
    scan->obstacle = obstacle;
    fz_throw(ctx, FZ_ERROR_ABORT, "%s", obstacle);
}

// The nesting as each object begins, and again once one is refused.
void WatchObjects(void* arg, PageObjectFilter::Event event)
{
    ScanDevice* scan = static_cast<ScanDevice*>(arg);
    switch (event) {
    case PageObjectFilter::Event::Begun:
        scan->atObject = scan->nesting;
        break;
    case PageObjectFilter::Event::Refused:
        scan->nesting = scan->atObject;
        break;
    case PageObjectFilter::Event::Ended:
        if (!scan->images->empty() && scan->images->back().index == scan->objects->current())
            scan->images->back().area = scan->objects->area();
        break;
    }
}

// Constant opacity in the Normal blend mode mixes each ink's tint with
// what lies below it alone, so a plate's PDF draws it with the same opacity.
void CheckOpacity(fz_context* ctx, fz_device* dev, float alpha)
{
    CheckTime(ctx, dev);
    if (alpha < 1)
        Scan(dev)->transparency = true;
}

// An isolated group starts from no ink: paint that overprints in it still
// knocks out what lies below the group, which one pass of PostScript
// cannot draw and a plate's PDF can. Paint that overprints with an opacity
// leaves the inks it does not name to the compositing of every ink at once.
void CheckPaint(fz_context* ctx, fz_device* dev, float alpha, fz_color_params params)
{
    CheckOpacity(ctx, dev, alpha);
    if (alpha < 1 && Scan(dev)->nesting.rgbGroups != 0)
        Stop(ctx, dev, "transparency blended in a colour space other than CMYK");
    if (params.op && (alpha < 1 || Scan(dev)->nesting.translucentGroups != 0 || Scan(dev)->nesting.maskCount != 0))
        Stop(ctx, dev, "overprint inside transparency");
    if (params.op && Scan(dev)->nesting.isolatedGroups != 0)
        Scan(dev)->transparency = true;
}

// PostScript refuses a dash of negative length, and text drawn through a
// matrix without an inverse.
void CheckStroke(fz_context* ctx, fz_device* dev, const fz_stroke_state* stroke)
{
    for (int i = 0; i < stroke->dash_len; ++i)
        if (!(stroke->dash_list[i] >= 0))
            Stop(ctx, dev, "a dash pattern with a negative length");
}

void CheckMatrix(fz_context* ctx, fz_device* dev, fz_matrix m)
{
    const double determinant = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
    if (!(std::isfinite(determinant) && determinant != 0 && std::isfinite(m.e) && std::isfinite(m.f)))
        Stop(ctx, dev, "text flattened to nothing (a matrix without an inverse)");
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*, const float*,
              float alpha, fz_color_params params)
{
    CheckPaint(ctx, dev, alpha, params);
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path*, const fz_stroke_state* stroke, fz_matrix,
                fz_colorspace*, const float*, float alpha, fz_color_params params)
{
    CheckPaint(ctx, dev, alpha, params);
    CheckStroke(ctx, dev, stroke);
}

void ClipPath(fz_context* ctx, fz_device* dev, const fz_path*, int, fz_matrix, fz_rect)
{
    CheckTime(ctx, dev);
    ++Scan(dev)->nesting.clipDepth;
}

void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path*, const fz_stroke_state* stroke, fz_matrix, fz_rect)
{
    CheckTime(ctx, dev);
    CheckStroke(ctx, dev, stroke);
    ++Scan(dev)->nesting.clipDepth;
}

void PopClip(fz_context*, fz_device* dev)
{
    ScanDevice* scan = Scan(dev);
    if (scan->nesting.maskCount > 0 && scan->nesting.maskAt[scan->nesting.maskCount - 1] == scan->nesting.clipDepth)
        --scan->nesting.maskCount;
    if (scan->nesting.clipDepth > 0)
        --scan->nesting.clipDepth;
}

// A Type 3 glyph's drawing, through this scan.
void RunGlyph(fz_context* ctx, fz_device* dev, fz_font* font, int glyph, fz_matrix trm, float alpha)
{
    const int coloured = IsColouredType3Glyph(font, glyph) ? 1 : 0;
    Scan(dev)->nesting.glyphDepth += 1 - coloured;
    fz_try(ctx) { RunType3GlyphAt(ctx, font, glyph, trm, dev, alpha); }
    fz_always(ctx) { Scan(dev)->nesting.glyphDepth -= 1 - coloured; }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// Text whose glyphs have outlines, or that is drawn through its Type 3
// glyphs, at the text's opacity `alpha`, when `type3` is allowed.
void CheckFonts(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, bool type3, float alpha)
{
    CheckTime(ctx, dev);
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        CheckMatrix(ctx, dev, fz_concat(span->trm, ctm));
        const fz_font* font = span->font;
        if (font != nullptr && font->ft_face != nullptr)
            continue;
        if (font == nullptr || font->t3procs == nullptr)
            Stop(ctx, dev, "a font without glyph outlines");
        if (!type3)
            Stop(ctx, dev, "a Type 3 font stroked or clipping");
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            fz_matrix glyph = span->trm;
            glyph.e = item.x;
            glyph.f = item.y;
            RunGlyph(ctx, dev, span->font, item.gid, fz_concat(glyph, ctm), alpha);
        }
    }
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
              float alpha, fz_color_params params)
{
    Scan(dev)->filledText = text;
    CheckPaint(ctx, dev, alpha, params);
    CheckFonts(ctx, dev, text, ctm, true, alpha);
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace*, const float*, float alpha, fz_color_params params)
{
    CheckPaint(ctx, dev, alpha, params);
    CheckStroke(ctx, dev, stroke);
    // Glyphs with colours of their own are not stroked (Type3GlyphRun.h).
    const bool runsColoured = StrokeRunsColouredGlyphs(Scan(dev)->filledText, text);
    fz_text* rest = WithoutColouredType3Glyphs(ctx, text);
    if (rest == nullptr) {
        CheckFonts(ctx, dev, text, ctm, false, 1);
        return;
    }
    fz_try(ctx)
    {
        for (const fz_text_span* span = text->head; span != nullptr && runsColoured; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item& item = span->items[i];
                if (!IsColouredType3Glyph(span->font, item.gid))
                    continue;
                fz_matrix glyph = span->trm;
                glyph.e = item.x;
                glyph.f = item.y;
                RunGlyph(ctx, dev, span->font, item.gid, fz_concat(glyph, ctm), alpha);
            }
        }
        if (rest->head != nullptr)
            CheckFonts(ctx, dev, rest, ctm, false, 1);
    }
    fz_always(ctx) { fz_drop_text(ctx, rest); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    CheckFonts(ctx, dev, text, ctm, false, 1);
    ++Scan(dev)->nesting.clipDepth;
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                    fz_rect)
{
    CheckStroke(ctx, dev, stroke);
    CheckFonts(ctx, dev, text, ctm, false, 1);
    ++Scan(dev)->nesting.clipDepth;
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, float alpha, fz_color_params params)
{
    CheckPaint(ctx, dev, alpha, params);
    if (Scan(dev)->nesting.glyphDepth > 0)
        Stop(ctx, dev, "an image in a Type 3 glyph without colours");
    // An image's own mask has been opened as a clip by an image mask
    // before it; a colour key masks it as it is decoded.
    if (image->use_colorkey)
        Stop(ctx, dev, "an image with a colour key mask");
    fz_colorspace* space = image->colorspace;
    if (space != nullptr && fz_colorspace_is_indexed(ctx, space))
        space = IndexedBase(space);
    if (space == nullptr)
        Stop(ctx, dev, "an image without a colour space");
    switch (fz_colorspace_type(ctx, space)) {
    case FZ_COLORSPACE_GRAY:
    case FZ_COLORSPACE_RGB:
    case FZ_COLORSPACE_BGR:
    case FZ_COLORSPACE_LAB:
    case FZ_COLORSPACE_CMYK:
    case FZ_COLORSPACE_SEPARATION:
        break;
    default:
        Stop(ctx, dev, "an image in an unusual colour space");
    }
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float alpha,
                   fz_color_params params)
{
    CheckPaint(ctx, dev, alpha, params);
}

// A clip by an image mask is an alpha soft mask of the image, the same on
// every plate; only a plate's PDF holds it.
void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_rect)
{
    CheckTime(ctx, dev);
    ++Scan(dev)->nesting.clipDepth;
    Scan(dev)->transparency = true;
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix, float alpha, fz_color_params params)
{
    CheckPaint(ctx, dev, alpha, params);
    if (Scan(dev)->nesting.glyphDepth > 0)
        Stop(ctx, dev, "a shading in a Type 3 glyph without colours");
    if (shade->type == FZ_RADIAL && !(shade->u.l_or_r.coords[0][2] >= 0 && shade->u.l_or_r.coords[1][2] >= 0))
        Stop(ctx, dev, "a radial shading with a negative radius");
    // A mesh or a function-based shading is a mesh of triangles, and a
    // shading's background a fill before it, that only a plate's PDF holds.
    const bool mesh = (shade->type != FZ_LINEAR && shade->type != FZ_RADIAL) || !shade->use_function;
    if (mesh || shade->use_background)
        Scan(dev)->transparency = true;
    // Overprint mode 1 leaves zero components alone: a gradient through
    // zero would leave part of its shape untouched on that ink's plate.
    if (params.op && params.opm && shade->colorspace == fz_device_cmyk(ctx) && !shade->use_function)
        Stop(ctx, dev, "a device CMYK shading that overprints with overprint mode 1");
    if (params.op && params.opm && shade->colorspace == fz_device_cmyk(ctx))
        for (int c = 0; c < 4; ++c) {
            bool zero = false;
            bool inked = false;
            for (int i = 0; i < 256; ++i)
                (shade->function[i][c] == 0 ? zero : inked) = true;
            if (zero && inked)
                Stop(ctx, dev, "a device CMYK shading that overprints with overprint mode 1");
        }
}

// A soft mask is the same on every plate: an alpha mask the shape and
// opacity of its drawing, a luminosity mask the gray of its colours, which
// a plate's PDF draws in gray.
void BeginMask(fz_context* ctx, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params)
{
    CheckTime(ctx, dev);
    ScanDevice* scan = Scan(dev);
    if (scan->nesting.maskCount == 64)
        Stop(ctx, dev, "soft masks nested too deep");
    ++scan->nesting.clipDepth;
    scan->nesting.maskAt[scan->nesting.maskCount++] = scan->nesting.clipDepth;
    scan->transparency = true;
    ++scan->nesting.maskDrawing;
}

void EndMask(fz_context*, fz_device* dev)
{
    if (Scan(dev)->nesting.maskDrawing > 0)
        --Scan(dev)->nesting.maskDrawing;
}

void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect, fz_colorspace* space, int isolated, int knockout,
                int blendMode, float alpha)
{
    CheckTime(ctx, dev);
    ScanDevice* scan = Scan(dev);
    if (scan->nesting.groupDepth == 64)
        Stop(ctx, dev, "transparency groups nested too deep");
    ++scan->nesting.groupDepth;
    scan->nesting.isolatedGroups = (scan->nesting.isolatedGroups << 1) | (isolated ? 1 : 0);
    const bool blends = (blendMode & FZ_BLEND_MODEMASK) != FZ_BLEND_NORMAL;
    // Overprinting paint in a knockout group still knocks out the inks it
    // does not name, down to the group's backdrop.
    scan->nesting.translucentGroups =
        (scan->nesting.translucentGroups << 1) | (alpha < 1 || blends || knockout ? 1 : 0);
    // A separable blend mode blends each ink on its own, on the complement
    // of its tint: the plate's gray.
    if ((blendMode & FZ_BLEND_MODEMASK) > FZ_BLEND_EXCLUSION)
        Stop(ctx, dev, "a non-separable blend mode");
    // A group blended in another space mixes colours that are not the inks',
    // and so does whatever blends inside a group in RGB.
    if ((alpha < 1 || blends || knockout) &&
        ((space != nullptr && fz_colorspace_type(ctx, space) != FZ_COLORSPACE_CMYK) || scan->nesting.rgbGroups != 0))
        Stop(ctx, dev, "transparency blended in a colour space other than CMYK");
    const bool rgb = space != nullptr && (fz_colorspace_type(ctx, space) == FZ_COLORSPACE_RGB ||
                                          fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR);
    scan->nesting.rgbGroups =
        (scan->nesting.rgbGroups << 1) | (isolated && rgb && scan->nesting.maskDrawing == 0 ? 1 : 0);
    if (blends || knockout)
        scan->transparency = true;
    CheckOpacity(ctx, dev, alpha);
}

void EndGroup(fz_context*, fz_device* dev)
{
    ScanDevice* scan = Scan(dev);
    if (scan->nesting.groupDepth > 0) {
        --scan->nesting.groupDepth;
        scan->nesting.isolatedGroups >>= 1;
        scan->nesting.translucentGroups >>= 1;
        scan->nesting.rgbGroups >>= 1;
    }
}

// A tiling pattern is a pattern of the plate's PDF, its cell drawn as the
// page's content is, where the reader repeats the cell no more often than
// a page of real artwork does.
constexpr double kMostVectorTileRepetitions = 1e6;

// The area to fill is in the pattern's space.
int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect, float xstep, float ystep, fz_matrix, int)
{
    CheckTime(ctx, dev);
    const double across = std::ceil((area.x1 - area.x0) / std::max(std::fabs(xstep), 1e-30f)) + 1;
    const double down = std::ceil((area.y1 - area.y0) / std::max(std::fabs(ystep), 1e-30f)) + 1;
    if (!(across * down <= kMostVectorTileRepetitions))
        Stop(ctx, dev, "a tiling pattern repeated more than a million times");
    Scan(dev)->transparency = true;
    return 0;
}

}  // namespace

const char* VectorObstacle(fz_context* ctx, fz_display_list* page, std::chrono::steady_clock::time_point deadline,
                           fz_cookie* cookie, bool& pastDeadline, bool& transparency,
                           std::vector<PageObjectImage>* images)
{
    pastDeadline = false;
    transparency = false;
    if (images != nullptr)
        images->clear();
    ScanDevice* scan = fz_new_derived_device(ctx, ScanDevice);
    scan->obstacle = nullptr;
    scan->nesting = {};
    scan->atObject = {};
    scan->filledText = nullptr;
    scan->deadline = deadline;
    scan->pastDeadline = false;
    scan->transparency = false;
    scan->objects = nullptr;
    scan->images = images;
    fz_device& dev = scan->super;
    dev.fill_path = FillPath;
    dev.stroke_path = StrokePath;
    dev.clip_path = ClipPath;
    dev.clip_stroke_path = ClipStrokePath;
    dev.pop_clip = PopClip;
    dev.fill_text = FillText;
    dev.stroke_text = StrokeText;
    dev.clip_text = ClipText;
    dev.clip_stroke_text = ClipStrokeText;
    dev.fill_image = FillImage;
    dev.fill_image_mask = FillImageMask;
    dev.clip_image_mask = ClipImageMask;
    dev.fill_shade = FillShade;
    dev.begin_mask = BeginMask;
    dev.end_mask = EndMask;
    dev.begin_group = BeginGroup;
    dev.end_group = EndGroup;
    dev.begin_tile = BeginTile;
    PageObjectFilter objects;
    fz_device* front = nullptr;
    const char* obstacle = nullptr;
    fz_var(front);
    fz_try(ctx)
    {
        if (images != nullptr) {
            objects.Watch(WatchObjects, scan);
            scan->objects = &objects;
            front = objects.NewDevice(ctx, fz_keep_device(ctx, &dev));
        }
        fz_run_display_list(ctx, page, front != nullptr ? front : &dev, fz_identity, fz_infinite_rect, cookie);
        fz_close_device(ctx, front != nullptr ? front : &dev);
    }
    fz_always(ctx)
    {
        obstacle = scan->obstacle;
        pastDeadline = scan->pastDeadline;
        // The plates' PDF files draw the images.
        transparency = scan->transparency || (obstacle == nullptr && images != nullptr && !images->empty());
        fz_drop_device(ctx, front);
        fz_drop_device(ctx, &dev);
    }
    fz_catch(ctx)
    {
        if (obstacle == nullptr && !pastDeadline)
            fz_rethrow(ctx);
    }
    return obstacle;
}

}  // namespace realhost
