#include "realhost/finish/FinishedPlate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <set>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "realhost/finish/PlatePolarity.h"
#include "realhost/vector/FontSubset.h"
#include "realhost/vector/PlateContentText.h"

namespace realhost {
namespace {

struct Box {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    Box Moved(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    bool operator==(const Box&) const = default;
};

// What finishing reads of the plate's page before it draws.
struct PlatePage {
    Box media;
    std::optional<Box> trim;
    std::optional<Box> bleed;
    std::optional<Box> art;
};

// The label font's program cut to the label's glyphs, and the tag of its
// name that says it is a subset; empty when HarfBuzz cannot cut it.
struct LabelFontSubset {
    std::string program;
    std::string tag;  // "ABCDEF"
};

// The code points of UTF-8 text; a byte that starts no whole character is
// a question mark.
std::vector<unsigned> CodePointsOf(const std::string& utf8)
{
    std::vector<unsigned> codePoints;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
        unsigned codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
        bool whole = at + static_cast<std::size_t>(length) <= utf8.size() && (length > 1 || lead < 0x80);
        for (int i = 1; whole && i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(i)]);
            whole = next >> 6 == 2;
            codePoint = codePoint << 6 | (next & 0x3Fu);
        }
        at += whole ? static_cast<std::size_t>(length) : 1;
        codePoints.push_back(whole ? codePoint : '?');
    }
    return codePoints;
}

// Whether the label font shows a character as text: its encoding
// (WinAnsi) holds it where it is Latin-1.
bool IsWinAnsi(unsigned codePoint)
{
    return (codePoint >= 0x20 && codePoint < 0x7F) || (codePoint >= 0xA0 && codePoint <= 0xFF);
}

// The text as a PDF text string of UTF-16BE in hexadecimal.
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
            unit(0xD800 + ((codePoint - 0x10000) >> 10));
            unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            unit(codePoint);
        }
    }
    return hex + ">";
}

// The label as it is drawn: runs of text in the label font, and between
// them the glyphs it lacks as outlines of MuPDF's fallback fonts (CJK and
// others), so that a plate whose ink has a Japanese name names it; each
// piece's outline at a size of one, its origin at 0, 0.
struct LabelPiece {
    std::string winAnsi;  // text
    std::string outline;  // else a glyph's path
    double ems = 0;
};
struct LabelLayout {
    std::vector<LabelPiece> pieces;
    std::string winAnsi;  // all its text, for the font's subset
    double ems = 0;
    bool outlined = false;
    std::vector<unsigned> codePoints;
};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::abs(value) < 0.0005 ? 0.0 : value);
    std::string number = text;
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    return number;
}

// A PDF literal string of bytes.
std::string PdfLiteral(const std::string& bytes)
{
    std::string literal = "(";
    for (char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '(' || byte == ')' || byte == '\\')
            literal += '\\';
        if (value >= 0x80) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", value);
            literal += octal;
        } else {
            literal += byte;
        }
    }
    return literal + ")";
}

