/*
 * Watches a page being drawn through a MuPDF device that paints nothing, and turns what it sees
 * into findings. The device's callbacks work out the place, size and colour of an operation and
 * pass them to the Note methods of a PageCheck, which gather them by font, image, colour space or
 * kind. Once the page has been run through the device, Findings words the gathered facts as
 * messages. Fonts and images are told apart by their addresses, so a font used in many texts is
 * reported once.
 */
#include "realhost/preflight/PageCheck.h"

extern "C" {
#include <ft2build.h>
#include FT_FREETYPE_H
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "realhost/colour/InkColour.h"
#include "realhost/vector/PageFontObjects.h"

namespace realhost {
namespace {

// `super` must stay the first member: MuPDF hands the callbacks a pointer to it, and Check casts
// that pointer back to the whole device.
struct CheckDevice {
    fz_device super;
    PageCheck* check;
};

PageCheck& Check(fz_device* dev) { return *reinterpret_cast<CheckDevice*>(dev)->check; }

// Runs `note`; memory that runs out becomes MuPDF's error, which ends the run.
template <typename Note>
void Noted(fz_context* ctx, Note note)
{
    // A C++ exception must not travel through MuPDF's C frames, and fz_throw leaves by a long
    // jump. The flag lets the catch block end, and the exception be destroyed, before that jump is
    // made.
    bool noted = false;
    try {
        note();
        noted = true;
    } catch (const std::exception&) {
    }
    if (!noted)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while checking the page");
}

// "12.3"
std::string Figure(double value, int decimals = 1)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The base of an indexed space, or the space.
fz_colorspace* Underlying(fz_colorspace* space)
{
    return space != nullptr && fz_colorspace_is_indexed(nullptr, space) ? IndexedBase(space) : space;
}

// Whether paint in this colour puts no ink anywhere: white in gray or RGB,
// none of any ink in CMYK, a Separation or DeviceN.
bool PutsNoInk(fz_context* ctx, fz_colorspace* space, const float* values)
{
    // Shadings and images come without values, and an indexed colour's value is a place in its
    // table rather than an amount of ink, so neither is judged.
    if (space == nullptr || values == nullptr || fz_colorspace_is_indexed(ctx, space))
        return false;
    const int n = fz_colorspace_n(ctx, space);
    switch (fz_colorspace_type(ctx, space)) {
    case FZ_COLORSPACE_GRAY:
    case FZ_COLORSPACE_RGB:
    case FZ_COLORSPACE_BGR:
        return std::all_of(values, values + n, [](float v) { return v >= 1; });
    case FZ_COLORSPACE_CMYK:
    case FZ_COLORSPACE_SEPARATION:
        return std::all_of(values, values + n, [](float v) { return v <= 0; });
    default:
        // In other spaces, such as Lab, the components say nothing direct about ink.
        return false;
    }
}

// The colour as the process inks print it; false for a colour in other inks.
bool AsProcessInks(fz_context* ctx, const ColourConversion& colours, fz_colorspace* space, const float* values,
                   int intent, float cmyk[4])
{
    if (space == nullptr || values == nullptr)
        return false;
    // Holds the colour looked up in an indexed space's base. `values` points to it from then on,
    // so it must live as long as the function's body.
    float base[4] = {};
    if (fz_colorspace_is_indexed(ctx, space)) {
        IndexedColour(space, values, base);
        values = base;
        space = IndexedBase(space);
    }
    // Tested before the space's type, so a managed gray or CMYK goes through the conversion as
    // well. The cases below take the spaces that are not managed.
    if (IsColourManaged(ctx, space)) {
        ConvertToCmyk(ctx, colours, space, values, intent, cmyk);
        return true;
    }
    switch (fz_colorspace_type(ctx, space)) {
    case FZ_COLORSPACE_CMYK:
        std::copy(values, values + 4, cmyk);
        return true;
    case FZ_COLORSPACE_GRAY:
        cmyk[0] = cmyk[1] = cmyk[2] = 0;
        // Gray counts light and K counts ink: gray 0.2 becomes 80 % black.
        cmyk[3] = 1 - values[0];
        return true;
    default:
        return false;
    }
}

// Black as the job means it, printed in more than one process ink: much
// black with other inks beneath, dark on screen.
bool IsRichBlack(const ColourConversion& colours, const float cmyk[4])
{
    // An ink below 5 % does not count. Pure K at 100 % is one ink and no rich black; C 100 % with
    // K 40 % fails on its black.
    const int inks = static_cast<int>(std::count_if(cmyk, cmyk + 4, [](float v) { return v >= 0.05f; }));
    if (inks < 2 || cmyk[3] < 0.5f)
        return false;
    float rgb[3];
    colours.ShowColour(cmyk, rgb);
    // The last test is on the colour as shown, with each of red, green and blue at a quarter or
    // less, so that a mid gray built from K and other inks does not pass for black.
    return std::all_of(rgb, rgb + 3, [](float v) { return v <= 0.25f; });
}

// One of the 14 fonts every PDF reader has: its substitute has the same
// widths and shapes close to its own.
bool IsStandardFont(const std::string& name)
{
    static const char* const kStandard[] = {
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Symbol",      "ZapfDingbats",
    };
    // The comparison is exact, so a subset's tag must be gone from the name before the call, as
    // NoteFont sees to.
    return std::find(std::begin(kStandard), std::end(kStandard), name) != std::end(kStandard);
}

// What every painting operation shares: its opacity, white that
// overprints, a colour the host converts.
void Paint(fz_context* ctx, fz_device* dev, fz_colorspace* space, const float* values, float alpha,
           fz_color_params params, fz_rect box)
{
    PageCheck& check = Check(dev);
    Noted(ctx, [&] {
        if (alpha < 1)
            check.NoteTransparency("paint at an opacity below 100 %", box);
        if (params.op && PutsNoInk(ctx, space, values))
            check.NoteOverprintedWhite(box);
        // An indexed space is judged and named by its base, so the finding speaks of the colours'
        // real space and not of the table.
        if (fz_colorspace* underlying = Underlying(space); IsColourManaged(ctx, underlying))
            check.NoteConverted(fz_colorspace_name(ctx, underlying), box);
    });
}

// A text may mix fonts in its spans, and each font gets the box of the whole text, not of its own
// glyphs.
void NoteFonts(fz_context* ctx, fz_device* dev, const fz_text* text, fz_rect box)
{
    Noted(ctx, [&] {
        for (const fz_text_span* span = text->head; span != nullptr; span = span->next)
            if (span->font != nullptr)
                Check(dev).NoteFont(ctx, span->font, box);
    });
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace* space,
              const float* color, float alpha, fz_color_params params)
{
    Paint(ctx, dev, space, color, alpha, params, fz_bound_path(ctx, path, nullptr, ctm));
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* space, const float* color, float alpha, fz_color_params params)
{
    // The path's own bounds and half the line's width around them, at
    // least half a point, so that a hairline's box shows: MuPDF's bounds of
    // a stroke allow for every miter.
    const double width = stroke->linewidth * fz_matrix_expansion(ctm);
    const fz_rect box =
        fz_expand_rect(fz_bound_path(ctx, path, nullptr, ctm), static_cast<float>(std::max(width, 1.0) / 2));
    Paint(ctx, dev, space, color, alpha, params, box);
    Noted(ctx, [&] { Check(dev).NoteStroke(width, box); });
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* space,
              const float* color, float alpha, fz_color_params params)
{
    const fz_rect box = fz_bound_text(ctx, text, nullptr, ctm);
    Paint(ctx, dev, space, color, alpha, params, box);
    NoteFonts(ctx, dev, text, box);
    // The smallest span decides the size, since one small span is enough to blur. A span's matrix
    // holds its font size: 12 under a page scale of 0.5 gives 6 pt. Spans without glyphs are
    // passed over, and a size still at HUGE_VAL means that the text draws nothing to judge.
    double size = HUGE_VAL;
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next)
        if (span->len > 0)
            size = std::min<double>(size, fz_matrix_expansion(fz_concat(span->trm, ctm)));
    float cmyk[4];
    if (size != HUGE_VAL && AsProcessInks(ctx, Check(dev).colours(), space, color, params.ri, cmyk))
        Noted(ctx, [&] { Check(dev).NoteText(size, cmyk, box); });
}

// Outlined text is measured as a stroke, against the line width limit, and takes no part in the
// rich black test.
void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* space, const float* color, float alpha, fz_color_params params)
{
    const fz_rect box = fz_bound_text(ctx, text, stroke, ctm);
    Paint(ctx, dev, space, color, alpha, params, box);
    NoteFonts(ctx, dev, text, box);
    const double width = stroke->linewidth * fz_matrix_expansion(ctm);
    Noted(ctx, [&] { Check(dev).NoteStroke(width, box); });
}

// Clipping to text puts down no paint of its own, but its glyph shapes still come from the font,
// so a substitute matters here too.
void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    NoteFonts(ctx, dev, text, fz_bound_text(ctx, text, nullptr, ctm));
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                    fz_rect)
{
    NoteFonts(ctx, dev, text, fz_bound_text(ctx, text, stroke, ctm));
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params params)
{
    Paint(ctx, dev, shade->colorspace, nullptr, alpha, params, fz_bound_shade(ctx, shade, ctm));
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params params)
{
    // MuPDF draws an image into the unit square, which the matrix carries to its place on the
    // page.
    const fz_rect box = fz_transform_rect(fz_unit_rect, ctm);
    Paint(ctx, dev, image->colorspace, nullptr, alpha, params, box);
    Noted(ctx, [&] { Check(dev).NoteImage(image, ctm, box); });
}

