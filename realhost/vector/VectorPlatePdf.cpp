#include "realhost/vector/VectorPlatePdf.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <set>

#include "realhost/colour/InkColour.h"
#include "realhost/vector/PageFontObjects.h"
#include "realhost/vector/PlateContentText.h"
#include "realhost/vector/PlateGlyphDrawing.h"
#include "realhost/vector/PlateImageSamples.h"
#include "realhost/vector/PlateLuminosity.h"
#include "realhost/vector/PlateMesh.h"
#include "realhost/vector/PlatePdfFonts.h"
#include "realhost/vector/PlatePdfStream.h"
#include "realhost/vector/PlateStroke.h"

namespace realhost {
namespace {

// The device's state behind MuPDF's `fz_device`. MuPDF allocates it zeroed and frees it as plain
// memory, without running destructors, so text, maps and buffers that grow live in `content`
// instead.
struct PdfDevice {
    // Must stay the first member: `Pdf` casts the `fz_device*` of a callback straight to this
    // struct.
    fz_device super;
    const ColourConversion* colours;
    const PlateInk* ink;
    const PageFontObjects* fonts;
    VectorPlatePdfContent* content;
    // Points into `content`, so it is valid just as long as `content` is.
    VectorDrawingFailure* failure;
    VectorPlateBounds bounds;
    fz_rect page;
    PlateBoxes boxes;
    GlyphDrawing glyphs;
    // The plate's file, owned by the device.
    pdf_document* document;
    // Kept for the device's whole life, so that an object two grafted fonts share is copied into
    // the plate's file once.
    pdf_graft_map* graft;
    pdf_obj* resources;  // indirect: the page's and its groups'
};

// Valid only for a device made by `NewVectorPlatePdfDevice`, since it relies on `super` being at
// offset zero.
PdfDevice* Pdf(fz_device* device) { return reinterpret_cast<PdfDevice*>(device); }

template <auto Callback>
using Guarded = GuardedCall<PdfDevice, Callback>;

// The file's own objects are MuPDF's, held to the memory limit as they are made.
std::size_t ContentBytes(const PdfDevice& device) { return device.content->body.size(); }

// The first thing this file cannot hold; the drawing goes on for the
// PostScript plate, and nothing more is written here.
bool Refused(PdfDevice* device) { return device->content->obstacle != nullptr; }
// Only the pointer is kept, so `obstacle` must outlive the content; the callers here pass string
// literals.
void Refuse(PdfDevice* device, const char* obstacle)
{
    // Later obstacles are ignored, so the reason reported is the one that first stopped the PDF.
    if (!Refused(device))
        device->content->obstacle = obstacle;
}

void Matrix(std::string& out, fz_matrix m) { WriteMatrixNumbers(out, m, PdfNumber); }

bool Invertible(fz_matrix m)
{
    // Taken in double, because the product of two small float scales can vanish in float: 1e-25
    // times 1e-25 is 0 there and would make a usable matrix look singular. A NaN or infinite entry
    // fails the test below as well.
    const double determinant = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
    return std::isfinite(determinant) && determinant != 0;
}

// Opens a paint's save level ("q") in its transformation ("cm").
void SaveAndTransform(std::string& out, fz_matrix ctm)
{
    out += "q ";
    if (!fz_is_identity(ctm)) {
        Matrix(out, ctm);
        out += "cm ";
    }
}

void Gray(std::string& out, float tint, const char* op) { WriteGray(out, tint, PdfNumber, op); }

// The graphics state of a paint's opacity and blend mode, "/GSn gs "
// (nothing for opaque paint in Normal), made on first use: fill and stroke
// alike. The plate's gray is the complement of the ink's tint, on which
// PDF blends an ink: the same blend mode gives the ink's result.
std::string Opacity(fz_context* ctx, PdfDevice* device, float alpha, int blendMode = FZ_BLEND_NORMAL)
{
    blendMode &= FZ_BLEND_MODEMASK;
    if (!(alpha < 1) && blendMode == FZ_BLEND_NORMAL)
        return {};
    VectorPlatePdfContent& content = *device->content;
    const auto known = content.opacities.find({alpha, blendMode});
    if (known != content.opacities.end())
        return "/" + known->second + " gs ";
    std::string resource;
    RaisingInMuPdf(ctx, [&] { resource = "GS" + std::to_string(++content.resources); });
    pdf_obj* state =
        pdf_dict_puts_dict(ctx, pdf_dict_get(ctx, device->resources, PDF_NAME(ExtGState)), resource.c_str(), 3);
    pdf_dict_put_real(ctx, state, PDF_NAME(ca), std::clamp(alpha, 0.0f, 1.0f));
    pdf_dict_put_real(ctx, state, PDF_NAME(CA), std::clamp(alpha, 0.0f, 1.0f));
    if (blendMode != FZ_BLEND_NORMAL)
        pdf_dict_put_name(ctx, state, PDF_NAME(BM), fz_blendmode_name(blendMode));
    RaisingInMuPdf(ctx, [&] { content.opacities[{alpha, blendMode}] = resource; });
    return "/" + resource + " gs ";
}

// --- paths -----------------------------------------------------------------

// The path's segments, through `transform`.
void WritePath(fz_context* ctx, std::string& out, const fz_path* path, fz_matrix transform)
{
    realhost::WritePath(ctx, out, path, PdfNumber, kShortPathOperators, &transform);
}

void WriteStrokeState(std::string& out, const fz_stroke_state* stroke)
{
    realhost::WriteStrokeState(out, stroke, PdfNumber);
}

// In an alpha soft mask's drawing only shape and opacity count: every
// paint marks. In a luminosity mask's, paint is its gray.
bool InMask(const PdfDevice* device) { return !device->content->masks.empty(); }
bool InLuminosityMask(const PdfDevice* device) { return InMask(device) && device->content->masks.back(); }

PlateTint TintOf(fz_context* ctx, PdfDevice* device, fz_colorspace* space, const float* values, fz_color_params params)
{
    if (InLuminosityMask(device))
        return {true, 1 - LuminosityOf(ctx, space, values, params)};
    if (InMask(device))
        return {true, 1};
    return PaintTint(ctx, *device->colours, *device->ink, device->glyphs, space, values, params);
}

// Inside an isolated group: paint there that leaves the plate as it is
// (it overprints) still gives the group its shape.
bool InIsolatedGroup(const PdfDevice* device)
{
    for (const VectorPlatePdfContent::OpenGroup& group : device->content->groups)
        if (group.kind == VectorPlatePdfContent::OpenGroup::Group && group.isolated)
            return true;
    return false;
}

// How paint of `tint` goes on the plate. Where it leaves the plate as it is
// inside an isolated group, the group still takes the paint's shape, which
// knocks out what lies below the group: white in Darken leaves the group's
// ink where the group has some and adds the shape, as the raster plates
// composite it.
struct PlatePaint {
    bool paints = false;
    float tint = 0;
    int blendMode = FZ_BLEND_NORMAL;
};

PlatePaint PaintOf(const PdfDevice* device, const PlateTint& tint, bool overprints)
{
    if (tint.marks)
        return {true, tint.tint, FZ_BLEND_NORMAL};
    if (overprints && !InMask(device) && InIsolatedGroup(device))
        return {true, 0, FZ_BLEND_DARKEN};
    return {};
}

// Paint that overprints: paint in "None" alone is no paint at all, and
// gives a group no shape either.
bool Overprints(fz_context* ctx, fz_colorspace* space, fz_color_params params)
{
    if (!params.op || space == nullptr)
        return false;
    return fz_colorspace_type(ctx, space) != FZ_COLORSPACE_SEPARATION || !PlateInk::OnlyNone(ctx, space);
}

// A clip opened inside the innermost group or mask, closed there again.
void CountClip(PdfDevice* device)
{
    // `PopClip` needs the count to tell the end of a clip from the end of a masked drawing.
    // Outside groups there is nothing to confuse, so nothing is counted.
    if (!device->content->groups.empty())
        ++device->content->groups.back().clips;
}

// Fills the path, or strokes it with `stroke`, in the paint's tint.
void PaintPath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, int evenOdd,
               fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    PdfDevice* device = Pdf(dev);
    const PlatePaint paint = PaintOf(device, TintOf(ctx, device, cs, color, params), Overprints(ctx, cs, params));
    if (Refused(device) || !paint.paints || !Invertible(ctm))
        return;
    std::string& out = device->content->body;
    const std::string opacity = Opacity(ctx, device, alpha, paint.blendMode);
    RaisingInMuPdf(ctx, [&] {
        SaveAndTransform(out, ctm);
        out += opacity;
        Gray(out, paint.tint, stroke != nullptr ? "G\n" : "g\n");
        if (stroke != nullptr)
            WriteStrokeState(out, stroke);
    });
    WritePath(ctx, out, path, fz_identity);
    RaisingInMuPdf(ctx, [&] { out += stroke != nullptr ? "S Q\n" : evenOdd ? "f* Q\n" : "f Q\n"; });
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params params)
{
    PaintPath(ctx, dev, path, nullptr, evenOdd, ctm, cs, color, alpha, params);
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    PaintPath(ctx, dev, path, stroke, 0, ctm, cs, color, alpha, params);
}

// A clip's path is written in the page's space, so that the clip's save
// level leaves the transformation as it was.
void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect)
{
    PdfDevice* device = Pdf(dev);
    CountClip(device);
    if (Refused(device))
        return;
    std::string& out = device->content->body;
    RaisingInMuPdf(ctx, [&] { out += "q\n"; });
    WritePath(ctx, out, path, ctm);
    RaisingInMuPdf(ctx, [&] { out += evenOdd ? "W* n\n" : "W n\n"; });
}

