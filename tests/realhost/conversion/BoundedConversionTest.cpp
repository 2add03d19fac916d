// A conversion through Ghostscript that does not end by itself is ended:
// at its deadline, or as soon as a stop is asked for, leaving neither the
// PDF begun nor Ghostscript's scratch files.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "realhost/conversion/BoundedProcess.h"
#include "realhost/conversion/ConverterSettings.h"
#include "realhost/conversion/PostScriptConverter.h"
#include "tests/support/TempFolder.h"

namespace {

using realhost::PostScriptConverter;
using realhost::ProcessBounds;
using realhost::ProcessOutcome;
using testsupport::TempFolder;
using Clock = std::chrono::steady_clock;

// Draws one page, writes to a scratch file and then never ends.
constexpr const char* kEndless = "%!PS\n0 0 moveto 100 100 lineto stroke\n"
                                 "null (w) .tempfile exch pop dup (spilled) writestring flushfile\n"
                                 "{ 1 pop } loop\n";
// Never ends, and says so without end.
constexpr const char* kEndlessOutput = "%!PS\n{ (and on ) print } loop\n";

TEST(BoundedConversion, EndsAtTheDeadlineOrAtAStopAndLeavesNothing)
{
    // Both times count from the same start. In each case the limit not being tried is an hour
    // away, so only the other one can end the run, and the ending tells which it was.
    struct Case {
        const char* name;
        const char* postScript;
        std::chrono::milliseconds deadline;
        std::chrono::milliseconds stopAfter;
        ProcessOutcome::Ending ending;
    };
    const Case cases[] = {
        {"deadline", kEndless, std::chrono::milliseconds(400), std::chrono::hours(1),
         ProcessOutcome::Ending::PastDeadline},
        {"stop", kEndless, std::chrono::hours(1), std::chrono::milliseconds(400), ProcessOutcome::Ending::Stopped},
        {"output without end", kEndlessOutput, std::chrono::milliseconds(400), std::chrono::hours(1),
         ProcessOutcome::Ending::PastDeadline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The input lies outside the output folder, so the check for emptiness at the end sees
        // only what the conversion left behind.
        const std::filesystem::path input = folder.Write("endless.ps", c.postScript);
        const std::filesystem::path output = folder.path() / "out" / "endless.pdf";
        std::filesystem::create_directories(output.parent_path());
        const auto start = Clock::now();
        ProcessBounds bounds;
        bounds.deadline = start + c.deadline;
        // Holds start and the case by reference, which is enough because the conversion returns
        // within this round of the loop.
        bounds.stopRequested = [&] { return Clock::now() - start > c.stopAfter; };

        const PostScriptConverter::Result result =
            PostScriptConverter::ConvertWithGhostscript(input, output, realhost::DefaultConverterOptions(), bounds);

        // The limit being tried is 400 milliseconds in each case; the extra second is for noticing
        // it, ending Ghostscript and clearing up.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400) + std::chrono::seconds(1));
        EXPECT_FALSE(result.converted);
        EXPECT_EQ(result.ending, c.ending);
        EXPECT_TRUE(std::filesystem::is_empty(output.parent_path())) << "the PDF begun or a scratch file stays";
    }
}

TEST(BoundedConversion, AConversionThatEndsByItselfSaysWhatGhostscriptSaid)
{
    TempFolder folder;
    // A dash pattern of nothing but zeros is a rangecheck error in PostScript, so Ghostscript
    // gives up by itself.
    const std::filesystem::path input = folder.Write("broken.ps", "%!PS\n0 0 moveto [0 0] 0 setdash stroke\n");
    const std::filesystem::path output = folder.path() / "out" / "broken.pdf";
    std::filesystem::create_directories(output.parent_path());
    const PostScriptConverter::Result result =
        PostScriptConverter::ConvertWithGhostscript(input, output, realhost::DefaultConverterOptions());
    EXPECT_FALSE(result.converted);
    // Finished means only that no bound ended the process. Whether a PDF came of it is told by
    // converted, so both have to be looked at.
    EXPECT_EQ(result.ending, ProcessOutcome::Ending::Finished);
    EXPECT_NE(result.diagnostics.find("rangecheck"), std::string::npos) << result.diagnostics;
    EXPECT_TRUE(std::filesystem::is_empty(output.parent_path()));
}

TEST(BoundedConversion, WorkThatThrowsEndsItsOwnProcessOnly)
{
    // Taken before the work starts, so that the handler below can tell the parent from a child.
    const pid_t caller = getpid();
    ProcessOutcome outcome;
    try {
        outcome = realhost::RunBounded([](int) -> int { throw std::runtime_error("no room"); }, ProcessBounds{});
    } catch (...) {
        // Were the exception to leave the child's work, the child would carry on here as a second
        // copy of the test program. _exit ends it without exit handlers or a second test report,
        // and its status 99 would then fail the check for 1 in the parent.
        if (getpid() != caller)
            _exit(99);  // the child came back into the caller's code
        throw;
    }
    EXPECT_EQ(outcome.ending, ProcessOutcome::Ending::Finished);
    EXPECT_EQ(outcome.exitStatus, 1);
}

TEST(BoundedConversion, WorkReapedByTheSystemIsFinishedWithoutWaitingForTheDeadline)
{
    // With SIGCHLD ignored the child is gone without a status to wait for.
    struct sigaction ignored { };
    ignored.sa_handler = SIG_IGN;
    struct sigaction before { };
    // Keeps the former handling, which is put back before the expectations. The setting holds for
    // the whole process, so later tests would otherwise lose the exit statuses of their children
    // too.
    sigaction(SIGCHLD, &ignored, &before);
    const auto start = Clock::now();
    ProcessBounds bounds;
    // Twice the 10 seconds allowed below, so a run that waited for its deadline cannot pass as a
    // quick one.
    bounds.deadline = start + std::chrono::seconds(20);
    const ProcessOutcome outcome =
        realhost::RunBounded([](int output) { return write(output, "done", 4) == 4 ? 0 : 1; }, bounds);
    const auto took = Clock::now() - start;
    sigaction(SIGCHLD, &before, nullptr);
    EXPECT_EQ(outcome.ending, ProcessOutcome::Ending::Finished);
    // The child returns 0 after writing its four bytes, but that status is lost with it. -1 keeps
    // an unknown status apart from success, while the output still arrives in full.
    EXPECT_EQ(outcome.exitStatus, -1) << "the status is not known";
    EXPECT_EQ(outcome.output, "done");
    EXPECT_LT(took, std::chrono::seconds(10)) << "waited for the deadline";
}

}  // namespace
