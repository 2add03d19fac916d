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
    // With colours: the inks with their alternates, in place of `inks`.
    const ColourConversion* colours;
    std::vector<SpotInkColour>* alternates;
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
            if (device->alternates != nullptr) {
                auto& alternates = *device->alternates;
                if (std::none_of(alternates.begin(), alternates.end(),
                                 [name](const SpotInkColour& ink) { return ink.name == name; }))
                    alternates.push_back({name, {}, false});
            } else if (std::find(device->inks->begin(), device->inks->end(), name) == device->inks->end()) {
                device->inks->emplace_back(name);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The alternate of colorant `colorant` of a Separation or DeviceN `space` at
// full tint, the others at none. Throws through MuPDF; holds nothing that a
// throw would leave behind.
void EvaluateAlternate(fz_context* context, const ColourConversion& colours, fz_colorspace* space, int colorant,
                       float cmyk[4])
{
    float tints[FZ_MAX_COLORS] = {};
    float base[FZ_MAX_COLORS] = {};
    tints[colorant] = 1;
    fz_colorspace* baseSpace = space->u.separation.base;
    space->u.separation.eval(context, space->u.separation.tint, tints, fz_colorspace_n(context, space), base,
                             fz_colorspace_n(context, baseSpace));
    if (IsColourManaged(context, baseSpace)) {
        ConvertToCmyk(context, colours, baseSpace, base, 1, cmyk);  // relative colorimetric, the PDF default
        return;
    }
    switch (fz_colorspace_type(context, baseSpace)) {
    case FZ_COLORSPACE_CMYK:
        for (int i = 0; i < 4; ++i)
            cmyk[i] = std::clamp(base[i], 0.0f, 1.0f);
        return;
    case FZ_COLORSPACE_GRAY:
        cmyk[0] = cmyk[1] = cmyk[2] = 0;
        cmyk[3] = 1 - std::clamp(base[0], 0.0f, 1.0f);
        return;
    default:
        break;
    }
    fz_convert_color(context, baseSpace, base, fz_device_cmyk(context), cmyk, nullptr, fz_default_color_params);
}

// The alternates of the inks of `space` not yet known.
void NoteAlternates(fz_context* context, InventoryDevice* device, fz_colorspace* space)
{
    if (device->alternates == nullptr || space == nullptr || device->maskDepth > 0)
        return;
    if (fz_colorspace_type(context, space) == FZ_COLORSPACE_INDEXED)
        space = IndexedBase(space);
    if (space == nullptr || fz_colorspace_type(context, space) != FZ_COLORSPACE_SEPARATION)
        return;
    for (int i = 0, count = fz_colorspace_n(context, space); i < count; ++i) {
        const char* name = fz_colorspace_colorant(context, space, i);
        if (name == nullptr)
            continue;
        for (SpotInkColour& ink : *device->alternates) {
            if (ink.known || ink.name != name)
                continue;
            EvaluateAlternate(context, *device->colours, space, i, ink.cmyk.data());
            ink.known = true;
        }
    }
}

void Note(fz_context* context, fz_device* device, fz_colorspace* space)
{
    auto* inventory = reinterpret_cast<InventoryDevice*>(device);
    if (!NoteColorants(context, inventory, space))
        fz_throw(context, FZ_ERROR_MEMORY, "out of memory while listing the page's inks");
    NoteAlternates(context, inventory, space);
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

namespace {

bool RunInventory(fz_context* ctx, fz_display_list* page, std::vector<std::string>* inks,
                  const ColourConversion* colours, std::vector<SpotInkColour>* alternates, fz_cookie* cookie)
{
    const int errorsBefore = cookie->errors;
    auto* device = fz_new_derived_device(ctx, InventoryDevice);
    device->inks = inks;
    device->colours = colours;
    device->alternates = alternates;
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

}  // namespace

bool CollectSpotInks(fz_context* ctx, fz_display_list* page, std::vector<std::string>* inks, fz_cookie* cookie)
{
    return RunInventory(ctx, page, inks, nullptr, nullptr, cookie);
}

bool CollectSpotInkColours(fz_context* ctx, fz_display_list* page, const ColourConversion& colours,
                           std::vector<SpotInkColour>* inks, fz_cookie* cookie)
{
    return RunInventory(ctx, page, nullptr, &colours, inks, cookie);
}

}  // namespace realhost
