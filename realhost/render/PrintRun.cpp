#include "realhost/render/PrintRun.h"

#include "realhost/render/PageDefects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace realhost {
namespace {

const char* const kUsage = "Print";

using BeginMarkedContent = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
using EndMarkedContent = void (*)(fz_context*, pdf_processor*);
using DrawImage = void (*)(fz_context*, pdf_processor*, const char*, fz_image*);

// The run processor's own operators that this run takes over, the same for
// every run processor: those of the first one made.
struct RunOperators {
    BeginMarkedContent begin;
    EndMarkedContent end;
    DrawImage image;
};
const RunOperators& RunProcessorOperators(const pdf_processor* first)
{
    static const RunOperators operators{first->op_BDC, first->op_EMC, first->op_Do_image};
    return operators;
}

// Paints the glyphs the text object gathered so far, under the layer state
// they were shown in: a cm of the identity paints them and changes nothing.
void PaintGatheredGlyphs(fz_context* ctx, pdf_processor* proc) { proc->op_cm(ctx, proc, 1, 0, 0, 1, 0, 0); }

// Before a hidden layer opens: the interpreter counts it hidden once this
// returns. Other marked content (a tagged document's spans) leaves the
// text object whole.
void BeginMarkedContentInPrint(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked)
{
    pdf_document* document = pdf_get_bound_document(ctx, cooked);
    if (proc->hidden == 0 && tag != nullptr && std::strcmp(tag, "OC") == 0 && document != nullptr &&
        pdf_is_ocg_hidden(ctx, document, nullptr, proc->usage, cooked))
        PaintGatheredGlyphs(ctx, proc);
    RunProcessorOperators(proc).begin(ctx, proc, tag, raw, cooked);
}

// Before the hidden content ends: the interpreter counts one level fewer
// once this returns.
void EndMarkedContentInPrint(fz_context* ctx, pdf_processor* proc)
{
    if (proc->hidden == 1)
        PaintGatheredGlyphs(ctx, proc);
    RunProcessorOperators(proc).end(ctx, proc);
}

// An image with an opacity of its own whose colour was blended with
// /Matte before it was stored, and that colour, 0 to 255 a component.
struct MattedImage {
    fz_image* image;
    std::vector<int> matte;
};

// The matted images of the page running on this thread, loaded before the
// run and held through it, so that MuPDF hands the run these same images.
thread_local const std::vector<MattedImage>* runningMattedImages = nullptr;

const std::vector<int>* MatteOf(const fz_image* image)
{
    if (runningMattedImages == nullptr)
        return nullptr;
    for (const MattedImage& matted : *runningMattedImages)
        if (matted.image == image)
            return &matted.matte;
    return nullptr;
}

// Loads `image` when its opacity is in its own data and its colour was
// blended with a /Matte. An image that cannot be loaded is left to the run,
// which tells of it where it is drawn.
void GatherMattedImage(fz_context* ctx, pdf_obj* object, std::vector<MattedImage>& matted)
{
    pdf_obj* matte = pdf_dict_get(ctx, object, PDF_NAME(Matte));
    if (pdf_dict_get_int(ctx, object, PDF_NAME(SMaskInData)) == 0 || !pdf_is_array(ctx, matte))
        return;
    fz_image* image = nullptr;
    fz_try(ctx) { image = pdf_load_image(ctx, pdf_get_bound_document(ctx, object), object); }
    fz_catch(ctx)
    {
        fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
        fz_rethrow_if(ctx, FZ_ERROR_MEMORY);
        return;
    }
    matted.push_back({image, {}});
    for (int c = 0; c < pdf_array_len(ctx, matte); ++c) {
        // Bounded first: a component out of 0 to 1, or not a number, is paper or full.
        const float component = pdf_array_get_real(ctx, matte, c);
        const float bounded = component > 0 ? std::min(component, 1.0f) : 0.0f;
        matted.back().matte.push_back(static_cast<int>(std::lround(bounded * 255)));
    }
}

// The colour of a premultiplied sample `premultiplied` of opacity `a` (1 to
// 255), undone from `matte` (null where it was stored unblended), as
// c = m + (c' - m) / alpha.
int UnpremultipliedComponent(int premultiplied, int a, const int* matte)
{
    const int stored = std::min(255, (premultiplied * 255 + a / 2) / a);
    if (matte == nullptr)
        return stored;
    const int difference = (stored - *matte) * 255;
    return std::clamp(*matte + (difference + (difference >= 0 ? a / 2 : -a / 2)) / a, 0, 255);
}

// `pixmap`'s colour without its alpha, undone from the premultiplied
// colour MuPDF's pixmaps hold and from `image`'s matte, with its alpha as
// its soft mask: an image of opacity alone, as MuPDF makes of an /SMask.
fz_image* ImageOfAlphaAsSoftMask(fz_context* ctx, const fz_image* image, fz_pixmap* pixmap)
{
    const std::vector<int>* matte = MatteOf(image);
    if (matte != nullptr && static_cast<int>(matte->size()) != pixmap->n - 1)
        matte = nullptr;
    fz_pixmap* colour = nullptr;
    fz_pixmap* alpha = nullptr;
    fz_image* mask = nullptr;
    fz_image* result = nullptr;
    fz_var(colour);
    fz_var(alpha);
    fz_var(mask);
    fz_var(result);
    fz_var(matte);
    fz_try(ctx)
    {
        const int width = pixmap->w;
        const int height = pixmap->h;
        const int components = pixmap->n - 1;
        colour = fz_new_pixmap(ctx, pixmap->colorspace, width, height, nullptr, 0);
        alpha = fz_new_pixmap(ctx, nullptr, width, height, nullptr, 1);
        for (int y = 0; y < height; ++y) {
            const unsigned char* in = pixmap->samples + static_cast<ptrdiff_t>(y) * pixmap->stride;
            unsigned char* out = colour->samples + static_cast<ptrdiff_t>(y) * colour->stride;
            unsigned char* opacity = alpha->samples + static_cast<ptrdiff_t>(y) * alpha->stride;
            for (int x = 0; x < width; ++x) {
                const unsigned char* pixel = in + static_cast<ptrdiff_t>(x) * pixmap->n;
                const int a = pixel[components];
                opacity[x] = static_cast<unsigned char>(a);
                for (int c = 0; c < components; ++c)
                    out[static_cast<ptrdiff_t>(x) * components + c] = static_cast<unsigned char>(
                        a == 0 ? 0 : UnpremultipliedComponent(pixel[c], a, matte != nullptr ? &(*matte)[c] : nullptr));
            }
        }
        mask = fz_new_image_from_pixmap(ctx, alpha, nullptr);
        result = fz_new_image_from_pixmap(ctx, colour, mask);
        result->interpolate = image->interpolate;
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, mask);
        fz_drop_pixmap(ctx, alpha);
        fz_drop_pixmap(ctx, colour);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return result;
}

// An image decoded with an opacity channel of its own (a JPX image with
// /SMaskInData) reaches MuPDF's devices as one image with alpha, which a
// plate writer would take for its colour alone. Drawn as an image with a
// soft mask instead, as one with /SMask is, every plate holds its opacity.
void DrawImageInPrint(fz_context* ctx, pdf_processor* proc, const char* name, fz_image* image)
{
    // Decoded already, so looked at without decoding: MuPDF keeps such an
    // image's pixels, not its compressed data.
    fz_pixmap* pixmap = nullptr;
    fz_image* masked = nullptr;
    fz_var(pixmap);
    fz_var(masked);
    fz_try(ctx)
    {
        if (image->mask == nullptr && fz_compressed_image_buffer(ctx, image) == nullptr) {
            pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
            if (pixmap->alpha && pixmap->n > 1 && pixmap->colorspace != nullptr)
                masked = ImageOfAlphaAsSoftMask(ctx, image, pixmap);
        }
        RunProcessorOperators(proc).image(ctx, proc, name, masked != nullptr ? masked : image);
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, masked);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

pdf_processor* NewPrintProcessor(fz_context* ctx, fz_device* dev, fz_matrix ctm, fz_default_colorspaces* defaults,
                                 fz_cookie* cookie)
{
    pdf_processor* proc = pdf_new_run_processor(ctx, dev, ctm, kUsage, nullptr, defaults, cookie);
    RunProcessorOperators(proc);
    proc->op_BDC = BeginMarkedContentInPrint;
    proc->op_EMC = EndMarkedContentInPrint;
    proc->op_Do_image = DrawImageInPrint;
    return proc;
}

// Runs `process(proc)` on a print processor of `dev` in `ctm`, closed after
// it and dropped. Throws through MuPDF.
template <typename Process>
void RunOnPrintProcessor(fz_context* ctx, fz_device* dev, fz_matrix ctm, fz_default_colorspaces* defaults,
                         fz_cookie* cookie, Process process)
{
    pdf_processor* proc = NewPrintProcessor(ctx, dev, ctm, defaults, cookie);
    fz_try(ctx)
    {
        process(proc);
        pdf_close_processor(ctx, proc);
    }
    fz_always(ctx) { pdf_drop_processor(ctx, proc); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// The colour space the page's transparency group blends in, or null for
// the output intent's.
fz_colorspace* PageGroupColourSpace(fz_context* ctx, pdf_page* page, fz_default_colorspaces* defaults)
{
    pdf_obj* group = pdf_page_group(ctx, page);
    if (group == nullptr)
        return fz_keep_colorspace(ctx, fz_default_output_intent(ctx, defaults));
    pdf_obj* declared = pdf_dict_get(ctx, group, PDF_NAME(CS));
    if (declared == nullptr)
        return nullptr;
    fz_colorspace* space = nullptr;
    fz_var(space);
    fz_try(ctx) { space = pdf_load_colorspace(ctx, declared); }
    fz_catch(ctx)
    {
        fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
        fz_warn(ctx, "the page group's colour space cannot be read; the page blends in its default space");
    }
    if (space != nullptr && !fz_is_valid_blend_colorspace(ctx, space)) {
        fz_warn(ctx, "the page group's colour space %s cannot be blended in; the page blends in its default space",
                fz_colorspace_name(ctx, space));
        fz_drop_colorspace(ctx, space);
        space = nullptr;
    }
    return space;
}

// The page's default colour spaces (its output intent's, or the
// document's), which `dev` takes too; null for none.
fz_default_colorspaces* SetDefaultColourSpaces(fz_context* ctx, pdf_page* page, fz_device* dev)
{
    fz_default_colorspaces* defaults = pdf_load_default_colorspaces(ctx, page->doc, page);
    if (defaults != nullptr)
        fz_set_default_colorspaces(ctx, dev, defaults);
    return defaults;
}

void RunContents(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_default_colorspaces* defaults,
                 fz_cookie* cookie)
{
    fz_colorspace* groupSpace = nullptr;
    fz_var(groupSpace);
    fz_try(ctx)
    {
        fz_rect mediaBox;
        fz_matrix pageCtm;
        pdf_page_transform(ctx, page, &mediaBox, &pageCtm);
        ctm = fz_concat(pageCtm, ctm);
        mediaBox = fz_transform_rect(mediaBox, ctm);
        if (page->transparency) {
            groupSpace = PageGroupColourSpace(ctx, page, defaults);
            fz_begin_group(ctx, dev, mediaBox, groupSpace, 1, 0, 0, 1);
        }
        RunOnPrintProcessor(ctx, dev, ctm, defaults, cookie, [&](pdf_processor* proc) {
            pdf_process_contents(ctx, proc, page->doc, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page),
                                 cookie);
        });
        if (page->transparency)
            fz_end_group(ctx, dev);
    }
    fz_always(ctx) { fz_drop_colorspace(ctx, groupSpace); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void RunAnnotation(fz_context* ctx, pdf_page* page, pdf_annot* annot, fz_device* dev, fz_matrix ctm,
                   fz_default_colorspaces* defaults, fz_cookie* cookie)
{
    pdf_obj* object = pdf_annot_obj(ctx, annot);
    // A form field is shown only with both a type and a name.
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Subtype)), PDF_NAME(Widget)) &&
        (pdf_dict_get_inheritable(ctx, object, PDF_NAME(FT)) == nullptr ||
         pdf_dict_get_inheritable(ctx, object, PDF_NAME(T)) == nullptr))
        return;
    fz_rect mediaBox;
    fz_matrix pageCtm;
    pdf_page_transform(ctx, page, &mediaBox, &pageCtm);
    // An annotation that does not rotate keeps its top left corner
    // where the page puts it, upright.
    if (pdf_dict_get_int(ctx, object, PDF_NAME(F)) & PDF_ANNOT_IS_NO_ROTATE) {
        const int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Rotate)));
        const fz_rect rect = pdf_dict_get_rect(ctx, object, PDF_NAME(Rect));
        const fz_point corner = fz_transform_point_xy(rect.x0, rect.y1, pageCtm);
        pageCtm = fz_concat(pageCtm, fz_translate(-corner.x, -corner.y));
        pageCtm = fz_concat(pageCtm, fz_rotate(static_cast<float>(-rotate)));
        pageCtm = fz_concat(pageCtm, fz_translate(corner.x, corner.y));
    }
    RunOnPrintProcessor(ctx, dev, fz_concat(pageCtm, ctm), defaults, cookie,
                        [&](pdf_processor* proc) { pdf_process_annot(ctx, proc, annot, cookie); });
}

