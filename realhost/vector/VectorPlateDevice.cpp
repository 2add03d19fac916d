/*
 * Turns the paint calls MuPDF makes for a page into PostScript text for a single ink. A paint
 * callback works out its tint first, then appends its matrix, gray and shape to the content's
 * body, using the short procedures that VectorPlateEps defines ahead of it. Text in the body names
 * fonts that do not exist yet: glyphs are given codes as they are shown, and CloseDevice writes
 * the definitions into the content's separate fonts string once the codes are complete. The device
 * must therefore be closed before the EPS is put together from the two strings.
 */
#include "realhost/vector/VectorPlateDevice.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "realhost/colour/ColourConversion.h"
#include "realhost/colour/InkColour.h"
#include "realhost/platefile/Ascii85.h"
#include "realhost/vector/CffFontProgram.h"
#include "realhost/vector/FontSubset.h"
#include "realhost/vector/PlateContentText.h"
#include "realhost/vector/PlateGlyphDrawing.h"
#include "realhost/vector/PlateImageSamples.h"
#include "realhost/vector/PlateStroke.h"
#include "realhost/vector/VectorDeviceCalls.h"

namespace realhost {
namespace {

// MuPDF allocates this as plain C memory, so no constructor or destructor runs for it. Keep
// members to pointers and plain values; anything that owns memory belongs in the content.
struct VectorDevice {
    // Must stay the first member: Vector() casts the fz_device pointer straight to this struct.
    fz_device super;
    const ColourConversion* colours;
    const PlateInk* ink;
    // Borrowed from the caller and written by nearly every callback, so it has to outlive the
    // device.
    VectorPlateContent* content;
    GlyphDrawing glyphs;
    // Points at the failure member of the same content, so a stop noted here is seen by whoever
    // holds the content.
    VectorDrawingFailure* failure;
    VectorPlateBounds bounds;
};

VectorDevice* Vector(fz_device* device) { return reinterpret_cast<VectorDevice*>(device); }

// Counts the drawing and the font definitions; the PDF copy and the scratch buffers are left out.
std::size_t ContentBytes(const VectorDevice& device)
{
    return device.content->body.size() + device.content->fonts.size();
}

// Every callback through the one wrapper of the vector plate devices.
template <auto Callback>
using Guarded = GuardedCall<VectorDevice, Callback>;

void Matrix(std::string& out, fz_matrix m)
{
    out += '[';
    WriteMatrixNumbers(out, m, PostScriptNumber);
    out += "] ";
}

// Puts the current transformation at `ctm` from the page's own.
void Transform(std::string& out, fz_matrix ctm)
{
    // R and T both begin by setting the matrix back to B, so a paint's matrix replaces the one
    // before it instead of adding to it. That is why paints need no save and restore around them.
    if (fz_is_identity(ctm)) {
        out += "R\n";
        return;
    }
    Matrix(out, ctm);
    out += "T\n";
}

void Gray(std::string& out, float tint) { WriteGray(out, tint, PostScriptNumber, "g\n"); }

// --- paths -----------------------------------------------------------------

// The path's segments; the short names are the page's procedures, the
// long ones PostScript's own (glyph procedures run outside the page's
// dictionary).
void WritePath(fz_context* ctx, std::string& out, const fz_path* path, bool shortNames)
{
    // The qualified name reaches the shared writer declared in realhost itself. Without it the
    // call could be taken for this wrapper, which has the same name.
    realhost::WritePath(ctx, out, path, PostScriptNumber, shortNames ? kShortPathOperators : kPostScriptPathOperators,
                        nullptr);
}

void WriteStrokeState(std::string& out, const fz_stroke_state* stroke)
{
    realhost::WriteStrokeState(out, stroke, PostScriptNumber);
}

// The tint this paint gives the plate.
PlateTint TintOf(fz_context* ctx, VectorDevice* device, fz_colorspace* space, const float* values,
                 fz_color_params params)
{
    return PaintTint(ctx, *device->colours, *device->ink, device->glyphs, space, values, params);
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float, fz_color_params params)
{
    VectorDevice* device = Vector(dev);
    const PlateTint tint = TintOf(ctx, device, cs, color, params);
    // Leaving before anything is written is harmless to later paints, as each sets its own matrix
    // and gray.
    if (!tint.marks)
        return;
    std::string& out = device->content->body;
    RaisingInMuPdf(ctx, [&] {
        // The matrix has to come before the path, because PostScript transforms points as they are
        // added to the path.
        Transform(out, ctm);
        Gray(out, tint.tint);
    });
    WritePath(ctx, out, path, true);
    RaisingInMuPdf(ctx, [&] { out += evenOdd ? "F\n" : "f\n"; });
}

// Starts a stroke in the plate's tint with the stroke's state; the body to
// write its shape to, or null when the stroke leaves the plate untouched.
std::string* BeginStroke(fz_context* ctx, VectorDevice* device, const fz_stroke_state* stroke, fz_matrix ctm,
                         fz_colorspace* cs, const float* color, fz_color_params params)
{
    const PlateTint tint = TintOf(ctx, device, cs, color, params);
    if (!tint.marks)
        return nullptr;
    std::string* out = &device->content->body;
    RaisingInMuPdf(ctx, [&] {
        // This matrix is still in force when the caller writes S, so the pen is scaled and skewed
        // by it just as the path is.
        Transform(*out, ctm);
        Gray(*out, tint.tint);
        WriteStrokeState(*out, stroke);
    });
    return out;
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float, fz_color_params params)
{
    std::string* out = BeginStroke(ctx, Vector(dev), stroke, ctm, cs, color, params);
    // Null means no matrix or state was written either, so there is nothing to undo.
    if (out == nullptr)
        return;
    WritePath(ctx, *out, path, true);
    RaisingInMuPdf(ctx, [&] { *out += "S\n"; });
}

// Opens a clip's save level in the clip's transformation, with the stroke's
// state for a clip by a stroke's outline.
void OpenClip(fz_context* ctx, std::string& out, fz_matrix ctm, const fz_stroke_state* stroke)
{
    RaisingInMuPdf(ctx, [&] {
        // This q is matched by the Q of PopClip. Clips nest, and the clip stays in force when
        // later paints reset the matrix, since PostScript keeps it in device space.
        out += "q ";
        Transform(out, ctm);
        if (stroke != nullptr)
            WriteStrokeState(out, stroke);
    });
}

void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect)
{
    std::string& out = Vector(dev)->content->body;
    OpenClip(ctx, out, ctm, nullptr);
    WritePath(ctx, out, path, true);
    // E clips by the even-odd rule, W by nonzero winding. Both end with newpath, because
    // PostScript's clip leaves the path in place and the next paint would add to it.
    RaisingInMuPdf(ctx, [&] { out += evenOdd ? "E\n" : "W\n"; });
}

void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                    fz_rect)
{
    std::string& out = Vector(dev)->content->body;
    OpenClip(ctx, out, ctm, stroke);
    WritePath(ctx, out, path, true);
    // strokepath replaces the path with the outline of its stroke. Such outlines overlap
    // themselves, so they are clipped by nonzero winding whatever the path was.
    RaisingInMuPdf(ctx, [&] { out += "strokepath W\n"; });
}

