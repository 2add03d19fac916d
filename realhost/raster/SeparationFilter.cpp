#include "realhost/raster/SeparationFilter.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "realhost/colour/InkColour.h"
#include "realhost/page/InkInventory.h"
#include "realhost/page/Type3GlyphRun.h"
#include "realhost/raster/ShadeTriangles.h"
#include "realhost/raster/TextInBand.h"

namespace realhost {

const std::vector<std::string>& SeparationFilterState::passSpots() const
{
    static const std::vector<std::string> none;
    return passSpots_ != nullptr ? *passSpots_ : none;
}

bool SeparationFilterState::InPass(const char* ink) const
{
    return passSpots_ != nullptr && std::find(passSpots_->begin(), passSpots_->end(), ink) != passSpots_->end();
}

void SeparationFilterState::NoteFailure(RenderFailure failure, const char* detail)
{
    if (failure_ != RenderFailure::None)
        return;
    failure_ = failure;
    try {
        failureDetail_ = detail != nullptr ? detail : "";
    } catch (const std::bad_alloc&) {
        failureDetail_.clear();
    }
}

namespace {

template <typename Object>
Object* Find(const std::map<std::pair<const Object*, int>, std::pair<Object*, Object*>>& made, const Object* original,
             int pass)
{
    const auto it = made.find({original, pass});
    return it == made.end() ? nullptr : it->second.second;
}

// Keeps `replacement` and a reference to `original`; false when memory ran
// out, and then nothing is kept.
template <typename Object>
bool Keep(std::map<std::pair<const Object*, int>, std::pair<Object*, Object*>>& made, fz_context* context,
          Object* original, int pass, Object* replacement, Object* (*keep)(fz_context*, Object*))
{
    try {
        made.emplace(std::make_pair(original, pass), std::make_pair(original, replacement));
    } catch (const std::bad_alloc&) {
        return false;
    }
    keep(context, original);
    return true;
}

}  // namespace

fz_image* SeparationFilterState::MadeImage(const fz_image* original, int pass) const
{
    return Find(images_, original, pass);
}

bool SeparationFilterState::KeepImage(fz_context* context, fz_image* original, int pass, fz_image* made)
{
    return Keep(images_, context, original, pass, made, fz_keep_image);
}

fz_colorspace* SeparationFilterState::MadeSpace(const fz_colorspace* original, int pass) const
{
    return Find(spaces_, original, pass);
}

bool SeparationFilterState::KeepSpace(fz_context* context, fz_colorspace* original, int pass, fz_colorspace* made)
{
    return Keep(spaces_, context, original, pass, made, fz_keep_colorspace);
}

void SeparationFilterState::Release(fz_context* context)
{
    for (auto& [key, image] : images_) {
        fz_drop_image(context, image.second);
        fz_drop_image(context, image.first);
    }
    for (auto& [key, space] : spaces_) {
        fz_drop_colorspace(context, space.second);
        fz_drop_colorspace(context, space.first);
    }
    images_.clear();
    spaces_.clear();
}

namespace {

struct FilterDevice {
    fz_device super;
    fz_device* next;
    SeparationFilterState* state;
    fz_rect area;    // the band being drawn, in device space
    int maskDepth;   // inside a soft mask's definition, paint shapes the mask and is left as it is
    int tileDepth;   // inside a tile, which is drawn where its first repetition lies, not in the band
    int groupDepth;  // inside transparency groups
    // Bit i: the group i + 1 deep composites with its backdrop (not isolated).
    std::uint64_t groupsWithBackdrop;
    // A shading's sampled colours while it is lent out in other inks.
    float (*function)[FZ_MAX_COLORS + 1];
    // An isolated RGB group drawn apart (StartRgbGroup): while it is open,
    // `next` is the draw device on its pixmap and `outer` the one before.
    fz_device* outer;
    fz_device* rgbDraw;
    fz_pixmap* rgbPixmap;
    fz_colorspace* rgbSpace;  // the group's, kept
    int rgbDepth;             // the group depth it opened at
    int rgbBlendMode;
    float rgbAlpha;
    const fz_text* filledText;  // the last text filled (Type3GlyphRun.h)
};

FilterDevice* Filter(fz_device* device) { return reinterpret_cast<FilterDevice*>(device); }

// How the paint of one colour reaches the pass's plates.
enum class Paint {
    AsGiven,      // the draw device gets it right
    Converted,    // RGB or Lab, through the colour management into CMYK
    InPassSpace,  // spots of other passes named "None" (below)
    Nothing,      // marks no plate and knocks out nothing
};

Paint PaintOfInks(fz_context* ctx, const SeparationFilterState& state, fz_colorspace* space)
{
    const int components = fz_colorspace_n(ctx, space);
    bool allNone = true;
    bool elsewhere = false;
    for (int i = 0; i < components; ++i) {
        const char* name = fz_colorspace_colorant(ctx, space, i);
        if (name != nullptr &&
            (std::strcmp(name, "None") == 0 || (state.registrationLeftOut() && std::strcmp(name, "All") == 0)))
            continue;
        allNone = false;
        // "All" and the process inks are in every pass; an unnamed colorant
        // is left to the draw device.
        if (name != nullptr && !IsReservedColorant(name) && !state.InPass(name))
            elsewhere = true;
    }
    if (allNone)
        return Paint::Nothing;
    return elsewhere ? Paint::InPassSpace : Paint::AsGiven;
}

// How paint in `space` reaches this pass's plates; inside a soft mask's
// definition nothing is changed.
Paint PaintOf(fz_context* ctx, FilterDevice* filter, fz_colorspace* space)
{
    if (space == nullptr || filter->maskDepth > 0)
        return Paint::AsGiven;
    // RGB paint in an RGB group blends as RGB.
    if (filter->rgbDraw != nullptr &&
        (fz_colorspace_type(ctx, space) == FZ_COLORSPACE_RGB || fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR))
        return Paint::AsGiven;
    if (IsColourManaged(ctx, space))
        return Paint::Converted;
    if (fz_colorspace_type(ctx, space) == FZ_COLORSPACE_SEPARATION)
        return PaintOfInks(ctx, *filter->state, space);
    return Paint::AsGiven;
}

// One colour of `space` (RGB, BGR or Lab) as CMYK.
void ConvertColour(fz_context* ctx, FilterDevice* filter, fz_colorspace* space, const float* values,
                   fz_color_params params, float cmyk[4])
{
    ConvertToCmyk(ctx, filter->state->colours(), space, values, params.ri, cmyk);
}

void NoTint(fz_context*, void*, const float*, int, float* destination, int count)
{
    std::fill(destination, destination + count, 0.0f);
}

void NoTintToDrop(fz_context*, void*) { }

// `space` with the spots of other passes named "None". The draw device maps
// no ink to "None" but counts it as named: paint in it that does not
// overprint knocks out this pass's inks as the spot's own paint would, and
// paint that overprints leaves them alone, in knockout groups too. Every
// other colorant has a plate in the draw, so the tint transform is never
// used.
fz_colorspace* NewPassSpace(fz_context* ctx, const SeparationFilterState& state, fz_colorspace* space)
{
    const int components = fz_colorspace_n(ctx, space);
    fz_colorspace* passSpace = fz_new_colorspace(ctx, FZ_COLORSPACE_SEPARATION, 0, components, "DeviceN");
    fz_try(ctx)
    {
        passSpace->u.separation.base = fz_keep_colorspace(ctx, fz_device_cmyk(ctx));
        passSpace->u.separation.eval = NoTint;
        passSpace->u.separation.drop = NoTintToDrop;
        passSpace->u.separation.tint = nullptr;
        for (int i = 0; i < components; ++i) {
            const char* name = fz_colorspace_colorant(ctx, space, i);
            if (name != nullptr)
                fz_colorspace_name_colorant(ctx, passSpace, i,
                                            IsReservedColorant(name) || state.InPass(name) ? name : "None");
        }
    }
    fz_catch(ctx)
    {
        fz_drop_colorspace(ctx, passSpace);
        fz_rethrow(ctx);
    }
    return passSpace;
}

// The pass space of `space`, made once a pass.
fz_colorspace* PassSpace(fz_context* ctx, FilterDevice* filter, fz_colorspace* space)
{
    SeparationFilterState& state = *filter->state;
    const int pass = state.pass();
    if (fz_colorspace* made = state.MadeSpace(space, pass))
        return made;
    fz_colorspace* passSpace = NewPassSpace(ctx, state, space);
    if (!state.KeepSpace(ctx, space, pass, passSpace)) {
        fz_drop_colorspace(ctx, passSpace);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while separating colours");
    }
    return passSpace;
}

// A colour as the pass's plates take it.
struct PassColour {
    fz_colorspace* space;
    float values[FZ_MAX_COLORS];
    fz_color_params params;
};

// False when the paint marks nothing on this pass.
bool ResolveColour(fz_context* ctx, FilterDevice* filter, fz_colorspace* space, const float* values,
                   fz_color_params params, PassColour& resolved)
{
    if (space != nullptr && filter->maskDepth == 0 && fz_colorspace_type(ctx, space) == FZ_COLORSPACE_INDEXED) {
        float base[FZ_MAX_COLORS];
        IndexedColour(space, values, base);
        return ResolveColour(ctx, filter, IndexedBase(space), base, params, resolved);
    }
    resolved.space = space;
    resolved.params = params;
    std::copy(values, values + fz_colorspace_n(ctx, space), resolved.values);
    switch (PaintOf(ctx, filter, space)) {
    case Paint::AsGiven:
        return true;
    case Paint::Converted:
        ConvertColour(ctx, filter, space, values, params, resolved.values);
        resolved.space = fz_device_cmyk(ctx);
        // Overprint mode speaks of device CMYK given as such, not of
        // colours that became CMYK here.
        resolved.params.opm = 0;
        return true;
    case Paint::InPassSpace:
        resolved.space = PassSpace(ctx, filter, space);
        return true;
    case Paint::Nothing:
        return false;
    }
    return false;
}

void CheckWork(fz_context* ctx, FilterDevice* filter)
{
    if (filter->state->PastDeadline()) {
        filter->state->NoteFailure(RenderFailure::WorkLimit,
                                   "the page takes longer than the time allowed for one page");
        fz_throw(ctx, FZ_ERROR_ABORT, "page time limit reached");
    }
}

// Passes on to the next device, noting why the draw device failed.
template <typename Call>
void Forward(fz_context* ctx, FilterDevice* filter, Call call)
{
    fz_try(ctx) { call(); }
    fz_catch(ctx)
    {
        const int code = fz_caught(ctx);
        if (code == FZ_ERROR_MEMORY)
            filter->state->NoteFailure(RenderFailure::NoMemory, fz_caught_message(ctx));
        else if (code != FZ_ERROR_ABORT)
            filter->state->NoteFailure(RenderFailure::Drawing, fz_caught_message(ctx));
        fz_rethrow(ctx);
    }
}

// --- images --------------------------------------------------------------

// The colour space an image's pixels decode into: an indexed image's base.
fz_colorspace* PaintedSpace(fz_image* image)
{
    fz_colorspace* space = image->colorspace;
    if (space != nullptr && space->type == FZ_COLORSPACE_INDEXED)
        space = IndexedBase(space);
    return space;
}

// How many times MuPDF halves the image's samples when it decodes them for
// `ctm` (device space): as many as leave it at least as fine as the device.
int SubsampleLevel(const fz_image* image, fz_matrix ctm)
{
    const int width = static_cast<int>(std::sqrt(ctm.a * ctm.a + ctm.b * ctm.b));
    const int height = static_cast<int>(std::sqrt(ctm.c * ctm.c + ctm.d * ctm.d));
    int level = 0;
    while (width > 0 && height > 0 && level < 6 && (image->w >> (level + 1)) >= width + 2 &&
           (image->h >> (level + 1)) >= height + 2)
        ++level;
    return level;
}

// The image's pixels in the pass's plates, decoded no finer than `ctm`
// needs: converted to CMYK, or as they are in the pass space.
fz_image* MakePassImage(fz_context* ctx, FilterDevice* filter, fz_image* image, fz_matrix ctm, Paint paint,
                        fz_color_params params)
{
    fz_pixmap* source = nullptr;
    fz_pixmap* made = nullptr;
    fz_image* result = nullptr;
    unsigned char* packed = nullptr;
    unsigned char* inks = nullptr;
    fz_var(source);
    fz_var(made);
    fz_var(packed);
    fz_var(inks);
    fz_var(result);
    fz_try(ctx)
    {
        fz_matrix decodedFor = ctm;
        source = PixelsInBaseSpace(ctx, fz_get_pixmap_from_image(ctx, image, nullptr, &decodedFor, nullptr, nullptr));
        fz_colorspace* decoded = source->colorspace;
        // The decision was made on the image's colour space; data that
        // decodes into another one (a JPEG 2000 image that disagrees with its
        // dictionary) cannot be separated by it.
        fz_colorspace* expected = PaintedSpace(image);
        if (decoded == nullptr || expected == nullptr || decoded->type != expected->type || decoded->n != expected->n ||
            source->n - source->alpha != decoded->n)
            fz_throw(ctx, FZ_ERROR_GENERIC, "an image's data does not match its colour space");
        const int width = source->w;
        const int height = source->h;
        const int alpha = source->alpha;
        fz_colorspace* target = paint == Paint::InPassSpace ? PassSpace(ctx, filter, decoded) : fz_device_cmyk(ctx);
        made = fz_new_pixmap(ctx, target, width, height, nullptr, alpha);
        made->x = source->x;
        made->y = source->y;
        made->xres = source->xres;
        made->yres = source->yres;
        if (paint == Paint::Converted) {
            packed = static_cast<unsigned char*>(fz_malloc(ctx, static_cast<size_t>(width) * 4));
            inks = static_cast<unsigned char*>(fz_malloc(ctx, static_cast<size_t>(width) * 4));
        }
        const int components = decoded->n;
        for (int y = 0; y < height; ++y) {
            const unsigned char* in = source->samples + static_cast<ptrdiff_t>(y) * source->stride;
            unsigned char* out = made->samples + static_cast<ptrdiff_t>(y) * made->stride;
            if (paint == Paint::Converted) {
                ConvertSamplesToCmyk(ctx, filter->state->colours(), decoded, params.ri, in, source->n, alpha != 0,
                                     static_cast<std::size_t>(width), packed, inks);
                for (int x = 0; x < width; ++x) {
                    const int a = alpha ? in[static_cast<ptrdiff_t>(x) * source->n + components] : 255;
                    unsigned char* pixel = out + static_cast<ptrdiff_t>(x) * made->n;
                    for (int c = 0; c < 4; ++c)
                        pixel[c] =
                            static_cast<unsigned char>(a == 255 ? inks[4 * x + c] : (inks[4 * x + c] * a + 127) / 255);
                    if (alpha)
                        pixel[4] = static_cast<unsigned char>(a);
                }
            } else {
                std::memcpy(out, in, static_cast<std::size_t>(width) * made->n);
            }
        }
        result = fz_new_image_from_pixmap(ctx, made, image->mask);
        result->interpolate = image->interpolate;
    }
    fz_always(ctx)
    {
        fz_free(ctx, packed);
        fz_free(ctx, inks);
        fz_drop_pixmap(ctx, made);
        fz_drop_pixmap(ctx, source);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return result;
}

// The image as this pass paints it through `ctm`, made once a page for each
// fineness it is drawn at, or null when it marks nothing.
fz_image* PassImage(fz_context* ctx, FilterDevice* filter, fz_image* image, fz_matrix ctm, fz_color_params params,
                    Paint& paint)
{
    fz_colorspace* space = PaintedSpace(image);
    paint = PaintOf(ctx, filter, space);
    if (paint == Paint::AsGiven)
        return image;
    if (paint == Paint::Nothing)
        return nullptr;
    SeparationFilterState& state = *filter->state;
    // Converted colour is the same in every pass but depends on the intent;
    // the subsample level (below 8) sets the fineness.
    const int pass = 8 * (paint == Paint::Converted ? -1 - params.ri : state.pass()) + SubsampleLevel(image, ctm);
    if (fz_image* made = state.MadeImage(image, pass))
        return made;
    fz_image* made = MakePassImage(ctx, filter, image, ctm, paint, params);
    if (!state.KeepImage(ctx, image, pass, made)) {
        fz_drop_image(ctx, made);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while separating an image");
    }
    return made;
}

// --- shadings ------------------------------------------------------------

// Paints `shade` with its colours in `space`: the sampled colours are lent
// to the shading for the one call and given back after it, whatever
// happens.
void FillShadeIn(fz_context* ctx, FilterDevice* filter, fz_shade* shade, fz_matrix ctm, float alpha,
                 fz_color_params params, Paint paint)
{
    const bool functionBased = shade->type == FZ_FUNCTION_BASED;
    fz_colorspace* original = shade->colorspace;
    const int inComponents = fz_colorspace_n(ctx, original);
    fz_colorspace* space = paint == Paint::InPassSpace ? PassSpace(ctx, filter, original) : fz_device_cmyk(ctx);
    const int outComponents = fz_colorspace_n(ctx, space);

    // One colour of the shading in `space`.
    auto colourIn = [&](const float* in, float* out) {
        if (paint == Paint::Converted)
            ConvertColour(ctx, filter, original, in, params, out);
        else
            std::copy(in, in + outComponents, out);
    };

    float background[FZ_MAX_COLORS];
    std::copy(shade->background, shade->background + FZ_MAX_COLORS, background);
    float* samples = functionBased ? shade->u.f.fn_vals : nullptr;
    float* lent = nullptr;
    fz_var(lent);
    fz_try(ctx)
    {
        if (functionBased) {
            const int points = (shade->u.f.xdivs + 1) * (shade->u.f.ydivs + 1);
            lent = static_cast<float*>(fz_malloc(ctx, sizeof(float) * static_cast<size_t>(points) * outComponents));
            for (int i = 0; i < points; ++i)
                colourIn(samples + static_cast<ptrdiff_t>(i) * inComponents,
                         lent + static_cast<ptrdiff_t>(i) * outComponents);
        } else {
            std::memcpy(filter->function, shade->function, sizeof shade->function);
            for (int i = 0; i < 256; ++i) {
                float converted[FZ_MAX_COLORS + 1];
                colourIn(filter->function[i], converted);
                // The last sample of a row is its opacity.
                converted[outComponents] = filter->function[i][inComponents];
                std::copy(converted, converted + outComponents + 1, shade->function[i]);
            }
        }
        colourIn(background, shade->background);
        shade->colorspace = space;
        if (functionBased)
            shade->u.f.fn_vals = lent;
        fz_color_params lentParams = params;
        lentParams.opm = 0;
        Forward(ctx, filter, [&] { fz_fill_shade(ctx, filter->next, shade, ctm, alpha, lentParams); });
    }
    fz_always(ctx)
    {
        shade->colorspace = original;
        std::copy(background, background + FZ_MAX_COLORS, shade->background);
        if (functionBased)
            shade->u.f.fn_vals = samples;
        else
            std::memcpy(shade->function, filter->function, sizeof shade->function);
        fz_free(ctx, lent);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// --- the device ------------------------------------------------------------

// Paints with `paint` in the colour the pass's plates take, if it marks any.
template <typename Painter>
void PaintInPassColour(fz_context* ctx, fz_device* dev, fz_colorspace* cs, const float* color, fz_color_params params,
                       Painter paint)
{
    FilterDevice* filter = Filter(dev);
    CheckWork(ctx, filter);
    PassColour colour;
    if (ResolveColour(ctx, filter, cs, color, params, colour))
        Forward(ctx, filter, [&] { paint(filter->next, colour); });
}

// Whether the innermost group composites with its backdrop; past the
// depth kept, it is taken to.
bool InGroupWithBackdrop(const FilterDevice* filter)
{
    const int depth = filter->groupDepth;
    return depth > 64 || (depth > 0 && ((filter->groupsWithBackdrop >> (depth - 1)) & 1) != 0);
}

// Has `paint` paint opaque on `next`, in a group of its own at `alpha` over
// `bounds`: one object in a group of normal blending composites as the
// object would. Throws through MuPDF.
template <typename Painter>
void PaintInGroupOfItsOwn(fz_context* ctx, fz_device* next, float alpha, fz_rect bounds, Painter paint)
{
    // A pixel more than the paint's bounds: thin strokes are drawn at least
    // a pixel wide.
    fz_begin_group(ctx, next, fz_expand_rect(bounds, 1.0f), nullptr, 0, 0, FZ_BLEND_NORMAL, alpha);
    paint(1.0f);
    fz_end_group(ctx, next);
}

// Has `paint` paint a path on `next` at `alpha`, the path's bounds
// `bound()`. Without anti-aliasing, the draw device fills a path into a
// plane of alpha alone at full strength whatever the paint's opacity: an
// alpha soft mask's plane, and the alpha plane of a group that is not
// isolated, which knockouts and the group's own opacity composite with.
// There, half-transparent paint is therefore painted in a group of its own.
template <typename Bound, typename Painter>
void PaintAtOpacity(fz_context* ctx, const FilterDevice* filter, fz_device* next, float alpha, Bound bound,
                    Painter paint)
{
    if (alpha >= 1.0f || (filter->maskDepth == 0 && !InGroupWithBackdrop(filter)))
        paint(alpha);
    else
        PaintInGroupOfItsOwn(ctx, next, alpha, bound(), paint);
}

// Has `paint` paint text on `next` at `alpha`, the text's bounds `bound()`.
// The glyphs of a text are one object, whose overlaps do not show (text
// knockout, as Ghostscript draws it), where the draw device draws glyph
// after glyph; in a group that is not isolated it would also put them at
// their opacity twice over. Half-transparent text is therefore painted in a
// group of its own.
template <typename Bound, typename Painter>
void PaintTextAtOpacity(fz_context* ctx, fz_device* next, float alpha, Bound bound, Painter paint)
{
    if (alpha >= 1.0f)
        paint(alpha);
    else
        PaintInGroupOfItsOwn(ctx, next, alpha, bound(), paint);
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params params)
{
    PaintInPassColour(ctx, dev, cs, color, params, [&](fz_device* next, const PassColour& colour) {
        PaintAtOpacity(
            ctx, Filter(dev), next, alpha, [&] { return fz_bound_path(ctx, path, nullptr, ctm); },
            [&](float paintAlpha) {
                fz_fill_path(ctx, next, path, evenOdd, ctm, colour.space, colour.values, paintAlpha, colour.params);
            });
    });
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    PaintInPassColour(ctx, dev, cs, color, params, [&](fz_device* next, const PassColour& colour) {
        PaintAtOpacity(
            ctx, Filter(dev), next, alpha, [&] { return fz_bound_path(ctx, path, stroke, ctm); },
            [&](float paintAlpha) {
                fz_stroke_path(ctx, next, path, stroke, ctm, colour.space, colour.values, paintAlpha, colour.params);
            });
    });
}

// Fills `text` in `colour` at `alpha`.
void FillTextAt(fz_context* ctx, FilterDevice* filter, const fz_text* text, fz_matrix ctm, const PassColour& colour,
                float alpha)
{
    Forward(ctx, filter, [&] {
        PaintTextAtOpacity(
            ctx, filter->next, alpha, [&] { return fz_bound_text(ctx, text, nullptr, ctm); },
            [&](float paintAlpha) {
                fz_fill_text(ctx, filter->next, text, ctm, colour.space, colour.values, paintAlpha, colour.params);
            });
    });
}

// Runs each coloured Type 3 glyph's procedure through this filter at the
// text's opacity, so that its colours reach their plates, and fills the
// other glyphs as text.
void FillTextWithColouredGlyphs(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                                const PassColour* colour, float alpha)
{
    FilterDevice* filter = Filter(dev);
    fz_text* rest = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item& item = span->items[i];
                fz_matrix glyph = span->trm;
                glyph.e = item.x;
                glyph.f = item.y;
                if (IsColouredType3Glyph(span->font, item.gid))
                    RunType3GlyphAt(ctx, span->font, item.gid, fz_concat(glyph, ctm), dev, alpha);
                else if (colour != nullptr)
                    fz_show_glyph(ctx, rest, span->font, glyph, item.gid, item.ucs, span->wmode, span->bidi_level,
                                  static_cast<fz_bidi_direction>(span->markup_dir),
                                  static_cast<fz_text_language>(span->language));
            }
        }
        if (rest->head != nullptr)
            FillTextAt(ctx, filter, rest, ctm, *colour, alpha);
    }
    fz_always(ctx) { fz_drop_text(ctx, rest); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// Has `draw` draw the glyphs of `text` that can mark the band (TextInBand.h).
template <typename Draw>
void WithTextInBand(fz_context* ctx, FilterDevice* filter, const fz_text* text, fz_matrix ctm,
                    const fz_stroke_state* stroke, Draw draw)
{
    fz_text* inBand = filter->tileDepth == 0 ? TextInBand(ctx, text, ctm, filter->area, stroke) : nullptr;
    if (inBand == nullptr) {
        draw(text);
        return;
    }
    fz_try(ctx) { draw(inBand); }
    fz_always(ctx) { fz_drop_text(ctx, inBand); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params params)
{
    FilterDevice* filter = Filter(dev);
    CheckWork(ctx, filter);
    filter->filledText = text;
    PassColour colour;
    const bool painted = ResolveColour(ctx, filter, cs, color, params, colour);
    WithTextInBand(ctx, filter, text, ctm, nullptr, [&](const fz_text* glyphs) {
        if (filter->maskDepth == 0 && HasColouredType3Glyphs(glyphs))
            FillTextWithColouredGlyphs(ctx, dev, glyphs, ctm, painted ? &colour : nullptr, alpha);
        else if (painted)
            FillTextAt(ctx, filter, glyphs, ctm, colour, alpha);
    });
}

void StrokeGlyphs(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                  fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    WithTextInBand(ctx, Filter(dev), text, ctm, stroke, [&](const fz_text* glyphs) {
        PaintInPassColour(ctx, dev, cs, color, params, [&](fz_device* next, const PassColour& colour) {
            PaintTextAtOpacity(
                ctx, next, alpha, [&] { return fz_bound_text(ctx, glyphs, stroke, ctm); },
                [&](float paintAlpha) {
                    fz_stroke_text(ctx, next, glyphs, stroke, ctm, colour.space, colour.values, paintAlpha,
                                   colour.params);
                });
        });
    });
}

// Glyphs with colours of their own are not stroked: they are their drawing
// (Type3GlyphRun.h).
void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    FilterDevice* filter = Filter(dev);
    const bool runsColoured = StrokeRunsColouredGlyphs(filter->filledText, text);
    fz_text* rest = filter->maskDepth == 0 ? WithoutColouredType3Glyphs(ctx, text) : nullptr;
    if (rest == nullptr) {
        StrokeGlyphs(ctx, dev, text, stroke, ctm, cs, color, alpha, params);
        return;
    }
    fz_try(ctx)
    {
        if (runsColoured)
            WithTextInBand(ctx, filter, text, ctm, nullptr, [&](const fz_text* glyphs) {
                FillTextWithColouredGlyphs(ctx, dev, glyphs, ctm, nullptr, alpha);
            });
        if (rest->head != nullptr)
            StrokeGlyphs(ctx, dev, rest, stroke, ctm, cs, color, alpha, params);
    }
    fz_always(ctx) { fz_drop_text(ctx, rest); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params params)
{
    PaintInPassColour(ctx, dev, cs, color, params, [&](fz_device* next, const PassColour& colour) {
        fz_fill_image_mask(ctx, next, image, ctm, colour.space, colour.values, alpha, colour.params);
    });
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params params)
{
    FilterDevice* filter = Filter(dev);
    CheckWork(ctx, filter);
    Paint paint = Paint::AsGiven;
    fz_image* painted = PassImage(ctx, filter, image, ctm, params, paint);
    if (painted == nullptr)
        return;
    fz_color_params paintedParams = params;
    if (paint != Paint::AsGiven)
        paintedParams.opm = 0;
    Forward(ctx, filter, [&] { fz_fill_image(ctx, filter->next, painted, ctm, alpha, paintedParams); });
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params params)
{
    FilterDevice* filter = Filter(dev);
    CheckWork(ctx, filter);
    const Paint paint = PaintOf(ctx, filter, shade->colorspace);
    if (paint == Paint::Nothing)
        return;
    const bool inInks =
        shade->colorspace != nullptr && fz_colorspace_type(ctx, shade->colorspace) == FZ_COLORSPACE_SEPARATION;
    if (filter->maskDepth == 0 && PaintsFromCornerColours(shade) &&
        (inInks || (paint == Paint::Converted && shade->type != FZ_FUNCTION_BASED))) {
        FillShadeAsTriangles(ctx, dev, shade, ctm, alpha, params, filter->area);
        return;
    }
    if (paint == Paint::AsGiven) {
        Forward(ctx, filter, [&] { fz_fill_shade(ctx, filter->next, shade, ctm, alpha, params); });
        return;
    }
    FillShadeIn(ctx, filter, shade, ctm, alpha, params, paint);
}

void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_clip_path(ctx, filter->next, path, evenOdd, ctm, scissor); });
}

void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                    fz_rect scissor)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_clip_stroke_path(ctx, filter->next, path, stroke, ctm, scissor); });
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    FilterDevice* filter = Filter(dev);
    WithTextInBand(ctx, filter, text, ctm, nullptr, [&](const fz_text* glyphs) {
        Forward(ctx, filter, [&] { fz_clip_text(ctx, filter->next, glyphs, ctm, scissor); });
    });
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                    fz_rect scissor)
{
    FilterDevice* filter = Filter(dev);
    WithTextInBand(ctx, filter, text, ctm, stroke, [&](const fz_text* glyphs) {
        Forward(ctx, filter, [&] { fz_clip_stroke_text(ctx, filter->next, glyphs, stroke, ctm, scissor); });
    });
}

