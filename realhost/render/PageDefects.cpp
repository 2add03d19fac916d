#include "realhost/render/PageDefects.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <string_view>

namespace realhost {
namespace {

// How deep forms, patterns and Type 3 fonts may nest inside one another:
// far deeper than any document's own, and shallow enough that walking them
// cannot overflow the stack.
constexpr std::size_t kDeepestNesting = 256;
const char* const kNestedTooDeep = "its forms, patterns or Type 3 fonts nest more than 256 deep";

std::string Reference(fz_context* ctx, pdf_obj* object)
{
    const int number = pdf_to_num(ctx, object);
    return number > 0 ? std::to_string(number) + " 0 R" : std::string("(direct)");
}

// Every stream a page draws from, with the resources it is drawn with:
// its content streams, forms, tiling patterns, Type 3 glyphs, soft mask
// groups and annotation appearances, and its images. Each object once.
class PageObjects {
public:
    enum class Kind { Content, Image };
    using StreamVisit = std::function<void(pdf_obj* stream, Kind kind)>;
    // A font, and the resources it was found in.
    using FontVisit = std::function<void(pdf_obj* font, pdf_obj* resources)>;

    PageObjects(fz_context* ctx, StreamVisit streams, FontVisit fonts)
        : ctx_(ctx), streams_(std::move(streams)), fonts_(std::move(fonts))
    {
    }

    void WalkPage(pdf_obj* page)
    {
        pdf_obj* resources = pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Resources));
        pdf_obj* contents = pdf_dict_get(ctx_, page, PDF_NAME(Contents));
        if (pdf_is_array(ctx_, contents)) {
            for (int i = 0, n = pdf_array_len(ctx_, contents); i < n; ++i)
                Stream(pdf_array_get(ctx_, contents, i), Kind::Content);
        } else {
            Stream(contents, Kind::Content);
        }
        Resources(resources);
        pdf_obj* annotations = pdf_dict_get(ctx_, page, PDF_NAME(Annots));
        for (int i = 0, n = pdf_array_len(ctx_, annotations); i < n; ++i) {
            pdf_obj* normal =
                pdf_dict_get(ctx_, pdf_dict_get(ctx_, pdf_array_get(ctx_, annotations, i), PDF_NAME(AP)), PDF_NAME(N));
            if (pdf_is_stream(ctx_, normal)) {
                Form(normal);
            } else {
                for (int j = 0, states = pdf_dict_len(ctx_, normal); j < states; ++j)
                    Form(pdf_dict_get_val(ctx_, normal, j));
            }
        }
    }

    // Whether the walk found resources nested deeper than kDeepestNesting,
    // and went no deeper.
    bool tooDeep() const { return tooDeep_; }

    // The resources of a Type 3 font's glyphs, as MuPDF takes them.
    static pdf_obj* GlyphResources(fz_context* ctx, pdf_obj* font, pdf_obj* foundIn)
    {
        pdf_obj* own = pdf_dict_get(ctx, font, PDF_NAME(Resources));
        return own != nullptr ? own : foundIn;
    }

private:
    bool FirstVisit(pdf_obj* object)
    {
        const int number = pdf_to_num(ctx_, object);
        return number <= 0 || visited_.insert(number).second;
    }

    void Stream(pdf_obj* stream, Kind kind)
    {
        if (pdf_is_stream(ctx_, stream) && FirstVisit(stream))
            streams_(stream, kind);
    }

    void Form(pdf_obj* form)
    {
        if (!pdf_is_stream(ctx_, form) || !FirstVisit(form))
            return;
        streams_(form, Kind::Content);
        Resources(pdf_dict_get(ctx_, form, PDF_NAME(Resources)));
    }

    void Image(pdf_obj* image)
    {
        if (!pdf_is_stream(ctx_, image) || !FirstVisit(image))
            return;
        streams_(image, Kind::Image);
        Image(pdf_dict_get(ctx_, image, PDF_NAME(SMask)));
        Image(pdf_dict_get(ctx_, image, PDF_NAME(Mask)));
    }

    void Resources(pdf_obj* resources)
    {
        if (!pdf_is_dict(ctx_, resources) || !FirstVisit(resources))
            return;
        if (depth_ == kDeepestNesting) {
            tooDeep_ = true;
            return;
        }
        ++depth_;
        ResourcesWithin(resources);
        --depth_;
    }