void PopClip(fz_context* ctx, fz_device* dev)
{
    // Besides the clip, Q brings back the gray, matrix, stroke state and font from before it, so
    // code after a clip must not count on state set inside it.
    RaisingInMuPdf(ctx, [&] { Vector(dev)->content->body += "Q\n"; });
}

// --- text ------------------------------------------------------------------

// The number of the PostScript font and the code of a glyph of `font`,
// made on first use.
int FontOfGlyph(fz_context* ctx, VectorPlateContent& content, const fz_font* font, int glyph, int& code)
{
    int found = -1;
    RaisingInMuPdf(ctx, [&] {
        // The lookup adds an empty list for a font not seen before. The empty list then marks
        // first use, which keeps fontOrder free of duplicates and gives each of its fonts an entry
        // in madeFonts.
        std::vector<VectorPlateContent::Font>& fonts = content.madeFonts[font];
        if (fonts.empty())
            content.fontOrder.push_back(font);
        for (const auto& made : fonts) {
            const auto at = std::find(made.glyphs.begin(), made.glyphs.end(), glyph);
            if (at != made.glyphs.end()) {
                // A code is the glyph's position in the list. Codes already stand in the body, so
                // glyphs may be appended but never moved or removed.
                code = static_cast<int>(at - made.glyphs.begin());
                found = made.number;
                return;
            }
        }
        // A shown string has one byte per glyph, which leaves 256 codes to a font. The 257th
        // distinct glyph of a page font starts a second PostScript font, at code 0.
        if (fonts.empty() || fonts.back().glyphs.size() == 256) {
            // Numbers run across all fonts of the page, so names do not clash. ShowSpan builds the
            // same name from the number, so the prefix must be the same in both places.
            fonts.push_back({"TarnwickF" + std::to_string(content.fontCount), content.fontCount, {}});
            ++content.fontCount;
        }
        fonts.back().glyphs.push_back(glyph);
        code = static_cast<int>(fonts.back().glyphs.size() - 1);
        found = fonts.back().number;
    });
    return found;
}

