// Every way a run of `tarnwick separate` ends: its exit status, as
// `tarnwick --help` gives it, and its report, written whatever the end: the
// page at fault, if one was, and the message the run ended with.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempFolder;

class TarnwickRunEndTest : public ::testing::Test {
protected:
    TarnwickRunEndTest()
    {
        // The body can write into home because members are constructed before it runs. The path of
        // the usable settings is kept for the tests that have no table of their own settings.
        settings = home.Write("host.conf", "language = en\n");
        home.Write("bad.conf", "language = en\nresolution = lots\n");
        home.Write("not-a-pdf.pdf", "just some text\n");
    }

    // Has the script write the named document into home and returns the path where it is expected.
    // The check is an EXPECT because GoogleTest's ASSERT macros return without a value and so do
    // not compile in a function that returns one; a failure is recorded and the test goes on.
    std::filesystem::path Fixture(const std::string& name) const
    {
        EXPECT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(home.path()) + " " + name +
                               " >/dev/null")
                                  .c_str()),
                  0);
        return home.path() / (name + ".pdf");
    }

    std::filesystem::path Encrypted() const
    {
        const std::filesystem::path document = home.path() / "Locked.pdf";
        EXPECT_EQ(
            std::system(("qpdf --encrypt secret secret 256 -- " + Quoted(kSample) + " " + Quoted(document)).c_str()),
            0);
        return document;
    }

    TempFolder home;
    TempFolder output;
    std::filesystem::path settings;
};

