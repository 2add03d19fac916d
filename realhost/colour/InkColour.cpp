/*
 * Decides which colour spaces go through the colour management, and turns single colours or runs
 * of pixels into CMYK. What must be known of a space travels in the MuPDF object itself: a
 * profile's number in its name, a mapped space's origin in its tint pointer, recognised by its
 * drop function. ConvertToCmyk and ConvertSamplesToCmyk send in-process spaces to AlternateToCmyk
 * first, which evaluates the tint transform and may hand the base colour back to ConvertToCmyk.
 * Changing a made space's name or callbacks therefore changes how its colours convert.
 */
#include "realhost/colour/InkColour.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace realhost {

namespace {

// The name of a profiled space: this, then its profile's number.
constexpr char kProfiledName[] = "Profiled ";
// The name of a space whose spots print in process: this, then its inks.
constexpr char kInProcessName[] = "in process: ";

// A mapped space's tint transform is its document space's.
void EvaluateDocumentTint(fz_context* ctx, void* tint, const float* tints, int count, float* base, int baseCount)
{
    // The tint pointer is the document's space, not its tint data, so one more step reaches the
    // real function and its own argument.
    auto* space = static_cast<fz_colorspace*>(tint);
    space->u.separation.eval(ctx, space->u.separation.tint, tints, count, base, baseCount);
}

// Releases the reference NewMappedInkSpace took. Its address is also the mark by which
// DocumentSpaceOf knows a made space, so each made space must carry this very function.
void DropDocumentSpace(fz_context* ctx, void* tint) { fz_drop_colorspace(ctx, static_cast<fz_colorspace*>(tint)); }

}  // namespace

// Reads the number back out of the name NewProfiledSpace wrote: "Profiled 7" gives 7. A null
// space, or a name without the prefix, gives the default profile.
int ProfileOf(fz_context* ctx, fz_colorspace* space)
{
    const char* name = space != nullptr ? fz_colorspace_name(ctx, space) : nullptr;
    if (name == nullptr || std::strncmp(name, kProfiledName, sizeof kProfiledName - 1) != 0)
        return ColourConversion::kDefaultProfile;
    return std::atoi(name + sizeof kProfiledName - 1);
}

fz_colorspace* NewProfiledSpace(fz_context* ctx, ColourConversion::AddedProfile added)
{
    // RGB stands for whichever source the tests below don't pick out.
    enum fz_colorspace_type type = FZ_COLORSPACE_RGB;
    if (added.source == ColourConversion::Source::Lab)
        type = FZ_COLORSPACE_LAB;
    else if (added.source == ColourConversion::Source::Gray)
        type = FZ_COLORSPACE_GRAY;
    else if (added.source == ColourConversion::Source::Cmyk)
        type = FZ_COLORSPACE_CMYK;
    // The name is the only place the number is kept; ProfileOf depends on this exact form.
    const std::string name = kProfiledName + std::to_string(added.number);
    return fz_new_colorspace(ctx, type, 0, ComponentsOf(added.source), name.c_str());
}

// Gray and CMYK count only with a profile number other than the default, since device gray and
// device CMYK are already inks. A null space is not managed.
bool IsColourManaged(fz_context* ctx, fz_colorspace* space)
{
    if (space == nullptr)
        return false;
    const enum fz_colorspace_type type = fz_colorspace_type(ctx, space);
    return type == FZ_COLORSPACE_RGB || type == FZ_COLORSPACE_BGR || type == FZ_COLORSPACE_LAB ||
           ((type == FZ_COLORSPACE_GRAY || type == FZ_COLORSPACE_CMYK) &&
            ProfileOf(ctx, space) != ColourConversion::kDefaultProfile) ||
           IsInProcessSpace(ctx, space);
}

fz_colorspace* DocumentSpaceOf(fz_colorspace* space)
{
    // The type is tested before the separation fields are read, because they share a union with
    // those of other kinds of space. The result is borrowed: no reference is taken for the caller.
    if (space == nullptr || space->type != FZ_COLORSPACE_SEPARATION || space->u.separation.drop != DropDocumentSpace)
        return nullptr;
    return static_cast<fz_colorspace*>(space->u.separation.tint);
}