// The marks in content stream operators, on the grown page.
class MarksDrawing {
public:
    void Line(double x0, double y0, double x1, double y1)
    {
        text_ += Number(x0) + " " + Number(y0) + " m " + Number(x1) + " " + Number(y1) + " l S\n";
    }
    void Circle(double cx, double cy, double r)
    {
        // Four quarter arcs of cubic Beziers.
        const double k = 0.5523 * r;
        text_ += Number(cx + r) + " " + Number(cy) + " m ";
        text_ += Number(cx + r) + " " + Number(cy + k) + " " + Number(cx + k) + " " + Number(cy + r) + " " +
                 Number(cx) + " " + Number(cy + r) + " c ";
        text_ += Number(cx - k) + " " + Number(cy + r) + " " + Number(cx - r) + " " + Number(cy + k) + " " +
                 Number(cx - r) + " " + Number(cy) + " c ";
        text_ += Number(cx - r) + " " + Number(cy - k) + " " + Number(cx - k) + " " + Number(cy - r) + " " +
                 Number(cx) + " " + Number(cy - r) + " c ";
        text_ += Number(cx + k) + " " + Number(cy - r) + " " + Number(cx + r) + " " + Number(cy - k) + " " +
                 Number(cx + r) + " " + Number(cy) + " c h S\n";
    }
    // A patch of `ink` (0 to 1) of the plate's ink: gray is 1 - ink.
    void Patch(double x, double y, double width, double height, double ink)
    {
        text_ += Number(1 - ink) + " g " + Number(x) + " " + Number(y) + " " + Number(width) + " " + Number(height) +
                 " re f\n";
    }
    void Text(double x, double y, double size, const std::string& bytes)
    {
        text_ += "0 g BT /Label " + Number(size) + " Tf " + Number(x) + " " + Number(y) + " Td " + PdfLiteral(bytes) +
                 " Tj ET\n";
    }
    void Raw(const std::string& operators) { text_ += operators; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Where the marks go, measured from the artwork's edge: fixed sizes in a
// slug of kDefaultSlug points or wider, scaled down with a narrower one.
struct MarkSizes {
    explicit MarkSizes(double slug) : scale(std::min(1.0, slug / PlateFinishing::kDefaultSlug)) { }
    double scale;
    double Gap() const { return 3 * scale; }  // between the artwork and a crop mark
    double CropLength() const { return 15 * scale; }
    double TargetCentre() const { return 14 * scale; }
    double TargetRadius() const { return 5 * scale; }
    double OuterBand() const { return 25 * scale; }  // where the label and the colour bar begin
    double LabelSize() const { return 6 * scale; }
    double PatchSize() const { return 9 * scale; }
};

void DrawCropMarks(MarksDrawing& drawing, const Box& artwork, const Box& corners, double length, double gap)
{
    for (double x : {corners.x0, corners.x1}) {
        drawing.Line(x, artwork.y1 + gap, x, artwork.y1 + gap + length);
        drawing.Line(x, artwork.y0 - gap, x, artwork.y0 - gap - length);
    }
    for (double y : {corners.y0, corners.y1}) {
        drawing.Line(artwork.x0 - gap, y, artwork.x0 - gap - length, y);
        drawing.Line(artwork.x1 + gap, y, artwork.x1 + gap + length, y);
    }
}

void DrawTarget(MarksDrawing& drawing, double cx, double cy, double r)
{
    drawing.Circle(cx, cy, r);
    drawing.Circle(cx, cy, r / 2);
    drawing.Line(cx - 1.5 * r, cy, cx + 1.5 * r, cy);
    drawing.Line(cx, cy - 1.5 * r, cx, cy + 1.5 * r);
}

// The pairs of process inks whose overprints the colour bar shows, in the
// order of its patches.
constexpr const char* kProcessPairs[][2] = {{"Cyan", "Magenta"},   {"Cyan", "Yellow"},   {"Cyan", "Black"},
                                            {"Magenta", "Yellow"}, {"Magenta", "Black"}, {"Yellow", "Black"}};

std::string MarksContent(const PlatePage& page, double slug, const PlateFinishing& finishing, const PlateLabel& label,
                         const LabelLayout& labelLayout)
{
    const MarkSizes sizes(slug);
    const Box artwork = page.media.Moved(slug - page.media.x0, slug - page.media.y0);
    const auto onSheet = [&](const std::optional<Box>& box) {
        return box ? std::optional<Box>(box->Moved(slug - page.media.x0, slug - page.media.y0)) : std::nullopt;
    };
    const Box trim = onSheet(page.trim).value_or(artwork);
    const std::optional<Box> bleed = onSheet(page.bleed);
    MarksDrawing drawing;
    if (finishing.marks.contains(PrinterMark::Crop)) {
        DrawCropMarks(drawing, artwork, trim, sizes.CropLength(), sizes.Gap());
        if (bleed && *bleed != trim)
            DrawCropMarks(drawing, artwork, *bleed, sizes.CropLength() / 2, sizes.Gap());
    }
    if (finishing.marks.contains(PrinterMark::Registration)) {
        const double middleX = (artwork.x0 + artwork.x1) / 2;
        const double middleY = (artwork.y0 + artwork.y1) / 2;
        const double centre = sizes.TargetCentre();
        const double r = sizes.TargetRadius();
        DrawTarget(drawing, middleX, artwork.y1 + centre, r);
        DrawTarget(drawing, middleX, artwork.y0 - centre, r);
        DrawTarget(drawing, artwork.x0 - centre, middleY, r);
        DrawTarget(drawing, artwork.x1 + centre, middleY, r);
    }
    if (finishing.marks.contains(PrinterMark::Label) && labelLayout.ems > 0) {
        // Along the top, above the crop marks and the target, as wide as the
        // artwork: a label too long for it is set smaller. Where glyphs are
        // outlines, the label's text goes with it for a reader to find.
        const double size = std::min(sizes.LabelSize(), artwork.Width() / labelLayout.ems);
        double x = artwork.x0;
        const double y = artwork.y1 + sizes.OuterBand() + sizes.scale;
        if (labelLayout.outlined)
            drawing.Raw("/Span << /ActualText " + Utf16Hex(labelLayout.codePoints) + " >> BDC\n");
        for (const LabelPiece& piece : labelLayout.pieces) {
            if (!piece.winAnsi.empty())
                drawing.Text(x, y, size, piece.winAnsi);
            else
                drawing.Raw("q 0 g " + Number(size) + " 0 0 " + Number(size) + " " + Number(x) + " " + Number(y) +
                            " cm\n" + piece.outline + "f Q\n");
            x += piece.ems * size;
        }
        if (labelLayout.outlined)
            drawing.Raw("EMC\n");
    }
    if (finishing.marks.contains(PrinterMark::ColourBar)) {
        std::vector<double> patches = {0, 0.25, 0.5, 0.75, 1};
        if (IsProcessInk(label.ink))
            for (const auto& pair : kProcessPairs)
                patches.push_back(label.ink == pair[0] || label.ink == pair[1] ? 1 : 0);
        const double side = std::min(sizes.PatchSize(), artwork.Width() / static_cast<double>(patches.size()));
        const double y = artwork.y0 - sizes.OuterBand() - side;
        for (std::size_t i = 0; i < patches.size(); ++i)
            drawing.Patch(artwork.x0 + side * static_cast<double>(i), y, side, side, patches[i]);
    }
    if (drawing.text().empty())
        return {};
    return "q 0 G 0 g 0.25 w 0 J 0 j [] 0 d\n" + drawing.text() + "Q\n";
}

// The page's box of `name`, when it has one.
std::optional<Box> BoxOfPage(fz_context* ctx, pdf_obj* page, pdf_obj* name)
{
    pdf_obj* array = pdf_dict_get_inheritable(ctx, page, name);
    if (!pdf_is_array(ctx, array))
        return std::nullopt;
    const fz_rect rect = pdf_to_rect(ctx, array);
    return Box{rect.x0, rect.y0, rect.x1, rect.y1};
}

fz_rect RectOf(const Box& box)
{
    return fz_make_rect(static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x1),
                        static_cast<float>(box.y1));
}

// Reads the plate's one page. Throws through MuPDF.
void ReadPlatePage(fz_context* ctx, pdf_document* document, PlatePage& read)
{
    if (pdf_count_pages(ctx, document) != 1)
        fz_throw(ctx, FZ_ERROR_GENERIC, "a plate has one page");
    pdf_obj* page = pdf_lookup_page_obj(ctx, document, 0);
    const std::optional<Box> media = BoxOfPage(ctx, page, PDF_NAME(MediaBox));
    if (!media || media->Width() <= 0 || media->Height() <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the plate has no page size");
    read.media = *media;
    read.trim = BoxOfPage(ctx, page, PDF_NAME(TrimBox));
    read.bleed = BoxOfPage(ctx, page, PDF_NAME(BleedBox));
    read.art = BoxOfPage(ctx, page, PDF_NAME(ArtBox));
}

// The label font, a copy of MuPDF's Helvetica, so that the plate embeds it:
// MuPDF writes its own built-in fonts by name alone. Throws through MuPDF.
fz_font* LabelFont(fz_context* ctx)
{
    int size = 0;
    const unsigned char* data = fz_lookup_base14_font(ctx, "Helvetica", &size);
    if (data == nullptr || size <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "no font for the label");
    fz_buffer* copy = fz_new_buffer_from_copied_data(ctx, data, static_cast<std::size_t>(size));
    fz_font* font = nullptr;
    fz_try(ctx) { font = fz_new_font_from_buffer(ctx, "Helvetica", copy, 0, 0); }
    fz_always(ctx) { fz_drop_buffer(ctx, copy); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return font;
}

// Appends the outline of the font's glyph, at a size of one. Throws through
// MuPDF.
void AppendOutline(fz_context* ctx, fz_font* font, int glyph, std::string& out)
{
    fz_path* path = fz_outline_glyph(ctx, font, glyph, fz_identity);
    if (path == nullptr)
        return;
    fz_try(ctx) { WritePath(ctx, out, path, PdfNumber, kShortPathOperators, nullptr); }
    fz_always(ctx) { fz_drop_path(ctx, path); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// Lays the label's characters out in the label font and, for what it
// lacks, MuPDF's fallback fonts; a character none shows is a question
// mark. Throws through MuPDF.
void LayOutLabel(fz_context* ctx, fz_font* font, LabelLayout& layout)
{
    for (unsigned codePoint : layout.codePoints) {
        fz_font* shownBy = font;
        int glyph = 0;
        if (!IsWinAnsi(codePoint)) {
            glyph =
                fz_encode_character_with_fallback(ctx, font, static_cast<int>(codePoint), 0, FZ_LANG_UNSET, &shownBy);
            if (glyph <= 0 || shownBy == nullptr || shownBy == font) {
                codePoint = '?';
                shownBy = font;
            }
        }
        try {
            if (shownBy == font) {
                glyph = fz_encode_character(ctx, font, static_cast<int>(codePoint));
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
            if (piece.outline.empty())
                piece.outline = " ";  // a blank glyph, as wide as its advance
        }
    }
}

fz_buffer* BufferOf(fz_context* ctx, const std::string& text)
{
    return fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The page's content as a form of its resources over its media box, the
// stream itself where it is one. Throws through MuPDF.
pdf_obj* ArtworkForm(fz_context* ctx, pdf_document* document, pdf_obj* page, const Box& media)
{
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    pdf_obj* form = nullptr;
    if (pdf_is_stream(ctx, contents) && pdf_is_indirect(ctx, contents)) {
        form = pdf_keep_obj(ctx, contents);
    } else {
        fz_buffer* joined = fz_new_buffer(ctx, 1024);
        fz_try(ctx)
        {
            for (int i = 0; i < pdf_array_len(ctx, contents); ++i) {
                fz_buffer* part = pdf_load_stream(ctx, pdf_array_get(ctx, contents, i));
                fz_append_buffer(ctx, joined, part);
                fz_drop_buffer(ctx, part);
                fz_append_byte(ctx, joined, '\n');
            }
            form = pdf_add_stream(ctx, document, joined, nullptr, 0);
        }
        fz_always(ctx) { fz_drop_buffer(ctx, joined); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    }
    pdf_dict_put(ctx, form, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(ctx, form, PDF_NAME(Subtype), PDF_NAME(Form));
    pdf_dict_put_rect(ctx, form, PDF_NAME(BBox), RectOf(media));
    if (pdf_obj* resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)))
        pdf_dict_put(ctx, form, PDF_NAME(Resources), resources);
    return form;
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
                pdf_dict_del(ctx, program, PDF_NAME(Length1));
            }
            fz_always(ctx) { fz_drop_buffer(ctx, cut); }
            fz_catch(ctx) { fz_rethrow(ctx); }
        }
    }
    pdf_obj* name = pdf_dict_get(ctx, font, PDF_NAME(BaseFont));
    if (!pdf_is_name(ctx, name))
        return;
    if (program != nullptr && !subset.program.empty()) {
        char tagged[128];
        std::snprintf(tagged, sizeof tagged, "%s+%s", subset.tag.c_str(), pdf_to_name(ctx, name));
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), tagged);
    }
    pdf_dict_put(ctx, descriptor, PDF_NAME(FontName), pdf_dict_get(ctx, font, PDF_NAME(BaseFont)));
}

// Grows the page by the slug, the artwork on it as a form, and draws the
// marks. Throws through MuPDF.
void GrowAndMark(fz_context* ctx, pdf_document* document, pdf_obj* page, const PlatePage& read, double slug,
                 fz_font* labelFont, const LabelFontSubset& labelSubset, const std::string& content)
{
    pdf_obj* form = ArtworkForm(ctx, document, page, read.media);
    pdf_obj* resources = nullptr;
    pdf_obj* font = nullptr;
    pdf_obj* stream = nullptr;
    fz_buffer* buffer = nullptr;
    fz_var(resources);
    fz_var(font);
    fz_var(stream);
    fz_var(buffer);
    fz_try(ctx)
    {
        resources = pdf_new_dict(ctx, document, 2);
        pdf_obj* forms = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
        pdf_dict_puts(ctx, forms, "Artwork", form);
        if (labelFont != nullptr) {
            font = pdf_add_simple_font(ctx, document, labelFont, PDF_SIMPLE_ENCODING_LATIN);
            NameTheLabelFontsProgram(ctx, document, font, labelSubset);
            pdf_obj* fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
            pdf_dict_puts(ctx, fonts, "Label", font);
        }
        buffer = BufferOf(ctx, content);
        stream = pdf_add_stream(ctx, document, buffer, nullptr, 0);
        pdf_dict_put(ctx, page, PDF_NAME(Contents), stream);
        pdf_dict_put(ctx, page, PDF_NAME(Resources), resources);
        const Box sheet{0, 0, read.media.Width() + 2 * slug, read.media.Height() + 2 * slug};
        pdf_dict_put_rect(ctx, page, PDF_NAME(MediaBox), RectOf(sheet));
        pdf_dict_del(ctx, page, PDF_NAME(CropBox));
        const double dx = slug - read.media.x0;
        const double dy = slug - read.media.y0;
        if (read.trim)
            pdf_dict_put_rect(ctx, page, PDF_NAME(TrimBox), RectOf(read.trim->Moved(dx, dy)));
        if (read.bleed)
            pdf_dict_put_rect(ctx, page, PDF_NAME(BleedBox), RectOf(read.bleed->Moved(dx, dy)));
        if (read.art)
            pdf_dict_put_rect(ctx, page, PDF_NAME(ArtBox), RectOf(read.art->Moved(dx, dy)));
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, form);
        pdf_drop_obj(ctx, resources);
        pdf_drop_obj(ctx, font);
        pdf_drop_obj(ctx, stream);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// Mirrors the page, emulsion side down: its content drawn through a
// reflection about the page's middle, and its boxes reflected with it.
// Throws through MuPDF.
void MirrorPage(fz_context* ctx, pdf_document* document, pdf_obj* page, PlateMirror mirror)
{
    if (mirror == PlateMirror::None)
        return;
    const fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    const bool horizontal = mirror == PlateMirror::Horizontal;
    const auto reflected = [&](fz_rect box) {
        if (horizontal)
            return fz_make_rect(media.x0 + media.x1 - box.x1, box.y0, media.x0 + media.x1 - box.x0, box.y1);
        return fz_make_rect(box.x0, media.y0 + media.y1 - box.y1, box.x1, media.y0 + media.y1 - box.y0);
    };
    for (pdf_obj* name : {PDF_NAME(TrimBox), PDF_NAME(BleedBox), PDF_NAME(ArtBox)})
        if (pdf_obj* box = pdf_dict_get(ctx, page, name); pdf_is_array(ctx, box))
            pdf_dict_put_rect(ctx, page, name, reflected(pdf_to_rect(ctx, box)));

    char prefix[96];
    if (horizontal)
        std::snprintf(prefix, sizeof prefix, "q -1 0 0 1 %g 0 cm\n", static_cast<double>(media.x0 + media.x1));
    else
        std::snprintf(prefix, sizeof prefix, "q 1 0 0 -1 0 %g cm\n", static_cast<double>(media.y0 + media.y1));
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    pdf_obj* wrapped = pdf_new_array(ctx, document, 3);
    fz_buffer* before = nullptr;
    fz_buffer* after = nullptr;
    fz_var(before);
    fz_var(after);
    fz_try(ctx)
    {
        before = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(prefix), strlen(prefix));
        after = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("\nQ\n"), 3);
        pdf_array_push_drop(ctx, wrapped, pdf_add_stream(ctx, document, before, nullptr, 0));
        if (pdf_is_array(ctx, contents))
            for (int i = 0; i < pdf_array_len(ctx, contents); ++i)
                pdf_array_push(ctx, wrapped, pdf_array_get(ctx, contents, i));
        else if (contents != nullptr)
            pdf_array_push(ctx, wrapped, contents);
        pdf_array_push_drop(ctx, wrapped, pdf_add_stream(ctx, document, after, nullptr, 0));
        pdf_dict_put(ctx, page, PDF_NAME(Contents), wrapped);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, before);
        fz_drop_buffer(ctx, after);
        pdf_drop_obj(ctx, wrapped);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void SaveFinished(fz_context* ctx, pdf_document* document, const std::filesystem::path& finished)
{
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;  // the new streams; those of the plate stay as they are
    options.do_garbage = 1;   // the plate's content streams that became a form's
    pdf_save_document(ctx, document, finished.c_str(), &options);
}

// The label font cut to the glyphs of the label's text (WinAnsi bytes),
// each glyph keeping its number and name, so that the font's encoding and
// widths as MuPDF wrote them still hold.
LabelFontSubset SubsetOfLabelFont(fz_context* ctx, fz_font* font, const std::string& labelBytes)
{
    std::set<int> kept = {0};
    for (char byte : labelBytes)
        kept.insert(fz_encode_character(ctx, font, static_cast<unsigned char>(byte)));
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, font->buffer, &data);
    const FontSubset cut = SubsetOfFont(data, size, 0, static_cast<unsigned>(font->glyph_count), kept);
    LabelFontSubset subset;
    if (cut.kind != FontSubset::Kind::Cff || cut.whole)
        return subset;
    subset.program = cut.program;
    // The tag of a subset's name: six capitals that follow from the glyphs it holds.
    std::uint32_t hash = 2166136261u;
    for (int glyph : kept)
        hash = (hash ^ static_cast<std::uint32_t>(glyph)) * 16777619u;
    for (int letter = 0; letter < 6; ++letter, hash /= 26)
        subset.tag += static_cast<char>('A' + hash % 26);
    return subset;
}

// The plate as finishing opened it.
struct OpenedPlate {
    pdf_document* document = nullptr;
    fz_font* font = nullptr;  // for the label, when it has one
    PlatePage page;
    LabelLayout label;
    LabelFontSubset labelSubset;
};

// Opens the plate and reads its page, and the label's font and width:
// false, with the reason in `problem`, when it cannot.
bool OpenPlate(fz_context* ctx, const std::filesystem::path& plate, OpenedPlate& opened, std::string& problem)
{
    bool read = false;
    fz_var(read);
    fz_try(ctx)
    {
        opened.document = pdf_open_document(ctx, plate.c_str());
        ReadPlatePage(ctx, opened.document, opened.page);
        if (!opened.label.codePoints.empty()) {
            opened.font = LabelFont(ctx);
            LayOutLabel(ctx, opened.font, opened.label);
        }
        read = true;
    }
    fz_catch(ctx) { problem = fz_caught_message(ctx); }
    return read;
}

// Finishes the opened plate with its new page content and saves it.
bool WriteFinished(fz_context* ctx, const OpenedPlate& opened, double slug, const std::string& content,
                   const PlateFinishing& finishing, const std::filesystem::path& finished, std::string& problem)
{
    bool written = false;
    fz_var(written);
    fz_try(ctx)
    {
        pdf_obj* page = pdf_lookup_page_obj(ctx, opened.document, 0);
        GrowAndMark(ctx, opened.document, page, opened.page, slug,
                    !opened.label.winAnsi.empty() ? opened.font : nullptr, opened.labelSubset, content);
        ApplyPolarity(ctx, opened.document, page, finishing);
        MirrorPage(ctx, opened.document, page, finishing.mirror);
        SaveFinished(ctx, opened.document, finished);
        written = true;
    }
    fz_catch(ctx) { problem = fz_caught_message(ctx); }
    return written;
}

}  // namespace