    void ResourcesWithin(pdf_obj* resources)
    {
        pdf_obj* xobjects = pdf_dict_get(ctx_, resources, PDF_NAME(XObject));
        for (int i = 0, n = pdf_dict_len(ctx_, xobjects); i < n; ++i) {
            pdf_obj* xobject = pdf_dict_get_val(ctx_, xobjects, i);
            if (pdf_name_eq(ctx_, pdf_dict_get(ctx_, xobject, PDF_NAME(Subtype)), PDF_NAME(Image)))
                Image(xobject);
            else
                Form(xobject);
        }
        pdf_obj* patterns = pdf_dict_get(ctx_, resources, PDF_NAME(Pattern));
        for (int i = 0, n = pdf_dict_len(ctx_, patterns); i < n; ++i)
            Form(pdf_dict_get_val(ctx_, patterns, i));  // tiling patterns; shading patterns are no streams
        pdf_obj* states = pdf_dict_get(ctx_, resources, PDF_NAME(ExtGState));
        for (int i = 0, n = pdf_dict_len(ctx_, states); i < n; ++i)
            Form(pdf_dict_get(ctx_, pdf_dict_get(ctx_, pdf_dict_get_val(ctx_, states, i), PDF_NAME(SMask)),
                              PDF_NAME(G)));
        pdf_obj* fonts = pdf_dict_get(ctx_, resources, PDF_NAME(Font));
        for (int i = 0, n = pdf_dict_len(ctx_, fonts); i < n; ++i) {
            pdf_obj* font = pdf_dict_get_val(ctx_, fonts, i);
            if (!pdf_name_eq(ctx_, pdf_dict_get(ctx_, font, PDF_NAME(Subtype)), PDF_NAME(Type3)) || !FirstVisit(font))
                continue;
            fonts_(font, resources);
            pdf_obj* procedures = pdf_dict_get(ctx_, font, PDF_NAME(CharProcs));
            for (int j = 0, glyphs = pdf_dict_len(ctx_, procedures); j < glyphs; ++j)
                Stream(pdf_dict_get_val(ctx_, procedures, j), Kind::Content);
            Resources(pdf_dict_get(ctx_, font, PDF_NAME(Resources)));
        }
    }

    fz_context* ctx_;
    StreamVisit streams_;
    FontVisit fonts_;
    std::set<int> visited_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

bool IsType3Font(fz_context* ctx, pdf_obj* font)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3));
}

// A font whose every code is a space: what a repeated font becomes inside
// the glyphs that repeat it. Not a Type 3 font, which MuPDF would refuse
// to load inside another's glyphs and replace with a font that draws.
pdf_obj* NewBlankFont(fz_context* ctx, pdf_document* document)
{
    pdf_obj* font = pdf_new_dict(ctx, document, 4);
    fz_try(ctx)
    {
        pdf_dict_put_name(ctx, font, PDF_NAME(Type), "Font");
        pdf_dict_put_name(ctx, font, PDF_NAME(Subtype), "Type1");
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "Helvetica");
        pdf_obj* differences =
            pdf_dict_put_array(ctx, pdf_dict_put_dict(ctx, font, PDF_NAME(Encoding), 1), PDF_NAME(Differences), 257);
        pdf_array_push_int(ctx, differences, 0);
        for (int code = 0; code < 256; ++code)
            pdf_array_push_name(ctx, differences, "space");
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, font);
        fz_rethrow(ctx);
    }
    return font;
}

// Gives `font` resources and a font dictionary of its own for its glyphs,
// where `key` names a blank font. Its own: the resources it had may be
// shared with the page and other fonts, which keep theirs. In a MuPDF
// error frame of its own, as the walk's C++ frames let no error through:
// false when it failed (memory ran out).
bool CutFontOutOfGlyphs(fz_context* ctx, pdf_obj* font, pdf_obj* glyphResources, pdf_obj* key)
{
    bool cut = false;
    fz_var(cut);
    fz_try(ctx)
    {
        pdf_document* document = pdf_get_bound_document(ctx, font);
        pdf_obj* resources = pdf_copy_dict(ctx, glyphResources);
        pdf_dict_put_drop(ctx, font, PDF_NAME(Resources), resources);
        pdf_obj* fonts = pdf_copy_dict(ctx, pdf_dict_get(ctx, resources, PDF_NAME(Font)));
        pdf_dict_put_drop(ctx, resources, PDF_NAME(Font), fonts);
        pdf_dict_put_drop(ctx, fonts, key, NewBlankFont(ctx, document));
        cut = true;
    }
    fz_catch(ctx) { cut = false; }
    return cut;
}