bool IsInProcessSpace(fz_context* ctx, fz_colorspace* space)
{
    // The name is looked at only once the space is known to be a made one, so a document's own
    // space that happens to have such a name doesn't pass.
    const char* name = DocumentSpaceOf(space) != nullptr ? fz_colorspace_name(ctx, space) : nullptr;
    return name != nullptr && std::strncmp(name, kInProcessName, sizeof kInProcessName - 1) == 0;
}

// Works in two passes: the first asks the mapping about each spot to choose between renaming,
// printing in process and no change; the second builds the space. The caller owns the result.
fz_colorspace* NewMappedInkSpace(fz_context* ctx, fz_colorspace* space, const InkMapping& mapping)
{
    if (space == nullptr || fz_colorspace_type(ctx, space) != FZ_COLORSPACE_SEPARATION || mapping.empty())
        return nullptr;
    const int count = fz_colorspace_n(ctx, space);
    bool renamed = false;
    bool spots = false;
    bool eachInProcess = true;
    std::string inks;
    for (int i = 0; i < count; ++i) {
        const char* name = fz_colorspace_colorant(ctx, space, i);
        // Reserved colorants have no say in the choice: a space of Black and one in-process spot
        // still prints in process.
        if (name == nullptr || IsReservedColorant(name))
            continue;
        spots = true;
        renamed = renamed || mapping.PlateOf(name) != name;
        // One spot that keeps its plate is enough to keep the whole space out of process, as a
        // single tint transform serves all its colorants.
        eachInProcess = eachInProcess && mapping.InProcess(name);
        inks += (inks.empty() ? "" : ", ") + std::string(name);
    }
    // Without a spot, eachInProcess is still true from its start value, so spots must be tested
    // too.
    const bool inProcess = spots && eachInProcess;
    if (!renamed && !inProcess)
        return nullptr;
    // In process wins over renaming when both apply. The prefix written here is what
    // IsInProcessSpace looks for.
    const std::string name = inProcess ? kInProcessName + inks : fz_colorspace_name(ctx, space);
    fz_colorspace* made = fz_new_colorspace(ctx, FZ_COLORSPACE_SEPARATION, 0, count, name.c_str());
    fz_try(ctx)
    {
        // Base, callbacks and tint are set before the colorants are named, so that if naming
        // throws, dropping the made space also releases the document's space.
        made->u.separation.base = fz_keep_colorspace(ctx, space->u.separation.base);
        made->u.separation.eval = EvaluateDocumentTint;
        made->u.separation.drop = DropDocumentSpace;
        made->u.separation.tint = fz_keep_colorspace(ctx, space);
        for (int i = 0; i < count; ++i) {
            const char* colorant = fz_colorspace_colorant(ctx, space, i);
            if (colorant == nullptr)
                continue;
            // In process, the colorants keep the names the document gives them.
            const bool reserved = IsReservedColorant(colorant);
            // PlateOf may return its own argument, here a temporary string; it lives until this
            // call ends, so the pointer must not be kept beyond it.
            fz_colorspace_name_colorant(ctx, made, i,
                                        reserved || inProcess ? colorant : mapping.PlateOf(colorant).c_str());
        }
    }
    fz_catch(ctx)
    {
        fz_drop_colorspace(ctx, made);
        fz_rethrow(ctx);
    }
    return made;
}

