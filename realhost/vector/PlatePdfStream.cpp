/*
 * Copies the caller's bytes into a temporary MuPDF buffer and adds that to the document as a
 * stream object.
 */
#include "realhost/vector/PlatePdfStream.h"

namespace realhost {

pdf_obj* AddStreamObject(fz_context* ctx, pdf_document* document, const unsigned char* bytes, std::size_t size,
                         pdf_obj* dictionary, bool encoded)
{
    fz_buffer* data = fz_new_buffer_from_copied_data(ctx, bytes, size);
    pdf_obj* object = nullptr;
    fz_var(object);
    fz_try(ctx) { object = pdf_add_stream(ctx, document, data, dictionary, encoded ? 1 : 0); }
    // Runs whether or not the add threw, so this function's buffer reference is released either
    // way.
    fz_always(ctx) { fz_drop_buffer(ctx, data); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return object;
}

}  // namespace realhost
