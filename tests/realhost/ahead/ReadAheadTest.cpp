// Pages separated ahead on worker threads: a page handed over is the page the
// host's own thread would have made, byte for byte; a page asked for
// otherwise than prepared is not handed over; a budget of one page still
// prepares every page; a stop ends the wait for a page.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "realhost/HostSettings.h"
#include "realhost/ahead/ReadAhead.h"
#include "realhost/page/InkInventory.h"
#include "tests/support/SmallPdf.h"
#include "tests/support/TempFolder.h"

namespace {

using realhost::ColourConversion;
using realhost::PageRequest;
using realhost::PdfFile;
using realhost::PdfRenderer;
using realhost::ReadAhead;
using realhost::ReadAheadLimits;
using realhost::SeparatedPage;

// An unopened file raises no error here: it gives an empty vector.
std::vector<unsigned char> Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Needs both default profiles to be readable and valid. The fixture's own renderer and the
// callback in Workers both take their conversion from here, so any difference between compared
// pages comes from how they were made, not from their colours.
ColourConversion Colours()
{
    return *ColourConversion::Create(Bytes(realhost::HostSettings::DefaultWorkingProfile()),
                                     Bytes(realhost::HostSettings::DefaultRgbProfile()));
}

class ReadAheadTest : public ::testing::Test {
protected:
    static constexpr int kPages = 8;

    // EXPECT rather than ASSERT, because Google Test's fatal assertions return from the function
    // and so cannot be used in a constructor.
    ReadAheadTest()
    {
        // Each page its own spot, over text and a tint in black.
        std::vector<testsupport::SmallPdfPage> pages(kPages);
        for (int i = 0; i < kPages; ++i) {
            // In a PDF name #20 is an escaped space, so page 3's "Spot#203" is read as "Spot 3",
            // the ink name that Request asks for.
            pages[i].spotInks = {"Spot#20" + std::to_string(i)};
            // The rectangle's width grows with the page, from 20 on page 0 to 55 on page 7.
            // Together with the page number in the text this gives each page different plates, so
            // a page handed over in place of another fails the comparison.
            pages[i].content = "/S0 cs 0.5 scn 10 10 " + std::to_string(20 + 5 * i) +
                               " 40 re f 0 0 0 0.4 k BT /F1 12 Tf 10 70 Td (Page " + std::to_string(i) + ") Tj ET";
        }
        document = folder.path() / "Pages.pdf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Open reads it.
        std::ofstream(document, std::ios::binary) << testsupport::SmallPdf(pages);
        renderer.SetColourConversion(Colours());
        EXPECT_EQ(renderer.Open(document.string(), file), PdfRenderer::OpenStatus::Opened);
    }

    // The same arguments give equal requests. The tests rely on this, since Prepare and Take get
    // separately built requests that must match.
    PageRequest Request(int page, bool vector) const
    {
        PageRequest request;
        request.document = document;
        request.pageIndex = page;
        request.resolution = 144;
        request.vector = vector;
        request.measure = true;
        request.inks = realhost::ProcessInkNames();
        request.inks.push_back("Spot " + std::to_string(page));
        request.title = "Pages, page " + std::to_string(page + 1);
        return request;
    }

    std::unique_ptr<ReadAhead> Workers(ReadAheadLimits limits, std::function<bool()> stop = {})
    {
        return std::make_unique<ReadAhead>(
            limits, [](PdfRenderer& worker) { worker.SetColourConversion(Colours()); }, std::move(stop));
    }

    // An ASSERT that fails in here returns from this helper only, and the calling test goes on
    // with its next page.
    static void ExpectSamePage(const SeparatedPage& ahead, const SeparatedPage& alone)
    {
        EXPECT_EQ(ahead.outcome.status, alone.outcome.status);
        EXPECT_EQ(ahead.notice, alone.notice);
        EXPECT_EQ(ahead.vector, alone.vector);
        // Compared inside EXPECT_TRUE, so a mismatch does not print whole plates into the log.
        EXPECT_TRUE(ahead.files == alone.files);
        EXPECT_TRUE(ahead.platePdfs == alone.platePdfs);
        EXPECT_EQ(ahead.pageNotices, alone.pageNotices);
        // The sizes must agree before the loop, which indexes both lists by the length of one.
        ASSERT_EQ(ahead.writes.size(), alone.writes.size());
        for (std::size_t i = 0; i < alone.writes.size(); ++i) {
            EXPECT_EQ(ahead.writes[i].plate, alone.writes[i].plate);
            EXPECT_EQ(ahead.writes[i].size, alone.writes[i].size);
        }
        ASSERT_EQ(ahead.measures.size(), alone.measures.size());
        for (std::size_t i = 0; i < alone.measures.size(); ++i) {
            EXPECT_EQ(ahead.measures[i].coverage, alone.measures[i].coverage);
            EXPECT_EQ(ahead.measures[i].blank, alone.measures[i].blank);
        }
    }

