/*
 * Composes a plate's label and prepares the font that shows it. The text is decoded from UTF-8
 * into code points, which must be in the layout before it is laid out; the layout then splits them
 * into runs of the label font and outlined glyphs and adds up their widths. The bytes it gathers
 * for the label font decide which glyphs the subset keeps, and that subset replaces the program of
 * the font already added to the PDF. MuPDF failures pass to the caller as MuPDF errors.
 */
#include "realhost/finish/PlateLabel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <set>

#include "realhost/vector/FontSubset.h"
#include "realhost/vector/PlateContentText.h"

namespace realhost {
namespace {

// Whether the label font shows a character as text: its encoding
// (WinAnsi) holds it where it is Latin-1.
bool IsWinAnsi(unsigned codePoint)
{
    // 0x7F to 0x9F are left out because WinAnsi gives those bytes other characters than Latin-1
    // does; for the rest, the code point is itself the byte to write.
    return (codePoint >= 0x20 && codePoint < 0x7F) || (codePoint >= 0xA0 && codePoint <= 0xFF);
}

// Appends the outline of the font's glyph, at a size of one. Throws through
// MuPDF.
void AppendOutline(fz_context* ctx, fz_font* font, int glyph, std::string& out)
{
    // A glyph without an outline leaves `out` as it was; LayOutLabel handles that case.
    fz_path* path = fz_outline_glyph(ctx, font, glyph, fz_identity);
    if (path == nullptr)
        return;
    fz_try(ctx) { WritePath(ctx, out, path, PdfNumber, kShortPathOperators, nullptr); }
    fz_always(ctx) { fz_drop_path(ctx, path); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// The bytes are copied, so `text` may go away; the caller drops the buffer.
fz_buffer* BufferOf(fz_context* ctx, const std::string& text)
{
    return fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

std::string LabelText(const PlateLabel& label)
{
    const std::string separator = " \xC2\xB7 ";  // a middle dot
    std::string text = label.document + separator + "page " + std::to_string(label.page) + separator + label.ink +
                       separator + std::to_string(label.resolution) + " dpi";
    // Screen and time are added with their separators only when present, so an empty one leaves no
    // doubled dot.
    if (!label.screen.empty())
        text += separator + label.screen;
    if (!label.madeAt.empty())
        text += separator + label.madeAt;
    return text;
}

std::string LabelTimeOfNow()
{
    // SOURCE_DATE_EPOCH, the reproducible builds' convention, stands for
    // now, in UTC, so that the same run makes the same plates.
    char text[64];
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        std::tm utc{};
        const auto time = static_cast<std::time_t>(seconds);
        // A value with trailing characters, a negative one or one gmtime_r cannot convert falls
        // through to the clock below.
        if (*end == '\0' && seconds >= 0 && gmtime_r(&time, &utc) != nullptr) {
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
            return text;
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

std::vector<unsigned> CodePointsOf(const std::string& utf8)
{
    std::vector<unsigned> codePoints;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte's high bits give the length: 110 for two bytes, 1110 for three, 11110 for
        // four. A stray continuation byte gets length 1 and is refused by `whole`.
        const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
        // The shifted mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07. For C2 B7, 0xC2
        // gives 2, and 2 << 6 | 0x37 is 0xB7, the middle dot.
        unsigned codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
        bool whole = at + static_cast<std::size_t>(length) <= utf8.size() && (length > 1 || lead < 0x80);
        for (int i = 1; whole && i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(i)]);
            whole = next >> 6 == 2;
            codePoint = codePoint << 6 | (next & 0x3Fu);
        }
        // After a bad sequence only one byte is skipped, so a good character right behind it
        // survives: E2 followed by "A" gives "?" and "A".
        at += whole ? static_cast<std::size_t>(length) : 1;
        codePoints.push_back(whole ? codePoint : '?');
    }
    return codePoints;
}

// The result has its angle brackets and opens with the byte order mark FEFF, by which a PDF reader
// knows UTF-16BE.
std::string Utf16Hex(const std::vector<unsigned>& codePoints)
{
    std::string hex = "<FEFF";
    const auto unit = [&](unsigned value) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
        hex += text;
    };
    for (unsigned codePoint : codePoints) {
        if (codePoint >= 0x10000) {
            // Beyond 16 bits a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, which
            // gives D83D and DE00.
            unit(0xD800 + ((codePoint - 0x10000) >> 10));
            unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            unit(codePoint);
        }
    }
    return hex + ">";
}

// A copy of MuPDF's Helvetica, so that the plate embeds it: MuPDF writes
// its own built-in fonts by name alone.
fz_font* LabelFont(fz_context* ctx)
{
    int size = 0;
    const unsigned char* data = fz_lookup_base14_font(ctx, "Helvetica", &size);
    if (data == nullptr || size <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "no font for the label");
    fz_buffer* copy = fz_new_buffer_from_copied_data(ctx, data, static_cast<std::size_t>(size));
    fz_font* font = nullptr;
    // The font holds its own reference to the buffer, so ours is dropped either way; the caller
    // drops the font.
    fz_try(ctx) { font = fz_new_font_from_buffer(ctx, "Helvetica", copy, 0, 0); }
    fz_always(ctx) { fz_drop_buffer(ctx, copy); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return font;
}

// Pieces and widths are appended to, so `layout` should come with its code points and nothing else
// filled in.
void LayOutLabel(fz_context* ctx, fz_font* font, LabelLayout& layout)
{
    for (unsigned codePoint : layout.codePoints) {
        fz_font* shownBy = font;
        int glyph = 0;
        if (!IsWinAnsi(codePoint)) {
            glyph =
                fz_encode_character_with_fallback(ctx, font, static_cast<int>(codePoint), 0, FZ_LANG_UNSET, &shownBy);
            // No glyph was found, or it is in the label font itself, where no byte of the label's
            // text can reach it.
            if (glyph <= 0 || shownBy == nullptr || shownBy == font) {
                codePoint = '?';
                shownBy = font;
            }
        }
        try {
            if (shownBy == font) {
                glyph = fz_encode_character(ctx, font, static_cast<int>(codePoint));
                // Neighbouring characters of the label font share one piece; a new one starts
                // after an outline. "A", a Japanese character and "B" make three pieces.
                if (layout.pieces.empty() || !layout.pieces.back().outline.empty())
                    layout.pieces.emplace_back();
                layout.pieces.back().winAnsi += static_cast<char>(codePoint);
                layout.winAnsi += static_cast<char>(codePoint);
            } else {
                layout.pieces.emplace_back();
                layout.outlined = true;
            }
        } catch (const std::bad_alloc&) {
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while drawing a plate's label");
        }
        LabelPiece& piece = layout.pieces.back();
        const double ems = fz_advance_glyph(ctx, shownBy, glyph, 0);
        piece.ems += ems;
        layout.ems += ems;
        if (shownBy != font) {
            AppendOutline(ctx, shownBy, glyph, piece.outline);
            // The outline must not stay empty: that is what marks a text piece, and the next
            // character would be joined to this one.
            if (piece.outline.empty())
                piece.outline = " ";  // a blank glyph, as wide as its advance
        }
    }
}

// MuPDF calls every bare CFF program it embeds CID-keyed, and names the
// descriptor by the name it was given: the label's font is a simple font
// of a name-keyed CFF, named as its program names itself, as a preflight
// checks; and its program is `subset` where there is one. Throws through
// MuPDF.
void NameTheLabelFontsProgram(fz_context* ctx, pdf_document* document, pdf_obj* font, const LabelFontSubset& subset)
{
    pdf_obj* descriptor = pdf_dict_get(ctx, font, PDF_NAME(FontDescriptor));
    pdf_obj* program = pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3));
    if (program != nullptr) {
        pdf_dict_put(ctx, program, PDF_NAME(Subtype), PDF_NAME(Type1C));
        if (!subset.program.empty()) {
            fz_buffer* cut = BufferOf(ctx, subset.program);
            fz_try(ctx)
            {
                pdf_update_stream(ctx, document, program, cut, 0);
                // Length1 described the program just replaced.
                pdf_dict_del(ctx, program, PDF_NAME(Length1));
            }
            fz_always(ctx) { fz_drop_buffer(ctx, cut); }
            fz_catch(ctx) { fz_rethrow(ctx); }
        }
    }
    pdf_obj* name = pdf_dict_get(ctx, font, PDF_NAME(BaseFont));
    if (!pdf_is_name(ctx, name))
        return;
    // The tag is added only when the cut program went in, giving a name like "ABCDEF+Helvetica".
    if (program != nullptr && !subset.program.empty()) {
        char tagged[128];
        std::snprintf(tagged, sizeof tagged, "%s+%s", subset.tag.c_str(), pdf_to_name(ctx, name));
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), tagged);
    }
    // Done last, so that the descriptor repeats the name with its tag.
    pdf_dict_put(ctx, descriptor, PDF_NAME(FontName), pdf_dict_get(ctx, font, PDF_NAME(BaseFont)));
}