// Loads a Type 3 font into MuPDF's store. MuPDF loads no Type 3 font while
// it prepares another's glyphs, and draws nothing for one not loaded
// before: the fonts a glyph shows are loaded first. A font that cannot be
// loaded fails again where the page shows it, and is handled there.
void LoadType3Font(fz_context* ctx, pdf_obj* font, pdf_obj* resources)
{
    pdf_font_desc* loaded = nullptr;
    fz_var(loaded);
    fz_try(ctx) { loaded = pdf_load_font(ctx, pdf_get_bound_document(ctx, font), resources, font); }
    fz_always(ctx) { pdf_drop_font(ctx, loaded); }
    fz_catch(ctx) { }
}

// Marks in `shown` each key of `fonts` that a glyph procedure of `font`
// selects with Tf. A font without resources of its own takes those it was
// found in, which hold the font itself: that its glyphs could show it does
// not mean they do. In a MuPDF error frame of its own, allocating nothing
// of ours: false when a procedure cannot be read (every key then counts as
// shown). At the deadline it stops with what it marked: the page fails
// then, and cuts nothing it was not sure of.
bool MarkFontsShownByGlyphs(fz_context* ctx, pdf_obj* font, pdf_obj* fonts, std::vector<char>& shown,
                            std::chrono::steady_clock::time_point deadline)
{
    constexpr int kTokensBetweenClockLooks = 4096;
    bool read = false;
    bool pastDeadline = false;
    fz_stream* stream = nullptr;
    pdf_lexbuf buffer;
    pdf_lexbuf_init(ctx, &buffer, PDF_LEXBUF_SMALL);
    fz_var(read);
    fz_var(pastDeadline);
    fz_var(stream);
    fz_try(ctx)
    {
        pdf_obj* procedures = pdf_dict_get(ctx, font, PDF_NAME(CharProcs));
        int tokens = 0;
        for (int j = 0, glyphs = pdf_dict_len(ctx, procedures); j < glyphs; ++j) {
            stream = pdf_open_stream(ctx, pdf_dict_get_val(ctx, procedures, j));
            // The name of `/Name size Tf`: the token before last.
            int nameKey = -1;
            int sinceName = 2;
            for (pdf_token token = pdf_lex(ctx, stream, &buffer); token != PDF_TOK_EOF;
                 token = pdf_lex(ctx, stream, &buffer)) {
                if (++tokens % kTokensBetweenClockLooks == 0 && std::chrono::steady_clock::now() >= deadline) {
                    pastDeadline = true;
                    fz_throw(ctx, FZ_ERROR_GENERIC, "past the page's deadline");
                }
                ++sinceName;
                if (token == PDF_TOK_NAME) {
                    nameKey = -1;
                    for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n && nameKey < 0; ++i)
                        if (std::strcmp(pdf_to_name(ctx, pdf_dict_get_key(ctx, fonts, i)), buffer.scratch) == 0)
                            nameKey = i;
                    sinceName = 0;
                } else if (token == PDF_TOK_KEYWORD && sinceName == 2 && nameKey >= 0 &&
                           std::strcmp(buffer.scratch, "Tf") == 0) {
                    shown[static_cast<std::size_t>(nameKey)] = 1;
                }
            }
            fz_drop_stream(ctx, stream);
            stream = nullptr;
        }
        read = true;
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stream);
        pdf_lexbuf_fin(ctx, &buffer);
    }
    fz_catch(ctx) { read = pastDeadline; }
    return read;
}