// PDF has no operator that clips by a stroke's outline, so the plate gets no PDF. The clip is
// still counted, to match its pop.
void ClipStrokePath(fz_context*, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_rect)
{
    CountClip(Pdf(dev));
    Refuse(Pdf(dev), "clipping by a stroke's outline");
}

void EndMasked(fz_context* ctx, PdfDevice* device);

// Closes a clip, or the drawing a soft mask masks.
void PopClip(fz_context* ctx, fz_device* dev)
{
    PdfDevice* device = Pdf(dev);
    std::vector<VectorPlatePdfContent::OpenGroup>& groups = device->content->groups;
    if (!groups.empty() && groups.back().kind == VectorPlatePdfContent::OpenGroup::Masked && groups.back().clips == 0) {
        EndMasked(ctx, device);
        return;
    }
    if (!groups.empty() && groups.back().clips > 0)
        --groups.back().clips;
    if (!Refused(device))
        RaisingInMuPdf(ctx, [&] { device->content->body += "Q\n"; });
}

// --- text ------------------------------------------------------------------

// Where the plate's fonts go in its file.
PlatePdfFontFile FontFile(fz_context* ctx, PdfDevice* device)
{
    return {device->document, device->graft, pdf_dict_get(ctx, device->resources, PDF_NAME(Font)),
            &device->content->resources};
}

// A Type 3 font of the page goes on the plate as it is where its glyphs
// find their resources in it.
bool GraftableType3(fz_context* ctx, const PageFontObjects& fonts, const fz_font* font)
{
    // Without resources of its own, a Type 3 font's procedures would look names up in the page's
    // resources. On the plate those are this device's, under other names, so such a font is not
    // grafted.
    pdf_obj* object = fonts.FontObject(font);
    return object != nullptr && pdf_is_dict(ctx, pdf_dict_get(ctx, object, PDF_NAME(Resources)));
}

// Shows the span's glyphs, each where the page puts it: a text matrix of
// the span's (`place` after it) where a glyph does not stand where the one
// before it leaves the reader, else in the same string. Those of a Type 3
// font that must run their drawing are left out. False when a glyph has no
// font here.
bool ShowSpan(fz_context* ctx, PdfDevice* device, const fz_text_span* span, fz_matrix place, int& shown)
{
    std::string& out = device->content->body;
    const PageFontObjects& fonts = *device->fonts;
    std::string current;
    bool open = false;   // a string is being written
    fz_point pen{};      // where the reader stands after the string so far
    double stretch = 1;  // the string's glyphs' width, scaled
    const double size = std::sqrt(
        std::fabs(static_cast<double>(span->trm.a) * span->trm.d - static_cast<double>(span->trm.b) * span->trm.c));
    const double near = 1e-4 * std::max(size, 1e-3);
    for (int i = 0; i < span->len; ++i) {
        const fz_text_item& item = span->items[i];
        if (item.gid < 0 || (IsType3(span->font) && IsColouredType3Glyph(span->font, item.gid)))
            continue;
        const PlateGlyphFont glyphFont =
            FontOfGlyph(ctx, fonts, device->content->fonts, FontFile(ctx, device), span->font, item.gid, item.ucs);
        const std::string& resource = glyphFont.resource;
        const PageFontObjects::Code code = glyphFont.code;
        if (resource.empty()) {
            if (open)
                RaisingInMuPdf(ctx, [&] { out += "> Tj\n"; });
            return false;
        }
        const double advance = glyphFont.advance;
        const bool follows = open && resource == current && glyphFont.stretch == stretch &&
                             std::fabs(pen.x - item.x) <= near && std::fabs(pen.y - item.y) <= near;
        RaisingInMuPdf(ctx, [&] {
            if (!follows && open)
                out += "> Tj\n";
            if (resource != current) {
                out += "/" + resource + " 1 Tf\n";
                current = resource;
            }
            if (!follows) {
                fz_matrix glyph = fz_pre_scale(span->trm, static_cast<float>(glyphFont.stretch), 1);
                glyph.e = item.x;
                glyph.f = item.y;
                Matrix(out, fz_concat(glyph, place));
                out += "Tm <";
                open = true;
                stretch = glyphFont.stretch;
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, code.bytes == 2 ? "%04X" : "%02X", code.value);
            out += hex;
        });
        pen.x = static_cast<float>(item.x + span->trm.a * advance);
        pen.y = static_cast<float>(item.y + span->trm.b * advance);
        ++shown;
    }
    if (open)
        RaisingInMuPdf(ctx, [&] { out += "> Tj\n"; });
    return true;
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params params)
{
    PdfDevice* device = Pdf(dev);
    device->glyphs.filled = text;
    const PlateTint tint = TintOf(ctx, device, cs, color, params);
    std::string& out = device->content->body;
    for (const fz_text_span* span = text->head; span != nullptr && !Refused(device); span = span->next) {
        if (span->wmode != 0) {
            Refuse(device, "vertical text");
            return;
        }
        const bool type3 = IsType3(span->font);
        const bool grafted = type3 && GraftableType3(ctx, *device->fonts, span->font);
        // Those of its glyphs that run their drawing, as the PostScript plate has them.
        if (type3)
            RunType3Glyphs(ctx, dev, device->glyphs, span, ctm, tint, alpha, grafted);
        const PlatePaint paint = PaintOf(device, tint, Overprints(ctx, cs, params));
        if (!paint.paints || (type3 && !grafted) || Refused(device))
            continue;
        const std::string opacity = Opacity(ctx, device, alpha, paint.blendMode);
        RaisingInMuPdf(ctx, [&] {
            out += "q " + opacity;
            Gray(out, paint.tint, "g BT 0 Tr\n");
        });
        int shown = 0;
        if (!ShowSpan(ctx, device, span, ctm, shown))
            Refuse(device, "a font the plate's PDF cannot hold");
        RaisingInMuPdf(ctx, [&] { out += "ET Q\n"; });
    }
}