template <typename First, typename Next>
void RunAnnotations(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_default_colorspaces* defaults,
                    fz_cookie* cookie, First first, Next next)
{
    for (pdf_annot* annot = first(ctx, page); annot != nullptr; annot = next(ctx, annot)) {
        if (cookie != nullptr && cookie->abort)
            break;
        RunAnnotation(ctx, page, annot, dev, ctm, defaults, cookie);
    }
}

}  // namespace

void RunPageForPrint(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie)
{
    std::vector<MattedImage> matted;
    fz_default_colorspaces* defaults = nullptr;
    fz_var(defaults);
    if (cookie != nullptr && page->super.incomplete)
        cookie->incomplete = 1;
    fz_try(ctx)
    {
        VisitPageImages(ctx, page->obj, [&](pdf_obj* image) { GatherMattedImage(ctx, image, matted); });
        runningMattedImages = &matted;
        // Loaded once for the contents and every annotation: they are the page's.
        defaults = SetDefaultColourSpaces(ctx, page, dev);
        RunContents(ctx, page, dev, ctm, defaults, cookie);
        RunAnnotations(ctx, page, dev, ctm, defaults, cookie, pdf_first_annot, pdf_next_annot);
        RunAnnotations(ctx, page, dev, ctm, defaults, cookie, pdf_first_widget, pdf_next_widget);
    }
    fz_always(ctx)
    {
        fz_drop_default_colorspaces(ctx, defaults);
        runningMattedImages = nullptr;
        for (const MattedImage& image : matted)
            fz_drop_image(ctx, image.image);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace realhost
