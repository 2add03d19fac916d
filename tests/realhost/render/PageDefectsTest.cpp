// The page's defects are looked at within the page's bounds: memory that
// runs out while a Type 3 font cycle is cut fails the page, and inflating
// its compressed streams stops at the page's deadline.

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <chrono>
#include <cstdlib>
#include <string>

#include "realhost/render/PageDefects.h"
#include "tests/support/SmallPdf.h"

namespace {

using Clock = std::chrono::steady_clock;

// MuPDF's allocations fail while `failing` is set.
bool failing = false;
void* Allocate(void*, std::size_t size) { return failing ? nullptr : std::malloc(size); }
// On failure the old block stays allocated and still belongs to the caller, as with a failed
// realloc.
void* Reallocate(void*, void* old, std::size_t size) { return failing ? nullptr : std::realloc(old, size); }
// The flag is ignored here, so MuPDF can still release blocks while it unwinds from a failed
// allocation.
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
        // A test that ended early may have left the flag set. The document goes before the
        // context, which is needed to drop it.
        failing = false;
        pdf_drop_document(ctx, document);
        fz_drop_context(ctx);
    }

    // Opens `bytes` with every object read into memory; the first page's dictionary.
    pdf_obj* OpenFirstPage(const std::string& bytes)
    {
        pdf_obj* page = nullptr;
        fz_stream* stream = nullptr;
        // Both are assigned inside fz_try, which is left by longjmp on an error; without fz_var
        // their values could be lost by the time fz_always and the return read them.
        fz_var(page);
        fz_var(stream);
        fz_try(ctx)
        {
            // The stream reads the caller's bytes without copying them, so the tests pass kept,
            // which lives until after TearDown has dropped the document.
            stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            document = pdf_open_document_with_stream(ctx, stream);
            // Object 0 heads the free list, so the count starts at 1. Dropping the returned
            // reference leaves the object cached in the document.
            for (int number = 1; number < pdf_xref_len(ctx, document); ++number)
                pdf_drop_obj(ctx, pdf_load_object(ctx, document, number));
            page = pdf_lookup_page_obj(ctx, document, 0);
        }
        // The document holds its own reference to the stream.
        fz_always(ctx) { fz_drop_stream(ctx, stream); }
        fz_catch(ctx) { ADD_FAILURE() << fz_caught_message(ctx); }
        return page;
    }

    realhost::EarlyStreamEnds CheckEarlyStreamEnds(pdf_obj* page, Clock::time_point deadline)
    {
        realhost::EarlyStreamEnds ends;
        fz_try(ctx) { ends = realhost::CheckEarlyStreamEnds(ctx, page, deadline); }
        fz_catch(ctx) { ADD_FAILURE() << fz_caught_message(ctx); }
        return ends;
    }

    fz_alloc_context allocator{nullptr, Allocate, Reallocate, Free};
    fz_context* ctx = nullptr;
    pdf_document* document = nullptr;
    std::string kept;  // the bytes of the open document
};

TEST_F(PageDefectsTest, MemoryRunningOutWhileACycleIsCutFailsThePageInItsOwnWords)
{
    // Page 3 names font 6 as /T, and font 6 names itself as /Self in its own resources: a cycle of
    // one font.
    kept = testsupport::PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /T 6 0 R >> "
        ">> >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Length 46 >>\nstream\n1000 0 d0 0 0 1 1 re f BT /Self 1 Tf (a) Tj ET\nendstream",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 5 0 R >> "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] "
        "/Resources << /Font << /Self 6 0 R >> >> >>",
    });
    pdf_obj* page = OpenFirstPage(kept);
    ASSERT_NE(page, nullptr);
    realhost::Type3Cuts cuts;
    std::vector<std::string> notices;
    std::string error;
    // The flag is set only around the call, so opening the document succeeds and the failure falls
    // in the cutting; a deadline an hour away keeps time from ending it first.
    failing = true;
    fz_try(ctx) { realhost::CutType3FontCycles(ctx, page, cuts, notices, Clock::now() + std::chrono::hours(1)); }
    fz_catch(ctx) { error = fz_caught_message(ctx); }
    failing = false;
    EXPECT_EQ(error, "out of memory while reading the page's fonts");
}

// A Flate stream of `bytes` spaces in stored blocks, without its checksum:
// it ends early, after whole operators.
std::string StoredFlate(std::size_t bytes)
{
    std::string data = "\x78\x01";
    while (bytes > 0) {
        // A stored block gives its length in 16 bits, so 65535 is the most it can hold.
        const std::size_t block = std::min<std::size_t>(bytes, 65535);
        bytes -= block;
        // This byte marks the last block, so bytes must already be reduced. The length follows,
        // low byte first, then its complement: 65535 gives ff ff 00 00.
        data += static_cast<char>(bytes == 0 ? 1 : 0);
        data += static_cast<char>(block & 0xff);
        data += static_cast<char>(block >> 8);
        data += static_cast<char>(~block & 0xff);
        data += static_cast<char>((~block >> 8) & 0xff);
        data += std::string(block, ' ');
    }
    return data;
}

TEST_F(PageDefectsTest, InflatingThePageStreamsStopsAtItsDeadline)
{
    // Four full blocks, each with five bytes ahead of its data: 2 + 4 * (5 + 65535) = 262162
    // bytes.
    const std::string content = StoredFlate(4 * 65535);
    kept = testsupport::PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " /Filter /FlateDecode >>\nstream\n" + content + "\nendstream",
    });
    pdf_obj* page = OpenFirstPage(kept);
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* name;
        Clock::time_point deadline;
        bool pastDeadline;
    };
    const Case cases[] = {
        {"deadline passed", Clock::now() - std::chrono::seconds(1), true},
        {"time enough", Clock::time_point::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const realhost::EarlyStreamEnds ends = CheckEarlyStreamEnds(page, c.deadline);
        EXPECT_EQ(ends.pastDeadline, c.pastDeadline);
        // Neither the missing checksum nor a stop at the deadline may count as lost data.
        EXPECT_FALSE(ends.dataLost) << ends.what;
    }
}

}  // namespace
