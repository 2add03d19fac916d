#include "realhost/vector/PlatePdfFonts.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_ADVANCES_H

#include "realhost/vector/CffFontProgram.h"
#include "realhost/vector/FontSubset.h"
#include "realhost/vector/PlateContentText.h"
#include "realhost/vector/PlateGlyphDrawing.h"
#include "realhost/vector/PlatePdfStream.h"
#include "realhost/vector/VectorDeviceCalls.h"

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
    RaisingInMuPdf(ctx, [&] { resource = "F" + std::to_string(++*file.resources); });
    fz_try(ctx) { pdf_dict_puts(ctx, file.fontResources, resource.c_str(), grafted); }
    fz_always(ctx) { pdf_drop_obj(ctx, grafted); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    RaisingInMuPdf(ctx, [&] { fonts.page[font] = resource; });
    return resource;
}

// How far a reader moves on after the glyph in a made font: its width
// there, whole thousandths of the text space as the font's Widths say.
long MadeWidth(fz_context* ctx, fz_font* font, int glyph)
{
    return std::lround(fz_advance_glyph(ctx, font, glyph, 0) * 1000);
}

// The text of a made font's codes of `bytes` each, for extraction: a
// ToUnicode CMap of each code whose glyph the page gave a character.
void AddToUnicode(fz_context* ctx, pdf_document* document, pdf_obj* fontObject, const PlatePdfFonts::MadeFont& font,
                  int bytes)
{
    std::string cmap;
    RaisingInMuPdf(ctx, [&] {
        std::vector<std::string> entries;
        for (std::size_t at = 0; at < font.unicodes.size(); ++at) {
            const int unicode = font.unicodes[at];
            if (unicode <= 0 || unicode > 0x10FFFF || (unicode >= 0xD800 && unicode < 0xE000))
                continue;
            char entry[40];
            if (unicode < 0x10000)
                std::snprintf(entry, sizeof entry, "<%0*X> <%04X>\n", 2 * bytes, font.codes[at], unicode);
            else
                std::snprintf(entry, sizeof entry, "<%0*X> <%04X%04X>\n", 2 * bytes, font.codes[at],
                              0xD800 + ((unicode - 0x10000) >> 10), 0xDC00 + ((unicode - 0x10000) & 0x3FF));
            entries.push_back(entry);
        }
        if (entries.empty())
            return;
        cmap = std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                           "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n") +
               std::string(bytes == 2 ? "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                      : "1 begincodespacerange <00> <FF> endcodespacerange\n");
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
    pdf_dict_put_drop(ctx, fontObject, PDF_NAME(ToUnicode), AddStreamObject(ctx, document, cmap, nullptr));
}

// A simple font of the made font's codes under `resource`: its type, its
// text, and each code's width and the glyph name of `nameOf(code)` in its
// Differences. The font object, held by the file's font resources.
template <typename NameOf>
pdf_obj* AddSimpleFont(fz_context* ctx, const PlatePdfFontFile& file, const PlatePdfFonts::MadeFont& made,
                       pdf_obj* subtype, NameOf nameOf)
{
    pdf_document* document = file.document;
    const int count = static_cast<int>(made.glyphs.size());
    pdf_obj* fontObject = pdf_add_new_dict(ctx, document, 10);
    pdf_dict_puts_drop(ctx, file.fontResources, made.resource.c_str(), fontObject);
    pdf_dict_put(ctx, fontObject, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, fontObject, PDF_NAME(Subtype), subtype);
    AddToUnicode(ctx, document, fontObject, made, 1);
    pdf_dict_put_int(ctx, fontObject, PDF_NAME(FirstChar), 0);
    pdf_dict_put_int(ctx, fontObject, PDF_NAME(LastChar), count - 1);
    pdf_obj* widths = pdf_dict_put_array(ctx, fontObject, PDF_NAME(Widths), count);
    pdf_obj* encoding = pdf_dict_put_dict(ctx, fontObject, PDF_NAME(Encoding), 2);
    pdf_dict_put(ctx, encoding, PDF_NAME(Type), PDF_NAME(Encoding));
    pdf_obj* differences = pdf_dict_put_array(ctx, encoding, PDF_NAME(Differences), 1 + count);
    pdf_array_push_int(ctx, differences, 0);
    for (int code = 0; code < count; ++code) {
        pdf_array_push_real(ctx, widths, made.widths[code]);
        std::string name;
        RaisingInMuPdf(ctx, [&] { name = nameOf(code); });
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
    fz_try(ctx)
    {
        const fz_rect box = GlyphBox(ctx, outline, fontBox);
        RaisingInMuPdf(ctx, [&] {
            PdfNumber(procedure, static_cast<double>(width));
            procedure += "0 ";
            for (float value : {box.x0, box.y0, box.x1, box.y1})
                PdfNumber(procedure, value);
            procedure += "d1\n";
        });
        if (outline != nullptr) {
            WritePath(ctx, procedure, outline, PdfNumber, kShortPathOperators, &fz_identity);
            RaisingInMuPdf(ctx, [&] { procedure += "f\n"; });
        }
        pdf_dict_puts_drop(ctx, procedures, name.c_str(), AddStreamObject(ctx, document, procedure, nullptr));
    }
    fz_always(ctx) { fz_drop_path(ctx, outline); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// A Type 3 font for each 256 glyphs that no program shows: each glyph its
// outline, filled, as the PostScript plate has them.
void AddOutlineFonts(fz_context* ctx, const PlatePdfFontFile& file, fz_font* font,
                     const std::vector<PlatePdfFonts::MadeFont>& made)
{
    for (const PlatePdfFonts::MadeFont& each : made) {
        pdf_obj* fontObject =
            AddSimpleFont(ctx, file, each, PDF_NAME(Type3), [](int code) { return "g" + std::to_string(code); });
        pdf_obj* matrix = pdf_dict_put_array(ctx, fontObject, PDF_NAME(FontMatrix), 6);
        for (float value : {0.001f, 0.0f, 0.0f, 0.001f, 0.0f, 0.0f})
            pdf_array_push_real(ctx, matrix, value);
        pdf_dict_put_dict(ctx, fontObject, PDF_NAME(Resources), 0);
        pdf_obj* procedures =
            pdf_dict_put_dict(ctx, fontObject, PDF_NAME(CharProcs), static_cast<int>(each.glyphs.size()));
        fz_rect fontBox = fz_empty_rect;
        for (std::size_t code = 0; code < each.glyphs.size(); ++code)
            AddGlyphProcedure(ctx, file.document, procedures, "g" + std::to_string(code), font, each.glyphs[code],
                              std::lround(each.widths[code]), fontBox);
        pdf_dict_put_rect(ctx, fontObject, PDF_NAME(FontBBox),
                          fz_is_empty_rect(fontBox) ? fz_rect{0, 0, 0, 0} : fontBox);
    }
}

// A program of a page's font that the plate can hold as the renderer
// draws it: the font's own, one HarfBuzz takes, drawn without a simulated
// bold or italic. Null data when there is none.
struct FontProgram {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    unsigned faceIndex = 0;
    unsigned glyphCount = 0;
    FontSubset::Kind kind = FontSubset::Kind::None;
};

FT_Face FaceOf(fz_font* font) { return static_cast<FT_Face>(font->ft_face); }

// A bare CID-keyed CFF is drawn by CID, not by glyph number.
bool DrawnByCid(FT_Face face)
{
    FT_Bool cidKeyed = 0;
    return !FT_IS_SFNT(face) && FT_Get_CID_Is_Internally_CID_Keyed(face, &cidKeyed) == 0 && cidKeyed;
}

FontProgram ProgramOf(fz_context* ctx, fz_font* font)
{
    FontProgram program;
    if (font->ft_face == nullptr || font->buffer == nullptr || font->flags.fake_bold || font->flags.fake_italic ||
        DrawnByCid(FaceOf(font)))
        return program;
    FT_Face face = FaceOf(font);
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, font->buffer, &data);
    const auto faceIndex = static_cast<unsigned>(face->face_index & 0xFFFF);
    const auto glyphCount = static_cast<unsigned>(face->num_glyphs);
    const FontSubset::Kind kind = SubsetKindOf(data, size, faceIndex, glyphCount);
    if (kind != FontSubset::Kind::None)
        program = {data, size, faceIndex, glyphCount, kind};
    return program;
}

// The code of `glyph` in its program's font, its CID where the program is a
// CID-keyed CFF: false when the renderer cannot load the glyph from the
// program (it draws none), which the program's font then does not show.
bool ProgramCode(fz_font* font, int glyph, unsigned& code)
{
    FT_Face face = FaceOf(font);
    if (!ProgramLoadsGlyph(font, glyph))
        return false;
    code = static_cast<unsigned>(glyph);
    FT_Bool cidKeyed = 0;
    FT_UInt cid = 0;
    if (FT_Get_CID_Is_Internally_CID_Keyed(face, &cidKeyed) == 0 && cidKeyed) {
        if (FT_Get_CID_From_Glyph_Index(face, static_cast<FT_UInt>(glyph), &cid) != 0 || cid > 0xFFFF)
            return false;
        code = cid;
    }
    return true;
}

// The glyph's width in the program's font, in thousandths of the text
// space, and how far the renderer stretches it: a substitute stretched to
// the page's widths is drawn wider or narrower by the page's width over
// the program's, as the renderer draws it.
double ProgramWidth(fz_context* ctx, fz_font* font, int glyph, double& stretch)
{
    stretch = 1;
    if (font->flags.ft_stretch && font->width_table != nullptr) {
        FT_Face face = FaceOf(font);
        FT_Fixed advance = 0;
        FT_Get_Advance(face, static_cast<FT_UInt>(glyph),
                       FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM, &advance);
        const double own = static_cast<double>(advance) * 1000 / face->units_per_EM;
        const double page = glyph < font->width_count ? font->width_table[glyph] : font->width_default;
        if (own > 0 && page > 0) {
            stretch = page / own;
            return own;
        }
    }
    return static_cast<double>(MadeWidth(ctx, font, glyph));
}

// The name of the plate's font of the program: a CFF's own, else the
// font's, of the characters a PDF name is written with plainly.
std::string BaseFontName(fz_context* ctx, fz_font* font)
{
    CffFontProgram program;
    if (CffProgramOf(ctx, font, program))
        return program.name;
    std::string name = fz_font_name(ctx, font);
    for (char& character : name)
        if (character <= ' ' || character > '~' || std::strchr("()<>[]{}/%#", character) != nullptr)
            character = '-';
    return name.empty() ? std::string("Font") : name;
}

// A font descriptor of the program's font, its program `fontFile`.
pdf_obj* AddDescriptor(fz_context* ctx, pdf_document* document, fz_font* font, const std::string& name,
                       pdf_obj* fileKey, pdf_obj* fontFile)
{
    pdf_obj* descriptor = pdf_add_new_dict(ctx, document, 10);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
        pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), name.c_str());
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), 4);
        pdf_dict_put_rect(ctx, descriptor, PDF_NAME(FontBBox),
                          fz_transform_rect(fz_font_bbox(ctx, font), fz_scale(1000, 1000)));
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(ItalicAngle), 0);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Ascent), static_cast<int>(fz_font_ascender(ctx, font) * 1000));
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Descent), static_cast<int>(fz_font_descender(ctx, font) * 1000));
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(CapHeight), 700);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(StemV), 80);
        pdf_dict_put(ctx, descriptor, fileKey, fontFile);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, descriptor);
        fz_rethrow(ctx);
    }
    return descriptor;
}