// A stencil is painted in one colour, so it is tested as paint. Its resolution is not measured.
void FillImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix ctm, fz_colorspace* space, const float* color,
                   float alpha, fz_color_params params)
{
    Paint(ctx, dev, space, color, alpha, params, fz_transform_rect(fz_unit_rect, ctm));
}

void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*, fz_color_params)
{
    Noted(ctx, [&] { Check(dev).NoteTransparency("a soft mask", area); });
}

void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace*, int, int, int blendmode, float alpha)
{
    Noted(ctx, [&] {
        // A group is noted once at most: when it has both a blend mode and an opacity, the blend
        // mode names it.
        if (blendmode != FZ_BLEND_NORMAL)
            Check(dev).NoteTransparency((std::string("the blend mode ") + fz_blendmode_name(blendmode)).c_str(), area);
        else if (alpha < 1)
            Check(dev).NoteTransparency("a group at an opacity below 100 %", area);
    });
}

}  // namespace

// The first box replaces the default one instead of joining it, which would stretch the result to
// the origin. Callers that treat the first sighting specially must look at `count` before they
// call this.
void PageCheck::Seen::Add(const FindingBox& more)
{
    box = count == 0 ? more : Union(box, more);
    ++count;
}

FindingBox PageCheck::OnPage(fz_rect box) const
{
    // An object partly off the page is shown by its visible part. One with no area in common with
    // the page keeps its own box, so its finding still has a place.
    const fz_rect clipped = fz_intersect_rect(box, page_);
    const fz_rect shown = fz_is_empty_rect(clipped) ? box : clipped;
    return {shown.x0, shown.y0, shown.x1, shown.y1};
}

