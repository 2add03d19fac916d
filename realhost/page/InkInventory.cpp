/*
 * Runs a page's display list through a MuPDF device that paints nothing and only notes the colour
 * spaces it meets. CollectSpotInks gathers bare names and CollectSpotInkColours gathers records
 * with CMYK alternates; both go through RunInventory. The paint callbacks end in Note, which first
 * adds entries for new inks and then fills in their colours, an order that matters because the
 * second step only completes entries that exist. After the run, CollectSpotInkColours gives plates
 * still without a colour that of an ink moved onto them.
 */
#include "realhost/page/InkInventory.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cstring>
#include <new>

#include "realhost/colour/InkColour.h"

namespace realhost {
namespace {

struct InventoryDevice {
    // Has to stay the first member: the callbacks receive a pointer to it and cast it back to the
    // whole device.
    fz_device super;
    // Null when `alternates` is set, and the other way round; both lists belong to the caller.
    std::vector<std::string>* inks;
    int maskDepth;  // inside the definition of a soft mask
    // With colours: the inks with their alternates, in place of `inks`.
    const ColourConversion* colours;
    std::vector<SpotInkColour>* alternates;
};

// The entry of `alternates` for the ink `name` mapped as `mapped`; null
// when there is none yet.
SpotInkColour* Entry(std::vector<SpotInkColour>& alternates, const char* name, SpotInkColour::Mapped mapped)
{
    // Name and mapping together make the key, so one name can stand both as a plate and as a moved
    // ink. The pointer is good only until the list next grows.
    for (SpotInkColour& ink : alternates)
        if (ink.mapped == mapped && ink.name == name)
            return &ink;
    return nullptr;
}

// Keeps the colorants of `space` that may have plates of their own, and
// with alternates the document's inks the mapping moved. False when memory
// ran out; the caller throws then, outside any C++ frame.
bool NoteColorants(fz_context* context, InventoryDevice* device, fz_colorspace* space)
{
    // Paint inside a soft mask's definition only shapes the mask and puts no ink on a plate.
    if (space == nullptr || device->maskDepth > 0)
        return true;
    // An indexed space has no colorants of its own; those of its base are what the palette paints
    // with.
    if (fz_colorspace_type(context, space) == FZ_COLORSPACE_INDEXED)
        space = IndexedBase(space);
    if (space == nullptr || fz_colorspace_type(context, space) != FZ_COLORSPACE_SEPARATION)
        return true;
    const bool inProcess = IsInProcessSpace(context, space);
    // Inks that end up in the process plates have no plate to list, so only the run with
    // alternates records them.
    if (inProcess && device->alternates == nullptr)
        return true;
    fz_colorspace* documentSpace = DocumentSpaceOf(space);
    using Mapped = SpotInkColour::Mapped;
    // A C++ exception must not travel through MuPDF's C frames, so running out of memory becomes a
    // return value here.
    try {
        const int count = fz_colorspace_n(context, space);
        for (int i = 0; i < count; ++i) {
            const char* name = fz_colorspace_colorant(context, space, i);
            // A reserved name never gets a plate entry. If the document calls the ink something
            // else, that name is kept as an alias, once, with the reserved name as its plate.
            if (name == nullptr || IsReservedColorant(name)) {
                // An alias to a process ink.
                const char* own =
                    documentSpace != nullptr ? fz_colorspace_colorant(context, documentSpace, i) : nullptr;
                if (device->alternates != nullptr && own != nullptr && name != nullptr && std::strcmp(own, name) != 0 &&
                    Entry(*device->alternates, own, Mapped::Alias) == nullptr)
                    device->alternates->push_back({own, {}, false, Mapped::Alias, name});
                continue;
            }
            if (device->alternates != nullptr) {
                auto& alternates = *device->alternates;
                if (inProcess) {
                    if (Entry(alternates, name, Mapped::InProcess) == nullptr)
                        alternates.push_back({name, {}, false, Mapped::InProcess, {}});
                    continue;
                }
                // Plates come before the inks moved onto them.
                if (Entry(alternates, name, Mapped::Plate) == nullptr) {
                    // Inserting before the first moved ink keeps the plates in the order they were
                    // met: with plate A and alias B listed, a new plate C gives A, C, B.
                    const auto firstMoved = std::find_if(alternates.begin(), alternates.end(),
                                                         [](const auto& ink) { return ink.mapped != Mapped::Plate; });
                    alternates.insert(firstMoved, {name, {}, false, Mapped::Plate, {}});
                }
                const char* own =
                    documentSpace != nullptr ? fz_colorspace_colorant(context, documentSpace, i) : nullptr;
                // An ink renamed onto another plate gets an entry under its document name too,
                // beside the plate's own.
                if (own != nullptr && std::strcmp(own, name) != 0 && Entry(alternates, own, Mapped::Alias) == nullptr)
                    alternates.push_back({own, {}, false, Mapped::Alias, name});
            } else if (std::find(device->inks->begin(), device->inks->end(), name) == device->inks->end()) {
                device->inks->emplace_back(name);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The alternates of the inks of `space` not yet known: a plate's from
// paint in its own name, a moved ink's from its own paint.
void NoteAlternates(fz_context* context, InventoryDevice* device, fz_colorspace* space)
{
    // The list of bare names has no colours to fill in.
    if (device->alternates == nullptr || space == nullptr || device->maskDepth > 0)
        return;
    // NoteColorants replaced only its own copy of the pointer, so the base is looked up again.
    if (fz_colorspace_type(context, space) == FZ_COLORSPACE_INDEXED)
        space = IndexedBase(space);
    if (space == nullptr || fz_colorspace_type(context, space) != FZ_COLORSPACE_SEPARATION)
        return;
    fz_colorspace* documentSpace = DocumentSpaceOf(space);
    const bool inProcess = IsInProcessSpace(context, space);
    using Mapped = SpotInkColour::Mapped;
    for (int i = 0, count = fz_colorspace_n(context, space); i < count; ++i) {
        const char* name = fz_colorspace_colorant(context, space, i);
        // With no document space behind it, the ink counts as painted in its own name.
        const char* own = documentSpace != nullptr ? fz_colorspace_colorant(context, documentSpace, i) : name;
        if (name == nullptr || own == nullptr)
            continue;
        const bool moved = std::strcmp(own, name) != 0;
        // Paint of "Spot A" moved onto plate "Spot B" fills the entry of A but not of B, because
        // the alternate it carries is A's. B waits for paint in its own name.
        for (SpotInkColour& ink : *device->alternates) {
            const bool matches =
                ink.mapped == Mapped::Plate ? !inProcess && !moved && ink.name == name : ink.name == own;
            // The first paint met settles an ink's colour; later spaces with another alternate do
            // not change it.
            if (ink.known || !matches)
                continue;
            // Full tint of this colorant and none of the others gives its colour alone: in a space
            // of three inks the second is converted from 0 1 0.
            float tints[FZ_MAX_COLORS] = {};
            tints[i] = 1;
            // Relative colorimetric, the PDF default.
            AlternateToCmyk(context, *device->colours, space, tints, 1, ink.cmyk.data());
            ink.known = true;
        }
    }
}

void Note(fz_context* context, fz_device* device, fz_colorspace* space)
{
    auto* inventory = reinterpret_cast<InventoryDevice*>(device);
    // fz_throw jumps out without running destructors, so it is called here, where no C++ object is
    // alive, and not in NoteColorants.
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
            // Other glyphs take the text's colour, which the caller has noted already. The glyph's
            // procedure runs into this same device, so its paint comes back through these
            // callbacks.
            if (IsColouredType3Glyph(span->font, span->items[i].gid))
                fz_run_t3_glyph(context, span->font, span->items[i].gid, fz_concat(glyph, ctm), device);
        }
    }
}

// Tints and opacity are ignored here and in the other callbacks, so an ink painted at a tint of 0
// is listed as well.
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
    // An image without a colour space passes null, which Note takes as nothing to list.
    Note(ctx, dev, image->colorspace);
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_colorspace* cs, const float*, float,
                   fz_color_params)
{
    // A stencil is painted in the current colour, so the space comes from the call and not from
    // the image.
    Note(ctx, dev, cs);
}

void BeginMask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params)
{
    // A count and not a flag, since a mask's definition can hold another mask. What is painted
    // through the mask comes after EndMask and is listed.
    ++reinterpret_cast<InventoryDevice*>(dev)->maskDepth;
}

void EndMask(fz_context*, fz_device* dev) { --reinterpret_cast<InventoryDevice*>(dev)->maskDepth; }

bool RunInventory(fz_context* ctx, fz_display_list* page, std::vector<std::string>* inks,
                  const ColourConversion* colours, std::vector<SpotInkColour>* alternates, fz_cookie* cookie)
{
    // The cookie must not be null. It may arrive with errors from earlier work, so only new ones
    // count against this run.
    const int errorsBefore = cookie->errors;
    // MuPDF allocates the device zeroed, so maskDepth starts at 0 and callbacks not set below stay
    // null and are skipped.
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
        // The infinite rectangle keeps the run from skipping objects for where they lie, so inks
        // used only off the page are listed too.
        fz_run_display_list(ctx, page, &device->super, fz_identity, fz_infinite_rect, cookie);
        fz_close_device(ctx, &device->super);
    }
    fz_always(ctx) { fz_drop_device(ctx, &device->super); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    // MuPDF can pass over a failing object and carry on, counting it in the cookie. False
    // therefore means the list may lack inks, not that it is empty.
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
    const bool complete = RunInventory(ctx, page, nullptr, &colours, inks, cookie);
    // Done after the whole run, since a plate's own paint may come later on the page than that of
    // an ink moved onto it, and its own colour goes first.
    for (SpotInkColour& plate : *inks) {
        if (plate.mapped != SpotInkColour::Mapped::Plate || plate.known)
            continue;
        // The first alias in the list with a known colour decides, so a plate that several inks
        // were moved onto takes the colour of the one met earliest.
        for (const SpotInkColour& moved : *inks)
            if (moved.mapped == SpotInkColour::Mapped::Alias && moved.known && moved.plate == plate.name) {
                plate.cmyk = moved.cmyk;
                plate.known = true;
                break;
            }
    }
    return complete;
}

}  // namespace realhost