// The space must be a separation with a base, as its union fields are read unchecked. A made space
// works as well as a document's own, since its callback forwards the tints.
void AlternateToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* tints,
                     int intent, float cmyk[4])
{
    float base[FZ_MAX_COLORS] = {};
    fz_colorspace* baseSpace = space->u.separation.base;
    space->u.separation.eval(ctx, space->u.separation.tint, tints, fz_colorspace_n(ctx, space), base,
                             fz_colorspace_n(ctx, baseSpace));
    // Managed bases leave here, so the gray and CMYK cases below see only those with the default
    // profile.
    if (IsColourManaged(ctx, baseSpace)) {
        ConvertToCmyk(ctx, colours, baseSpace, base, intent, cmyk);
        return;
    }
    switch (fz_colorspace_type(ctx, baseSpace)) {
    case FZ_COLORSPACE_CMYK:
        for (int i = 0; i < 4; ++i)
            cmyk[i] = std::clamp(base[i], 0.0f, 1.0f);
        return;
    case FZ_COLORSPACE_GRAY:
        cmyk[0] = cmyk[1] = cmyk[2] = 0;
        // Gray counts light and Black counts ink, so the value is inverted: gray 0.25 becomes 0.75
        // Black.
        cmyk[3] = 1 - std::clamp(base[0], 0.0f, 1.0f);
        return;
    default:
        break;
    }
    // Bases that are neither managed nor plain gray or CMYK take MuPDF's own conversion, without
    // the host's profiles or the intent.
    fz_convert_color(ctx, baseSpace, base, fz_device_cmyk(ctx), cmyk, nullptr, fz_default_color_params);
}

ColourConversion::Source SourceOf(fz_context* ctx, fz_colorspace* space)
{
    switch (fz_colorspace_type(ctx, space)) {
    case FZ_COLORSPACE_LAB:
        return ColourConversion::Source::Lab;
    case FZ_COLORSPACE_GRAY:
        return ColourConversion::Source::Gray;
    case FZ_COLORSPACE_CMYK:
        return ColourConversion::Source::Cmyk;
    // BGR lands here too; the callers put its components in RGB order themselves.
    default:
        return ColourConversion::Source::Rgb;
    }
}

void ConvertToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* values,
                   int intent, float cmyk[4])
{
    // Must come before SourceOf, which would take a separation space for RGB.
    if (IsInProcessSpace(ctx, space)) {
        AlternateToCmyk(ctx, colours, space, values, intent, cmyk);
        return;
    }
    const ColourConversion::Source source = SourceOf(ctx, space);
    // Only as many values are read as the source has components, so a gray colour may come as an
    // array of one.
    float components[4] = {values[0], 0, 0, 0};
    for (int i = 1; i < ComponentsOf(source); ++i)
        components[i] = values[i];
    if (fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR)
        std::swap(components[0], components[2]);
    colours.ConvertColour(source, IntentOfNumber(intent), components, cmyk, ProfileOf(ctx, space));
}

// Both paths divide the alpha out before converting. Profiled spaces are packed tightly and
// converted in one call; in-process spaces are evaluated pixel by pixel and leave `packed`
// untouched.
void ConvertSamplesToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, int intent,
                          const unsigned char* samples, int stride, bool premultiplied, std::size_t count,
                          unsigned char* packed, unsigned char* cmyk)
{
    if (IsInProcessSpace(ctx, space)) {
        // Through the tint transform a pixel at a time; a one-ink space's 256
        // tints each once a row.
        const int components = fz_colorspace_n(ctx, space);
        // Keyed by the sample after the alpha is divided out, so pixels of equal tint and
        // different alpha share an entry. It lasts for this call only, as space and intent may
        // differ in the next.
        std::array<bool, 256> known{};
        std::array<std::array<unsigned char, 4>, 256> ofTint{};
        for (std::size_t x = 0; x < count; ++x) {
            const unsigned char* pixel = samples + x * stride;
            const int a = premultiplied ? pixel[components] : 255;
            float tints[FZ_MAX_COLORS];
            int sample = 0;
            for (int c = 0; c < components; ++c) {
                // Rounds to nearest: sample 64 under alpha 128 gives (16320 + 64) / 128 = 128.
                // Alpha 0 would divide by zero and gives 0; a sample above its alpha is capped at
                // 255.
                sample = a == 255 ? pixel[c] : a == 0 ? 0 : std::min(255, (pixel[c] * 255 + a / 2) / a);
                tints[c] = static_cast<float>(sample) / 255;
            }
            unsigned char* out = cmyk + 4 * x;
            // With one component, `sample` still holds that component's value after the loop.
            if (components == 1 && known[sample]) {
                std::copy(ofTint[sample].begin(), ofTint[sample].end(), out);
                continue;
            }
            float converted[4];
            AlternateToCmyk(ctx, colours, space, tints, intent, converted);
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<unsigned char>(std::lround(std::clamp(converted[c], 0.0f, 1.0f) * 255));
            if (components == 1) {
                known[sample] = true;
                std::copy(out, out + 4, ofTint[sample].begin());
            }
        }
        return;
    }
    const ColourConversion::Source source = SourceOf(ctx, space);
    const int components = ComponentsOf(source);
    const bool bgr = fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR;
    for (std::size_t x = 0; x < count; ++x) {
        const unsigned char* pixel = samples + x * stride;
        const int a = premultiplied ? pixel[components] : 255;
        for (int c = 0; c < components; ++c) {
            // For BGR, component 0 is read from byte 2, so `packed` comes out in RGB order and
            // needs no swap later.
            const int sample = pixel[bgr ? 2 - c : c];
            packed[components * x + c] =
                static_cast<unsigned char>(a == 255 ? sample
                                           : a == 0 ? 0
                                                    : std::min(255, (sample * 255 + a / 2) / a));
        }
    }
    colours.ConvertPixels(source, IntentOfNumber(intent), packed, cmyk, count, ProfileOf(ctx, space));
}

