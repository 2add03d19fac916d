#include "realhost/page/InkInventory.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <new>

#include "realhost/colour/InkColour.h"

namespace realhost {
namespace {

struct InventoryDevice {
    fz_device super;
    std::vector<std::string>* inks;
    int maskDepth;  // inside the definition of a soft mask
};

// Keeps the colorants of `space` that may have plates of their own. False
// when memory ran out; the caller throws then, outside any C++ frame.
bool NoteColorants(fz_context* context, InventoryDevice* device, fz_colorspace* space)
{
    if (space == nullptr || device->maskDepth > 0)
        return true;
    if (fz_colorspace_type(context, space) == FZ_COLORSPACE_INDEXED)
        space = IndexedBase(space);
    if (space == nullptr || fz_colorspace_type(context, space) != FZ_COLORSPACE_SEPARATION)
        return true;
    try {
        const int count = fz_colorspace_n(context, space);
        for (int i = 0; i < count; ++i) {
            const char* name = fz_colorspace_colorant(context, space, i);
            if (name == nullptr || IsReservedColorant(name))
                continue;
            if (std::find(device->inks->begin(), device->inks->end(), name) == device->inks->end())
                device->inks->emplace_back(name);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Note(fz_context* context, fz_device* device, fz_colorspace* space)
{
    if (!NoteColorants(context, reinterpret_cast<InventoryDevice*>(device), space))
        fz_throw(context, FZ_ERROR_MEMORY, "out of memory while listing the page's inks");
}

// Coloured Type 3 glyphs paint with colours of their own, which only their
// glyph procedures show.
void NoteType3Glyphs(fz_context* context, fz_device* device, const fz_text* text, fz_matrix ctm)
{
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        for (int i = 0; i < span->len; ++i) {
            fz_matrix glyph = span->trm;
            glyph.e = span->items[i].x;
            glyph.f = span->items[i].y;
            if (IsColouredType3Glyph(span->font, span->items[i].gid))
                fz_run_t3_glyph(context, span->font, span->items[i].gid, fz_concat(glyph, ctm), device);
        }
    }
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace* cs, const float*, float,
              fz_color_params)
{
    Note(ctx, dev, cs);
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_colorspace* cs,
                const float*, float, fz_color_params)
{
    Note(ctx, dev, cs);
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs, const float*,
              float, fz_color_params)
{
    Note(ctx, dev, cs);
    NoteType3Glyphs(ctx, dev, text, ctm);
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                fz_colorspace* cs, const float*, float, fz_color_params)
{
    Note(ctx, dev, cs);
    NoteType3Glyphs(ctx, dev, text, ctm);
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix, float, fz_color_params)
{
    Note(ctx, dev, shade->colorspace);
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, float, fz_color_params)
{
    Note(ctx, dev, image->colorspace);
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_colorspace* cs, const float*, float,
                   fz_color_params)
{
    Note(ctx, dev, cs);
}

void BeginMask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params)
{
    ++reinterpret_cast<InventoryDevice*>(dev)->maskDepth;
}

void EndMask(fz_context*, fz_device* dev) { --reinterpret_cast<InventoryDevice*>(dev)->maskDepth; }

}  // namespace

const std::vector<std::string>& ProcessInkNames()
{
    static const std::vector<std::string> inks = {"Cyan", "Magenta", "Yellow", "Black"};
    return inks;
}

bool IsReservedColorant(std::string_view name)
{
    const auto& process = ProcessInkNames();
    return name == "All" || name == "None" || std::find(process.begin(), process.end(), name) != process.end();
}

bool CollectSpotInks(fz_context* ctx, fz_display_list* page, std::vector<std::string>* inks, fz_cookie* cookie)
{
    const int errorsBefore = cookie->errors;
    auto* device = fz_new_derived_device(ctx, InventoryDevice);
    device->inks = inks;
    device->super.fill_path = FillPath;
    device->super.stroke_path = StrokePath;
    device->super.fill_text = FillText;
    device->super.stroke_text = StrokeText;
    device->super.fill_shade = FillShade;
    device->super.fill_image = FillImage;
    device->super.fill_image_mask = FillImageMask;
    device->super.begin_mask = BeginMask;
    device->super.end_mask = EndMask;
    fz_try(ctx)
    {
        fz_run_display_list(ctx, page, &device->super, fz_identity, fz_infinite_rect, cookie);
        fz_close_device(ctx, &device->super);
    }
    fz_always(ctx) { fz_drop_device(ctx, &device->super); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return cookie->errors == errorsBefore;
}

}  // namespace realhost