// The program's font of the glyphs shown by their numbers: a Type 0 font
// by Identity-H over a CIDFont, its codes the glyphs' numbers (or CIDs),
// their widths those the page's text moves by.
void AddCidFont(fz_context* ctx, const PlatePdfFontFile& file, fz_font* font, const std::string& name, bool cff,
                pdf_obj* fontFile, const PlatePdfFonts::MadeFont& made)
{
    pdf_document* document = file.document;
    pdf_obj* fontObject = pdf_add_new_dict(ctx, document, 6);
    pdf_dict_puts_drop(ctx, file.fontResources, made.resource.c_str(), fontObject);
    pdf_dict_put(ctx, fontObject, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, fontObject, PDF_NAME(Subtype), PDF_NAME(Type0));
    pdf_dict_put_name(ctx, fontObject, PDF_NAME(BaseFont), name.c_str());
    pdf_dict_put(ctx, fontObject, PDF_NAME(Encoding), PDF_NAME(Identity_H));
    AddToUnicode(ctx, document, fontObject, made, 2);

    pdf_obj* cidFont = pdf_add_new_dict(ctx, document, 8);
    pdf_array_push_drop(ctx, pdf_dict_put_array(ctx, fontObject, PDF_NAME(DescendantFonts), 1), cidFont);
    pdf_dict_put(ctx, cidFont, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, cidFont, PDF_NAME(Subtype), cff ? PDF_NAME(CIDFontType0) : PDF_NAME(CIDFontType2));
    pdf_dict_put_name(ctx, cidFont, PDF_NAME(BaseFont), name.c_str());
    pdf_obj* system = pdf_dict_put_dict(ctx, cidFont, PDF_NAME(CIDSystemInfo), 3);
    pdf_dict_put_string(ctx, system, PDF_NAME(Registry), "Adobe", 5);
    pdf_dict_put_string(ctx, system, PDF_NAME(Ordering), "Identity", 8);
    pdf_dict_put_int(ctx, system, PDF_NAME(Supplement), 0);
    if (!cff)
        pdf_dict_put(ctx, cidFont, PDF_NAME(CIDToGIDMap), PDF_NAME(Identity));
    // Each code's width, in the order of the codes.
    std::vector<std::pair<unsigned, double>> widths;
    RaisingInMuPdf(ctx, [&] {
        for (std::size_t at = 0; at < made.codes.size(); ++at)
            widths.emplace_back(made.codes[at], made.widths[at]);
        std::sort(widths.begin(), widths.end());
    });
    pdf_obj* widthArray = pdf_dict_put_array(ctx, cidFont, PDF_NAME(W), 2 * static_cast<int>(widths.size()));
    for (const auto& [code, width] : widths) {
        pdf_array_push_int(ctx, widthArray, code);
        pdf_array_push_real(ctx, pdf_array_push_array(ctx, widthArray, 1), width);
    }
    pdf_dict_put_drop(
        ctx, cidFont, PDF_NAME(FontDescriptor),
        AddDescriptor(ctx, document, font, name, cff ? PDF_NAME(FontFile3) : PDF_NAME(FontFile2), fontFile));
}