void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_ignore_text(ctx, filter->next, text, ctm); });
}

void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_clip_image_mask(ctx, filter->next, image, ctm, scissor); });
}

void PopClip(fz_context* ctx, fz_device* dev)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_pop_clip(ctx, filter->next); });
}

void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
               fz_color_params params)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_begin_mask(ctx, filter->next, area, luminosity, cs, bc, params); });
    ++filter->maskDepth;
}

void EndMask(fz_context* ctx, fz_device* dev)
{
    FilterDevice* filter = Filter(dev);
    --filter->maskDepth;
    Forward(ctx, filter, [&] { fz_end_mask(ctx, filter->next); });
}

// --- groups blended in RGB -----------------------------------------------

// Process inks and the pass's spots, by name, for the result of an RGB group.
fz_colorspace* NewProcessAndSpotsSpace(fz_context* ctx, const std::vector<std::string>& spots)
{
    const int components = 4 + static_cast<int>(spots.size());
    fz_colorspace* space = fz_new_colorspace(ctx, FZ_COLORSPACE_SEPARATION, 0, components, "DeviceN");
    fz_try(ctx)
    {
        space->u.separation.base = fz_keep_colorspace(ctx, fz_device_cmyk(ctx));
        space->u.separation.eval = NoTint;
        space->u.separation.drop = NoTintToDrop;
        space->u.separation.tint = nullptr;
        const std::vector<std::string>& process = ProcessInkNames();
        for (int i = 0; i < components; ++i)
            fz_colorspace_name_colorant(ctx, space, i,
                                        i < 4 ? process[static_cast<std::size_t>(i)].c_str()
                                              : spots[static_cast<std::size_t>(i - 4)].c_str());
    }
    fz_catch(ctx)
    {
        fz_drop_colorspace(ctx, space);
        fz_rethrow(ctx);
    }
    return space;
}

