// Pages separated ahead of the plug-in on several threads give the run of one
// thread exactly: the same files, the same messages in the same order, the
// same files left by a page that fails, the same files when the workers'
// shares of the memory limit leave pages to the host, and nothing left by a
// signal.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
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

// The sample's pages `copies` times over, as `name`.pdf in `home`, with
// `inserted` (qpdf's --pages words) after the fourth page when given.
std::filesystem::path LongDocument(const TempFolder& home, const std::string& name, int copies,
                                   const std::string& inserted = {})
{
    std::string pages;
    for (int i = 0; i < copies; ++i)
        pages += " " + Quoted(kSample) + (i == 1 && !inserted.empty() ? " " + inserted : "");
    const auto document = home.path() / (name + ".pdf");
    EXPECT_EQ(std::system(("qpdf --empty --pages" + pages + " -- " + Quoted(document)).c_str()), 0);
    return document;
}

// Sanitizers in the program's own build say so on its standard error.
void ExpectNoSanitizerReport(const Outcome& outcome)
{
    EXPECT_EQ(outcome.err.find("Sanitizer"), std::string::npos) << outcome.err;
}

TEST(ReadAhead, EveryWayARunEndsEarlyStopsTheWorkersBeforeWhatTheyRead)
{
    // Each run ends while workers are at the pages ahead (or, for the
    // refusals, before any starts): what the workers read, such as the
    // run's interruption, outlives them.
    TempFolder home;
    TempFolder output;
    EXPECT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(home.path()) +
                           " broken_content_stream >/dev/null")
                              .c_str()),
              0);
    const auto document = LongDocument(home, "Long", 12);
    const auto broken = LongDocument(home, "Broken", 12, Quoted(home.path() / "broken_content_stream.pdf") + " 2");
    home.Write("bad.conf", "resolution = lots\n");
    const std::string heavy = " --render raster --resolution 300 --jobs 4 -o " + Quoted(output.path());
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string environment;
        int signal;                    // sent once the first file is written; 0: none
        std::function<void()> before;  // readies the output folder
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"a plate cannot be saved", Quoted(document) + heavy, 1, "", 0,
         [&] { std::filesystem::create_directories(output.path() / "Long_0001_Cyan.pdf" / "in the way"); }},
        {"a page ahead cannot be drawn", Quoted(broken) + heavy, 1, "", 0, nothing},
        {"a signal", Quoted(document) + heavy, 128 + SIGTERM, "", SIGTERM, nothing},
        {"an interrupt", Quoted(document) + heavy, 128 + SIGINT, "", SIGINT, nothing},
        {"a plate the document lacks", Quoted(document) + heavy + " --plates Gold", 2, "", 0, nothing},
        {"a setting refused", Quoted(document) + heavy, 2, "TARNWICK_HOST_SETTINGS=" + Quoted(home.path() / "bad.conf"),
         0, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(output.path());
        std::filesystem::create_directories(output.path());
        c.before();
        RunningProgram run("separate " + c.arguments, home, c.environment);
        if (c.signal != 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (ListFiles(output.path()).empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            run.Signal(c.signal);
        }
        const Outcome outcome = run.Wait();
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        ExpectNoSanitizerReport(outcome);
        EXPECT_LT(ListFiles(output.path()).size(), 12u * 5u) << "it ended early";
    }
}

TEST(ReadAhead, ASignalWhilePagesAreSeparatedAheadLeavesNothingOfThem)
{
    TempFolder home;
    TempFolder output;
    TempFolder temporary;
    const auto document = LongDocument(home, "Long", 12);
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