void StrokeGlyphs(fz_context* ctx, PdfDevice* device, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                  const PlateTint& tint, bool overprints, float alpha)
{
    const PlatePaint paint = PaintOf(device, tint, overprints);
    if (Refused(device) || !paint.paints)
        return;
    if (!Invertible(ctm)) {
        Refuse(device, "stroked text through a matrix without an inverse");
        return;
    }
    std::string& out = device->content->body;
    const std::string opacity = Opacity(ctx, device, alpha, paint.blendMode);
    RaisingInMuPdf(ctx, [&] {
        SaveAndTransform(out, ctm);
        out += opacity;
        Gray(out, paint.tint, "G\n");
        WriteStrokeState(out, stroke);
        out += "BT 1 Tr\n";
    });
    for (const fz_text_span* span = text->head; span != nullptr && !Refused(device); span = span->next) {
        int shown = 0;
        if (span->wmode != 0 || IsType3(span->font) || !ShowSpan(ctx, device, span, fz_identity, shown))
            Refuse(device, "stroked text in a font the plate's PDF cannot hold");
    }
    RaisingInMuPdf(ctx, [&] { out += "ET Q\n"; });
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    PdfDevice* device = Pdf(dev);
    const PlateTint tint = TintOf(ctx, device, cs, color, params);
    StrokeTextOrRunColouredGlyphs(ctx, dev, device->glyphs, text, ctm, tint, alpha, [&](const fz_text* glyphs) {
        StrokeGlyphs(ctx, device, glyphs, stroke, ctm, tint, Overprints(ctx, cs, params), alpha);
    });
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    PdfDevice* device = Pdf(dev);
    CountClip(device);
    if (Refused(device))
        return;
    std::string& out = device->content->body;
    RaisingInMuPdf(ctx, [&] { out += "q BT 7 Tr\n"; });
    int shown = 0;
    for (const fz_text_span* span = text->head; span != nullptr && !Refused(device); span = span->next)
        if (span->wmode != 0 || IsType3(span->font) || !ShowSpan(ctx, device, span, ctm, shown))
            Refuse(device, "clipping by text in a font the plate's PDF cannot hold");
    // Text without glyphs clips everything away.
    RaisingInMuPdf(ctx, [&] { out += shown > 0 ? "ET\n" : "ET 0 0 m W n\n"; });
}

// Counted although refused, since its pop will come.
void ClipStrokeText(fz_context*, fz_device* dev, const fz_text*, const fz_stroke_state*, fz_matrix, fz_rect)
{
    CountClip(Pdf(dev));
    Refuse(Pdf(dev), "clipping by the outline of stroked text");
}

// --- XObjects --------------------------------------------------------------

// Adds `size` bytes at `bytes` as an XObject stream named `resource` in the
// page's resources (already encoded when `encoded`), its dictionary of about
// `entries` entries filled by `describe` with MuPDF's calls alone: it runs
// inside this function's error frame.
template <typename Describe>
void AddXObject(fz_context* ctx, PdfDevice* device, const std::string& resource, const unsigned char* bytes,
                std::size_t size, bool encoded, int entries, Describe describe)
{
    pdf_obj* dictionary = nullptr;
    pdf_obj* object = nullptr;
    fz_var(dictionary);
    fz_var(object);
    fz_try(ctx)
    {
        dictionary = pdf_new_dict(ctx, device->document, entries);
        pdf_dict_put(ctx, dictionary, PDF_NAME(Type), PDF_NAME(XObject));
        describe(dictionary);
        object = AddStreamObject(ctx, device->document, bytes, size, dictionary, encoded);
        pdf_dict_puts(ctx, pdf_dict_get(ctx, device->resources, PDF_NAME(XObject)), resource.c_str(), object);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, object);
        pdf_drop_obj(ctx, dictionary);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// --- images ----------------------------------------------------------------

// A new image XObject of `samples`, deflated, as a resource of the page.
std::string AddImage(fz_context* ctx, PdfDevice* device, int width, int height, int bitsPerComponent, bool mask,
                     const std::vector<unsigned char>& samples)
{
    VectorPlatePdfContent& content = *device->content;
    std::string resource;
    std::vector<unsigned char> deflated;
    RaisingInMuPdf(ctx, [&] {
        uLongf size = compressBound(static_cast<uLong>(samples.size()));
        deflated.resize(size);
        if (compress2(deflated.data(), &size, samples.data(), static_cast<uLong>(samples.size()), 6) != Z_OK)
            throw std::bad_alloc();
        deflated.resize(size);
        resource = "Im" + std::to_string(++content.resources);
    });
    AddXObject(ctx, device, resource, deflated.data(), deflated.size(), true, 8, [&](pdf_obj* dictionary) {
        pdf_dict_put(ctx, dictionary, PDF_NAME(Subtype), PDF_NAME(Image));
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(Width), width);
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(Height), height);
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(BitsPerComponent), bitsPerComponent);
        if (mask) {
            pdf_dict_put_bool(ctx, dictionary, PDF_NAME(ImageMask), 1);
            pdf_obj* decode = pdf_dict_put_array(ctx, dictionary, PDF_NAME(Decode), 2);
            pdf_array_push_int(ctx, decode, 1);
            pdf_array_push_int(ctx, decode, 0);
        } else {
            pdf_dict_put(ctx, dictionary, PDF_NAME(ColorSpace), PDF_NAME(DeviceGray));
        }
        pdf_dict_put(ctx, dictionary, PDF_NAME(Filter), PDF_NAME(FlateDecode));
    });
    return resource;
}