// Writes the glyphs of a span in fonts of their outlines, one show each, so
// that every glyph stands where the page puts it.
void ShowSpan(fz_context* ctx, VectorDevice* device, const fz_text_span* span, fz_matrix ctm)
{
    VectorPlateContent& content = *device->content;
    std::string& out = content.body;
    {
        // Font numbers start at 0, so -1 makes the first glyph of the span select its font. The
        // choice is not kept from span to span, because a Q in between may have restored another
        // font.
        int current = -1;
        RaisingInMuPdf(ctx, [&] {
            // C and K are dictionary entries, not graphics state, so a Q does not bring back older
            // values; both are written anew for each span.
            Matrix(out, ctm);
            out += "/C exch def ";
            // The span's own offset is dropped because each item carries its full position, which
            // t applies with translate before K.
            Matrix(out, fz_make_matrix(span->trm.a, span->trm.b, span->trm.c, span->trm.d, 0, 0));
            out += "/K exch def\n";
        });
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            // A negative glyph number stands for a character with no glyph of its own to draw,
            // such as the later letters of a ligature.
            if (item.gid < 0)
                continue;
            int code = 0;
            const int font = FontOfGlyph(ctx, content, span->font, item.gid, code);
            RaisingInMuPdf(ctx, [&] {
                if (current != font) {
                    out += "/TarnwickF" + std::to_string(font) + " findfont setfont\n";
                    current = font;
                }
                PostScriptNumber(out, item.x);
                PostScriptNumber(out, item.y);
                // The buffer fits exactly: code 10 gives "<0A> t" and a line end, seven characters
                // and the terminating zero. It relies on codes staying below 256.
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%02X> t\n", code);
                out += hex;
            });
        }
    }
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params params)
{
    VectorDevice* device = Vector(dev);
    // Must be set before TintOf, which hands this glyph state on to PaintTint.
    device->glyphs.filled = text;
    const PlateTint tint = TintOf(ctx, device, cs, color, params);
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        // Type 3 glyphs run even when the text's own tint leaves no mark, because their drawings
        // may set colours of their own.
        if (IsType3(span->font)) {
            RunType3Glyphs(ctx, dev, device->glyphs, span, ctm, tint, alpha, false);
        } else if (tint.marks) {
            // Written again for each span, since a Type 3 span before it may have changed the
            // gray.
            RaisingInMuPdf(ctx, [&] { Gray(device->content->body, tint.tint); });
            ShowSpan(ctx, device, span, ctm);
        }
    }
}

void WriteOutline(fz_context* ctx, std::string& out, fz_font* font, int glyph, fz_matrix trm)
{
    fz_path* outline = fz_outline_glyph(ctx, font, glyph, trm);
    // A null outline is a glyph with nothing to draw, such as a space.
    if (outline == nullptr)
        return;
    fz_try(ctx) { WritePath(ctx, out, outline, true); }
    // Dropped here so that an error while the path is written does not leak the outline. The
    // fz_try block must not be left by a return, which would skip this.
    fz_always(ctx) { fz_drop_path(ctx, outline); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// The outlines of the glyphs of `text`, in the text's user space.
void WriteGlyphOutlines(fz_context* ctx, std::string& out, const fz_text* text)
{
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (item.gid < 0)
                continue;
            // The span's matrix gives size and slant, the item gives the position, so the outline
            // comes out already placed and needs no matrix of its own.
            fz_matrix glyph = span->trm;
            glyph.e = item.x;
            glyph.f = item.y;
            WriteOutline(ctx, out, span->font, item.gid, glyph);
        }
    }
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    VectorDevice* device = Vector(dev);
    const PlateTint tint = TintOf(ctx, device, cs, color, params);
    // Type 3 glyphs cannot be stroked as outlines, so the helper takes the text first and this
    // function strokes what it hands back. The outlines form one path, stroked by a single S.
    StrokeTextOrRunColouredGlyphs(ctx, dev, device->glyphs, text, ctm, tint, alpha, [&](const fz_text* glyphs) {
        std::string* out = BeginStroke(ctx, device, stroke, ctm, cs, color, params);
        if (out == nullptr)
            return;
        WriteGlyphOutlines(ctx, *out, glyphs);
        RaisingInMuPdf(ctx, [&] { *out += "S\n"; });
    });
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    std::string& out = Vector(dev)->content->body;
    OpenClip(ctx, out, ctm, nullptr);
    // All glyphs have to go into one path before the clip. Clipping glyph by glyph would intersect
    // them, and two letters side by side would leave nothing.
    WriteGlyphOutlines(ctx, out, text);
    // Text without glyphs clips everything away.
    RaisingInMuPdf(ctx, [&] { out += "0 0 m W\n"; });
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                    fz_rect)
{
    std::string& out = Vector(dev)->content->body;
    OpenClip(ctx, out, ctm, stroke);
    WriteGlyphOutlines(ctx, out, text);
    RaisingInMuPdf(ctx, [&] { out += "0 0 m strokepath W\n"; });
}