// Walks the fonts the glyphs of `font` show, cutting each that is already
// on `path`, and loads them, the innermost first. False when they nest
// deeper than kDeepestNesting.
bool CutCycles(fz_context* ctx, pdf_obj* font, pdf_obj* foundIn, std::vector<int>& path, std::set<int>& done,
               Type3Cuts& cuts, std::chrono::steady_clock::time_point deadline)
{
    const int number = pdf_to_num(ctx, font);
    if (number <= 0 || done.count(number) != 0)
        return true;
    if (path.size() == kDeepestNesting)
        return false;
    path.push_back(number);
    pdf_obj* glyphResources = PageObjects::GlyphResources(ctx, font, foundIn);
    pdf_obj* fonts = pdf_dict_get(ctx, glyphResources, PDF_NAME(Font));
    std::vector<char> shownByGlyphs(static_cast<std::size_t>(pdf_dict_len(ctx, fonts)), 0);
    if (!MarkFontsShownByGlyphs(ctx, font, fonts, shownByGlyphs, deadline))
        std::fill(shownByGlyphs.begin(), shownByGlyphs.end(), 1);
    for (int i = 0; i < pdf_dict_len(ctx, fonts); ++i) {
        pdf_obj* shown = pdf_dict_get_val(ctx, fonts, i);
        if (!IsType3Font(ctx, shown) || shownByGlyphs[static_cast<std::size_t>(i)] == 0)
            continue;
        const int shownNumber = pdf_to_num(ctx, shown);
        if (std::find(path.begin(), path.end(), shownNumber) == path.end()) {
            if (!CutCycles(ctx, shown, glyphResources, path, done, cuts, deadline))
                return false;
            continue;
        }
        pdf_obj* key = pdf_dict_get_key(ctx, fonts, i);
        const std::string name = pdf_to_name(ctx, key);
        cuts[number] =
            "a glyph of the Type 3 font " + Reference(ctx, font) + " shows " +
            (shownNumber == number ? "that font itself (/" + name + ")"
                                   : "the Type 3 font " + Reference(ctx, shown) + " (/" + name + "), which shows it") +
            "; shown there, the repeated font draws nothing";
        // The dictionaries copied were just walked: only memory can fail.
        if (!CutFontOutOfGlyphs(ctx, font, glyphResources, key))
            throw std::bad_alloc();
        // Further cuts go into the glyphs' resources of their own.
        glyphResources = pdf_dict_get(ctx, font, PDF_NAME(Resources));
        fonts = pdf_dict_get(ctx, glyphResources, PDF_NAME(Font));
    }
    path.pop_back();
    done.insert(number);
    LoadType3Font(ctx, font, foundIn);
    return true;
}

// How a Flate stream's data ends.
struct Inflated {
    enum class End { Marker, Early, Damaged, PastDeadline } end = End::Marker;
    std::size_t bytes = 0;
    std::string tail;  // the last bytes of the data
};

bool IsFlateOnly(fz_context* ctx, pdf_obj* stream)
{
    pdf_obj* filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
    if (pdf_is_array(ctx, filter) && pdf_array_len(ctx, filter) == 1)
        filter = pdf_array_get(ctx, filter, 0);
    return pdf_name_eq(ctx, filter, PDF_NAME(FlateDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(Fl));
}

// Checks the deadline after each block: a little data may inflate for minutes.
Inflated Inflate(const unsigned char* data, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    constexpr std::size_t kTail = 256;
    Inflated result;
    z_stream zlib{};
    if (inflateInit(&zlib) != Z_OK) {
        result.end = Inflated::End::Damaged;
        return result;
    }
    unsigned char out[64 * 1024];
    zlib.next_in = const_cast<unsigned char*>(data);
    zlib.avail_in = static_cast<uInt>(size);
    int code = Z_OK;
    while (code == Z_OK) {
        zlib.next_out = out;
        zlib.avail_out = sizeof out;
        code = inflate(&zlib, Z_NO_FLUSH);
        const std::size_t produced = sizeof out - zlib.avail_out;
        result.bytes += produced;
        result.tail.append(reinterpret_cast<const char*>(out), produced);
        if (result.tail.size() > kTail)
            result.tail.erase(0, result.tail.size() - kTail);
        if (code == Z_OK && std::chrono::steady_clock::now() >= deadline) {
            inflateEnd(&zlib);
            result.end = Inflated::End::PastDeadline;
            return result;
        }
    }
    inflateEnd(&zlib);
    // With room for output always given, Z_BUF_ERROR means the input ran out.
    if (code == Z_STREAM_END)
        result.end = Inflated::End::Marker;
    else if (code == Z_BUF_ERROR)
        result.end = Inflated::End::Early;
    else
        result.end = Inflated::End::Damaged;
    return result;
}

bool IsContentOperator(std::string_view token)
{
    static const char* const kOperators[] = {
        "b",  "B",  "b*", "B*", "BDC", "BI",  "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0",
        "d1", "Do", "DP", "EI", "EMC", "ET",  "EX",  "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",
        "ID", "j",  "J",  "K",  "k",   "l",   "m",   "M",  "MP", "n",  "q",  "Q",  "re", "RG", "rg",
        "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ",
        "TL", "Tm", "Tr", "Ts", "Tw",  "Tz",  "v",   "w",  "W",  "W*", "y",  "'",  "\"",
    };
    for (const char* op : kOperators)
        if (token == op)
            return true;
    return false;
}

// Whether content that breaks off after `tail` stops after a whole
// operator: its last token is one.
bool EndsAfterAnOperator(const std::string& tail)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; };
    auto isDelimiter = [](char c) { return std::strchr("()<>[]{}/%", c) != nullptr; };
    std::size_t end = tail.size();
    while (end > 0 && isSpace(tail[end - 1]))
        --end;
    if (end == 0)
        return true;  // nothing after the last operator
    std::size_t begin = end;
    while (begin > 0 && !isSpace(tail[begin - 1]) && !isDelimiter(tail[begin - 1]))
        --begin;
    if (begin > 0 && tail[begin - 1] == '/')
        return false;  // a name: an operand
    return IsContentOperator(std::string_view(tail).substr(begin, end - begin));
}