// Draws the image resource into the unit square of `ctm`, its first row at
// the square's origin as MuPDF puts it.
void PaintImage(fz_context* ctx, std::string& out, fz_matrix ctm, const std::string& opacity,
                const std::string& resource, const PlateTint* tint)
{
    RaisingInMuPdf(ctx, [&] {
        SaveAndTransform(out, ctm);
        out += opacity;
        if (tint != nullptr)
            Gray(out, tint->tint, "g ");
        out += "1 0 0 -1 0 1 cm /" + resource + " Do Q\n";
    });
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params params)
{
    PdfDevice* device = Pdf(dev);
    if (Refused(device) || !Invertible(ctm))
        return;
    std::string& out = device->content->body;
    const std::string opacity = Opacity(ctx, device, alpha);
    bool resampled = false;
    fz_pixmap* pixmap = PlateImagePixmap(ctx, image, ctm, device->bounds.resolution, resampled);
    fz_try(ctx)
    {
        std::vector<unsigned char>& gray = device->content->scratchSamples;
        bool knockout = false;
        const bool luminosity = InLuminosityMask(device);
        if (luminosity)
            LuminositySamples(ctx, pixmap, params, gray);
        const bool marks =
            luminosity || PlateImageSamples(ctx, *device->colours, *device->ink, pixmap, params, gray, knockout,
                                            device->content->scratchRgb, device->content->scratchCmyk);
        if ((InMask(device) && !luminosity) || (marks && knockout)) {
            RaisingInMuPdf(ctx, [&] {
                SaveAndTransform(out, ctm);
                out += opacity + (InMask(device) ? "0 g 0 0 1 1 re f Q\n" : "1 g 0 0 1 1 re f Q\n");
            });
        } else if (marks) {
            const std::string resource = AddImage(ctx, device, pixmap->w, pixmap->h, 8, false, gray);
            PaintImage(ctx, out, ctm, opacity, resource, nullptr);
        } else if (const PlatePaint shape = PaintOf(device, {}, Overprints(ctx, image->colorspace, params));
                   shape.paints) {
            const std::string darken = Opacity(ctx, device, alpha, shape.blendMode);
            RaisingInMuPdf(ctx, [&] {
                SaveAndTransform(out, ctm);
                out += darken + "1 g 0 0 1 1 re f Q\n";
            });
        }
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, pixmap); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

void PaintPlatePixels(fz_context* ctx, fz_device* dev, int width, int height, const std::vector<unsigned char>& grays,
                      fz_matrix ctm)
{
    PdfDevice* device = Pdf(dev);
    if (Refused(device) || !Invertible(ctm) || width <= 0 || height <= 0)
        return;
    const std::string resource = AddImage(ctx, device, width, height, 8, false, grays);
    PaintImage(ctx, device->content->body, ctm, {}, resource, nullptr);
}

namespace {

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params params)
{
    PdfDevice* device = Pdf(dev);
    const PlatePaint paint = PaintOf(device, TintOf(ctx, device, cs, color, params), Overprints(ctx, cs, params));
    if (Refused(device) || !paint.paints || !Invertible(ctm))
        return;
    const PlateTint tint{true, paint.tint};
    const std::string opacity = Opacity(ctx, device, alpha, paint.blendMode);
    bool resampled = false;
    fz_pixmap* mask = PlateImagePixmap(ctx, image, ctm, device->bounds.resolution, resampled);
    fz_try(ctx)
    {
        std::vector<unsigned char>& bits = device->content->scratchSamples;
        ImageMaskBits(ctx, mask, bits);
        const std::string resource = AddImage(ctx, device, mask->w, mask->h, 1, true, bits);
        PaintImage(ctx, device->content->body, ctm, opacity, resource, &tint);
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, mask); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// --- shadings --------------------------------------------------------------

// The sampled function of the ink's tints at 256 places between 0 and 1,
// as grays, an object of the file the caller drops.
pdf_obj* AddTintFunction(fz_context* ctx, pdf_document* document, const unsigned char grays[256])
{
    pdf_obj* function = nullptr;
    pdf_obj* functionObject = nullptr;
    fz_var(function);
    fz_var(functionObject);
    fz_try(ctx)
    {
        function = pdf_new_dict(ctx, document, 8);
        pdf_dict_put_int(ctx, function, PDF_NAME(FunctionType), 0);
        for (pdf_obj* key : {PDF_NAME(Domain), PDF_NAME(Range), PDF_NAME(Decode)}) {
            pdf_obj* pair = pdf_dict_put_array(ctx, function, key, 2);
            pdf_array_push_int(ctx, pair, 0);
            pdf_array_push_int(ctx, pair, 1);
        }
        pdf_array_push_int(ctx, pdf_dict_put_array(ctx, function, PDF_NAME(Size), 1), 256);
        pdf_dict_put_int(ctx, function, PDF_NAME(BitsPerSample), 8);
        pdf_obj* encode = pdf_dict_put_array(ctx, function, PDF_NAME(Encode), 2);
        pdf_array_push_int(ctx, encode, 0);
        pdf_array_push_int(ctx, encode, 255);
        functionObject = AddStreamObject(ctx, document, grays, 256, function);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, function); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return functionObject;
}

// A new resource name of the page's shadings.
std::string ShadingResource(fz_context* ctx, PdfDevice* device)
{
    std::string resource;
    RaisingInMuPdf(ctx, [&] { resource = "Sh" + std::to_string(++device->content->resources); });
    return resource;
}

// An axial or radial shading in gray whose sampled function gives the tints.
std::string AddShading(fz_context* ctx, PdfDevice* device, const fz_shade* shade, const unsigned char grays[256])
{
    std::string resource = ShadingResource(ctx, device);
    pdf_document* document = device->document;
    pdf_obj* functionObject = nullptr;
    pdf_obj* shading = nullptr;
    fz_var(functionObject);
    fz_var(shading);
    fz_try(ctx)
    {
        functionObject = AddTintFunction(ctx, document, grays);
        shading = pdf_new_dict(ctx, document, 6);
        pdf_dict_put_int(ctx, shading, PDF_NAME(ShadingType), shade->type == FZ_LINEAR ? 2 : 3);
        pdf_dict_put(ctx, shading, PDF_NAME(ColorSpace), PDF_NAME(DeviceGray));
        pdf_obj* coords = pdf_dict_put_array(ctx, shading, PDF_NAME(Coords), 6);
        for (int point = 0; point < 2; ++point) {
            pdf_array_push_real(ctx, coords, shade->u.l_or_r.coords[point][0]);
            pdf_array_push_real(ctx, coords, shade->u.l_or_r.coords[point][1]);
            if (shade->type == FZ_RADIAL)
                pdf_array_push_real(ctx, coords, shade->u.l_or_r.coords[point][2]);
        }
        pdf_obj* extend = pdf_dict_put_array(ctx, shading, PDF_NAME(Extend), 2);
        pdf_array_push_bool(ctx, extend, shade->u.l_or_r.extend[0]);
        pdf_array_push_bool(ctx, extend, shade->u.l_or_r.extend[1]);
        pdf_dict_put(ctx, shading, PDF_NAME(Function), functionObject);
        pdf_dict_puts_drop(ctx, pdf_dict_get(ctx, device->resources, PDF_NAME(Shading)), resource.c_str(),
                           pdf_add_object(ctx, document, shading));
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, shading);
        pdf_drop_obj(ctx, functionObject);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return resource;
}

// A free-form triangle mesh in gray of `corners` (PlateMesh.h): their
// grays, or their places in the function of `grays` where it is given.
std::string AddMeshShading(fz_context* ctx, PdfDevice* device, const std::vector<MeshCorner>& corners,
                           const unsigned char* grays)
{
    std::string resource = ShadingResource(ctx, device);
    std::string stream;
    float decode[6] = {};
    RaisingInMuPdf(ctx, [&] { stream = MeshStream(corners, decode); });
    pdf_document* document = device->document;
    pdf_obj* functionObject = nullptr;
    pdf_obj* dictionary = nullptr;
    fz_var(functionObject);
    fz_var(dictionary);
    fz_try(ctx)
    {
        dictionary = pdf_new_dict(ctx, document, 8);
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(ShadingType), 4);
        pdf_dict_put(ctx, dictionary, PDF_NAME(ColorSpace), PDF_NAME(DeviceGray));
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(BitsPerCoordinate), 32);
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(BitsPerComponent), 16);
        pdf_dict_put_int(ctx, dictionary, PDF_NAME(BitsPerFlag), 8);
        pdf_obj* range = pdf_dict_put_array(ctx, dictionary, PDF_NAME(Decode), 6);
        for (float value : decode)
            pdf_array_push_real(ctx, range, value);
        if (grays != nullptr) {
            functionObject = AddTintFunction(ctx, document, grays);
            pdf_dict_put(ctx, dictionary, PDF_NAME(Function), functionObject);
        }
        pdf_dict_puts_drop(ctx, pdf_dict_get(ctx, device->resources, PDF_NAME(Shading)), resource.c_str(),
                           AddStreamObject(ctx, document, stream, dictionary));
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, dictionary);
        pdf_drop_obj(ctx, functionObject);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return resource;
}

