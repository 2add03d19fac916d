// The page's defects are looked at within the page's bounds: memory that
// runs out while a Type 3 font cycle is cut fails the page.

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdlib>
#include <string>

#include "realhost/render/PageDefects.h"
#include "tests/support/SmallPdf.h"

namespace {

// MuPDF's allocations fail while `failing` is set.
bool failing = false;
// The flag is read on each call, so a test can build its context and document normally and make
// memory run out later. The first parameter is the allocator's user pointer, which is null here.
void* Allocate(void*, std::size_t size) { return failing ? nullptr : std::malloc(size); }
void* Reallocate(void*, void* old, std::size_t size) { return failing ? nullptr : std::realloc(old, size); }
// Freeing ignores the flag, so MuPDF can still clean up while its allocations fail.
void Free(void*, void* block) { std::free(block); }

class PageDefectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = fz_new_context(&allocator, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override
    {
        // The flag is shared by the whole file, so it is cleared before the context is taken down
        // and cannot leak into another test.
        failing = false;
        pdf_drop_document(ctx, document);
        fz_drop_context(ctx);
    }

    // Opens `bytes` with every object read into memory; the first page's dictionary.
    pdf_obj* OpenFirstPage(const std::string& bytes)
    {
        pdf_obj* page = nullptr;
        fz_stream* stream = nullptr;
        // fz_try is built on setjmp, so locals that are changed inside it and read after an error
        // need fz_var to keep their values.
        fz_var(page);
        fz_var(stream);
        fz_try(ctx)
        {
            stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            document = pdf_open_document_with_stream(ctx, stream);
            // Object 0 heads the free list, so the loop starts at 1. Dropping gives back just the
            // reference returned here; the document's own table keeps the object loaded, so later
            // reads need no parsing.
            for (int number = 1; number < pdf_xref_len(ctx, document); ++number)
                pdf_drop_obj(ctx, pdf_load_object(ctx, document, number));
            page = pdf_lookup_page_obj(ctx, document, 0);
        }
        // The document holds its own reference to the stream, so this one can go whether or not
        // opening succeeded.
        fz_always(ctx) { fz_drop_stream(ctx, stream); }
        fz_catch(ctx) { ADD_FAILURE() << fz_caught_message(ctx); }
        return page;
    }

    fz_alloc_context allocator{nullptr, Allocate, Reallocate, Free};
    fz_context* ctx = nullptr;
    pdf_document* document = nullptr;
    std::string kept;  // the bytes of the open document
};

TEST_F(PageDefectsTest, MemoryRunningOutWhileACycleIsCutFailsThePageInItsOwnWords)
{
    // The memory stream reads these bytes in place, so they sit in a member that lives as long as
    // the document. Objects are numbered from 1 in list order: the page uses font 6 as /T, and
    // font 6 names itself as /Self in its own resources, which closes the cycle.
    kept = testsupport::PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /T 6 0 R >> "
        ">> >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Length 19 >>\nstream\n1000 0 d0 0 0 1 1 re f\nendstream",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 5 0 R >> "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] "
        "/Resources << /Font << /Self 6 0 R >> >> >>",
    });
    pdf_obj* page = OpenFirstPage(kept);
    ASSERT_NE(page, nullptr);
    realhost::Type3Cuts cuts;
    std::vector<std::string> notices;
    std::string error;
    // Set only once the file is loaded, so the first allocation to fail belongs to the cutting.
    // Standard containers do not use these hooks and keep working, which lets the message be
    // copied into `error`.
    failing = true;
    fz_try(ctx) { realhost::CutType3FontCycles(ctx, page, cuts, notices); }
    fz_catch(ctx) { error = fz_caught_message(ctx); }
    failing = false;
    EXPECT_EQ(error, "out of memory while reading the page's fonts");
}

}  // namespace