TEST_F(TarnwickRunEndTest, EachWayARunEndsHasItsExitStatusAndItsReport)
{
    // What --help promises.
    const Outcome help = Tarnwick("--help", home);
    EXPECT_NE(help.out.find("Exit status: 0 when the command reported success, 1 after a failure or a refusal,\n"
                            "2 for usage errors and documents that cannot be read"),
              std::string::npos)
        << help.out;

    struct Case {
        const char* name;
        std::function<std::string()> arguments;  // --report comes last, unless it says where: {report}
        int status;
        const char* failure;  // the report's failure up to its message's start; null: none
        const char* settings = "host.conf";
    };
    const std::string out = " -q -o " + Quoted(output.path());
    const Case cases[] = {
        {"the plates are written", [&] { return Quoted(kSample) + " --resolution 36 --plates Cyan" + out; }, 0,
         nullptr},
        {"a page's content breaks off",
         [&] { return Quoted(Fixture("broken_content_stream")) + " --resolution 36" + out; }, 1,
         R"("failure": {"page": 2, "message": "Page 2 ()"},
        {"a page's image cannot be read", [&] { return Quoted(Fixture("damaged_jpx")) + " --resolution 36" + out; }, 1,
         R"("failure": {"page": 2, "message": "Page 2 ()"},
        {"a page's image has bits a sample no PDF has",
         [&] { return Quoted(Fixture("odd_bits_per_component")) + " --resolution 36" + out; }, 1,
         R"("failure": {"page": 1, "message": "Page 1 ()"},
        {"a plate the document lacks", [&] { return Quoted(kSample) + " --plates Gold" + out; }, 2,
         R"("failure": {"page": null, "message": "the document has no plate named 'Gold')"},
        {"the document is missing", [&] { return Quoted(home.path() / "absent.pdf") + out; }, 2,
         R"("failure": {"page": null, "message": "The file \")"},
        {"the document is no PDF", [&] { return Quoted(home.path() / "not-a-pdf.pdf") + out; }, 2,
         R"("failure": {"page": null, "message": "The file \")"},
        {"the document is encrypted", [&] { return Quoted(Encrypted()) + out; }, 2,
         R"("failure": {"page": null, "message": "The file \")"},
        {"a setting is refused", [&] { return Quoted(kSample) + out; }, 2, R"("failure": {"page": null, "message": ")",
         "bad.conf"},
        {"an option after --report is refused", [&] { return Quoted(kSample) + out + " {report} --resolution 9"; }, 2,
         R"("failure": {"page": null, "message": "--resolution takes whole dots per inch)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path report = home.path() / "report.json";
        std::filesystem::remove(report);
        std::string arguments = "separate " + c.arguments();
        const std::size_t where = arguments.find("{report}");
        if (where == std::string::npos)
            arguments += " --report " + Quoted(report);
        else
            arguments.replace(where, 8, "--report " + Quoted(report));
        const Outcome outcome = Tarnwick(arguments, home, "TARNWICK_HOST_SETTINGS=" + Quoted(home.path() / c.settings));
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        const std::string json = ReadFile(report);
        ASSERT_FALSE(json.empty()) << "no report; " << outcome.err;
        EXPECT_NE(json.find(c.status == 0 ? "\"succeeded\": true" : "\"succeeded\": false"), std::string::npos) << json;
        if (c.failure == nullptr)
            EXPECT_EQ(json.find("\"failure\""), std::string::npos) << json;
        else
            EXPECT_NE(json.find(c.failure), std::string::npos) << json;
        if (c.status == 1) {  // only the page is at fault
            EXPECT_EQ(json.find("is damaged"), std::string::npos) << json;
        }
        EXPECT_EQ(json.find("\"interrupted\""), std::string::npos) << json;
        for (const std::string& name : ListFiles(home.path()))
            EXPECT_FALSE(name.starts_with(".report.json")) << name;  // written whole, under its name only
        std::filesystem::remove_all(output.path());
        std::filesystem::create_directories(output.path());
    }
}

TEST_F(TarnwickRunEndTest, AReportNamedAsTheDocumentLeavesTheDocumentAsItWas)
{
    const std::filesystem::path document = home.path() / "Job.pdf";
    // Works on a copy, so a report written over the document could not destroy the sample.
    std::filesystem::copy_file(kSample, document);
    const std::string before = ReadFile(document);
    const std::string separate = "separate " + Quoted(document) + " -q -o " + Quoted(output.path()) +
                                 " --plates Cyan --resolution 36 --report " + Quoted(document);
    // The second command line also has a refused resolution. A report is written for refused
    // options too, so the document has to be spared on that path as well.
    for (const std::string& arguments : {separate, separate + " --resolution 9"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = Tarnwick(arguments, home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find("give the report another name"), std::string::npos) << outcome.err;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole PDF files.
        EXPECT_TRUE(ReadFile(document) == before) << "the document was replaced";
    }
}

TEST_F(TarnwickRunEndTest, ADefectEveryReaderDrawsPastIsToldOnStandardErrorAndInTheReport)
{
    struct Case {
        const char* fixture;
        const char* notice;
    };
    const Case cases[] = {
        {"flate_without_end_marker",
         "compressed data without its end marker, drawn as it is whole: the content stream "},
        {"type3_font_cycle", "shown there, the repeated font draws nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::filesystem::path report = home.path() / "report.json";
        // Runs without -q, since a quiet run would keep the notices off standard error.
        const Outcome outcome = Tarnwick("separate " + Quoted(Fixture(c.fixture)) + " --resolution 36 -o " +
                                             Quoted(output.path()) + " --report " + Quoted(report),
                                         home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
        // The defect is reported but does not count as a failure.
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("tarnwick: page 1: "), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(c.notice), std::string::npos) << outcome.err;
        const std::string json = ReadFile(report);
        EXPECT_NE(json.find(R"({"page": 1, "notice": ")"), std::string::npos) << json;
        EXPECT_NE(json.find(c.notice), std::string::npos) << json;
    }
}

TEST_F(TarnwickRunEndTest, ARunEndedByASignalSaysSoInItsReport)
{
    // Forty copies of the sample: long enough to be stopped in the middle.
    const std::filesystem::path document = home.path() / "Long.pdf";
    std::string copies;
    // The sample has two pages, so the joined document has eighty.
    for (int i = 0; i < 40; ++i)
        copies += " " + Quoted(kSample);
    ASSERT_EQ(std::system(("qpdf --empty --pages" + copies + " -- " + Quoted(document)).c_str()), 0);
    const std::filesystem::path report = home.path() / "report.json";
    // Starts the program without waiting for its end, so that the test can watch the output folder
    // meanwhile.
    RunningProgram run("separate " + Quoted(document) + " --resolution 72 -q -o " + Quoted(output.path()) +
                           " --report " + Quoted(report),
                       home);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waiting for three files puts the signal after some plates are finished, which the last check
    // relies on. The deadline keeps a stalled run from holding the test here for ever.
    while (ListFiles(output.path()).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.Signal(SIGTERM);
    const Outcome outcome = run.Wait();
    // Follows the shell's convention for a death by signal: SIGTERM is 15, which gives 143.
    EXPECT_EQ(outcome.status, 128 + SIGTERM) << outcome.err;
    const std::string json = ReadFile(report);
    // The pattern spans three lines, so it also fixes the order and indentation of these keys. The
    // page is null because no page caused the end.
    EXPECT_NE(json.find(R"("succeeded": false,
  "failure": {"page": null, "message": "interrupted by SIGTERM"},
  "interrupted": true,)"),
              std::string::npos)
        << json;
    // The files finished before the signal are in the report.
    EXPECT_NE(json.find(R"("file": "Long_0001_)"), std::string::npos) << json;
}

}  // namespace