void DropRgbGroup(fz_context* ctx, FilterDevice* filter)
{
    if (filter->rgbDraw == nullptr)
        return;
    filter->next = filter->outer;
    fz_drop_device(ctx, filter->rgbDraw);
    fz_drop_pixmap(ctx, filter->rgbPixmap);
    fz_drop_colorspace(ctx, filter->rgbSpace);
    filter->rgbDraw = nullptr;
    filter->rgbPixmap = nullptr;
    filter->rgbSpace = nullptr;
}

// Opens an isolated RGB group over `box` of the band: paint goes to a draw
// device on an RGB pixmap with the pass's spots from now on.
void StartRgbGroup(fz_context* ctx, FilterDevice* filter, fz_irect box, fz_colorspace* space, int knockout,
                   int blendMode, float alpha)
{
    fz_separations* separations = fz_new_separations(ctx, 0);
    fz_try(ctx)
    {
        const std::vector<std::string>& spots = filter->state->passSpots();
        for (std::size_t i = 0; i < spots.size(); ++i) {
            fz_add_separation(ctx, separations, spots[i].c_str(), nullptr, 0);
            fz_set_separation_behavior(ctx, separations, static_cast<int>(i), FZ_SEPARATION_SPOT);
        }
        filter->rgbPixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, separations, 1);
        fz_clear_pixmap(ctx, filter->rgbPixmap);
        filter->rgbSpace = fz_keep_colorspace(ctx, space);
        filter->rgbDraw = fz_new_draw_device(ctx, fz_identity, filter->rgbPixmap);
        fz_enable_device_hints(ctx, filter->rgbDraw, FZ_DONT_INTERPOLATE_IMAGES);
        filter->outer = filter->next;
        filter->next = filter->rgbDraw;
        filter->rgbBlendMode = blendMode;
        filter->rgbAlpha = alpha;
        // The group's own compositing of what it holds.
        fz_begin_group(ctx, filter->rgbDraw, fz_rect_from_irect(box), fz_device_rgb(ctx), 1, knockout, FZ_BLEND_NORMAL,
                       1);
    }
    fz_always(ctx) { fz_drop_separations(ctx, separations); }
    fz_catch(ctx)
    {
        if (filter->rgbDraw == nullptr) {
            fz_drop_pixmap(ctx, filter->rgbPixmap);
            fz_drop_colorspace(ctx, filter->rgbSpace);
            filter->rgbPixmap = nullptr;
            filter->rgbSpace = nullptr;
        }
        DropRgbGroup(ctx, filter);
        fz_rethrow(ctx);
    }
}