// The font's facts are gathered at its first use; later uses add their box and nothing more.
void PageCheck::NoteFont(fz_context* ctx, fz_font* font, fz_rect box)
{
    auto found = fontsSeen_.find(font);
    if (found == fontsSeen_.end()) {
        FontSeen seen;
        seen.type3 = font->t3procs != nullptr;
        // A Type 3 font carries its glyphs as drawings in the document and so counts as embedded.
        // So does a font for which no font object is known, since nothing can be said against it.
        seen.embedded = seen.type3 || fonts_.Embedded(font) || fonts_.FontObject(font) == nullptr;
        seen.name = fz_font_name(ctx, font);
        // MuPDF names a substitute after the font it stands for: the face tells what it is.
        seen.substitute = seen.name;
        if (const auto* face = static_cast<const FT_FaceRec*>(font->ft_face); face != nullptr && face->family_name)
            seen.substitute =
                std::string(face->family_name) + (face->style_name ? std::string(" ") + face->style_name : "");
        // The document's own BaseFont takes precedence over MuPDF's name for the font; without
        // one, MuPDF's name stands.
        if (pdf_obj* object = fonts_.FontObject(font)) {
            const char* base = pdf_to_name(ctx, pdf_dict_get(ctx, object, PDF_NAME(BaseFont)));
            if (base != nullptr && *base != '\0')
                seen.name = base;
        }
        // A subset's tag is no part of the font's name: "ABCDEF+Garamond".
        if (seen.name.size() > 7 && seen.name[6] == '+')
            seen.name.erase(0, 7);
        // Keeps the order of first use, which the lookup by address does not give and in which
        // Findings lists the fonts.
        fontOrder_.push_back(font);
        found = fontsSeen_.emplace(font, std::move(seen)).first;
    }
    found->second.where.Add(OnPage(box));
}