    // Members are destroyed in reverse order: the open file goes before the renderer that opened
    // it, and the folder goes last.
    testsupport::TempFolder folder;
    std::filesystem::path document;
    PdfRenderer renderer;
    std::unique_ptr<PdfFile> file;
};

TEST_F(ReadAheadTest, APreparedPageIsThePageTheHostsThreadMakes)
{
    struct BudgetCase {
        const char* what;
        std::size_t memoryBytes;
    };
    // A budget of 1 byte is smaller than any page, so it shows that a page over the budget is
    // still prepared rather than refused.
    const BudgetCase budgets[] = {{"room for every page", std::size_t{1} << 30}, {"one page at a time", 1}};
    for (const BudgetCase& budget : budgets) {
        for (bool vector : {false, true}) {
            SCOPED_TRACE(std::string(budget.what) + (vector ? ", vector" : ", raster"));
            auto ahead = Workers({3, budget.memoryBytes});
            std::vector<PageRequest> upcoming;
            for (int page = 0; page < kPages; ++page)
                upcoming.push_back(Request(page, vector));
            ahead->Prepare(upcoming);
            for (int page = 0; page < kPages; ++page) {
                const std::optional<SeparatedPage> prepared = ahead->Take(Request(page, vector));
                ASSERT_TRUE(prepared) << page;
                ASSERT_EQ(prepared->outcome.status, realhost::SeparationOutcome::Status::Separated);
                EXPECT_EQ(prepared->vector, vector);
                ExpectSamePage(*prepared, realhost::WritePagePlates(renderer, *file, Request(page, vector), {}, 1));
            }
        }
    }
}

TEST_F(ReadAheadTest, APageAskedForOtherwiseThanPreparedIsSeparatedByTheHost)
{
    auto ahead = Workers({2, std::size_t{1} << 30});
    ahead->Prepare({Request(1, false), Request(2, false)});
    // Differs from the prepared request for page 1 only in lacking its last ink, "Spot 1".
    PageRequest otherInks = Request(1, false);
    otherInks.inks.pop_back();
    EXPECT_FALSE(ahead->Take(otherInks));
    EXPECT_FALSE(ahead->Take(Request(1, true)));
    EXPECT_FALSE(ahead->Take(Request(5, false)));
    // Page 2 is still handed over after three refused requests, so a miss does not discard other
    // prepared pages.
    EXPECT_TRUE(ahead->Take(Request(2, false)));
    // What is no longer expected is dropped.
    ahead->Prepare({Request(3, false)});
    // Page 1 was prepared at first and never taken, so only the second Prepare, which leaves it
    // out, explains the refusal.
    EXPECT_FALSE(ahead->Take(Request(1, false)));
    EXPECT_TRUE(ahead->Take(Request(3, false)));
}

TEST_F(ReadAheadTest, AStopEndsTheWaitAndThePagesBeingMade)
{
    // Declared before the workers, so it outlives them and the callback that reads it by
    // reference. Atomic, because it may be read on another thread while this one sets it.
    std::atomic<bool> stop{false};
    auto ahead = Workers({2, std::size_t{1} << 30}, [&] { return stop.load(); });
    PageRequest slow = Request(0, false);
    // About 16.7 times the usual 144, so some 278 times the pixels: enough work that the stop
    // comes before the page is done.
    slow.resolution = 2400;
    ahead->Prepare({slow});
    stop = true;
    const std::optional<SeparatedPage> page = ahead->Take(slow);
    // A stopped page is still returned, marked as stopped. An empty result would mean that the
    // page was not prepared as asked.
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->stopped);
    // A stop may leave no files or a first file barely begun. The empty check comes first, so
    // files[0] is read only when it exists.
    EXPECT_TRUE(page->files.empty() || page->files[0].size() < 100000);
}

}  // namespace