// Closes the RGB group: its pixmap, process colours through the group's
// profile into the working CMYK, painted in its place with its blend mode
// and opacity.
void FinishRgbGroup(fz_context* ctx, FilterDevice* filter)
{
    fz_pixmap* group = filter->rgbPixmap;
    fz_colorspace* space = nullptr;
    fz_pixmap* inks = nullptr;
    fz_image* image = nullptr;
    unsigned char* packed = nullptr;
    unsigned char* cmyk = nullptr;
    fz_var(space);
    fz_var(inks);
    fz_var(image);
    fz_var(packed);
    fz_var(cmyk);
    fz_try(ctx)
    {
        fz_end_group(ctx, filter->rgbDraw);
        fz_close_device(ctx, filter->rgbDraw);
        const std::vector<std::string>& spots = filter->state->passSpots();
        space = NewProcessAndSpotsSpace(ctx, spots);
        const fz_irect box = fz_pixmap_bbox(ctx, group);
        inks = fz_new_pixmap_with_bbox(ctx, space, box, nullptr, 1);
        const int width = group->w;
        const int spotCount = static_cast<int>(spots.size());
        packed = static_cast<unsigned char*>(fz_malloc(ctx, static_cast<size_t>(width) * 3));
        cmyk = static_cast<unsigned char*>(fz_malloc(ctx, static_cast<size_t>(width) * 4));
        const int profile = ProfileOf(ctx, filter->rgbSpace);
        for (int y = 0; y < group->h; ++y) {
            const unsigned char* in = group->samples + static_cast<ptrdiff_t>(y) * group->stride;
            unsigned char* out = inks->samples + static_cast<ptrdiff_t>(y) * inks->stride;
            // Colour is premultiplied by alpha in MuPDF's pixmaps; the
            // profile converts colour as it is.
            for (int x = 0; x < width; ++x) {
                const unsigned char* pixel = in + static_cast<ptrdiff_t>(x) * group->n;
                const int a = pixel[group->n - 1];
                for (int c = 0; c < 3; ++c)
                    packed[3 * x + c] =
                        static_cast<unsigned char>(a == 0 ? 255 : std::min(255, (pixel[c] * 255 + a / 2) / a));
            }
            filter->state->colours().ConvertPixels(ColourConversion::Source::Rgb,
                                                   ColourConversion::Intent::RelativeColorimetric, packed, cmyk,
                                                   static_cast<std::size_t>(width), profile);
            for (int x = 0; x < width; ++x) {
                const unsigned char* pixel = in + static_cast<ptrdiff_t>(x) * group->n;
                unsigned char* result = out + static_cast<ptrdiff_t>(x) * inks->n;
                const int a = pixel[group->n - 1];
                for (int c = 0; c < 4; ++c)
                    result[c] = static_cast<unsigned char>((cmyk[4 * x + c] * a + 127) / 255);
                // Spots are premultiplied already.
                for (int c = 0; c < spotCount; ++c)
                    result[4 + c] = pixel[3 + c];
                result[4 + spotCount] = static_cast<unsigned char>(a);
            }
        }
        image = fz_new_image_from_pixmap(ctx, inks, nullptr);
        fz_device* outer = filter->outer;
        const fz_rect area = fz_rect_from_irect(box);
        const fz_matrix placed = {
            static_cast<float>(box.x1 - box.x0), 0, 0, static_cast<float>(box.y1 - box.y0), static_cast<float>(box.x0),
            static_cast<float>(box.y0)};
        const int blendMode = filter->rgbBlendMode;
        const float alpha = filter->rgbAlpha;
        DropRgbGroup(ctx, filter);
        fz_begin_group(ctx, outer, area, nullptr, 1, 0, blendMode, alpha);
        fz_fill_image(ctx, outer, image, placed, 1, fz_default_color_params);
        fz_end_group(ctx, outer);
    }
    fz_always(ctx)
    {
        fz_free(ctx, packed);
        fz_free(ctx, cmyk);
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, inks);
        fz_drop_colorspace(ctx, space);
    }
    fz_catch(ctx)
    {
        DropRgbGroup(ctx, filter);
        fz_rethrow(ctx);
    }
}