// The grays of the shading's function of 256 colours; false when none
// of them marks the plate.
bool FunctionGrays(fz_context* ctx, PdfDevice* device, const fz_shade* shade, fz_color_params params,
                   unsigned char grays[256])
{
    bool marks = false;
    for (int i = 0; i < 256; ++i) {
        const PlateTint tint = TintOf(ctx, device, shade->colorspace, shade->function[i], params);
        marks = marks || tint.marks;
        grays[i] = static_cast<unsigned char>(255 - std::lround(tint.tint * 255));
    }
    return marks;
}

struct MeshTintArg {
    PdfDevice* device;
    fz_color_params params;
};

PlateTint MeshTintOf(fz_context* ctx, void* arg, fz_colorspace* space, const float* colour)
{
    const auto* tint = static_cast<const MeshTintArg*>(arg);
    return TintOf(ctx, tint->device, space, colour, tint->params);
}

// Draws the shading resource in the shading's space `space`, clipped to
// the shading's own box.
void PaintShading(fz_context* ctx, PdfDevice* device, const fz_shade* shade, fz_matrix space, float alpha,
                  const std::string& resource, int blendMode = FZ_BLEND_NORMAL)
{
    const std::string opacity = Opacity(ctx, device, alpha, blendMode);
    std::string& out = device->content->body;
    RaisingInMuPdf(ctx, [&] {
        SaveAndTransform(out, space);
        out += opacity;
        if (!fz_is_infinite_rect(shade->bbox)) {
            const fz_rect& box = shade->bbox;
            for (float value : {box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0})
                PdfNumber(out, value);
            out += "re W n ";
        }
        out += "/" + resource + " sh Q\n";
    });
}

// The background of a shading that fills a shape (a shading pattern's),
// which the raster plates paint over the shading's box within the clip
// before the shading.
void PaintBackground(fz_context* ctx, PdfDevice* device, const fz_shade* shade, fz_matrix space, float alpha,
                     fz_color_params params)
{
    if (!shade->use_background)
        return;
    float background[FZ_MAX_COLORS];
    std::copy(shade->background, shade->background + FZ_MAX_COLORS, background);
    const PlatePaint paint = PaintOf(device, TintOf(ctx, device, shade->colorspace, background, params),
                                     Overprints(ctx, shade->colorspace, params));
    if (!paint.paints)
        return;
    const fz_rect box =
        fz_is_infinite_rect(shade->bbox) ? fz_transform_rect(device->page, fz_invert_matrix(space)) : shade->bbox;
    const std::string opacity = Opacity(ctx, device, alpha, paint.blendMode);
    std::string& out = device->content->body;
    RaisingInMuPdf(ctx, [&] {
        SaveAndTransform(out, space);
        out += opacity;
        Gray(out, paint.tint, "g ");
        for (float value : {box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0})
            PdfNumber(out, value);
        out += "re f Q\n";
    });
}

