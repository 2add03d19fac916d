#include "realhost/colour/ProfiledSpaces.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

#include "realhost/colour/InkColour.h"

namespace realhost {
namespace {

// Keys that lead away from what the page paints: to its page tree, other
// pages, the document's outline and structure, or annotations' parents.
bool LeadsAway(fz_context* ctx, pdf_obj* key)
{
    static const pdf_obj* const away[] = {PDF_NAME(Parent),  PDF_NAME(P),     PDF_NAME(Popup), PDF_NAME(IRT),
                                          PDF_NAME(Dest),    PDF_NAME(A),     PDF_NAME(AA),    PDF_NAME(Next),
                                          PDF_NAME(Prev),    PDF_NAME(First), PDF_NAME(Last),  PDF_NAME(Kids),
                                          PDF_NAME(Metadata)};
    for (const pdf_obj* name : away)
        if (pdf_name_eq(ctx, key, const_cast<pdf_obj*>(name)))
            return true;
    return false;
}

// What a colour space array brings: 0 none, else its kind.
enum class Profiled { None, IccBased, CalRgb, CalGray };

Profiled KindOf(fz_context* ctx, pdf_obj* array)
{
    if (!pdf_is_array(ctx, array) || pdf_array_len(ctx, array) < 2)
        return Profiled::None;
    pdf_obj* name = pdf_array_get(ctx, array, 0);
    if (pdf_name_eq(ctx, name, PDF_NAME(ICCBased)))
        return Profiled::IccBased;
    if (pdf_name_eq(ctx, name, PDF_NAME(CalRGB)))
        return Profiled::CalRgb;
    if (pdf_name_eq(ctx, name, PDF_NAME(CalGray)))
        return Profiled::CalGray;
    return Profiled::None;
}

// A Separation or DeviceN colour space array: its inks may be mapped.
bool NamesInks(fz_context* ctx, pdf_obj* array)
{
    if (!pdf_is_array(ctx, array) || pdf_array_len(ctx, array) < 4)
        return false;
    pdf_obj* name = pdf_array_get(ctx, array, 0);
    return pdf_name_eq(ctx, name, PDF_NAME(Separation)) || pdf_name_eq(ctx, name, PDF_NAME(DeviceN));
}

void ReadNumbers(fz_context* ctx, pdf_obj* array, float* values, int count)
{
    if (pdf_array_len(ctx, array) != count)
        return;
    for (int i = 0; i < count; ++i)
        values[i] = pdf_array_get_real(ctx, array, i);
}

// The profile of the colour space `array` of kind `kind`, added to
// `colours`; nothing when it brings none that can be used.
std::optional<ColourConversion::AddedProfile> ProfileOfSpace(fz_context* ctx, pdf_obj* array, Profiled kind,
                                                             const ColourConversion& colours)
{
    pdf_obj* parameters = pdf_array_get(ctx, array, 1);
    if (kind == Profiled::IccBased) {
        if (!pdf_is_stream(ctx, parameters))
            return std::nullopt;
        const int components = pdf_dict_get_int(ctx, parameters, PDF_NAME(N));
        // CMYK keeps its numbers unless it is to convert.
        if (components != 1 && components != 3 && !(components == 4 && colours.embeddedCmykConverted()))
            return std::nullopt;
        fz_buffer* profile = nullptr;
        std::optional<ColourConversion::AddedProfile> added;
        fz_var(profile);
        fz_try(ctx)
        {
            profile = pdf_load_stream(ctx, parameters);
            unsigned char* data = nullptr;
            const std::size_t size = fz_buffer_storage(ctx, profile, &data);
            added = colours.AddProfile(data, size, components);
        }
        fz_always(ctx) { fz_drop_buffer(ctx, profile); }
        fz_catch(ctx)
        {
            // A profile that cannot be read leaves the space as MuPDF reads it.
            fz_rethrow_if(ctx, FZ_ERROR_MEMORY);
            fz_rethrow_if(ctx, FZ_ERROR_ABORT);
            return std::nullopt;
        }
        return added;
    }
    if (!pdf_is_dict(ctx, parameters))
        return std::nullopt;
    ColourConversion::Calibrated space;
    space.gray = kind == Profiled::CalGray;
    ReadNumbers(ctx, pdf_dict_get(ctx, parameters, PDF_NAME(WhitePoint)), space.whitePoint.data(), 3);
    pdf_obj* gamma = pdf_dict_get(ctx, parameters, PDF_NAME(Gamma));
    if (space.gray) {
        if (pdf_is_number(ctx, gamma))
            space.gamma[0] = pdf_to_real(ctx, gamma);
    } else {
        ReadNumbers(ctx, gamma, space.gamma.data(), 3);
        ReadNumbers(ctx, pdf_dict_get(ctx, parameters, PDF_NAME(Matrix)), space.matrix.data(), 9);
    }
    return colours.AddCalibrated(space);
}

}  // namespace

void ProfiledSpaces::Prepare(fz_context* ctx, pdf_obj* page, const ColourConversion& colours)
{
    // Each entry of a dictionary or array that may be a colour space, as it
    // stands there: MuPDF looks a colour space up in its store by that.
    std::vector<pdf_obj*> entries;
    std::unordered_set<pdf_obj*> seen;
    // The Separation and DeviceN spaces whose inks the mapping may move, as
    // (entry, array): mapped once the walk has put their alternates' profiles.
    std::vector<std::pair<pdf_obj*, pdf_obj*>> inkSpaces;
    const bool mapsInks = !colours.inkMapping().empty();
    bool outOfMemory = false;
    try {
        entries.push_back(pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)));
        entries.push_back(pdf_dict_get(ctx, page, PDF_NAME(Group)));
        entries.push_back(pdf_dict_get(ctx, page, PDF_NAME(Annots)));
        while (!entries.empty() && seen.size() < kMostObjects) {
            pdf_obj* entry = entries.back();
            entries.pop_back();
            pdf_obj* object = pdf_resolve_indirect(ctx, entry);
            if (object == nullptr || (!pdf_is_dict(ctx, object) && !pdf_is_array(ctx, object)))
                continue;
            const Profiled kind = KindOf(ctx, object);
            if (kind != Profiled::None) {
                // MuPDF's throws pass through here; our own allocations do
                // not throw inside its frames.
                Put(ctx, entry, object, static_cast<int>(kind), colours);
                continue;
            }
            if (mapsInks && NamesInks(ctx, object))
                inkSpaces.emplace_back(entry, object);
            if (!seen.insert(object).second)
                continue;
            if (pdf_is_array(ctx, object)) {
                for (int i = 0, count = pdf_array_len(ctx, object); i < count; ++i)
                    entries.push_back(pdf_array_get(ctx, object, i));
                continue;
            }
            for (int i = 0, count = pdf_dict_len(ctx, object); i < count; ++i)
                if (!LeadsAway(ctx, pdf_dict_get_key(ctx, object, i)))
                    entries.push_back(pdf_dict_get_val(ctx, object, i));
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while reading colour spaces");
    for (const auto& [entry, array] : inkSpaces)
        PutMapped(ctx, entry, array, colours);
}

void ProfiledSpaces::PutMapped(fz_context* ctx, pdf_obj* entry, pdf_obj* array, const ColourConversion& colours)
{
    if (fz_colorspace* stored = static_cast<fz_colorspace*>(pdf_find_item(ctx, fz_drop_colorspace_imp, entry))) {
        const bool ours = DocumentSpaceOf(stored) != nullptr;
        fz_drop_colorspace(ctx, stored);
        if (ours)
            return;
        // MuPDF's own reading, from a page read before: ours stands in its place.
        pdf_remove_item(ctx, fz_drop_colorspace_imp, entry);
    }
    auto found = made_.find(array);
    if (found == made_.end()) {
        fz_colorspace* own = nullptr;
        fz_colorspace* mapped = nullptr;
        fz_var(own);
        fz_var(mapped);
        fz_try(ctx)
        {
            own = pdf_load_colorspace(ctx, entry);
            // Loading put the document's own reading into the store.
            pdf_remove_item(ctx, fz_drop_colorspace_imp, entry);
            mapped = NewMappedInkSpace(ctx, own, colours.inkMapping());
        }
        fz_always(ctx) { fz_drop_colorspace(ctx, own); }
        fz_catch(ctx)
        {
            // A colour space that cannot be read fails where the page uses it.
            fz_rethrow_if(ctx, FZ_ERROR_MEMORY);
            fz_rethrow_if(ctx, FZ_ERROR_ABORT);
            mapped = nullptr;
        }
        found = Keep(ctx, array, mapped);
    }
    if (found->second != nullptr)
        pdf_store_item(ctx, entry, found->second, 1000);
}

void ProfiledSpaces::Put(fz_context* ctx, pdf_obj* entry, pdf_obj* array, int kind, const ColourConversion& colours)
{
    if (fz_colorspace* stored = static_cast<fz_colorspace*>(pdf_find_item(ctx, fz_drop_colorspace_imp, entry))) {
        fz_drop_colorspace(ctx, stored);
        return;
    }
    auto found = made_.find(array);
    if (found == made_.end()) {
        fz_colorspace* space = nullptr;
        if (const auto added = ProfileOfSpace(ctx, array, static_cast<Profiled>(kind), colours))
            space = NewProfiledSpace(ctx, *added);
        found = Keep(ctx, array, space);
    }
    if (found->second != nullptr)
        pdf_store_item(ctx, entry, found->second, 1000);
}

ProfiledSpaces::Made::iterator ProfiledSpaces::Keep(fz_context* ctx, pdf_obj* array, fz_colorspace* space)
{
    Made::iterator kept = made_.end();
    try {
        kept = made_.emplace(array, space).first;
    } catch (const std::bad_alloc&) {
        kept = made_.end();
    }
    if (kept == made_.end()) {
        fz_drop_colorspace(ctx, space);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while reading colour spaces");
    }
    pdf_keep_obj(ctx, array);
    return kept;
}

void ProfiledSpaces::Release(fz_context* ctx)
{
    for (auto& [array, space] : made_) {
        fz_drop_colorspace(ctx, space);
        pdf_drop_obj(ctx, array);
    }
    made_.clear();
}

}  // namespace realhost
