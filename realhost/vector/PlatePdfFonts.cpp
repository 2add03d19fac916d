#include "realhost/vector/PlatePdfFonts.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "realhost/vector/CffFontProgram.h"
#include "realhost/vector/CffSubset.h"
#include "realhost/vector/PlateGlyphDrawing.h"
#include "realhost/vector/VectorDeviceCalls.h"
#include "realhost/vector/VectorPlatePdfText.h"

namespace realhost {
namespace {

// The page's own font, grafted into the plate's file on first use.
std::string PageFontResource(fz_context* ctx, const PageFontObjects& pageFonts, PlatePdfFonts& fonts,
                             const PlatePdfFontFile& file, const fz_font* font)
{
    const auto known = fonts.page.find(font);
    if (known != fonts.page.end())
        return known->second;
    std::string resource;
    pdf_obj* grafted = pdf_graft_mapped_object(ctx, file.graft, pageFonts.FontObject(font));
    Append(ctx, [&] { resource = "F" + std::to_string(++*file.resources); });
    fz_try(ctx) { pdf_dict_puts(ctx, file.fontResources, resource.c_str(), grafted); }
    fz_always(ctx) { pdf_drop_obj(ctx, grafted); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    Append(ctx, [&] { fonts.page[font] = resource; });
    return resource;
}

// How far a reader moves on after the glyph in a made font: its width
// there, whole thousandths of the text space as the font's Widths say.
long MadeWidth(fz_context* ctx, fz_font* font, int glyph)
{
    return std::lround(fz_advance_glyph(ctx, font, glyph, 0) * 1000);
}

// The text of a made font's codes, for extraction: a ToUnicode CMap of
// each code whose glyph the page gave a character.
void AddToUnicode(fz_context* ctx, pdf_document* document, pdf_obj* fontObject, const PlatePdfFonts::MadeFont& font)
{
    std::string cmap;
    Append(ctx, [&] {
        std::vector<std::string> entries;
        for (std::size_t code = 0; code < font.unicodes.size(); ++code) {
            const int unicode = font.unicodes[code];
            if (unicode <= 0 || unicode > 0x10FFFF || (unicode >= 0xD800 && unicode < 0xE000))
                continue;
            char entry[40];
            if (unicode < 0x10000)
                std::snprintf(entry, sizeof entry, "<%02X> <%04X>\n", static_cast<unsigned>(code), unicode);
            else
                std::snprintf(entry, sizeof entry, "<%02X> <%04X%04X>\n", static_cast<unsigned>(code),
                              0xD800 + ((unicode - 0x10000) >> 10), 0xDC00 + ((unicode - 0x10000) & 0x3FF));
            entries.push_back(entry);
        }
        if (entries.empty())
            return;
        cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
               "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
               "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
               "1 begincodespacerange <00> <FF> endcodespacerange\n";
        for (std::size_t at = 0; at < entries.size(); at += 100) {
            const std::size_t count = std::min<std::size_t>(100, entries.size() - at);
            cmap += std::to_string(count) + " beginbfchar\n";
            for (std::size_t i = at; i < at + count; ++i)
                cmap += entries[i];
            cmap += "endbfchar\n";
        }
        cmap += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    });
    if (cmap.empty())
        return;
    fz_buffer* data =
        fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
    fz_try(ctx)
    {
        pdf_dict_put_drop(ctx, fontObject, PDF_NAME(ToUnicode), pdf_add_stream(ctx, document, data, nullptr, 0));
    }
    fz_always(ctx) { fz_drop_buffer(ctx, data); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// A simple font of the made font's codes under `resource`: its type, its
// text, and each code's width and the glyph name of `nameOf(code)` in its
// Differences. The font object, held by the file's font resources.
template <typename NameOf>
pdf_obj* AddSimpleFont(fz_context* ctx, const PlatePdfFontFile& file, const PlatePdfFonts::MadeFont& made,
                       fz_font* font, pdf_obj* subtype, NameOf nameOf)
{
    pdf_document* document = file.document;
    const int count = static_cast<int>(made.glyphs.size());
    pdf_obj* fontObject = pdf_add_new_dict(ctx, document, 10);
    pdf_dict_puts_drop(ctx, file.fontResources, made.resource.c_str(), fontObject);
    pdf_dict_put(ctx, fontObject, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, fontObject, PDF_NAME(Subtype), subtype);
    AddToUnicode(ctx, document, fontObject, made);
    pdf_dict_put_int(ctx, fontObject, PDF_NAME(FirstChar), 0);
    pdf_dict_put_int(ctx, fontObject, PDF_NAME(LastChar), count - 1);
    pdf_obj* widths = pdf_dict_put_array(ctx, fontObject, PDF_NAME(Widths), count);
    pdf_obj* encoding = pdf_dict_put_dict(ctx, fontObject, PDF_NAME(Encoding), 2);
    pdf_dict_put(ctx, encoding, PDF_NAME(Type), PDF_NAME(Encoding));
    pdf_obj* differences = pdf_dict_put_array(ctx, encoding, PDF_NAME(Differences), 1 + count);
    pdf_array_push_int(ctx, differences, 0);
    for (int code = 0; code < count; ++code) {
        pdf_array_push_int(ctx, widths, MadeWidth(ctx, font, made.glyphs[code]));
        std::string name;
        Append(ctx, [&] { name = nameOf(code); });
        pdf_array_push_name(ctx, differences, name.c_str());
    }
    return fontObject;
}

// The procedure of one glyph of a font of outlines, under `name`, in
// thousandths of an em; `fontBox` grows to hold it.
void AddGlyphProcedure(fz_context* ctx, pdf_document* document, pdf_obj* procedures, const std::string& name,
                       fz_font* font, int glyph, long width, fz_rect& fontBox)
{
    std::string procedure;
    fz_path* outline = fz_outline_glyph(ctx, font, glyph, fz_scale(1000, 1000));
    fz_buffer* data = nullptr;
    fz_var(data);
    fz_try(ctx)
    {
        const fz_rect box = GlyphBox(ctx, outline, fontBox);
        Append(ctx, [&] {
            Number(procedure, static_cast<double>(width));
            procedure += "0 ";
            for (float value : {box.x0, box.y0, box.x1, box.y1})
                Number(procedure, value);
            procedure += "d1\n";
        });
        if (outline != nullptr) {
            WritePath(ctx, procedure, outline, fz_identity);
            Append(ctx, [&] { procedure += "f\n"; });
        }
        data = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(procedure.data()),
                                              procedure.size());
        pdf_dict_puts_drop(ctx, procedures, name.c_str(), pdf_add_stream(ctx, document, data, nullptr, 0));
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, data);
        fz_drop_path(ctx, outline);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// A Type 3 font for each 256 glyphs whose program is not a CFF: each
// glyph its outline, filled, as the PostScript plate has them.
void AddOutlineFonts(fz_context* ctx, const PlatePdfFontFile& file, fz_font* font,
                     const std::vector<PlatePdfFonts::MadeFont>& made)
{
    for (const PlatePdfFonts::MadeFont& each : made) {
        pdf_obj* fontObject =
            AddSimpleFont(ctx, file, each, font, PDF_NAME(Type3), [](int code) { return "g" + std::to_string(code); });
        pdf_obj* matrix = pdf_dict_put_array(ctx, fontObject, PDF_NAME(FontMatrix), 6);
        for (float value : {0.001f, 0.0f, 0.0f, 0.001f, 0.0f, 0.0f})
            pdf_array_push_real(ctx, matrix, value);
        pdf_dict_put_dict(ctx, fontObject, PDF_NAME(Resources), 0);
        pdf_obj* procedures =
            pdf_dict_put_dict(ctx, fontObject, PDF_NAME(CharProcs), static_cast<int>(each.glyphs.size()));
        fz_rect fontBox = fz_empty_rect;
        for (std::size_t code = 0; code < each.glyphs.size(); ++code) {
            const int glyph = each.glyphs[code];
            AddGlyphProcedure(ctx, file.document, procedures, "g" + std::to_string(code), font, glyph,
                              MadeWidth(ctx, font, glyph), fontBox);
        }
        pdf_dict_put_rect(ctx, fontObject, PDF_NAME(FontBBox),
                          fz_is_empty_rect(fontBox) ? fz_rect{0, 0, 0, 0} : fontBox);
    }
}

// A simple Type 1C font for each 256 glyphs of the font's CFF program, its
// codes named by the glyphs' names.
void AddCffFonts(fz_context* ctx, const PlatePdfFontFile& file, fz_font* font, const CffFontProgram& program,
                 const std::vector<PlatePdfFonts::MadeFont>& made)
{
    pdf_document* document = file.document;
    fz_buffer* data = nullptr;
    pdf_obj* fileDictionary = nullptr;
    pdf_obj* fontFile = nullptr;
    fz_var(data);
    fz_var(fileDictionary);
    fz_var(fontFile);
    // The program with the plate's glyphs only, else whole.
    std::string subset;
    Append(ctx, [&] {
        std::set<int> shown;
        for (const PlatePdfFonts::MadeFont& each : made)
            shown.insert(each.glyphs.begin(), each.glyphs.end());
        subset = CffWithGlyphs(program.data, program.size, shown);
    });
    fz_try(ctx)
    {
        data = subset.empty() ? fz_new_buffer_from_copied_data(ctx, program.data, program.size)
                              : fz_new_buffer_from_copied_data(
                                    ctx, reinterpret_cast<const unsigned char*>(subset.data()), subset.size());
        fileDictionary = pdf_new_dict(ctx, document, 1);
        pdf_dict_put(ctx, fileDictionary, PDF_NAME(Subtype), PDF_NAME(Type1C));
        fontFile = pdf_add_stream(ctx, document, data, fileDictionary, 0);
        for (const PlatePdfFonts::MadeFont& each : made) {
            pdf_obj* descriptor = pdf_add_new_dict(ctx, document, 10);
            pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
            pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), program.name.c_str());
            pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), 4);
            pdf_dict_put_rect(ctx, descriptor, PDF_NAME(FontBBox),
                              fz_transform_rect(fz_font_bbox(ctx, font), fz_scale(1000, 1000)));
            pdf_dict_put_int(ctx, descriptor, PDF_NAME(ItalicAngle), 0);
            pdf_dict_put_int(ctx, descriptor, PDF_NAME(Ascent), static_cast<int>(fz_font_ascender(ctx, font) * 1000));
            pdf_dict_put_int(ctx, descriptor, PDF_NAME(Descent), static_cast<int>(fz_font_descender(ctx, font) * 1000));
            pdf_dict_put_int(ctx, descriptor, PDF_NAME(CapHeight), 700);
            pdf_dict_put_int(ctx, descriptor, PDF_NAME(StemV), 80);
            pdf_dict_put(ctx, descriptor, PDF_NAME(FontFile3), fontFile);

            pdf_obj* fontObject = AddSimpleFont(ctx, file, each, font, PDF_NAME(Type1), [&](int code) {
                const std::string name = CffGlyphName(ctx, font, each.glyphs[code]);
                return name.empty() ? std::string(".notdef") : name;
            });
            pdf_dict_put_name(ctx, fontObject, PDF_NAME(BaseFont), program.name.c_str());
            pdf_dict_put_drop(ctx, fontObject, PDF_NAME(FontDescriptor), descriptor);
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, fontFile);
        pdf_drop_obj(ctx, fileDictionary);
        fz_drop_buffer(ctx, data);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

PlateGlyphFont FontOfGlyph(fz_context* ctx, const PageFontObjects& pageFonts, PlatePdfFonts& fonts,
                           const PlatePdfFontFile& file, fz_font* font, int glyph, int unicode)
{
    PlateGlyphFont shown;
    if (pageFonts.FontObject(font) != nullptr && pageFonts.Embedded(font)) {
        Append(ctx, [&] { shown.code = pageFonts.CodeOf(ctx, font, glyph, unicode); });
        if (shown.code.bytes == 0)
            return {};
        shown.resource = PageFontResource(ctx, pageFonts, fonts, file, font);
        shown.advance = pageFonts.AdvanceOf(ctx, font, shown.code);
        return shown;
    }
    // A font of the CFF program, else of the glyphs' outlines.
    if (font->ft_face == nullptr)
        return {};
    Append(ctx, [&] {
        std::vector<PlatePdfFonts::MadeFont>& made = fonts.made[font];
        for (const auto& madeFont : made) {
            const auto at = std::find(madeFont.glyphs.begin(), madeFont.glyphs.end(), glyph);
            if (at != madeFont.glyphs.end()) {
                shown.code = {static_cast<unsigned>(at - madeFont.glyphs.begin()), 1};
                shown.resource = madeFont.resource;
                return;
            }
        }
        if (made.empty() || made.back().glyphs.size() == 256)
            made.push_back({"F" + std::to_string(++*file.resources), {}, {}});
        made.back().glyphs.push_back(glyph);
        made.back().unicodes.push_back(unicode);
        shown.code = {static_cast<unsigned>(made.back().glyphs.size() - 1), 1};
        shown.resource = made.back().resource;
    });
    shown.advance = static_cast<double>(MadeWidth(ctx, font, glyph)) / 1000;
    return shown;
}

void AddMadeFonts(fz_context* ctx, const PlatePdfFonts& fonts, const PlatePdfFontFile& file)
{
    for (const auto& [madeFrom, made] : fonts.made) {
        auto* font = const_cast<fz_font*>(madeFrom);
        CffFontProgram program;
        if (CffProgramOf(ctx, font, program))
            AddCffFonts(ctx, file, font, program, made);
        else
            AddOutlineFonts(ctx, file, font, made);
    }
}

}  // namespace realhost
