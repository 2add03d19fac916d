// A plate whose conversion through Ghostscript takes far too long: a vector
// plate Ghostscript has not finished within half the page time limit
// becomes its page's raster plate, as one it refuses does, and a signal
// ends the run within a second, leaving nothing in the host's temporary
// folder.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ListEntries;
using testsupport::TempFolder;
using Clock = std::chrono::steady_clock;

// A page of 60,000 nested clips: its vector plate is made in a fraction of
// a second, Ghostscript's pdfwrite needs about 15 s for it.
std::filesystem::path ClipsDocument(const TempFolder& folder)
{
    testsupport::SmallPdfPage page;
    for (int i = 0; i < 60000; ++i)
        page.content += std::to_string(i % 50) + " " + std::to_string(i % 37) + " 100 100 re W n\n";
    page.content += "0 0 0 1 k 10 10 50 50 re f\n";
    const std::filesystem::path document = folder.path() / "Clips.pdf";
    std::ofstream(document, std::ios::binary) << testsupport::SmallPdf({page});
    return document;
}

// Host settings with `lines`; the converter option keeps the plate on
// Ghostscript's road, whichever road the host's own plates take by default.
std::string Settings(const TempFolder& folder, const std::string& lines)
{
    const std::filesystem::path settings = folder.Write("host.conf", "ps2pdf.DownsampleGrayImages = true\n" + lines);
    return "TARNWICK_HOST_SETTINGS=" + Quoted(settings);
}

// Whether Ghostscript is at work: its scratch folder is there.
bool Converting(const std::filesystem::path& temporary)
{
    for (const std::string& entry : ListEntries(temporary))
        if (entry.find("/.scratch-") != std::string::npos)
            return true;
    return false;
}

TEST(ConversionBounds, AVectorPlatePastHalfThePageTimeLimitBecomesItsRasterPlate)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Drawing the page takes a sanitized build longer than the limit that
    // Ghostscript's work must pass; BoundedConversionTest holds the bound there.
    GTEST_SKIP() << "the page itself takes a sanitized build past the limit";
#endif
    TempFolder home;
    TempFolder output;
    TempFolder temporary;
    const std::filesystem::path document = ClipsDocument(home);
    const auto start = Clock::now();
    const Outcome outcome =
        Tarnwick("separate " + Quoted(document) + " --plates Black -o " + Quoted(output.path()), home,
                 Settings(home, "page-time-limit = 16\n") + " TMPDIR=" + Quoted(temporary.path()));
    // The limit leaves the drawing of the page and its raster plate room on
    // a busy machine; Ghostscript needs about twice half of it.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(40));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("tarnwick: page 1: raster plate of Black at 300 dpi: its vector plate cannot be "
                               "converted to PDF (Ghostscript did not finish it within half the page time limit)"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(ListEntries(output.path()), std::vector<std::string>{"Clips_0001_Black.pdf"});
    EXPECT_EQ(ListEntries(temporary.path()), std::vector<std::string>{});
}

TEST(ConversionBounds, ASignalDuringAConversionEndsTheRunWithinASecond)
{
    for (const auto& [signal, status] : std::vector<std::pair<int, int>>{{SIGINT, 130}, {SIGTERM, 143}}) {
        SCOPED_TRACE(status);
        TempFolder home;
        TempFolder output;
        TempFolder temporary;
        const std::filesystem::path document = ClipsDocument(home);
        RunningProgram run("separate " + Quoted(document) + " --plates Black -o " + Quoted(output.path()), home,
                           Settings(home, "") + " TMPDIR=" + Quoted(temporary.path()));
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!Converting(temporary.path()) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(Converting(temporary.path()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well inside Ghostscript's work
        const auto signalled = Clock::now();
        run.Signal(signal);
        const Outcome outcome = run.Wait();

        EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(1));
        EXPECT_EQ(outcome.status, status) << outcome.err;
        EXPECT_NE(outcome.err.find("tarnwick: interrupted"), std::string::npos) << outcome.err;
        EXPECT_EQ(ListEntries(output.path()), std::vector<std::string>{});
        EXPECT_EQ(ListEntries(temporary.path()), std::vector<std::string>{});
    }
}

}  // namespace