// A function-based shading or a mesh, as the triangles MuPDF draws it.
// Their corners' tints blend as the raster plates blend them: converted
// colours of a mesh blend before they are converted, so there a triangle
// is split until its tint is linear.
void FillMesh(fz_context* ctx, PdfDevice* device, fz_shade* shade, fz_matrix space, float alpha, fz_color_params params)
{
    unsigned char grays[256];
    const bool byFunction = shade->use_function != 0;
    // A shading that leaves the plate as it is inside an isolated group is
    // its shape alone: the same mesh in white, blended in Darken.
    const PlatePaint shape = PaintOf(device, {}, Overprints(ctx, shade->colorspace, params));
    const bool functionMarks = byFunction && FunctionGrays(ctx, device, shade, params, grays);
    if (byFunction && !functionMarks && !shape.paints)
        return;
    const enum fz_colorspace_type type = fz_colorspace_type(ctx, shade->colorspace);
    const bool converted = type != FZ_COLORSPACE_GRAY && type != FZ_COLORSPACE_CMYK &&
                           type != FZ_COLORSPACE_SEPARATION && !fz_colorspace_is_indexed(ctx, shade->colorspace);
    const bool split = converted && !InMask(device) && shade->type != FZ_FUNCTION_BASED;
    std::vector<MeshCorner>& corners = device->content->meshCorners;
    MeshTintArg tint{device, params};
    bool marks = false;
    // Three corners of 12 bytes each a triangle, within the content's limit.
    const std::size_t mostCorners = device->bounds.contentLimit / sizeof(MeshCorner);
    MeshCorners(ctx, shade, split, MeshTintOf, &tint, mostCorners, corners, marks);
    const bool marksAtAll = byFunction ? functionMarks : marks;
    if ((marksAtAll || shape.paints) && !corners.empty())
        PaintShading(ctx, device, shade, space, alpha,
                     AddMeshShading(ctx, device, corners, byFunction ? grays : nullptr),
                     marksAtAll ? FZ_BLEND_NORMAL : shape.blendMode);
    RaisingInMuPdf(ctx, [&] { corners = {}; });
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params params)
{
    PdfDevice* device = Pdf(dev);
    const fz_matrix space = fz_concat(shade->matrix, ctm);
    if (Refused(device) || !Invertible(space))
        return;
    PaintBackground(ctx, device, shade, space, alpha, params);
    if ((shade->type != FZ_LINEAR && shade->type != FZ_RADIAL) || !shade->use_function) {
        FillMesh(ctx, device, shade, space, alpha, params);
        return;
    }
    unsigned char grays[256];
    if (FunctionGrays(ctx, device, shade, params, grays)) {
        PaintShading(ctx, device, shade, space, alpha, AddShading(ctx, device, shade, grays));
        return;
    }
    // Its shape alone, where it overprints inside an isolated group: the
    // grays of no ink are white.
    if (const PlatePaint shape = PaintOf(device, {}, Overprints(ctx, shade->colorspace, params)); shape.paints)
        PaintShading(ctx, device, shade, space, alpha, AddShading(ctx, device, shade, grays), shape.blendMode);
}

// --- transparency groups and soft masks ------------------------------------

using OpenGroup = VectorPlatePdfContent::OpenGroup;

// A group's drawing is its own content stream, a form with a transparency
// group drawn at the group's opacity and in its blend mode where the group
// ends.
void OpenLayer(fz_context* ctx, PdfDevice* device, OpenGroup::Kind kind, fz_rect area, bool isolated, bool knockout,
               int blendMode, float alpha)
{
    VectorPlatePdfContent& content = *device->content;
    RaisingInMuPdf(ctx, [&] {
        content.groups.push_back({std::move(content.body),
                                  {area.x0, area.y0, area.x1, area.y1},
                                  isolated,
                                  knockout,
                                  alpha,
                                  blendMode,
                                  kind,
                                  0,
                                  {}});
        content.body.clear();
    });
}

// The innermost group's drawing, the drawing around it back in the body.
OpenGroup CloseLayer(fz_context* ctx, PdfDevice* device, std::string& drawing)
{
    VectorPlatePdfContent& content = *device->content;
    OpenGroup group;
    RaisingInMuPdf(ctx, [&] {
        group = std::move(content.groups.back());
        content.groups.pop_back();
        drawing = std::move(content.body);
        content.body = std::move(group.outer);
    });
    return group;
}

// A form of `drawing` with a transparency group over the group's area, as a resource.
std::string AddGroupForm(fz_context* ctx, PdfDevice* device, const std::string& drawing, const OpenGroup& group)
{
    VectorPlatePdfContent& content = *device->content;
    std::string resource;
    RaisingInMuPdf(ctx, [&] { resource = "Fm" + std::to_string(++content.resources); });
    const fz_rect groupArea = fz_make_rect(group.area[0], group.area[1], group.area[2], group.area[3]);
    const fz_rect area = fz_is_infinite_rect(groupArea) ? device->page : groupArea;
    AddXObject(ctx, device, resource, reinterpret_cast<const unsigned char*>(drawing.data()), drawing.size(), false, 6,
               [&](pdf_obj* dictionary) {
                   pdf_dict_put(ctx, dictionary, PDF_NAME(Subtype), PDF_NAME(Form));
                   pdf_dict_put_rect(ctx, dictionary, PDF_NAME(BBox), area);
                   pdf_dict_put(ctx, dictionary, PDF_NAME(Resources), device->resources);
                   pdf_obj* transparency = pdf_dict_put_dict(ctx, dictionary, PDF_NAME(Group), 3);
                   pdf_dict_put(ctx, transparency, PDF_NAME(S), PDF_NAME(Transparency));
                   pdf_dict_put_bool(ctx, transparency, PDF_NAME(I), group.isolated);
                   pdf_dict_put_bool(ctx, transparency, PDF_NAME(K), group.knockout);
                   if (group.luminosity)
                       pdf_dict_put(ctx, transparency, PDF_NAME(CS), PDF_NAME(DeviceGray));
               });
    return resource;
}

void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace*, int isolated, int knockout,
                int blendMode, float alpha)
{
    // Opened whether or not an obstacle is set, because `EndGroup` will close it.
    OpenLayer(ctx, Pdf(dev), OpenGroup::Group, area, isolated != 0, knockout != 0, blendMode, alpha);
}

void EndGroup(fz_context* ctx, fz_device* dev)
{
    PdfDevice* device = Pdf(dev);
    if (device->content->groups.empty())
        return;
    std::string drawing;
    const OpenGroup group = CloseLayer(ctx, device, drawing);
    if (Refused(device))
        return;
    const std::string resource = AddGroupForm(ctx, device, drawing, group);
    const std::string opacity = Opacity(ctx, device, group.alpha, group.blendMode);
    RaisingInMuPdf(ctx, [&] { device->content->body += "q " + opacity + "/" + resource + " Do Q\n"; });
}

// A soft mask's drawing, in an isolated group as a mask's is; the drawing
// it masks, in a group of its own drawn through the mask, ends with the
// clip that the mask opened. The raster plates' drawing leaves out what
// lies beyond the mask's area, whatever its backdrop: so does the group.
void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* space,
               const float* backdrop, fz_color_params params)
{
    PdfDevice* device = Pdf(dev);
    const float gray = luminosity ? LuminosityOf(ctx, space, backdrop, params) : 0;
    OpenLayer(ctx, device, OpenGroup::Mask, area, true, false, FZ_BLEND_NORMAL, 1);
    device->content->groups.back().luminosity = luminosity != 0;
    device->content->groups.back().backdrop = gray;
    RaisingInMuPdf(ctx, [&] { device->content->masks.push_back(luminosity != 0); });
}

// The graphics state of a soft mask of the form `form` (the drawing of
// `mask`), as a resource.
std::string SoftMaskState(fz_context* ctx, PdfDevice* device, const std::string& form, const OpenGroup& mask)
{
    std::string state;
    RaisingInMuPdf(ctx, [&] { state = "GS" + std::to_string(++device->content->resources); });
    pdf_obj* extGState =
        pdf_dict_puts_dict(ctx, pdf_dict_get(ctx, device->resources, PDF_NAME(ExtGState)), state.c_str(), 1);
    pdf_obj* softMask = pdf_dict_put_dict(ctx, extGState, PDF_NAME(SMask), 4);
    pdf_dict_put(ctx, softMask, PDF_NAME(Type), PDF_NAME(Mask));
    pdf_dict_put(ctx, softMask, PDF_NAME(S), mask.luminosity ? PDF_NAME(Luminosity) : PDF_NAME(Alpha));
    if (mask.luminosity)
        pdf_array_push_real(ctx, pdf_dict_put_array(ctx, softMask, PDF_NAME(BC), 1), mask.backdrop);
    pdf_dict_put(ctx, softMask, PDF_NAME(G),
                 pdf_dict_gets(ctx, pdf_dict_get(ctx, device->resources, PDF_NAME(XObject)), form.c_str()));
    return state;
}

