/*
 * Makes a finished plate from a one-page PDF: the page grows by a slug on each side, its old
 * content becomes a form, new content takes its place, and polarity and mirroring follow before
 * the save. FinishPlate drives this in two guarded steps, OpenPlate and WriteFinished, and builds
 * the new content between them. MuPDF reports errors by long jumps and C++ by exceptions, so code
 * that may throw bad_alloc is largely kept outside the fz_try blocks. The opened document and font
 * are shared by both steps and released at the end, before their context.
 */
#include "realhost/finish/FinishedPlate.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "realhost/finish/PlatePolarity.h"
#include "realhost/finish/PrinterMarks.h"

namespace realhost {
namespace {

// The page's box of `name`, when it has one.
std::optional<PlateBox> BoxOfPage(fz_context* ctx, pdf_obj* page, pdf_obj* name)
{
    // Page attributes such as the media box may stand on a parent node of the page tree, so the
    // lookup climbs there too.
    pdf_obj* array = pdf_dict_get_inheritable(ctx, page, name);
    if (!pdf_is_array(ctx, array))
        return std::nullopt;
    const fz_rect rect = pdf_to_rect(ctx, array);
    return PlateBox{rect.x0, rect.y0, rect.x1, rect.y1};
}

fz_rect RectOf(const PlateBox& box)
{
    return fz_make_rect(static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x1),
                        static_cast<float>(box.y1));
}

// Reads the plate's one page. Throws through MuPDF.
void ReadPlatePage(fz_context* ctx, pdf_document* document, PlatePageBoxes& read)
{
    // fz_throw jumps straight to the fz_catch in OpenPlate without running destructors, so nothing
    // in this function may own memory.
    if (pdf_count_pages(ctx, document) != 1)
        fz_throw(ctx, FZ_ERROR_GENERIC, "a plate has one page");
    pdf_obj* page = pdf_lookup_page_obj(ctx, document, 0);
    const std::optional<PlateBox> media = BoxOfPage(ctx, page, PDF_NAME(MediaBox));
    if (!media || media->Width() <= 0 || media->Height() <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the plate has no page size");
    read.media = *media;
    read.trim = BoxOfPage(ctx, page, PDF_NAME(TrimBox));
    read.bleed = BoxOfPage(ctx, page, PDF_NAME(BleedBox));
    read.art = BoxOfPage(ctx, page, PDF_NAME(ArtBox));
}

// The bytes are copied, so `text` may go once this returns; the caller owns the buffer and must
// drop it.
fz_buffer* BufferOf(fz_context* ctx, const std::string& text)
{
    return fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The page's content as a form of its resources over its media box, the
// stream itself where it is one. Throws through MuPDF.
pdf_obj* ArtworkForm(fz_context* ctx, pdf_document* document, pdf_obj* page, const PlateBox& media)
{
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    pdf_obj* form = nullptr;
    // The page's own stream object becomes the form, so its data need be neither decoded nor
    // copied. Both branches give the caller a reference of its own to drop.
    if (pdf_is_stream(ctx, contents) && pdf_is_indirect(ctx, contents)) {
        form = pdf_keep_obj(ctx, contents);
    } else {
        fz_buffer* joined = fz_new_buffer(ctx, 1024);
        fz_try(ctx)
        {
            // The line end keeps the last token of one part from running into the first of the
            // next: "Q" and "q" would otherwise read as "Qq". A page without contents has length 0
            // and gives an empty form.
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
    // In the artwork's own coordinates; it also clips whatever the plate draws outside its media
    // box.
    pdf_dict_put_rect(ctx, form, PDF_NAME(BBox), RectOf(media));
    // The form needs these itself, because GrowAndMark gives the page a new resource dictionary in
    // which the artwork's fonts and images are not found.
    if (pdf_obj* resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)))
        pdf_dict_put(ctx, form, PDF_NAME(Resources), resources);
    return form;
}

// Grows the page by the slug, the artwork on it as a form, and draws the
// marks. Throws through MuPDF.
void GrowAndMark(fz_context* ctx, pdf_document* document, pdf_obj* page, const PlatePageBoxes& read, double slug,
                 fz_font* labelFont, const LabelFontSubset& labelSubset, const std::string& content)
{
    // Must come first: it reads the page's Contents and Resources, which are replaced below.
    pdf_obj* form = ArtworkForm(ctx, document, page, read.media);
    pdf_obj* resources = nullptr;
    pdf_obj* font = nullptr;
    pdf_obj* stream = nullptr;
    fz_buffer* buffer = nullptr;
    // Variables set inside fz_try need fz_var, or after a jump their values may be lost and
    // fz_always would drop the wrong ones.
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
        // The new sheet starts at 0,0. With a media box of 10 20 210 320 and a slug of 30 it is 0
        // 0 260 360, and the other boxes move by dx 20 and dy 10.
        const PlateBox sheet{0, 0, read.media.Width() + 2 * slug, read.media.Height() + 2 * slug};
        pdf_dict_put_rect(ctx, page, PDF_NAME(MediaBox), RectOf(sheet));
        // A crop box left at its old place would hide the marks in the slug.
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
        // The page and its dictionaries hold references of their own, so these drops give back
        // only this function's. Dropping null does nothing.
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
    // GrowAndMark has already run, so this is the enlarged sheet, and the marks are mirrored along
    // with the artwork.
    const fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    const bool horizontal = mirror == PlateMirror::Horizontal;
    // An edge at x goes to x0 + x1 - x, so left and right change places to keep the smaller first:
    // on a sheet from 0 to 260, a box from 40 to 200 becomes 60 to 220. The media box maps onto
    // itself and needs no change.
    const auto reflected = [&](fz_rect box) {
        if (horizontal)
            return fz_make_rect(media.x0 + media.x1 - box.x1, box.y0, media.x0 + media.x1 - box.x0, box.y1);
        return fz_make_rect(box.x0, media.y0 + media.y1 - box.y1, box.x1, media.y0 + media.y1 - box.y0);
    };
    for (pdf_obj* name : {PDF_NAME(TrimBox), PDF_NAME(BleedBox), PDF_NAME(ArtBox)})
        if (pdf_obj* box = pdf_dict_get(ctx, page, name); pdf_is_array(ctx, box))
            pdf_dict_put_rect(ctx, page, name, reflected(pdf_to_rect(ctx, box)));

    char prefix[96];
    // The matrix gives x' = 260 - x for a sheet from 0 to 260, the same reflection as for the
    // boxes. The "q" opened here is closed by the "Q" in the last stream.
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
        // A Contents array may hold only streams, not another array, so existing entries are added
        // one by one. The new array takes its own references, which keep them alive when the
        // page's old entry is replaced.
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
    // The save writes a full new file to `finished`; the opened plate's file is only read.
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;  // the new streams; those of the plate stay as they are
    options.do_garbage = 1;   // the plate's content streams that became a form's
    pdf_save_document(ctx, document, finished.c_str(), &options);
}

// The plate as finishing opened it.
struct OpenedPlate {
    // Raw pointers without a destructor: FinishPlate drops both, also when opening failed halfway.
    pdf_document* document = nullptr;
    fz_font* font = nullptr;  // for the label, when it has one
    PlatePageBoxes page;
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
        // The code points were filled in by FinishPlate only if the label mark is wanted; without
        // them no font is loaded and `font` stays null.
        if (!opened.label.codePoints.empty()) {
            opened.font = LabelFont(ctx);
            LayOutLabel(ctx, opened.font, opened.label);
        }
        read = true;
    }
    // The message belongs to the context, so it is copied into `problem` before the context is
    // dropped.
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
        // The font is passed under the same condition as FinishPlate sets for making
        // `labelSubset`, so a font given here comes with its subset. Mirroring stays last, so that
        // it turns over all the content and boxes set before it.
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

PlateFinishResult FinishPlate(const std::filesystem::path& plate, const std::filesystem::path& finished,
                              const PlateFinishing& finishing, const PlateLabel& label)
{
    PlateFinishResult result;
    OpenedPlate opened;
    try {
        if (finishing.marks.contains(PrinterMark::Label)) {
            opened.label.codePoints = CodePointsOf(LabelText(label));
            // Memory is reserved here, where bad_alloc is caught, and not inside OpenPlate's
            // fz_try: a C++ exception leaving such a block would skip MuPDF's own unwinding.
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
    // Keeps MuPDF from printing to standard error; the reason for a failure reaches the caller
    // through `problem` instead.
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
            content = FinishedPageContent(opened.page, slug, finishing, label, opened.label);
        } catch (const std::bad_alloc&) {
            result.problem = "not enough memory to finish the plate";
        }
        // Content is still empty if memory ran out above; then nothing is written and the reason
        // already set stands.
        if (!content.empty())
            result.finished = WriteFinished(ctx, opened, slug, content, finishing, finished, result.problem);
    }
    // Font and document need the context to be released, so it goes last. Both may be null here.
    fz_drop_font(ctx, opened.font);
    pdf_drop_document(ctx, opened.document);
    fz_drop_context(ctx);
    // A save that failed midway may have left part of a file; a file already at `finished` goes
    // too.
    if (!result.finished) {
        std::error_code ignored;
        std::filesystem::remove(finished, ignored);
    }
    return result;
}

}  // namespace realhost