// --- images ----------------------------------------------------------------

// Image data as the page's image procedures read it: deflated, then in
// ASCII base-85.
void WriteImageData(fz_context* ctx, std::string& out, const std::vector<unsigned char>& samples)
{
    RaisingInMuPdf(ctx, [&] {
        // compressBound is the largest size the deflated data can have, so compress2 cannot run
        // out of room, and running out of memory is the failure left to report.
        uLongf size = compressBound(static_cast<uLong>(samples.size()));
        std::vector<unsigned char> deflated(size);
        if (compress2(deflated.data(), &size, samples.data(), static_cast<uLong>(samples.size()), 6) != Z_OK)
            throw std::bad_alloc();
        Ascii85Encoder encoder;
        // compress2 has lowered size to the bytes it really wrote; the rest of the buffer is
        // unused.
        encoder.Write(deflated.data(), size, out);
        encoder.Finish(out);
    });
}

void Knockout(fz_context* ctx, std::string& out, fz_matrix ctm)
{
    RaisingInMuPdf(ctx, [&] {
        Transform(out, ctm);
        // The shape of an image is the unit square under its matrix, so filling that square in
        // white clears just the image's area without any samples.
        out += "1 g 0 0 m 1 0 l 1 1 l 0 1 l h f\n";
    });
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float, fz_color_params params)
{
    VectorDevice* device = Vector(dev);
    std::string& out = device->content->body;
    bool resampled = false;
    // Made before the fz_try, so an error here leaves no pixmap to drop.
    fz_pixmap* pixmap = PlateImagePixmap(ctx, image, ctm, device->bounds.resolution, resampled);
    device->content->imagesResampled += resampled ? 1 : 0;
    fz_try(ctx)
    {
        std::vector<unsigned char>& gray = device->content->scratchSamples;
        bool knockout = false;
        const bool marks = PlateImageSamples(ctx, *device->colours, *device->ink, pixmap, params, gray, knockout,
                                             device->content->scratchRgb, device->content->scratchCmyk);
        if (marks && knockout) {
            Knockout(ctx, out, ctm);
        } else if (marks) {
            RaisingInMuPdf(ctx, [&] {
                Transform(out, ctm);
                // The image matrix maps the unit square to samples, for example [300 0 0 200 0 0]
                // for 300 by 200. It has no flip: the first row lies at y 0, which is the top, as
                // y runs down. D runs while the dictionary is built and leaves a filter on the
                // current file as the data source.
                out += "/DeviceGray setcolorspace << /ImageType 1 /Width " + std::to_string(pixmap->w) + " /Height " +
                       std::to_string(pixmap->h) + " /BitsPerComponent 8 /Decode [0 1] /ImageMatrix [" +
                       std::to_string(pixmap->w) + " 0 0 " + std::to_string(pixmap->h) +
                       " 0 0] /DataSource D >> image\n";
            });
            // The filter reads the file from just past the image operator, so the data must follow
            // its line end with nothing in between.
            WriteImageData(ctx, out, gray);
        }
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, pixmap); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float, fz_color_params params)
{
    VectorDevice* device = Vector(dev);
    const PlateTint tint = TintOf(ctx, device, cs, color, params);
    // Tested before the mask is fetched, so a mask that leaves the plate alone costs no decoding.
    if (!tint.marks)
        return;
    std::string& out = device->content->body;
    bool resampled = false;
    fz_pixmap* mask = PlateImagePixmap(ctx, image, ctm, device->bounds.resolution, resampled);
    device->content->imagesResampled += resampled ? 1 : 0;
    fz_try(ctx)
    {
        const int width = mask->w;
        const int height = mask->h;
        std::vector<unsigned char>& bits = device->content->scratchSamples;
        ImageMaskBits(ctx, mask, bits);
        RaisingInMuPdf(ctx, [&] {
            Transform(out, ctm);
            Gray(out, tint.tint);
            // With Decode [1 0] a set bit is painted and a clear bit left alone. PostScript starts
            // each row on a new byte, so a row of 10 pixels takes 2 bytes.
            out += "<< /ImageType 1 /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
                   " /BitsPerComponent 1 /Decode [1 0] /ImageMatrix [" + std::to_string(width) + " 0 0 " +
                   std::to_string(height) + " 0 0] /DataSource D >> imagemask\n";
        });
        WriteImageData(ctx, out, bits);
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, mask); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// --- shadings --------------------------------------------------------------

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float, fz_color_params params)
{
    VectorDevice* device = Vector(dev);
    if ((shade->type != FZ_LINEAR && shade->type != FZ_RADIAL) || !shade->use_function)
        return;
    PlateTint tints[256];
    bool marks = false;
    for (int i = 0; i < 256; ++i) {
        tints[i] = TintOf(ctx, device, shade->colorspace, shade->function[i], params);
        // One table entry that marks the plate is enough for the whole shading to be written; only
        // if none does is it skipped.
        marks = marks || tints[i].marks;
    }
    if (!marks)
        return;
    std::string& out = device->content->body;
    RaisingInMuPdf(ctx, [&] {
        // The save keeps the rectangle clip below to this shading; the Q after shfill ends it.
        out += "q ";
        // Coordinates of the shading go through its own matrix first and the page's second. The
        // box and the end points below are written in the shading's coordinates.
        Transform(out, fz_concat(shade->matrix, ctm));
        if (!fz_is_infinite_rect(shade->bbox)) {
            const fz_rect& box = shade->bbox;
            // rectclip takes a corner and a size, not two corners: a box from 10 20 to 110 70 is
            // written as 10 20 100 50.
            for (float value : {box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0})
                PostScriptNumber(out, value);
            out += "rectclip\n";
        }
        const auto& coords = shade->u.l_or_r.coords;
        out += shade->type == FZ_LINEAR ? "<< /ShadingType 2 /Coords [" : "<< /ShadingType 3 /Coords [";
        for (int point = 0; point < 2; ++point) {
            PostScriptNumber(out, coords[point][0]);
            PostScriptNumber(out, coords[point][1]);
            // An axial shading has four coordinates, x and y for each end; a radial one has six,
            // with a radius after each centre.
            if (shade->type == FZ_RADIAL)
                PostScriptNumber(out, coords[point][2]);
        }
        out += shade->u.l_or_r.extend[0] ? "] /Extend [true " : "] /Extend [false ";
        out += shade->u.l_or_r.extend[1] ? "true]" : "false]";
        out += " /ColorSpace /DeviceGray /Function << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [256]"
               " /BitsPerSample 8 /Encode [0 255] /Decode [0 1] /DataSource <\n";
        static const char kHex[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            // Full ink is black, so the tint is turned round: 0.25 rounds to 64, which gives gray
            // 191, written BF. The tint must lie between 0 and 1, or the digit lookup leaves its
            // table.
            const int gray = 255 - static_cast<int>(std::lround(tints[i].tint * 255));
            out += kHex[gray >> 4];
            out += kHex[gray & 15];
            // A line end after each 32 samples keeps lines to 64 digits; PostScript ignores white
            // space inside a hex string.
            if (i % 32 == 31)
                out += '\n';
        }
        // The closing marks end the hex string, the function dictionary and the shading
        // dictionary, in that order.
        out += "> >> >> shfill Q\n";
    });
}