bool IsRgbSpace(fz_context* ctx, fz_colorspace* space)
{
    return space != nullptr &&
           (fz_colorspace_type(ctx, space) == FZ_COLORSPACE_RGB || fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR);
}

void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                int blendMode, float alpha)
{
    FilterDevice* filter = Filter(dev);
    if (filter->rgbDraw == nullptr && filter->state->rgbGroupsDrawnApart() && filter->maskDepth == 0 &&
        filter->tileDepth == 0 && isolated && IsRgbSpace(ctx, cs)) {
        const fz_irect box = fz_round_rect(fz_intersect_rect(area, filter->area));
        if (!fz_is_empty_irect(box)) {
            if (filter->groupDepth < 64)
                filter->groupsWithBackdrop &= ~(std::uint64_t{1} << filter->groupDepth);
            ++filter->groupDepth;
            filter->rgbDepth = filter->groupDepth;
            Forward(ctx, filter, [&] { StartRgbGroup(ctx, filter, box, cs, knockout, blendMode, alpha); });
            return;
        }
    }
    if (filter->rgbDraw != nullptr) {
        // Inside an RGB group the draw device blends in the group's space.
        if (filter->groupDepth < 64) {
            const std::uint64_t bit = std::uint64_t{1} << filter->groupDepth;
            filter->groupsWithBackdrop =
                isolated ? filter->groupsWithBackdrop & ~bit : filter->groupsWithBackdrop | bit;
        }
        ++filter->groupDepth;
        Forward(ctx, filter,
                [&] { fz_begin_group(ctx, filter->next, area, cs, isolated, knockout, blendMode, alpha); });
        return;
    }
    // Paint reaches the group already in inks: a gray, RGB or Lab blending
    // space would take it out of them again.
    fz_colorspace* blending = cs;
    if (filter->maskDepth == 0 && cs != nullptr && !fz_colorspace_is_subtractive(ctx, cs))
        blending = fz_device_cmyk(ctx);
    // Counted before it is passed on: a display list that runs on past a
    // group the draw device could not open (no memory) still ends it.
    if (filter->groupDepth < 64) {
        const std::uint64_t bit = std::uint64_t{1} << filter->groupDepth;
        filter->groupsWithBackdrop = isolated ? filter->groupsWithBackdrop & ~bit : filter->groupsWithBackdrop | bit;
    }
    ++filter->groupDepth;
    Forward(ctx, filter,
            [&] { fz_begin_group(ctx, filter->next, area, blending, isolated, knockout, blendMode, alpha); });
}

