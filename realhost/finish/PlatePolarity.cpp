#include "realhost/finish/PlatePolarity.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace realhost {
namespace {

// Appends `text` to the page's content as a stream of its own. Throws
// through MuPDF.
void PushContent(fz_context* ctx, pdf_document* document, pdf_obj* array, const char* text)
{
    fz_buffer* buffer =
        fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    fz_try(ctx) { pdf_array_push_drop(ctx, array, pdf_add_stream(ctx, document, buffer, nullptr, 0)); }
    fz_always(ctx) { fz_drop_buffer(ctx, buffer); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

// A negative plate is the positive page with the whole sheet painted white
// over it in the Difference blend mode: |backdrop - 1| is 1 - backdrop, so
// every point of the page, the plate's image or vector content and the
// marks alike, is inverted exactly as the PDF model composites it, and a
// vector plate keeps its paths, text and images. The page group blends in
// DeviceGray, so that a RIP whose device is CMYK inverts the gray and not
// four channels of it. Rewriting every colour of the content instead would
// not be exact: blend modes and soft masks do not commute with inversion.
// Transparency needs PDF 1.4 or later; the host refuses a negative plate
// for an older CompatibilityLevel before it writes anything.
void ApplyPolarity(fz_context* ctx, pdf_document* document, pdf_obj* page, const PlateFinishing& finishing)
{
    if (finishing.polarity != PlatePolarity::Negative)
        return;
    const fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    char sheet[96];
    std::snprintf(sheet, sizeof sheet, "%.4f %.4f %.4f %.4f re f", static_cast<double>(media.x0),
                  static_cast<double>(media.y0), static_cast<double>(media.x1 - media.x0),
                  static_cast<double>(media.y1 - media.y0));
    // The page group is isolated, composited on the paper only at its end:
    // the paper is painted first, so that where the plate has no ink the
    // blend inverts white too.
    const std::string paper = std::string("q 1 g ") + sheet + " Q\nq\n";
    const std::string inversion = std::string("\nQ\nq /Negative gs 1 g ") + sheet + " Q\n";
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    pdf_obj* wrapped = pdf_new_array(ctx, document, 3);
    fz_try(ctx)
    {
        PushContent(ctx, document, wrapped, paper.c_str());
        if (pdf_is_array(ctx, contents))
            for (int i = 0; i < pdf_array_len(ctx, contents); ++i)
                pdf_array_push(ctx, wrapped, pdf_array_get(ctx, contents, i));
        else if (contents != nullptr)
            pdf_array_push(ctx, wrapped, contents);
        PushContent(ctx, document, wrapped, inversion.c_str());
        pdf_dict_put(ctx, page, PDF_NAME(Contents), wrapped);

        pdf_obj* resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        if (resources == nullptr)
            resources = pdf_dict_put_dict(ctx, page, PDF_NAME(Resources), 1);
        pdf_obj* states = pdf_dict_get(ctx, resources, PDF_NAME(ExtGState));
        if (states == nullptr)
            states = pdf_dict_put_dict(ctx, resources, PDF_NAME(ExtGState), 1);
        pdf_obj* negative = pdf_dict_puts_dict(ctx, states, "Negative", 2);
        pdf_dict_put(ctx, negative, PDF_NAME(Type), PDF_NAME(ExtGState));
        pdf_dict_put_name(ctx, negative, PDF_NAME(BM), "Difference");

        pdf_obj* group = pdf_dict_put_dict(ctx, page, PDF_NAME(Group), 3);
        pdf_dict_put(ctx, group, PDF_NAME(Type), PDF_NAME(Group));
        pdf_dict_put(ctx, group, PDF_NAME(S), PDF_NAME(Transparency));
        pdf_dict_put(ctx, group, PDF_NAME(CS), PDF_NAME(DeviceGray));
    }
    fz_always(ctx) { pdf_drop_obj(ctx, wrapped); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace realhost