// --- the rest --------------------------------------------------------------

// The procedure of one glyph: its outline in em units, filled.
void WriteGlyphProcedure(fz_context* ctx, std::string& out, fz_font* font, int glyph, std::size_t code,
                         fz_rect& fontBox)
{
    // The identity matrix keeps the outline at one unit to the em, which fits the font's identity
    // FontMatrix; K and C do all the scaling when the glyph is shown.
    fz_path* outline = fz_outline_glyph(ctx, font, glyph, fz_identity);
    fz_try(ctx)
    {
        // PostScript requires an advance, but it does not affect placement here, as t moves to a
        // fresh position for each glyph.
        const float advance = fz_advance_glyph(ctx, font, glyph, 0);
        const fz_rect box = GlyphBox(ctx, outline, fontBox);
        RaisingInMuPdf(ctx, [&] {
            out += "/g" + std::to_string(code) + " { ";
            PostScriptNumber(out, advance);
            out += "0 ";
            for (float value : {box.x0, box.y0, box.x1, box.y1})
                PostScriptNumber(out, value);
            // After setcachedevice a glyph procedure may not set a colour, so the glyph takes the
            // gray in force where it is shown. PostScript may also cut off anything outside the
            // box given.
            out += "setcachedevice ";
        });
        if (outline != nullptr)
            WritePath(ctx, out, outline, false);
        // A glyph without an outline still gets a procedure, with an advance and no fill, so that
        // its code stays valid.
        RaisingInMuPdf(ctx, [&] { out += outline != nullptr ? "fill }\n" : "}\n"; });
    }
    fz_always(ctx) { fz_drop_path(ctx, outline); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// A PostScript string of `text`, in 7-bit printable text: every other byte
// as its octal escape, so that no line end or control character inside the
// string changes what PostScript reads.
std::string StringOf(const std::string& text)
{
    std::string string = "(";
    for (const unsigned char byte : text) {
        if (byte < 0x20 || byte > 0x7E) {
            char escape[8];
            // Always three digits, so that a digit following in the text is not read as part of
            // the escape: a line feed before "7" becomes \0127.
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            string += escape;
            continue;
        }
        if (byte == '(' || byte == ')' || byte == '\\')
            string += '\\';
        string += static_cast<char>(byte);
    }
    return string + ")";
}

// Writes the fonts of `font` as its own CFF, cut to the glyphs shown, each
// font with the glyphs of its codes: false, writing nothing, when the font
// has no such program, a glyph name that does not find its glyph alone
// (PostScript finds a glyph by its name), or a glyph shown that the
// renderer cannot load from it.
bool WriteCffFonts(fz_context* ctx, VectorPlateContent& content, fz_font* font,
                   const std::vector<VectorPlateContent::Font>& made)
{
    // Everything C++ owns here lives inside the one RaisingInMuPdf.
    bool written = false;
    // Each test that can turn the font down comes before the first write to content.fonts, so a
    // false result leaves nothing half written and CloseDevice can define the same codes as Type 3
    // fonts instead.
    RaisingInMuPdf(ctx, [&] {
        CffFontProgram program;
        if (!CffProgramOf(ctx, font, program))
            return;
        unsigned char* data = nullptr;
        const std::size_t size = fz_buffer_storage(ctx, font->buffer, &data);
        const auto face = static_cast<FT_Face>(font->ft_face);
        // FreeType keeps the face's number in the low 16 bits and a variation instance above them,
        // so 0x20001 is face 1.
        const auto faceIndex = static_cast<unsigned>(face->face_index & 0xFFFF);
        const auto glyphCount = static_cast<unsigned>(face->num_glyphs);
        const std::vector<std::string> names = CffGlyphNames(data, size, faceIndex, glyphCount);
        if (names.empty())
            return;
        // Gathers the glyphs of all the PostScript fonts made for this page font, because they
        // share one cut program.
        std::set<int> shown;
        for (const VectorPlateContent::Font& each : made)
            for (int glyph : each.glyphs) {
                if (!ProgramLoadsGlyph(font, glyph))
                    return;
                shown.insert(glyph);
            }
        const FontSubset subset = SubsetOfFont(data, size, faceIndex, glyphCount, shown);
        if (subset.kind != FontSubset::Kind::Cff)
            return;
        std::string& out = content.fonts;
        // The font set defines the font under its own name; each font of
        // the page's codes is a copy of it with an encoding of those codes,
        // made at once, before another font of the same name replaces it.
        out += "/FontSetInit /ProcSet findresource begin /TarnwickFontSet " + std::to_string(subset.program.size()) +
               " StartData ";
        // The program's bytes must follow the single space after StartData and match the count
        // given before it, or PostScript reads the rest of the file wrongly.
        out += subset.program;
        out += "\n";
        for (const VectorPlateContent::Font& each : made) {
            // The copied dictionary loses its FID because definefont gives the new font one of its
            // own. The loop fills the encoding with .notdef, so codes without a glyph have a valid
            // entry.
            out += "/" + program.name +
                   " findfont dup length dict copy dup /FID undef\n"
                   "dup /Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for\n";
            // cvn turns the string into a name, which lets a glyph name hold characters that a
            // literal after a slash could not.
            for (std::size_t code = 0; code < each.glyphs.size(); ++code)
                out += "dup " + std::to_string(code) + " " + StringOf(names[each.glyphs[code]]) + " cvn put\n";
            out += "put /" + each.name + " exch definefont pop\n";
        }
        // Set only once a program has been written, as VectorPlateEps passes it on to the comments
        // at the head of the file.
        content.binary = true;
        written = true;
    });
    return written;
}

// Writes the fonts of the page's glyphs: each glyph its outline, filled.
void CloseDevice(fz_context* ctx, fz_device* dev)
{
    VectorPlateContent& content = *Vector(dev)->content;
    std::string& out = content.fonts;
    // Goes by first use and not by the map, which is sorted by pointer and could give the same
    // page a different order in each run.
    for (const fz_font* font : content.fontOrder) {
        const std::vector<VectorPlateContent::Font>& made = content.madeFonts.find(font)->second;
        // A font written as CFF needs nothing more. Both ways define the names and codes that the
        // body already uses, so the body need not know which was taken.
        if (WriteCffFonts(ctx, content, const_cast<fz_font*>(font), made))
            continue;
        for (const VectorPlateContent::Font& psFont : made) {
            RaisingInMuPdf(ctx, [&] {
                out += "/" + psFont.name +
                       " << /FontType 3 /FontMatrix [1 0 0 1 0 0]\n"
                       "/Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for\n";
                // The names g0, g1 and so on join the encoding to the procedures
                // WriteGlyphProcedure writes below; both number by code, not by the page font's
                // glyph number.
                for (std::size_t code = 0; code < psFont.glyphs.size(); ++code)
                    out += "dup " + std::to_string(code) + " /g" + std::to_string(code) + " put\n";
                out += "/CharProcs << /.notdef { 0 0 0 0 0 0 setcachedevice }\n";
            });
            // Starts empty for each PostScript font and is passed by reference through its glyphs
            // to gather the FontBBox.
            fz_rect box = fz_empty_rect;
            for (std::size_t code = 0; code < psFont.glyphs.size(); ++code)
                WriteGlyphProcedure(ctx, out, const_cast<fz_font*>(font), psFont.glyphs[code], code, box);
            // A font of blanks only leaves the box empty. Four zeros tell PostScript to assume
            // nothing about the glyphs' extent.
            if (fz_is_empty_rect(box))
                box = {0, 0, 0, 0};
            RaisingInMuPdf(ctx, [&] {
                out += ">>\n/FontBBox [";
                for (float value : {box.x0, box.y0, box.x1, box.y1})
                    PostScriptNumber(out, value);
                // BuildGlyph looks up a procedure by name and falls back to .notdef for an unknown
                // one. BuildChar serves interpreters that pass a code: it finds the name in the
                // encoding and calls BuildGlyph.
                out +=
                    "]\n/BuildGlyph { exch /CharProcs get exch 2 copy known not { pop /.notdef } if get exec } bind\n"
                    "/BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } bind\n"
                    ">> definefont pop\n";
            });
        }
    }
}

}  // namespace

fz_device* NewVectorPlateDevice(fz_context* ctx, const ColourConversion* colours, const PlateInk* ink,
                                VectorPlateContent* content, const VectorPlateBounds& bounds)
{
    // MuPDF clears the memory it allocates here, so a callback not set below stays null and is
    // passed over. This is how groups, soft masks and tiles come to be ignored.
    auto* device = fz_new_derived_device(ctx, VectorDevice);
    device->bounds = bounds;
    device->failure = &content->failure;
    device->colours = colours;
    device->ink = ink;
    device->content = content;
    device->glyphs = {};
    fz_device& dev = device->super;
    // Runs from fz_close_device, not from dropping the device, so a caller that only drops it gets
    // a body whose fonts were never written.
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
    return &device->super;
}

}  // namespace realhost
