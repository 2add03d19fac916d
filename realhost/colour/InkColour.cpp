#include "realhost/colour/InkColour.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace realhost {

namespace {

// The name of a profiled space: this, then its profile's number.
constexpr char kProfiledName[] = "Profiled ";

}  // namespace

int ProfileOf(fz_context* ctx, fz_colorspace* space)
{
    const char* name = space != nullptr ? fz_colorspace_name(ctx, space) : nullptr;
    if (name == nullptr || std::strncmp(name, kProfiledName, sizeof kProfiledName - 1) != 0)
        return ColourConversion::kDefaultProfile;
    return std::atoi(name + sizeof kProfiledName - 1);
}

fz_colorspace* NewProfiledSpace(fz_context* ctx, ColourConversion::AddedProfile added)
{
    enum fz_colorspace_type type = FZ_COLORSPACE_RGB;
    if (added.source == ColourConversion::Source::Lab)
        type = FZ_COLORSPACE_LAB;
    else if (added.source == ColourConversion::Source::Gray)
        type = FZ_COLORSPACE_GRAY;
    else if (added.source == ColourConversion::Source::Cmyk)
        type = FZ_COLORSPACE_CMYK;
    const std::string name = kProfiledName + std::to_string(added.number);
    return fz_new_colorspace(ctx, type, 0, ComponentsOf(added.source), name.c_str());
}

bool IsColourManaged(fz_context* ctx, fz_colorspace* space)
{
    if (space == nullptr)
        return false;
    const enum fz_colorspace_type type = fz_colorspace_type(ctx, space);
    return type == FZ_COLORSPACE_RGB || type == FZ_COLORSPACE_BGR || type == FZ_COLORSPACE_LAB ||
           ((type == FZ_COLORSPACE_GRAY || type == FZ_COLORSPACE_CMYK) &&
            ProfileOf(ctx, space) != ColourConversion::kDefaultProfile);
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
    default:
        return ColourConversion::Source::Rgb;
    }
}

void ConvertToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* values,
                   int intent, float cmyk[4])
{
    const ColourConversion::Source source = SourceOf(ctx, space);
    float components[4] = {values[0], 0, 0, 0};
    for (int i = 1; i < ComponentsOf(source); ++i)
        components[i] = values[i];
    if (fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR)
        std::swap(components[0], components[2]);
    colours.ConvertColour(source, IntentOfNumber(intent), components, cmyk, ProfileOf(ctx, space));
}

void ConvertSamplesToCmyk(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, int intent,
                          const unsigned char* samples, int stride, bool premultiplied, std::size_t count,
                          unsigned char* packed, unsigned char* cmyk)
{
    const ColourConversion::Source source = SourceOf(ctx, space);
    const int components = ComponentsOf(source);
    const bool bgr = fz_colorspace_type(ctx, space) == FZ_COLORSPACE_BGR;
    for (std::size_t x = 0; x < count; ++x) {
        const unsigned char* pixel = samples + x * stride;
        const int a = premultiplied ? pixel[components] : 255;
        for (int c = 0; c < components; ++c) {
            const int sample = pixel[bgr ? 2 - c : c];
            packed[components * x + c] =
                static_cast<unsigned char>(a == 255 ? sample
                                           : a == 0 ? 0
                                                    : std::min(255, (sample * 255 + a / 2) / a));
        }
    }
    colours.ConvertPixels(source, IntentOfNumber(intent), packed, cmyk, count, ProfileOf(ctx, space));
}

fz_colorspace* IndexedBase(fz_colorspace* indexed) { return indexed->u.indexed.base; }

fz_pixmap* PixelsInBaseSpace(fz_context* ctx, fz_pixmap* decoded)
{
    if (decoded->colorspace == nullptr || decoded->colorspace->type != FZ_COLORSPACE_INDEXED)
        return decoded;
    fz_pixmap* indices = decoded;
    fz_pixmap* expanded = nullptr;
    fz_var(indices);
    fz_var(expanded);
    fz_try(ctx) { expanded = fz_convert_indexed_pixmap_to_base(ctx, indices); }
    fz_always(ctx) { fz_drop_pixmap(ctx, indices); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return expanded;
}

void IndexedColour(fz_colorspace* indexed, const float* index, float* base)
{
    const fz_colorspace* baseSpace = IndexedBase(indexed);
    const int entry = std::clamp(static_cast<int>(index[0] * 255), 0, indexed->u.indexed.high);
    const unsigned char* lookup = indexed->u.indexed.lookup + static_cast<ptrdiff_t>(entry) * baseSpace->n;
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
    return font != nullptr && font->t3procs != nullptr && font->t3flags != nullptr && glyph >= 0 && glyph < 256 &&
           (font->t3flags[glyph] & FZ_DEVFLAG_COLOR) != 0 && (font->t3flags[glyph] & FZ_DEVFLAG_MASK) == 0;
}

}  // namespace realhost
