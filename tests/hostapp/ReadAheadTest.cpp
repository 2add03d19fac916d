// Pages separated ahead of the plug-in on several threads give the run of one
// thread exactly: the same files, the same messages in the same order, the
// same files left by a page that fails, the same files when the workers'
// shares of the memory limit leave pages to the host, and nothing left by a
// signal.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/hostapp/ProgramRun.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempFolder;

// A document whose pages differ in their inks, so that each page asks for
// other plates, with a page that vector plates cannot hold (its notice), and
// with the sample's pages between them; `broken` puts a page that cannot be
// drawn fifth.
std::filesystem::path MixedDocument(const TempFolder& home, bool broken)
{
    const std::vector<std::string> fixtures = {
        "text",   "transparency_with_spots", "sixty_spot_inks",      "separation_and_devicen",
        "images", "overprint_and_knockout",  "broken_content_stream"};
    std::string made = "python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(home.path());
    for (const std::string& fixture : fixtures)
        made += " " + fixture;
    EXPECT_EQ(std::system((made + " >/dev/null").c_str()), 0);
    const auto fixture = [&](const std::string& name, const std::string& pages) {
        return " " + Quoted(home.path() / (name + ".pdf")) + " " + pages;
    };
    std::string pages = fixture("text", "1") + " " + Quoted(kSample) + " 1-2" + fixture("transparency_with_spots", "1");
    pages += broken ? fixture("broken_content_stream", "2") : fixture("sixty_spot_inks", "1");
    pages += fixture("separation_and_devicen", "1") + fixture("images", "1") + fixture("overprint_and_knockout", "1");
    const auto document = home.path() / (broken ? "Broken.pdf" : "Mixed.pdf");
    EXPECT_EQ(std::system(("qpdf --empty --pages" + pages + " -- " + Quoted(document)).c_str()), 0);
    return document;
}

// What differs from one run to the next whatever the threads: the time taken,
// the files' dates and document identifiers.
std::string WithoutTimes(const std::string& text)
{
    static const std::regex kTimes(R"(in [0-9.]+ s|"seconds": [0-9.]+|\(D:[0-9]{14}[^)]*\)|<[0-9a-fA-F]{32}>|)"
                                   R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[^<"]*|uuid:[0-9a-f-]+)");
    return std::regex_replace(text, kTimes, "");
}

struct SeparationRun {
    Outcome outcome;
    std::vector<std::string> names;
    std::vector<std::string> files;  // each file's bytes, in the order of `names`
    std::string report;
};

// Into `output`, emptied first, so that every run names the same folder.
SeparationRun Separate(const std::filesystem::path& document, const TempFolder& output, const std::string& options,
                       int jobs, const std::string& environment = {})
{
    for (const std::string& name : ListFiles(output.path()))
        std::filesystem::remove(output.path() / name);
    TempFolder home;
    SeparationRun run;
    run.outcome = Tarnwick("separate " + Quoted(document) + " -o " + Quoted(output.path()) + " --report " +
                               Quoted(home.path() / "report.json") + " --jobs " + std::to_string(jobs) + " " + options,
                           home, environment);
    run.names = ListFiles(output.path());
    for (const std::string& name : run.names)
        run.files.push_back(WithoutTimes(ReadFile(output.path() / name)));
    run.report = WithoutTimes(ReadFile(home.path() / "report.json"));
    return run;
}

void ExpectSameRun(const SeparationRun& alone, const SeparationRun& ahead)
{
    EXPECT_EQ(ahead.outcome.status, alone.outcome.status);
    EXPECT_EQ(WithoutTimes(ahead.outcome.out), WithoutTimes(alone.outcome.out));
    EXPECT_EQ(WithoutTimes(ahead.outcome.err), WithoutTimes(alone.outcome.err));
    EXPECT_EQ(ahead.report, alone.report);
    ASSERT_EQ(ahead.names, alone.names);
    for (std::size_t i = 0; i < alone.names.size(); ++i)
        EXPECT_TRUE(ahead.files[i] == alone.files[i]) << alone.names[i] << " differs";
}

TEST(ReadAhead, FilesAndMessagesAreThoseOfOneThread)
{
    TempFolder home;
    TempFolder output;
    const auto document = MixedDocument(home, false);
    for (const char* options : {"--render raster --resolution 150", "--render vector"}) {
        SCOPED_TRACE(options);
        const SeparationRun alone = Separate(document, output, options, 1);
        ASSERT_EQ(alone.outcome.status, 0) << alone.outcome.err;
        ASSERT_GT(alone.names.size(), 40u);
        ExpectSameRun(alone, Separate(document, output, options, 4));
    }
}

TEST(ReadAhead, APageThatFailsAheadFailsWhenItsTurnComesAfterThePagesBefore)
{
    TempFolder home;
    TempFolder output;
    const auto document = MixedDocument(home, true);
    for (const char* options : {"--render raster --resolution 150", "--render vector"}) {
        SCOPED_TRACE(options);
        const SeparationRun alone = Separate(document, output, options, 1);
        ASSERT_EQ(alone.outcome.status, 1) << alone.outcome.err;
        EXPECT_NE(alone.outcome.err.find("5"), std::string::npos) << alone.outcome.err;
        for (const std::string& name : alone.names)
            EXPECT_LT(name, "Broken_0005") << "only the pages before the one that failed";
        ASSERT_FALSE(alone.names.empty());
        EXPECT_TRUE(alone.names.back().starts_with("Broken_0004")) << alone.names.back();
        ExpectSameRun(alone, Separate(document, output, options, 4));
    }
}

TEST(ReadAhead, APagePastAWorkersShareOfTheMemoryLimitIsSeparatedByTheHostWithAllOfIt)
{
    // Five threads' shares of 64 MB hold no page of full bands at 150 dpi;
    // the whole of it does.
    TempFolder home;
    TempFolder output;
    const auto settings = home.path() / "host.conf";
    std::ofstream(settings) << "memory-limit = 64\n";
    const std::string environment = "TARNWICK_HOST_SETTINGS=" + Quoted(settings);
    const auto document = MixedDocument(home, false);
    const std::string options = "--render raster --resolution 150";
    const SeparationRun alone = Separate(document, output, options, 1, environment);
    ASSERT_EQ(alone.outcome.status, 0) << alone.outcome.err;
    ExpectSameRun(alone, Separate(document, output, options, 4, environment));
}

TEST(ReadAhead, ASignalWhilePagesAreSeparatedAheadLeavesNothingOfThem)
{
    TempFolder home;
    TempFolder output;
    TempFolder temporary;
    std::string copies;
    for (int i = 0; i < 12; ++i)
        copies += " " + Quoted(kSample);
    const auto document = home.path() / "Long.pdf";
    ASSERT_EQ(std::system(("qpdf --empty --pages" + copies + " -- " + Quoted(document)).c_str()), 0);
    RunningProgram run("separate " + Quoted(document) + " --render raster --resolution 600 --jobs 4 -o " +
                           Quoted(output.path()),
                       home, "TMPDIR=" + temporary.path().string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ListFiles(output.path()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run.Signal(SIGINT);
    const Outcome outcome = run.Wait();

    EXPECT_EQ(outcome.status, 130) << outcome.err;
    const std::vector<std::string> finished = ListFiles(output.path());
    EXPECT_LT(finished.size(), 24u * 5u) << "it did stop";
    for (const std::string& name : finished)
        EXPECT_NE(outcome.err.find("\n  " + name + "\n"), std::string::npos) << name << " is not named";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary.path()))
        left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
