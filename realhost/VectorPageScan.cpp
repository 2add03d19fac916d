/*
 * Plays a page's display list into a device that paints nothing and looks for the first thing that
 * stands in the way of vector plates, such as a soft mask. VectorObstacle sets up the device and
 * starts the run; MuPDF then calls one callback per object on the page. A callback that finds an
 * obstacle stores a phrase for it in the device and throws, which ends the run. Type 3 glyphs are
 * run through the same device, so what they draw meets the same checks, with a depth counter for
 * glyphs that take their colour from the text.
 */
#include "realhost/VectorPageScan.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include "realhost/InkColour.h"
#include "realhost/InkInventory.h"

namespace realhost {
namespace {

// MuPDF hands the callbacks an fz_device pointer that Scan casts back to this type, so `super` has
// to stay the first member.
struct ScanDevice {
    fz_device super;
    // Null until Stop sets it. It points to a string literal, so it outlives the device and nobody
    // frees it.
    const char* obstacle;
    int glyphDepth;  // inside a Type 3 glyph without colours of its own
};

ScanDevice* Scan(fz_device* device) { return reinterpret_cast<ScanDevice*>(device); }

// Notes the first obstacle and ends the scan.
void Stop(fz_context* ctx, fz_device* dev, const char* obstacle)
{
    // Stored before the throw, because VectorObstacle takes its answer from this field and not
    // from the exception.
    Scan(dev)->obstacle = obstacle;
    fz_throw(ctx, FZ_ERROR_ABORT, "%s", obstacle);
}

void CheckOpacity(fz_context* ctx, fz_device* dev, float alpha)
{
    // Exactly 1 passes; 0.99 stops the scan, and so does 0, although such paint would not show.
    if (alpha < 1)
        Stop(ctx, dev, "transparency (paint with an opacity below 1)");
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*, const float*,
              float alpha, fz_color_params)
{
    CheckOpacity(ctx, dev, alpha);
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_colorspace*,
                const float*, float alpha, fz_color_params)
{
    CheckOpacity(ctx, dev, alpha);
}

// A Type 3 glyph's drawing, through this scan.
void RunGlyph(fz_context* ctx, fz_device* dev, fz_font* font, int glyph, fz_matrix trm)
{
    // A glyph without colours adds 1 to the depth and a coloured one adds 0, so a coloured glyph
    // nested in an uncoloured one still counts as uncoloured.
    const int coloured = IsColouredType3Glyph(font, glyph) ? 1 : 0;
    Scan(dev)->glyphDepth += 1 - coloured;
    fz_try(ctx) { fz_run_t3_glyph(ctx, font, glyph, trm, dev); }
    fz_always(ctx) { Scan(dev)->glyphDepth -= 1 - coloured; }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// Text whose glyphs have outlines, or that is drawn through its Type 3
// glyphs when `type3` is allowed.
void CheckFonts(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, bool type3)
{
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        const fz_font* font = span->font;
        // A FreeType face supplies outlines, so nothing in this span needs a closer look.
        if (font != nullptr && font->ft_face != nullptr)
            continue;
        if (font == nullptr || font->t3procs == nullptr)
            Stop(ctx, dev, "a font without glyph outlines");
        if (!type3)
            Stop(ctx, dev, "a Type 3 font stroked or clipping");
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            fz_matrix glyph = span->trm;
            // The span's matrix holds the size and slant that its glyphs share; the position comes
            // from each item.
            glyph.e = item.x;
            glyph.f = item.y;
            RunGlyph(ctx, dev, span->font, item.gid, fz_concat(glyph, ctm));
        }
    }
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
              float alpha, fz_color_params)
{
    CheckOpacity(ctx, dev, alpha);
    CheckFonts(ctx, dev, text, ctm, true);
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                fz_colorspace*, const float*, float alpha, fz_color_params)
{
    CheckOpacity(ctx, dev, alpha);
    CheckFonts(ctx, dev, text, ctm, false);
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    CheckFonts(ctx, dev, text, ctm, false);
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                    fz_rect)
{
    CheckFonts(ctx, dev, text, ctm, false);
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, float alpha, fz_color_params)
{
    CheckOpacity(ctx, dev, alpha);
    if (Scan(dev)->glyphDepth > 0)
        Stop(ctx, dev, "an image in a Type 3 glyph without colours");
    if (image->mask != nullptr || image->use_colorkey)
        Stop(ctx, dev, "an image with a mask");
    fz_colorspace* space = image->colorspace;
    // An indexed image is judged by the space of its palette: one indexed over RGB passes as RGB
    // does.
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

// Allowed inside uncoloured Type 3 glyphs too, unlike FillImage: a stencil has no colours of its
// own and is painted in the current one.
void FillImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float alpha,
                   fz_color_params)
{
    CheckOpacity(ctx, dev, alpha);
}

void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_rect)
{
    Stop(ctx, dev, "a clip by an image mask");
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix, float alpha, fz_color_params params)
{
    CheckOpacity(ctx, dev, alpha);
    if (Scan(dev)->glyphDepth > 0)
        Stop(ctx, dev, "a shading in a Type 3 glyph without colours");
    if ((shade->type != FZ_LINEAR && shade->type != FZ_RADIAL) || !shade->use_function)
        Stop(ctx, dev, "a mesh or function-based shading");
    // Overprint mode 1 leaves zero components alone: a gradient through
    // zero would leave part of its shape untouched on that ink's plate.
    if (params.op && params.opm && shade->colorspace == fz_device_cmyk(ctx))
        for (int c = 0; c < 4; ++c) {
            // Looks at each component over the 256 samples of the gradient. Cyan running from 0 to
            // 0.8 sets both flags and stops the scan; cyan at 0 throughout sets only `zero`, and
            // cyan from 0.2 to 0.8 only `inked`, and both pass.
            bool zero = false;
            bool inked = false;
            for (int i = 0; i < 256; ++i)
                (shade->function[i][c] == 0 ? zero : inked) = true;
            if (zero && inked)
                Stop(ctx, dev, "a device CMYK shading that overprints with overprint mode 1");
        }
}