void EndGroup(fz_context* ctx, fz_device* dev)
{
    FilterDevice* filter = Filter(dev);
    if (filter->rgbDraw != nullptr && filter->groupDepth == filter->rgbDepth) {
        --filter->groupDepth;
        Forward(ctx, filter, [&] { FinishRgbGroup(ctx, filter); });
        return;
    }
    --filter->groupDepth;
    Forward(ctx, filter, [&] { fz_end_group(ctx, filter->next); });
}

int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
              int id)
{
    FilterDevice* filter = Filter(dev);
    CheckWork(ctx, filter);
    // The draw device repeats the tile over the area without asking anyone;
    // count the repetitions first, in the pattern's own space.
    const fz_rect patternArea = fz_transform_rect(area, fz_invert_matrix(ctm));
    const double across = std::ceil((patternArea.x1 - patternArea.x0) / std::max(std::fabs(xstep), 1e-30f)) + 1;
    const double down = std::ceil((patternArea.y1 - patternArea.y0) / std::max(std::fabs(ystep), 1e-30f)) + 1;
    if (!(across * down <= kMaximumTileRepetitions)) {
        filter->state->NoteFailure(RenderFailure::WorkLimit,
                                   "a tiling pattern repeats its tile more often than any printed page could show");
        fz_throw(ctx, FZ_ERROR_ABORT, "tiling pattern with too many repetitions");
    }
    int cached = 0;
    Forward(ctx, filter, [&] { cached = fz_begin_tile_id(ctx, filter->next, area, view, xstep, ystep, ctm, id); });
    ++filter->tileDepth;
    return cached;
}