LabelFontSubset SubsetOfLabelFont(fz_context* ctx, fz_font* font, const std::string& labelBytes)
{
    // Glyph 0 is .notdef, which a font program must have.
    std::set<int> kept = {0};
    for (char byte : labelBytes)
        kept.insert(fz_encode_character(ctx, font, static_cast<unsigned char>(byte)));
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, font->buffer, &data);
    const FontSubset cut = SubsetOfFont(data, size, 0, static_cast<unsigned>(font->glyph_count), kept);
    LabelFontSubset subset;
    // An empty result makes NameTheLabelFontsProgram keep the full program and the untagged name.
    if (cut.kind != FontSubset::Kind::Cff || cut.whole)
        return subset;
    subset.program = cut.program;
    // The tag of a subset's name: six capitals that follow from the glyphs it holds.
    std::uint32_t hash = 2166136261u;
    // The set is sorted and free of duplicates, so labels using the same glyphs get the same tag
    // whatever their order.
    for (int glyph : kept)
        hash = (hash ^ static_cast<std::uint32_t>(glyph)) * 16777619u;
    // Takes base-26 digits, lowest first: a hash of 27 would give "BBAAAA".
    for (int letter = 0; letter < 6; ++letter, hash /= 26)
        subset.tag += static_cast<char>('A' + hash % 26);
    return subset;
}

}  // namespace realhost