void BeginMask(fz_context* ctx, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params)
{
    Stop(ctx, dev, "a soft mask");
}

// The unnamed int before `knockout` tells whether the group is isolated. It makes no difference
// here: with Normal blending, no knockout and opaque content, the objects paint as they would
// without the group.
void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect, fz_colorspace*, int, int knockout, int blendMode,
                float alpha)
{
    if (blendMode != FZ_BLEND_NORMAL)
        Stop(ctx, dev, "a blend mode other than Normal");
    if (knockout)
        Stop(ctx, dev, "a knockout group");
    CheckOpacity(ctx, dev, alpha);
}

int BeginTile(fz_context* ctx, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int)
{
    Stop(ctx, dev, "a tiling pattern");
    // Not reached, since Stop throws; the callback's type demands a result.
    return 0;
}

}  // namespace

// Returns null when the scan met no obstacle. Callbacks not set below stay null and MuPDF skips
// them, so a clip by a plain path, for one, is no obstacle.
const char* VectorObstacle(fz_context* ctx, fz_display_list* page)
{
    ScanDevice* scan = fz_new_derived_device(ctx, ScanDevice);
    scan->obstacle = nullptr;
    scan->glyphDepth = 0;
    fz_device& dev = scan->super;
    dev.fill_path = FillPath;
    dev.stroke_path = StrokePath;
    dev.fill_text = FillText;
    dev.stroke_text = StrokeText;
    dev.clip_text = ClipText;
    dev.clip_stroke_text = ClipStrokeText;
    dev.fill_image = FillImage;
    dev.fill_image_mask = FillImageMask;
    dev.clip_image_mask = ClipImageMask;
    dev.fill_shade = FillShade;
    dev.begin_mask = BeginMask;
    dev.begin_group = BeginGroup;
    dev.begin_tile = BeginTile;
    const char* obstacle = nullptr;
    fz_try(ctx)
    {
        // The infinite rectangle keeps objects from being skipped for lying outside some page
        // area.
        fz_run_display_list(ctx, page, &dev, fz_identity, fz_infinite_rect, nullptr);
        fz_close_device(ctx, &dev);
    }
    fz_always(ctx)
    {
        // Has to come before the drop, which frees `scan`. Reading it here works whether the run
        // ended normally or by an exception.
        obstacle = scan->obstacle;
        fz_drop_device(ctx, &dev);
    }
    fz_catch(ctx)
    {
        // With an obstacle noted, the exception was only the means to end the scan and goes no
        // further. Without one it is a real failure, such as a lack of memory, and the caller gets
        // it.
        if (obstacle == nullptr)
            fz_rethrow(ctx);
    }
    return obstacle;
}

}  // namespace realhost