void EndTile(fz_context* ctx, fz_device* dev)
{
    FilterDevice* filter = Filter(dev);
    --filter->tileDepth;
    Forward(ctx, filter, [&] { fz_end_tile(ctx, filter->next); });
}

void RenderFlags(fz_context* ctx, fz_device* dev, int set, int clear)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_render_flags(ctx, filter->next, set, clear); });
}

void SetDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* defaults)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_set_default_colorspaces(ctx, filter->next, defaults); });
}

void BeginLayer(fz_context* ctx, fz_device* dev, const char* name)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_begin_layer(ctx, filter->next, name); });
}

void EndLayer(fz_context* ctx, fz_device* dev)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_end_layer(ctx, filter->next); });
}

void CloseDevice(fz_context* ctx, fz_device* dev)
{
    FilterDevice* filter = Filter(dev);
    Forward(ctx, filter, [&] { fz_close_device(ctx, filter->next); });
}

void DropDevice(fz_context* ctx, fz_device* dev)
{
    DropRgbGroup(ctx, Filter(dev));
    fz_free(ctx, Filter(dev)->function);
}

}  // namespace

fz_device* NewSeparationFilter(fz_context* ctx, fz_device* next, SeparationFilterState* state, fz_rect area)
{
    auto* filter = fz_new_derived_device(ctx, FilterDevice);
    filter->next = next;
    filter->area = area;
    filter->state = state;
    filter->function = nullptr;
    filter->outer = nullptr;
    filter->rgbDraw = nullptr;
    filter->rgbPixmap = nullptr;
    filter->rgbSpace = nullptr;
    filter->rgbDepth = 0;
    filter->filledText = nullptr;
    fz_try(ctx)
    {
        filter->function =
            static_cast<float(*)[FZ_MAX_COLORS + 1]>(fz_malloc(ctx, sizeof(float) * 256 * (FZ_MAX_COLORS + 1)));
    }
    fz_catch(ctx)
    {
        fz_drop_device(ctx, &filter->super);
        fz_rethrow(ctx);
    }
    fz_device& device = filter->super;
    device.close_device = CloseDevice;
    device.drop_device = DropDevice;
    device.fill_path = FillPath;
    device.stroke_path = StrokePath;
    device.clip_path = ClipPath;
    device.clip_stroke_path = ClipStrokePath;
    device.fill_text = FillText;
    device.stroke_text = StrokeText;
    device.clip_text = ClipText;
    device.clip_stroke_text = ClipStrokeText;
    device.ignore_text = IgnoreText;
    device.fill_shade = FillShade;
    device.fill_image = FillImage;
    device.fill_image_mask = FillImageMask;
    device.clip_image_mask = ClipImageMask;
    device.pop_clip = PopClip;
    device.begin_mask = BeginMask;
    device.end_mask = EndMask;
    device.begin_group = BeginGroup;
    device.end_group = EndGroup;
    device.begin_tile = BeginTile;
    device.end_tile = EndTile;
    device.render_flags = RenderFlags;
    device.set_default_colorspaces = SetDefaultColorspaces;
    device.begin_layer = BeginLayer;
    device.end_layer = EndLayer;
    return &filter->super;
}

}  // namespace realhost