void PageCheck::NoteImage(fz_image* image, fz_matrix ctm, fz_rect box)
{
    // The lengths of the image's two sides on the page, in points, which hold for a turned or
    // skewed image as well.
    const double width = std::hypot(ctm.a, ctm.b);
    const double height = std::hypot(ctm.c, ctm.d);
    // An image of a few samples is a flat colour, not a picture.
    if (!(width > 0 && height > 0) || image->w * image->h <= 4)
        return;
    // The coarser direction decides. An image of 600 x 400 samples over 144 x 144 pt has 300 ppi
    // across and 200 down, and counts as 200.
    const double ppi = std::min(image->w * 72.0 / width, image->h * 72.0 / height);
    auto found = images_.find(image);
    if (found == images_.end()) {
        imageOrder_.push_back(image);
        // The image has just joined the list, so the list's size is its number, counted from 1.
        // Images that were passed over above take no number.
        ImageSeen seen{static_cast<int>(imageOrder_.size()), image->w, image->h, ppi, OnPage(box)};
        images_.emplace(image, seen);
        return;
    }
    // An image placed several times is judged at its coarsest placement, and the box is that
    // placement's, not the union of them.
    if (ppi < found->second.ppi) {
        found->second.ppi = ppi;
        found->second.box = OnPage(box);
    }
}

void PageCheck::NoteStroke(double width, fz_rect box)
{
    // A line of exactly the limit passes. Written as a negation, the test also turns away a width
    // that is not a number.
    if (!(width < limits_.minLineWidth))
        return;
    // This must come before Add, which raises the count that marks the first hairline. `thinnest_`
    // has no meaning until then.
    thinnest_ = hairlines_.count == 0 ? width : std::min(thinnest_, width);
    hairlines_.Add(OnPage(box));
}

void PageCheck::NoteOverprintedWhite(fz_rect box) { whiteOverprints_.Add(OnPage(box)); }

void PageCheck::NoteText(double size, const float cmyk[4], fz_rect box)
{
    // The size is compared first, so the colour is not worked out for larger text.
    if (!(size < limits_.richBlackTextSize) || !IsRichBlack(colours_, cmyk))
        return;
    // The inks kept are those of the smallest text so far, so that the message names a size and a
    // colour that belong together.
    if (richBlackTexts_.count == 0 || size < smallestRichBlack_) {
        smallestRichBlack_ = size;
        std::copy(cmyk, cmyk + 4, richBlack_);
    }
    richBlackTexts_.Add(OnPage(box));
}

void PageCheck::NoteConverted(const std::string& space, fz_rect box)
{
    // The test must come before the subscript below, which creates the entry for a new space.
    if (!converted_.contains(space))
        spaceOrder_.push_back(space);
    converted_[space].Add(OnPage(box));
}

void PageCheck::NoteTransparency(const char* what, fz_rect box)
{
    // The message names the first kind of transparency met, while the count and the box cover the
    // later ones too.
    if (transparency_.count == 0)
        firstTransparency_ = what;
    transparency_.Add(OnPage(box));
}

