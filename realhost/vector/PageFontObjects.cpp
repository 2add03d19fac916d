/*
 * Walks a PDF page's resources and keeps each font it meets in fonts_, keyed by the fz_font
 * pointer that MuPDF hands to devices. Load fills the table and takes one reference to each font
 * description in it; Release gives the references back and empties the rest of the state. Between
 * the two, FontObject, Embedded, CodeOf and AdvanceOf are lookups by that pointer, each with a
 * plain answer for a font not in the table. CodeOf builds a font's table from glyphs to codes the
 * first time it is asked about that font.
 */
#include "realhost/vector/PageFontObjects.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace realhost {
namespace {

// Resources nest no deeper than this on any page worth printing; deeper
// ones are left to be drawn otherwise.
constexpr int kDepthLimit = 32;

}  // namespace

void PageFontObjects::Load(fz_context* ctx, pdf_page* page)
{
    if (page == nullptr)
        return;
    document_ = page->doc;
    LoadResources(ctx, page->obj, pdf_page_resources(ctx, page), 0);
    // Appearance streams carry resources of their own, which the walk from the page's dictionary
    // does not reach.
    pdf_obj* annotations = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
    for (int i = 0, n = pdf_array_len(ctx, annotations); i < n; ++i)
        LoadAppearance(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, annotations, i), PDF_NAME(AP)), 0);
}

void PageFontObjects::Release(fz_context* ctx)
{
    for (auto& [font, found] : fonts_)
        pdf_drop_font(ctx, found.font);
    fonts_.clear();
    visited_.clear();
    document_ = nullptr;
}

// An appearance dictionary: its streams, or their states' streams.
void PageFontObjects::LoadAppearance(fz_context* ctx, pdf_obj* appearance, int depth)
{
    // Level 0 is the AP dictionary and level 1 a dictionary of states, so the limit leaves one
    // level to spare and ends a dictionary that holds itself.
    if (depth > 2)
        return;
    for (int i = 0, n = pdf_dict_len(ctx, appearance); i < n; ++i) {
        pdf_obj* entry = pdf_dict_get_val(ctx, appearance, i);
        if (pdf_is_stream(ctx, entry))
            LoadResources(ctx, entry, pdf_dict_get(ctx, entry, PDF_NAME(Resources)), 1);
        else if (pdf_is_dict(ctx, entry))
            LoadAppearance(ctx, entry, depth + 1);
    }
}

void PageFontObjects::LoadResources(fz_context* ctx, pdf_obj* holder, pdf_obj* resources, int depth)
{
    if (!pdf_is_dict(ctx, resources) || depth > kDepthLimit)
        return;
    // Each form, pattern or font, and each resource dictionary, is looked
    // through once: a form's resources are most often a direct dictionary of
    // its own, without a number, and forms that name the next one twice
    // would otherwise be walked once for every path through them.
    for (pdf_obj* object : {holder, resources}) {
        // A direct object has the number 0 and is not recorded; for those the depth limit alone
        // ends the walk.
        const int number = pdf_to_num(ctx, object);
        if (number > 0 && !visited_.insert(number).second)
            return;
    }
    pdf_obj* fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
    for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i) {
        pdf_obj* object = pdf_dict_get_val(ctx, fonts, i);
        if (!pdf_is_dict(ctx, object))
            continue;
        pdf_font_desc* font = pdf_load_font(ctx, document_, resources, object);
        // pdf_load_font returns a reference that must be either kept or dropped. When two font
        // objects yield the same fz_font, the first one stays its object.
        if (font->font == nullptr || fonts_.count(font->font) != 0) {
            pdf_drop_font(ctx, font);
        } else {
            fonts_.emplace(font->font, Found{object, font, {}, false});
        }
        // The glyphs of a Type 3 font are content streams, which may show text in further fonts.
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Subtype)), PDF_NAME(Type3)))
            LoadResources(ctx, object, pdf_dict_get(ctx, object, PDF_NAME(Resources)), depth + 1);
    }
    for (pdf_obj* kind : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
        pdf_obj* entries = pdf_dict_get(ctx, resources, kind);
        for (int i = 0, n = pdf_dict_len(ctx, entries); i < n; ++i) {
            pdf_obj* entry = pdf_dict_get_val(ctx, entries, i);
            LoadResources(ctx, entry, pdf_dict_get(ctx, entry, PDF_NAME(Resources)), depth + 1);
        }
    }
}

pdf_obj* PageFontObjects::FontObject(const fz_font* font) const
{
    const auto found = fonts_.find(font);
    return found == fonts_.end() ? nullptr : found->second.object;
}

bool PageFontObjects::Embedded(const fz_font* font) const
{
    const auto found = fonts_.find(font);
    // A Type 3 font has glyph procedures in place of a font program, and they lie in the font
    // object itself.
    return found != fonts_.end() && (found->second.font->is_embedded || font->t3procs != nullptr);
}

// Every code of the font's encoding, by the codespace's lengths, with the
// glyph it shows: as the interpreter decodes a string.
void PageFontObjects::MapCodes(fz_context* ctx, const Found& found) const
{
    // Set first, so that a font without an encoding is not looked at again.
    found.mapped = true;
    pdf_cmap* encoding = found.font->encoding;
    if (encoding == nullptr)
        return;
    for (int range = 0; range < encoding->codespace_len; ++range) {
        const auto& space = encoding->codespace[range];
        // Only codes of one or two bytes are listed; a glyph reached by longer ones alone gets no
        // code.
        if (space.n < 1 || space.n > 2 || space.high < space.low)
            continue;
        for (unsigned code = space.low; code <= space.high; ++code) {
            const int cid = pdf_lookup_cmap(encoding, code);
            if (cid < 0)
                continue;
            const int glyph = pdf_font_cid_to_gid(ctx, found.font, cid);
            // Codes are appended in rising order within a range, so the front of a list is the
            // lowest code of the first range that shows the glyph.
            found.codesOfGlyph[glyph].push_back({code, space.n});
        }
    }
}

PageFontObjects::Code PageFontObjects::CodeOf(fz_context* ctx, const fz_font* font, int glyph, int unicode) const
{
    const auto found = fonts_.find(font);
    if (found == fonts_.end())
        return {};
    if (!found->second.mapped)
        MapCodes(ctx, found->second);
    const auto codes = found->second.codesOfGlyph.find(glyph);
    if (codes == found->second.codesOfGlyph.end() || codes->second.empty())
        return {};
    pdf_cmap* toUnicode = found->second.font->to_unicode;
    // If codes 32 and 160 both show glyph 3 and ToUnicode maps 160 to the wanted character, 160 is
    // returned; with no match, the first code is.
    if (toUnicode != nullptr && codes->second.size() > 1)
        for (const Code& code : codes->second)
            if (pdf_lookup_cmap(toUnicode, code.value) == unicode)
                return code;
    return codes->second.front();
}

}  // namespace realhost

namespace realhost {

double PageFontObjects::AdvanceOf(fz_context* ctx, const fz_font* font, Code code) const
{
    const auto found = fonts_.find(font);
    if (found == fonts_.end() || found->second.font->encoding == nullptr)
        return 0;
    const int cid = pdf_lookup_cmap(found->second.font->encoding, code.value);
    // Widths are in thousandths of the font size, so 500 gives 0.5. A code without a CID is
    // measured as CID 0.
    return pdf_lookup_hmtx(ctx, found->second.font, cid < 0 ? 0 : cid).w / 1000.0;
}

}  // namespace realhost