// The fonts of the font's program, which is written once, cut to the
// glyphs they show: a CIDFont, or a simple font for each 256 glyphs, its
// codes named by the glyphs' names.
void AddProgramFonts(fz_context* ctx, const PlatePdfFontFile& file, fz_font* font, const PlatePdfFonts::Made& made)
{
    pdf_document* document = file.document;
    const FontProgram program = ProgramOf(ctx, font);
    FontSubset subset;
    std::string name;
    RaisingInMuPdf(ctx, [&] {
        std::set<int> kept;
        for (const PlatePdfFonts::MadeFont& each : made.programFonts)
            kept.insert(each.glyphs.begin(), each.glyphs.end());
        subset = SubsetOfFont(program.data, program.size, program.faceIndex, program.glyphCount, kept);
        name = BaseFontName(ctx, font);
    });
    if (subset.kind == FontSubset::Kind::None)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while writing a vector plate");
    const bool cff = subset.kind == FontSubset::Kind::Cff;
    pdf_obj* fileDictionary = nullptr;
    pdf_obj* fontFile = nullptr;
    fz_var(fileDictionary);
    fz_var(fontFile);
    fz_try(ctx)
    {
        fileDictionary = pdf_new_dict(ctx, document, 1);
        if (!cff)
            pdf_dict_put_int(ctx, fileDictionary, PDF_NAME(Length1), static_cast<int64_t>(subset.program.size()));
        else
            pdf_dict_put(ctx, fileDictionary, PDF_NAME(Subtype),
                         made.program == PlatePdfFonts::Made::Program::ById ? PDF_NAME(CIDFontType0C)
                                                                            : PDF_NAME(Type1C));
        fontFile = AddStreamObject(ctx, document, subset.program, fileDictionary);
        if (made.program == PlatePdfFonts::Made::Program::ById) {
            AddCidFont(ctx, file, font, name, cff, fontFile, made.programFonts.front());
        } else {
            for (const PlatePdfFonts::MadeFont& each : made.programFonts) {
                pdf_obj* fontObject = AddSimpleFont(ctx, file, each, PDF_NAME(Type1),
                                                    [&](int code) { return made.names[each.glyphs[code]]; });
                pdf_dict_put_name(ctx, fontObject, PDF_NAME(BaseFont), name.c_str());
                pdf_dict_put_drop(ctx, fontObject, PDF_NAME(FontDescriptor),
                                  AddDescriptor(ctx, document, font, name, PDF_NAME(FontFile3), fontFile));
            }
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, fontFile);
        pdf_drop_obj(ctx, fileDictionary);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// Where `glyph` is in `made`, added with `code` (and the width and text
// given) on first use.
std::size_t PlaceOf(PlatePdfFonts::MadeFont& made, int glyph, unsigned code, double width, int unicode)
{
    const auto known = made.shown.find(glyph);
    if (known != made.shown.end())
        return known->second;
    made.glyphs.push_back(glyph);
    made.codes.push_back(code);
    made.widths.push_back(width);
    made.unicodes.push_back(unicode);
    made.shown.emplace(glyph, made.glyphs.size() - 1);
    return made.glyphs.size() - 1;
}

// The made font that shows the next new glyph of `fonts`, 256 glyphs each.
PlatePdfFonts::MadeFont& FontWithRoom(std::vector<PlatePdfFonts::MadeFont>& fonts, int& resources)
{
    if (fonts.empty() || fonts.back().glyphs.size() == 256)
        fonts.push_back({"F" + std::to_string(++resources), {}, {}, {}, {}, {}});
    return fonts.back();
}

// Where `glyph` is in one of `fonts` of one-byte codes, its code the
// place; added to the last with room on first use.
std::pair<const PlatePdfFonts::MadeFont*, unsigned>
PlaceInSimpleFonts(std::vector<PlatePdfFonts::MadeFont>& fonts, int& resources, int glyph, double width, int unicode)
{
    for (PlatePdfFonts::MadeFont& each : fonts) {
        const auto known = each.shown.find(glyph);
        if (known != each.shown.end())
            return {&each, static_cast<unsigned>(known->second)};
    }
    PlatePdfFonts::MadeFont& each = FontWithRoom(fonts, resources);
    const std::size_t place = PlaceOf(each, glyph, static_cast<unsigned>(each.glyphs.size()), width, unicode);
    return {&each, static_cast<unsigned>(place)};
}

// How the plate shows the glyphs of a font it makes, decided on its first
// glyph: by their names where each finds its glyph alone and a few simple
// fonts hold them all.
PlatePdfFonts::Made FirstMade(fz_context* ctx, fz_font* font)
{
    PlatePdfFonts::Made made;
    const FontProgram program = ProgramOf(ctx, font);
    if (program.kind == FontSubset::Kind::None)
        return made;
    made.program = PlatePdfFonts::Made::Program::ById;
    // By name in a few simple fonts at most: a program of more glyphs is one
    // CIDFont, which a reader loads once, not once for each 256 glyphs.
    constexpr unsigned kMostGlyphsByName = 4 * 256;
    if (program.kind == FontSubset::Kind::Cff && program.glyphCount <= kMostGlyphsByName) {
        made.names = CffGlyphNames(program.data, program.size, program.faceIndex, program.glyphCount);
        if (!made.names.empty())
            made.program = PlatePdfFonts::Made::Program::ByName;
    }
    return made;
}

}  // namespace

PlateGlyphFont FontOfGlyph(fz_context* ctx, const PageFontObjects& pageFonts, PlatePdfFonts& fonts,
                           const PlatePdfFontFile& file, fz_font* font, int glyph, int unicode)
{
    PlateGlyphFont shown;
    if (pageFonts.FontObject(font) != nullptr && pageFonts.Embedded(font)) {
        RaisingInMuPdf(ctx, [&] { shown.code = pageFonts.CodeOf(ctx, font, glyph, unicode); });
        if (shown.code.bytes == 0)
            return {};
        shown.resource = PageFontResource(ctx, pageFonts, fonts, file, font);
        shown.advance = pageFonts.AdvanceOf(ctx, font, shown.code);
        return shown;
    }
    if (font->ft_face == nullptr)
        return {};
    if (fonts.made.find(font) == fonts.made.end())
        RaisingInMuPdf(ctx, [&] { fonts.made.emplace(font, FirstMade(ctx, font)); });
    PlatePdfFonts::Made& made = fonts.made.find(font)->second;
    unsigned code = 0;
    double stretch = 1;
    const bool byProgram = made.program != PlatePdfFonts::Made::Program::None && ProgramCode(font, glyph, code);
    const double width =
        byProgram ? ProgramWidth(ctx, font, glyph, stretch) : static_cast<double>(MadeWidth(ctx, font, glyph));
    RaisingInMuPdf(ctx, [&] {
        if (byProgram && made.program == PlatePdfFonts::Made::Program::ById) {
            if (made.programFonts.empty())
                made.programFonts.push_back({"F" + std::to_string(++*file.resources), {}, {}, {}, {}, {}});
            PlaceOf(made.programFonts.front(), glyph, code, width, unicode);
            shown.resource = made.programFonts.front().resource;
            shown.code = {code, 2};
            return;
        }
        const auto [each, place] = PlaceInSimpleFonts(byProgram ? made.programFonts : made.outlineFonts,
                                                      *file.resources, glyph, width, unicode);
        shown.resource = each->resource;
        shown.code = {place, 1};
    });
    shown.advance = stretch * width / 1000;
    shown.stretch = stretch;
    return shown;
}

void AddMadeFonts(fz_context* ctx, const PlatePdfFonts& fonts, const PlatePdfFontFile& file)
{
    for (const auto& [madeFrom, made] : fonts.made) {
        auto* font = const_cast<fz_font*>(madeFrom);
        if (!made.programFonts.empty())
            AddProgramFonts(ctx, file, font, made);
        AddOutlineFonts(ctx, file, font, made.outlineFonts);
    }
}

}  // namespace realhost