// Lists the findings by kind in a fixed order, and within a kind by first appearance. It reads the
// stored facts and uses the font and image pointers as keys alone, without following them. Total
// ink, spot aliases and raster plates are not among the kinds it reports.
std::vector<Finding> PageCheck::Findings(int pageIndex, double originX, double originY) const
{
    std::vector<Finding> findings;
    // Moves a box from page coordinates to the plates' by taking off the origin: with the origin
    // at (10, 20), the corner (110, 120) becomes (100, 100). The severity is the kind's usual one.
    auto add = [&](FindingKind kind, std::string message, const FindingBox& box) {
        findings.push_back({pageIndex, kind, SeverityOf(kind), std::move(message),
                            FindingBox{box.x0 - originX, box.y0 - originY, box.x1 - originX, box.y1 - originY}});
    };
    auto times = [](int count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    for (const fz_font* font : fontOrder_) {
        const FontSeen& seen = fontsSeen_.at(font);
        if (seen.embedded)
            continue;
        const bool standard = IsStandardFont(seen.name);
        add(FindingKind::FontNotEmbedded,
            "font " + seen.name + " is not embedded: " +
                (standard ? "one of the standard 14, drawn with the renderer's metric twin of it"
                          : "drawn with the substitute " + seen.substitute + ", whose shapes differ"),
            seen.where.box);
        // Lowers the finding just added, so nothing may be added between the two steps.
        if (standard)
            findings.back().severity = FindingSeverity::Info;
    }
    for (const fz_font* font : fontOrder_) {
        const FontSeen& seen = fontsSeen_.at(font);
        if (seen.type3)
            add(FindingKind::FontType3, "Type 3 font " + seen.name + ": its glyphs are drawings of the document's own",
                seen.where.box);
    }
    // A limit of 0 turns the resolution check off.
    if (limits_.minImageResolution > 0)
        for (const fz_image* image : imageOrder_) {
            const ImageSeen& seen = images_.at(image);
            // Rounded as the message shows it: against a limit of 300, 299.6 ppi passes and 299.4
            // is reported as 299. The text thus cannot say "300 ppi, below 300 ppi".
            if (std::round(seen.ppi) < limits_.minImageResolution)
                add(FindingKind::ImageResolution,
                    "image " + std::to_string(seen.number) + " at " + Figure(seen.ppi, 0) + " ppi, below " +
                        std::to_string(limits_.minImageResolution) + " ppi (" + std::to_string(seen.width) + " x " +
                        std::to_string(seen.height) + " pixels over " + Figure(seen.box.x1 - seen.box.x0) + " x " +
                        Figure(seen.box.y1 - seen.box.y0) + " pt)",
                    seen.box);
        }
    if (hairlines_.count > 0)
        add(FindingKind::Hairline,
            times(hairlines_.count, "stroke", "strokes") + " thinner than " + Figure(limits_.minLineWidth, 2) +
                " pt, the thinnest " +
                (thinnest_ > 0 ? Figure(thinnest_, 2) + " pt" : std::string("of width 0, the finest a device draws")),
            hairlines_.box);
    if (whiteOverprints_.count > 0)
        add(FindingKind::WhiteOverprint,
            times(whiteOverprints_.count, "object", "objects") + " in white or no ink that overprint: " +
                (whiteOverprints_.count == 1 ? "it vanishes" : "they vanish") + " on press",
            whiteOverprints_.box);
    if (richBlackTexts_.count > 0) {
        char colour[64];
        // The inks run from 0 to 1 and are shown in percent: 0.6 of cyan reads C60.
        std::snprintf(colour, sizeof colour, "C%.0f M%.0f Y%.0f K%.0f", richBlack_[0] * 100, richBlack_[1] * 100,
                      richBlack_[2] * 100, richBlack_[3] * 100);
        add(FindingKind::RichBlackText,
            times(richBlackTexts_.count, "text", "texts") + " below " + Figure(limits_.richBlackTextSize) +
                " pt in rich black, the smallest " + Figure(smallestRichBlack_) + " pt in " + colour +
                ": small text in several inks blurs when the plates do not register",
            richBlackTexts_.box);
    }
    // One finding for each source space, with its own count and box.
    for (const std::string& space : spaceOrder_) {
        const Seen& seen = converted_.at(space);
        add(FindingKind::ColourConverted,
            times(seen.count, "object", "objects") + " in " + space + " converted to the working CMYK", seen.box);
    }
    if (transparency_.count > 0)
        add(FindingKind::Transparency,
            times(transparency_.count, "object", "objects") + " with live transparency, the first " +
                firstTransparency_,
            transparency_.box);
    return findings;
}

// The device keeps a plain pointer to `check`, which must outlive it. MuPDF skips an operation
// whose callback is not set, so what is not assigned here, such as clipping to a path, goes by
// unnoticed.
fz_device* NewPageCheckDevice(fz_context* ctx, PageCheck* check)
{
    CheckDevice* device = fz_new_derived_device(ctx, CheckDevice);
    device->check = check;
    device->super.fill_path = FillPath;
    device->super.stroke_path = StrokePath;
    device->super.fill_text = FillText;
    device->super.stroke_text = StrokeText;
    device->super.clip_text = ClipText;
    device->super.clip_stroke_text = ClipStrokeText;
    device->super.fill_shade = FillShade;
    device->super.fill_image = FillImage;
    device->super.fill_image_mask = FillImageMask;
    device->super.begin_mask = BeginMask;
    device->super.begin_group = BeginGroup;
    return &device->super;
}

}  // namespace realhost