// Opens the drawing that the soft mask of `state` masks (nothing: the mask
// hides it all), over the mask's area.
void OpenMasked(fz_context* ctx, PdfDevice* device, const float area[4], const std::string& state)
{
    OpenLayer(ctx, device, OpenGroup::Masked, fz_make_rect(area[0], area[1], area[2], area[3]), false, false,
              FZ_BLEND_NORMAL, 1);
    RaisingInMuPdf(ctx, [&] { device->content->groups.back().state = state; });
}

void EndMask(fz_context* ctx, fz_device* dev)
{
    PdfDevice* device = Pdf(dev);
    VectorPlatePdfContent& content = *device->content;
    if (content.groups.empty() || content.groups.back().kind != OpenGroup::Mask)
        return;
    content.masks.pop_back();
    std::string drawing;
    const OpenGroup mask = CloseLayer(ctx, device, drawing);
    std::string state;
    if (!Refused(device))
        state = SoftMaskState(ctx, device, AddGroupForm(ctx, device, drawing, mask), mask);
    OpenMasked(ctx, device, mask.area, state);
}

void EndMasked(fz_context* ctx, PdfDevice* device)
{
    std::string drawing;
    const OpenGroup masked = CloseLayer(ctx, device, drawing);
    if (Refused(device) || masked.state.empty())
        return;
    const std::string resource = AddGroupForm(ctx, device, drawing, masked);
    RaisingInMuPdf(ctx, [&] { device->content->body += "q /" + masked.state + " gs /" + resource + " Do Q\n"; });
}

// A clip by an image mask, or by an image's soft mask, is a luminosity soft
// mask of the mask's coverage over black, at the plate's resolution as an
// image is.
void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect)
{
    PdfDevice* device = Pdf(dev);
    OpenGroup mask;
    mask.kind = OpenGroup::Mask;
    mask.isolated = true;
    mask.luminosity = true;
    const fz_rect area = fz_transform_rect(fz_unit_rect, ctm);
    mask.area[0] = area.x0;
    mask.area[1] = area.y0;
    mask.area[2] = area.x1;
    mask.area[3] = area.y1;
    std::string state;
    if (!Refused(device) && Invertible(ctm)) {
        bool resampled = false;
        fz_pixmap* pixmap = PlateImagePixmap(ctx, image, ctm, device->bounds.resolution, resampled);
        std::string resource;
        fz_try(ctx)
        {
            std::vector<unsigned char>& coverage = device->content->scratchSamples;
            MaskCoverage(ctx, pixmap, coverage);
            resource = AddImage(ctx, device, pixmap->w, pixmap->h, 8, false, coverage);
        }
        fz_always(ctx) { fz_drop_pixmap(ctx, pixmap); }
        fz_catch(ctx) { fz_rethrow(ctx); }
        std::string drawing;
        PaintImage(ctx, drawing, ctm, {}, resource, nullptr);
        state = SoftMaskState(ctx, device, AddGroupForm(ctx, device, drawing, mask), mask);
    }
    OpenMasked(ctx, device, mask.area, state);
}

// --- tiling patterns -----------------------------------------------------

fz_matrix MatrixOf(const float m[6]) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// A tiling pattern's cell is drawn, once, where the pattern's space puts
// it on the page; the cell's drawing is a pattern of its own, which fills
// `area` of the pattern's space.
void OpenTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm)
{
    PdfDevice* device = Pdf(dev);
    OpenLayer(ctx, device, OpenGroup::Tile, area, false, false, FZ_BLEND_NORMAL, 1);
    OpenGroup& tile = device->content->groups.back();
    tile.view[0] = view.x0;
    tile.view[1] = view.y0;
    tile.view[2] = view.x1;
    tile.view[3] = view.y1;
    tile.step[0] = xstep;
    tile.step[1] = ystep;
    const float matrix[6] = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
    std::copy(matrix, matrix + 6, tile.matrix);
    if (!Invertible(ctm))
        Refuse(device, "a tiling pattern through a matrix without an inverse");
}

int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm, int)
{
    Guarded<OpenTile>::Call(ctx, dev, area, view, xstep, ystep, ctm);
    return 0;
}