bool IsProcessInk(const std::string& ink)
{
    return ink == "Cyan" || ink == "Magenta" || ink == "Yellow" || ink == "Black";
}

std::string LabelText(const PlateLabel& label)
{
    const std::string separator = " \xC2\xB7 ";  // a middle dot
    std::string text = label.document + separator + "page " + std::to_string(label.page) + separator + label.ink +
                       separator + std::to_string(label.resolution) + " dpi";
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

PlateFinishResult FinishPlate(const std::filesystem::path& plate, const std::filesystem::path& finished,
                              const PlateFinishing& finishing, const PlateLabel& label)
{
    PlateFinishResult result;
    OpenedPlate opened;
    try {
        if (finishing.marks.contains(PrinterMark::Label)) {
            opened.label.codePoints = CodePointsOf(LabelText(label));
            opened.label.pieces.reserve(opened.label.codePoints.size());
        }
    } catch (const std::bad_alloc&) {
        result.problem = "not enough memory to finish the plate";
        return result;
    }
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx == nullptr) {
        result.problem = "not enough memory to finish the plate";
        return result;
    }
    fz_set_warning_callback(
        ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(
        ctx, [](void*, const char*) {}, nullptr);
    if (OpenPlate(ctx, plate, opened, result.problem)) {
        const double slug = finishing.SlugOfPlates();
        std::string content;
        try {
            if (opened.font != nullptr && !opened.label.winAnsi.empty())
                opened.labelSubset = SubsetOfLabelFont(ctx, opened.font, opened.label.winAnsi);
            content = "q 1 0 0 1 " + Number(slug - opened.page.media.x0) + " " + Number(slug - opened.page.media.y0) +
                      " cm /Artwork Do Q\n" + MarksContent(opened.page, slug, finishing, label, opened.label);
        } catch (const std::bad_alloc&) {
            result.problem = "not enough memory to finish the plate";
        }
        if (!content.empty())
            result.finished = WriteFinished(ctx, opened, slug, content, finishing, finished, result.problem);
    }
    fz_drop_font(ctx, opened.font);
    pdf_drop_document(ctx, opened.document);
    fz_drop_context(ctx);
    if (!result.finished) {
        std::error_code ignored;
        std::filesystem::remove(finished, ignored);
    }
    return result;
}

}  // namespace realhost