// MuPDF's calls that may throw, each in a frame of its own, so that no
// error passes through the C++ frames of the walk: null or 0 on failure.
fz_buffer* LoadRawStream(fz_context* ctx, pdf_obj* stream)
{
    fz_buffer* raw = nullptr;
    fz_var(raw);
    fz_try(ctx) { raw = pdf_load_raw_stream(ctx, stream); }
    fz_catch(ctx) { raw = nullptr; }
    return raw;
}

int ComponentsOf(fz_context* ctx, pdf_obj* colourSpace)
{
    int components = 0;
    fz_colorspace* space = nullptr;
    fz_var(components);
    fz_var(space);
    fz_try(ctx)
    {
        space = pdf_load_colorspace(ctx, colourSpace);
        components = fz_colorspace_n(ctx, space);
    }
    fz_always(ctx) { fz_drop_colorspace(ctx, space); }
    fz_catch(ctx) { components = 0; }
    return components;
}

// The bytes an image's samples take, or 0 when they cannot be known.
std::size_t ImageBytes(fz_context* ctx, pdf_obj* image)
{
    const int width = pdf_dict_get_int(ctx, image, PDF_NAME(Width));
    const int height = pdf_dict_get_int(ctx, image, PDF_NAME(Height));
    const bool mask = pdf_dict_get_bool(ctx, image, PDF_NAME(ImageMask));
    const int bits = mask ? 1 : pdf_dict_get_int(ctx, image, PDF_NAME(BitsPerComponent));
    const int components = mask ? 1 : ComponentsOf(ctx, pdf_dict_get(ctx, image, PDF_NAME(ColorSpace)));
    // No sample has more than 16 bits; a size past what memory can hold is
    // not known either, rather than wrapped round to a small one.
    if (width <= 0 || height <= 0 || bits <= 0 || bits > 16 || components <= 0)
        return 0;
    std::size_t row = (static_cast<std::size_t>(width) * components * bits + 7) / 8;
    // A PNG predictor puts its own byte before each row.
    if (pdf_dict_get_int(ctx, pdf_dict_get(ctx, image, PDF_NAME(DecodeParms)), PDF_NAME(Predictor)) >= 10)
        ++row;
    if (row > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(height))
        return 0;
    return row * static_cast<std::size_t>(height);
}

}  // namespace

