/*
 * Walks from the trailer to the catalog's output intents, loads the first PDF/X profile stream it
 * finds and copies it out of MuPDF's buffer. MuPDF errors and failed allocations of the copy both
 * end as no profile.
 */
#include "realhost/colour/OutputIntent.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <new>

#include "realhost/bounds/InputFile.h"

namespace realhost {

std::optional<std::vector<unsigned char>> PdfxOutputProfile(fz_context* ctx, pdf_document* document)
{
    fz_buffer* profile = nullptr;
    // Keeps the pointer's value dependable in the catch block after MuPDF's long jump.
    fz_var(profile);
    fz_try(ctx)
    {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root));
        pdf_obj* intents = pdf_dict_get(ctx, root, PDF_NAME(OutputIntents));
        for (int i = 0, count = pdf_array_len(ctx, intents); i < count && profile == nullptr; ++i) {
            pdf_obj* intent = pdf_array_get(ctx, intents, i);
            pdf_obj* stream = pdf_dict_get(ctx, intent, PDF_NAME(DestOutputProfile));
            if (pdf_name_eq(ctx, pdf_dict_get(ctx, intent, PDF_NAME(S)), PDF_NAME(GTS_PDFX)) &&
                pdf_is_stream(ctx, stream))
                profile = pdf_load_stream(ctx, stream);
        }
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, profile);
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> bytes;
    unsigned char* data = nullptr;
    const std::size_t size = profile != nullptr ? fz_buffer_storage(ctx, profile, &data) : 0;
    try {
        // An empty or oversized profile gives nothing; later intents are not tried in its place.
        if (size > 0 && size <= kMostProfileBytes)
            bytes.emplace(data, data + size);
    } catch (const std::bad_alloc&) {
        bytes.reset();
    }
    // The data belongs to this buffer, so it is dropped only after the copy; catching bad_alloc
    // above makes sure this line is reached.
    fz_drop_buffer(ctx, profile);
    return bytes;
}

}  // namespace realhost