// The pattern of the cell's drawing, which is in the page's space: the
// pattern's content takes it back to the pattern's. Its matrix goes to the
// space of the content it is painted in: the page's own (the flip of the
// display list's), a form's (the display list's), or an outer pattern's.
void EndTile(fz_context* ctx, fz_device* dev)
{
    PdfDevice* device = Pdf(dev);
    VectorPlatePdfContent& content = *device->content;
    if (content.groups.empty() || content.groups.back().kind != OpenGroup::Tile)
        return;
    std::string drawing;
    const OpenGroup tile = CloseLayer(ctx, device, drawing);
    if (Refused(device))
        return;
    const fz_matrix ctm = MatrixOf(tile.matrix);
    fz_matrix toParent = fz_concat(ctm, fz_make_matrix(1, 0, 0, -1, 0, device->page.y1));
    if (!content.groups.empty())
        toParent = content.groups.back().kind == OpenGroup::Tile
                       ? fz_concat(ctm, fz_invert_matrix(MatrixOf(content.groups.back().matrix)))
                       : ctm;
    std::string cell;
    std::string resource;
    RaisingInMuPdf(ctx, [&] {
        Matrix(cell, fz_invert_matrix(ctm));
        cell += "cm\n" + drawing;
        resource = "P" + std::to_string(++content.resources);
    });
    pdf_obj* pattern = nullptr;
    fz_var(pattern);
    fz_try(ctx)
    {
        pattern = pdf_new_dict(ctx, device->document, 9);
        pdf_dict_put(ctx, pattern, PDF_NAME(Type), PDF_NAME(Pattern));
        pdf_dict_put_int(ctx, pattern, PDF_NAME(PatternType), 1);
        pdf_dict_put_int(ctx, pattern, PDF_NAME(PaintType), 1);
        pdf_dict_put_int(ctx, pattern, PDF_NAME(TilingType), 1);
        pdf_dict_put_rect(ctx, pattern, PDF_NAME(BBox),
                          fz_make_rect(tile.view[0], tile.view[1], tile.view[2], tile.view[3]));
        pdf_dict_put_real(ctx, pattern, PDF_NAME(XStep), tile.step[0]);
        pdf_dict_put_real(ctx, pattern, PDF_NAME(YStep), tile.step[1]);
        pdf_dict_put_matrix(ctx, pattern, PDF_NAME(Matrix), toParent);
        pdf_dict_put(ctx, pattern, PDF_NAME(Resources), device->resources);
        pdf_dict_puts_drop(ctx, pdf_dict_get(ctx, device->resources, PDF_NAME(Pattern)), resource.c_str(),
                           AddStreamObject(ctx, device->document, cell, pattern));
    }
    fz_always(ctx) { pdf_drop_obj(ctx, pattern); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    // The area to fill is in the pattern's space too.
    const fz_rect area = fz_make_rect(tile.area[0], tile.area[1], tile.area[2], tile.area[3]);
    const fz_rect filled = fz_is_infinite_rect(area) ? fz_transform_rect(device->page, fz_invert_matrix(ctm)) : area;
    std::string& out = device->content->body;
    RaisingInMuPdf(ctx, [&] {
        SaveAndTransform(out, ctm);
        out += "/Pattern cs /" + resource + " scn ";
        for (float value : {filled.x0, filled.y0, filled.x1 - filled.x0, filled.y1 - filled.y0})
            PdfNumber(out, value);
        out += "re f Q\n";
    });
}

// --- the file --------------------------------------------------------------

// The page, and the whole file into the content.
void WriteFile(fz_context* ctx, PdfDevice* device)
{
    VectorPlatePdfContent& content = *device->content;
    AddMadeFonts(ctx, content.fonts, FontFile(ctx, device));
    fz_buffer* body = nullptr;
    fz_buffer* file = nullptr;
    fz_output* out = nullptr;
    pdf_obj* page = nullptr;
    fz_var(body);
    fz_var(file);
    fz_var(out);
    fz_var(page);
    fz_try(ctx)
    {
        body = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content.body.data()),
                                              content.body.size());
        page = pdf_add_page(ctx, device->document, device->page, 0, device->resources, body);
        // The page's boxes as the PostScript plate gives them: an empty one is the whole plate.
        const auto putBox = [&](pdf_obj* key, const PlateBox& box) {
            pdf_dict_put_rect(ctx, pdf_resolve_indirect(ctx, page), key,
                              box.Empty() ? device->page
                                          : fz_make_rect(static_cast<float>(box.x0), static_cast<float>(box.y0),
                                                         static_cast<float>(box.x1), static_cast<float>(box.y1)));
        };
        putBox(PDF_NAME(BleedBox), device->boxes.bleed);
        putBox(PDF_NAME(TrimBox), device->boxes.trim);
        putBox(PDF_NAME(ArtBox), device->boxes.art);
        pdf_insert_page(ctx, device->document, -1, page);
        file = fz_new_buffer(ctx, 64 * 1024);
        out = fz_new_output_with_buffer(ctx, file);
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        pdf_write_document(ctx, device->document, out, &options);
        fz_close_output(ctx, out);
        unsigned char* bytes = nullptr;
        const std::size_t size = fz_buffer_storage(ctx, file, &bytes);
        RaisingInMuPdf(ctx, [&] { content.pdf.assign(reinterpret_cast<const char*>(bytes), size); });
    }
    fz_always(ctx)
    {
        fz_drop_output(ctx, out);
        fz_drop_buffer(ctx, file);
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, body);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// The PDF exists only once this has run. With an obstacle set, `pdf` is left empty, which is how a
// caller sees that there is none.
void CloseDevice(fz_context* ctx, fz_device* dev)
{
    PdfDevice* device = Pdf(dev);
    if (!Refused(device))
        WriteFile(ctx, device);
    if (Refused(device))
        device->content->pdf.clear();
}

// Also runs when the constructor fails halfway: what was not yet made is null in the zeroed
// device, and the drops accept null. Objects and the graft map are released before the document
// they belong to.
void DropDevice(fz_context* ctx, fz_device* dev)
{
    PdfDevice* device = Pdf(dev);
    pdf_drop_obj(ctx, device->resources);
    pdf_drop_graft_map(ctx, device->graft);
    pdf_drop_document(ctx, device->document);
}

}  // namespace

fz_device* NewVectorPlatePdfDevice(fz_context* ctx, const ColourConversion* colours, const PlateInk* ink,
                                   const PageFontObjects* fonts, const PlateGeometry& page,
                                   VectorPlatePdfContent* content, const VectorPlateBounds& bounds)
{
    const double width = page.widthInPoints;
    const double height = page.heightInPoints;
    auto* device = fz_new_derived_device(ctx, PdfDevice);
    device->colours = colours;
    device->ink = ink;
    device->fonts = fonts;
    device->content = content;
    device->failure = &content->failure;
    device->bounds = bounds;
    device->page = fz_make_rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    device->boxes = page.boxes;
    device->glyphs = {};
    fz_device& dev = device->super;
    dev.drop_device = DropDevice;
    fz_try(ctx)
    {
        device->document = pdf_create_document(ctx);
        device->graft = pdf_new_graft_map(ctx, device->document);
        device->resources = pdf_add_new_dict(ctx, device->document, 4);
        for (pdf_obj* kind :
             {PDF_NAME(Font), PDF_NAME(XObject), PDF_NAME(Shading), PDF_NAME(ExtGState), PDF_NAME(Pattern)})
            pdf_dict_put_dict(ctx, device->resources, kind, 4);
        // The display list's space: y down from the top of the page.
        char flip[64];
        std::snprintf(flip, sizeof flip, "1 0 0 -1 0 %.4f cm\n", height);
        RaisingInMuPdf(ctx, [&] { content->body = flip; });
    }
    fz_catch(ctx)
    {
        fz_drop_device(ctx, &device->super);
        fz_rethrow(ctx);
    }
    dev.close_device = Guarded<CloseDevice>::Call;
    dev.fill_path = Guarded<FillPath>::Call;
    dev.stroke_path = Guarded<StrokePath>::Call;
    dev.clip_path = Guarded<ClipPath>::Call;
    dev.clip_stroke_path = Guarded<ClipStrokePath>::Call;
    dev.fill_text = Guarded<FillText>::Call;
    dev.stroke_text = Guarded<StrokeText>::Call;
    dev.clip_text = Guarded<ClipText>::Call;
    dev.clip_stroke_text = Guarded<ClipStrokeText>::Call;
    dev.fill_shade = Guarded<FillShade>::Call;
    dev.fill_image = Guarded<FillImage>::Call;
    dev.fill_image_mask = Guarded<FillImageMask>::Call;
    dev.pop_clip = Guarded<PopClip>::Call;
    dev.begin_group = Guarded<BeginGroup>::Call;
    dev.end_group = Guarded<EndGroup>::Call;
    dev.clip_image_mask = Guarded<ClipImageMask>::Call;
    dev.begin_tile = BeginTile;
    dev.end_tile = Guarded<EndTile>::Call;
    dev.begin_mask = Guarded<BeginMask>::Call;
    dev.end_mask = Guarded<EndMask>::Call;
    return &device->super;
}

}  // namespace realhost