namespace {

// Why the page cannot be read, if it cannot.
std::optional<std::string> CutType3FontCyclesOfPage(fz_context* ctx, pdf_obj* page, Type3Cuts& cuts,
                                                    std::vector<std::string>& notices,
                                                    std::chrono::steady_clock::time_point deadline)
try {
    std::vector<int> fontsOfPage;
    std::set<int> done;
    bool tooDeep = false;
    PageObjects objects(
        ctx, [](pdf_obj*, PageObjects::Kind) {},
        [&](pdf_obj* font, pdf_obj* resources) {
            std::vector<int> path;
            if (!tooDeep && !CutCycles(ctx, font, resources, path, done, cuts, deadline))
                tooDeep = true;
            fontsOfPage.push_back(pdf_to_num(ctx, font));
        });
    objects.WalkPage(page);
    if (tooDeep || objects.tooDeep())
        return kNestedTooDeep;
    for (const auto& [font, what] : cuts)
        if (std::find(fontsOfPage.begin(), fontsOfPage.end(), font) != fontsOfPage.end())
            notices.push_back(what);
    return std::nullopt;
} catch (const std::bad_alloc&) {
    return std::string("out of memory while reading the page's fonts");
}

}  // namespace

void CutType3FontCycles(fz_context* ctx, pdf_obj* page, Type3Cuts& cuts, std::vector<std::string>& notices,
                        std::chrono::steady_clock::time_point deadline)
{
    // MuPDF's error leaves this frame only once nothing here needs destroying.
    char unreadable[128] = "";
    if (const auto reason = CutType3FontCyclesOfPage(ctx, page, cuts, notices, deadline))
        std::snprintf(unreadable, sizeof unreadable, "%s", reason->c_str());
    if (unreadable[0] != '\0')
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", unreadable);
}

EarlyStreamEnds CheckEarlyStreamEnds(fz_context* ctx, pdf_obj* page, std::chrono::steady_clock::time_point deadline)
try {
    EarlyStreamEnds result;
    std::string whole;  // each stream that ends early with all its data
    PageObjects objects(
        ctx,
        [&](pdf_obj* stream, PageObjects::Kind kind) {
            if (result.dataLost || result.pastDeadline || !IsFlateOnly(ctx, stream))
                return;
            fz_buffer* raw = LoadRawStream(ctx, stream);
            if (raw == nullptr) {
                result = {true, "the stream " + Reference(ctx, stream) + " cannot be read"};
                return;
            }
            unsigned char* data = nullptr;
            const std::size_t size = fz_buffer_storage(ctx, raw, &data);
            const Inflated inflated = Inflate(data, size, deadline);
            fz_drop_buffer(ctx, raw);
            if (inflated.end == Inflated::End::PastDeadline) {
                result.pastDeadline = true;
                return;
            }
            if (inflated.end == Inflated::End::Marker)
                return;
            const bool content = kind == PageObjects::Kind::Content;
            const std::string what =
                std::string(content ? "the content stream " : "the image ") + Reference(ctx, stream);
            if (inflated.end == Inflated::End::Damaged) {
                result = {true, what + ": its compressed data is damaged"};
                return;
            }
            const std::size_t needed = content ? 0 : ImageBytes(ctx, stream);
            if (content ? !EndsAfterAnOperator(inflated.tail) : (needed == 0 || inflated.bytes < needed)) {
                result = {true, what + (content ? ": its compressed data breaks off inside an operator"
                                                : ": its compressed samples break off before the image ends")};
                return;
            }
            whole += (whole.empty() ? "" : "; ") + what +
                     (content ? " (it ends after a whole operator)" : " (every sample is there)");
        },
        [](pdf_obj*, pdf_obj*) {});
    objects.WalkPage(page);
    if (result.dataLost || result.pastDeadline)
        return result;
    if (objects.tooDeep())
        return {true, kNestedTooDeep};
    if (whole.empty())
        return {true, "premature end of data in flate filter"};
    return {false, "compressed data without its end marker, drawn as it is whole: " + whole};
} catch (const std::bad_alloc&) {
    return {true, "no memory to look at its compressed streams"};
}

void VisitPageImages(fz_context* ctx, pdf_obj* page, const std::function<void(pdf_obj* image)>& visit)
{
    PageObjects objects(
        ctx,
        [&](pdf_obj* stream, PageObjects::Kind kind) {
            if (kind == PageObjects::Kind::Image)
                visit(stream);
        },
        [](pdf_obj*, pdf_obj*) {});
    objects.WalkPage(page);
}

}  // namespace realhost