// Reads the union unchecked, so the space must be indexed. The base is borrowed from it.
fz_colorspace* IndexedBase(fz_colorspace* indexed) { return indexed->u.indexed.base; }

fz_pixmap* PixelsInBaseSpace(fz_context* ctx, fz_pixmap* decoded)
{
    // Other pixmaps, those without a colour space among them, go straight back, still the caller's
    // to drop.
    if (decoded->colorspace == nullptr || decoded->colorspace->type != FZ_COLORSPACE_INDEXED)
        return decoded;
    fz_pixmap* indices = decoded;
    fz_pixmap* expanded = nullptr;
    fz_var(indices);
    fz_var(expanded);
    fz_try(ctx) { expanded = fz_convert_indexed_pixmap_to_base(ctx, indices); }
    // The indices are dropped whether or not the conversion succeeds, so after a throw the caller
    // must not drop `decoded` again.
    fz_always(ctx) { fz_drop_pixmap(ctx, indices); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return expanded;
}

void IndexedColour(fz_colorspace* indexed, const float* index, float* base)
{
    const fz_colorspace* baseSpace = IndexedBase(indexed);
    // The index comes scaled to 0..1 and is truncated: 0.5 gives 127. Clamping to the highest
    // entry keeps the read inside the table: with a high of 15, that 127 becomes 15.
    const int entry = std::clamp(static_cast<int>(index[0] * 255), 0, indexed->u.indexed.high);
    const unsigned char* lookup = indexed->u.indexed.lookup + static_cast<ptrdiff_t>(entry) * baseSpace->n;
    // Lab entries are stretched to Lab's own ranges: lightness byte 255 becomes 100, and a or b
    // byte 128 becomes 0, byte 0 becomes -128.
    if (baseSpace->type == FZ_COLORSPACE_LAB) {
        base[0] = lookup[0] * 100 / 255.0f;
        base[1] = lookup[1] - 128.0f;
        base[2] = lookup[2] - 128.0f;
        return;
    }
    for (int i = 0; i < baseSpace->n; ++i)
        base[i] = lookup[i] / 255.0f;
}

bool IsColouredType3Glyph(const fz_font* font, int glyph)
{
    // The range test comes before the flags are indexed, as they cover 256 glyphs. A glyph flagged
    // as a mask doesn't count, even if it is flagged for colour too.
    return font != nullptr && font->t3procs != nullptr && font->t3flags != nullptr && glyph >= 0 && glyph < 256 &&
           (font->t3flags[glyph] & FZ_DEVFLAG_COLOR) != 0 && (font->t3flags[glyph] & FZ_DEVFLAG_MASK) == 0;
}

}  // namespace realhost
