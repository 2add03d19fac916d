// Several documents in one run of `tarnwick separate`: each into its own
// folder through {document}, a failing one not stopping the next unless
// --stop-on-error says so, the worst exit status, one report entry per
// document, and two documents that would write the same files refused
// before anything is written.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tests/hostapp/ProgramRun.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempFolder;

// Runs `tarnwick separate` over several documents and checks what a caller can see: the exit
// status, both output streams, the files written and the JSON report. The constructor fills a
// temporary folder with good, broken and clashing documents, and the tests name them by paths
// relative to it, so `out` and `report.json` land there too. Runs within a test share that folder
// and replace the same report, so Report() has to be called after the run it is to describe and
// before the next one.
class TarnwickBatchTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so `home` already exists here. The set-up uses
    // EXPECT because GoogleTest's fatal ASSERT macros cannot be used in a constructor.
    TarnwickBatchTest()
    {
        // The sample has two pages, both with a Cyan plate, which is where the two files per copy
        // in the tests come from.
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
            std::filesystem::copy_file(kSample, home.path() / name);
        // The name ends in .pdf but the content does not fit it, so the document fails when it is
        // opened, before it has any page to separate.
        home.Write("text.pdf", "not a PDF at all\n");
        // A second a.pdf in another folder: its path differs but its file name gives the same
        // plate names as the first.
        std::filesystem::create_directories(home.path() / "other");
        std::filesystem::copy_file(kSample, home.path() / "other" / "a.pdf");
        // Leaves broken_content_stream.pdf in `home`. Its first page can be separated and a later
        // one cannot, so it adds one page to a batch's totals and still counts as failed.
        EXPECT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(home.path()) +
                               " broken_content_stream >/dev/null")
                                  .c_str()),
                  0);
    }

    // Text that is not valid JSON makes parse throw, which GoogleTest reports as a failure of the
    // test that called it.
    nlohmann::json Report() const { return nlohmann::json::parse(ReadFile(home.path() / "report.json")); }

    // GoogleTest builds a new fixture object for each test, so nothing written here passes from
    // one test to another. Runs inside one test do share it, hence the removal of `out` in the
    // loops below.
    TempFolder home;
    // 150 dpi: at 36 the vector plates note that the sample's photo is finer than they keep.
    const std::string options = " --plates Cyan --resolution 150 --report report.json";
};

TEST_F(TarnwickBatchTest, EachDocumentGoesIntoItsFolderAndTheReportHasAnEntryForEach)
{
    // Quoted so that the shell hands the braces over as they stand; the program itself replaces
    // {document} with a, b and c.
    const Outcome outcome = Tarnwick("separate a.pdf b.pdf c.pdf -o 'out/{document}'" + options, home);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        const std::string prefix = name;
        // Two pages with one chosen plate give two files. Comparing the whole list also rules out
        // a file of another document in this folder.
        EXPECT_EQ(ListFiles(home.path() / "out" / name),
                  (std::vector<std::string>{prefix + "_0001_Cyan.pdf", prefix + "_0002_Cyan.pdf"}));
        // The folder is reported by its absolute path although -o was given a relative one.
        EXPECT_NE(outcome.out.find("into the new folder " + (home.path() / "out" / name).string()), std::string::npos)
            << outcome.out;
    }
    EXPECT_NE(outcome.out.find("Document 2 of 3: " + (home.path() / "b.pdf").string() + "\n"), std::string::npos);
    // Three documents of two pages make 6 pages, and with one plate 6 files. The text stops before
    // the time taken, which changes from run to run.
    EXPECT_TRUE(outcome.out.ends_with("Separated 3 documents: 6 pages, 6 files in ") ||
                outcome.out.find("\nSeparated 3 documents: 6 pages, 6 files in ") != std::string::npos)
        << outcome.out;

    const nlohmann::json report = Report();
    EXPECT_EQ(report["succeeded"], true);
    // Fatal, because the loop below indexes the entries and indexing a const JSON array past its
    // end is undefined.
    ASSERT_EQ(report["documents"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // One character counted up from 'a' gives a, b and c, so this also checks that the entries
        // keep the order of the command line.
        const std::string name(1, static_cast<char>('a' + i));
        const nlohmann::json& entry = report["documents"][i];
        EXPECT_EQ(entry["document"], (home.path() / (name + ".pdf")).string());
        EXPECT_EQ(entry["outputFolder"], (home.path() / "out" / name).string());
        EXPECT_EQ(entry["succeeded"], true);
        EXPECT_EQ(entry["files"].size(), 2u);
    }

    // Two documents need no {document} when their names differ.
    const Outcome together = Tarnwick("separate a.pdf b.pdf -q -o together" + options, home);
    EXPECT_EQ(together.status, 0) << together.err;
    // Two documents of two pages, one plate: four files side by side, none replacing another.
    EXPECT_EQ(ListFiles(home.path() / "together").size(), 4u);
}

TEST_F(TarnwickBatchTest, AFailingDocumentDoesNotStopTheNextAndTheWorstStatusIsTheRuns)
{
    struct Case {
        const char* name;
        std::string documents;
        std::string extra;
        // The exit status of the whole run: 1 when a page failed, 2 when a document could not be
        // opened, and the greater of them when both happened.
        int status;
        std::vector<bool> succeeded;  // the report's entries
        // Folders of the documents that succeeded; two Cyan files are expected in each.
        std::vector<const char*> folders;
        std::string summary;
    };
    // The page counts include what a failing document finished. In the first case a.pdf and b.pdf
    // give 2 pages each and the broken document 1 before it fails, so 5 pages but 2 documents. In
    // the second the sum is 1 + 0 + 2 = 3. In the third the run ends at text.pdf after 2 pages,
    // yet the total still says 4 documents.
    const Case cases[] = {
        {"a page fails in the middle",
         "a.pdf broken_content_stream.pdf b.pdf",
         "",
         1,
         {true, false, true},
         {"a", "b"},
         "Separated 2 of 3 documents: 5 pages, 5 files in "},
        {"the worst of a failure and a document that is no PDF",
         "broken_content_stream.pdf text.pdf a.pdf",
         "",
         2,
         {false, false, true},
         {"a"},
         "Separated 1 of 3 documents: 3 pages, 3 files in "},
        {"--stop-on-error",
         "a.pdf text.pdf b.pdf c.pdf",
         " --stop-on-error",
         2,
         {true, false},
         {"a"},
         "Separated 1 of 4 documents: 2 pages, 2 files in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plates left by the case before would otherwise satisfy the folder checks of this one.
        std::filesystem::remove_all(home.path() / "out");
        const Outcome outcome = Tarnwick("separate " + c.documents + " -o 'out/{document}'" + options + c.extra, home);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.out.find(c.summary), std::string::npos) << outcome.out;
        const nlohmann::json report = Report();
        // One failed document is enough to make the whole report say false, even when others
        // succeeded.
        EXPECT_EQ(report["succeeded"], false);
        // With --stop-on-error this is 2 for four documents given: the one that failed has an
        // entry, those not started have none. Fatal because both lists are indexed below.
        ASSERT_EQ(report["documents"].size(), c.succeeded.size());
        for (std::size_t i = 0; i < c.succeeded.size(); ++i)
            EXPECT_EQ(report["documents"][i]["succeeded"], c.succeeded[i]) << i;
        for (const char* folder : c.folders)
            EXPECT_EQ(ListFiles(home.path() / "out" / folder).size(), 2u) << folder;
    }
    // What was not started is named.
    const Outcome stopped =
        Tarnwick("separate a.pdf text.pdf b.pdf c.pdf --stop-on-error -o 'out/{document}'" + options, home);
    // Documents are named here as they were typed, not by absolute path. The newlines in the text
    // require the two lines to follow each other directly.
    EXPECT_NE(stopped.out.find("\nFailed: text.pdf.\nNot started (--stop-on-error): b.pdf, c.pdf.\n"),
              std::string::npos)
        << stopped.out;
    // `out` was last cleared before the --stop-on-error case of the loop, and both runs since then
    // stopped at text.pdf, so a folder for b.pdf could only come from a run that went on.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "out" / "b"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "out" / "text")) << "a folder made for nothing is removed";
}

TEST_F(TarnwickBatchTest, TwoDocumentsThatWouldWriteTheSameFilesAreRefusedBeforeAnythingIsWritten)
{
    // The refusal names the folder by its absolute path, so the expected text is built from
    // `home`.
    const std::string folder = (home.path() / "out").string();
    // Three ways to clash: equal file names among others in one folder, equal names that turn
    // {document} into the same `a`, and one document given twice. In the first case b.pdf clashes
    // with nothing and is not mentioned.
    const std::pair<std::string, std::string> cases[] = {
        {"a.pdf b.pdf other/a.pdf -o out",
         "'a.pdf' and 'other/a.pdf' would both write a_<page>_<plate>.pdf into " + folder},
        {"a.pdf other/a.pdf -o 'out/{document}'",
         "'a.pdf' and 'other/a.pdf' would both write a_<page>_<plate>.pdf into " + folder + "/a"},
        {"a.pdf b.pdf a.pdf -o out", "'a.pdf' and 'a.pdf' would both write a_<page>_<plate>.pdf into " + folder},
    };
    for (const auto& [arguments, refusal] : cases) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = Tarnwick("separate " + arguments + options, home);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with("tarnwick: " + refusal + ": nothing was separated")) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        // Not even the folder is made. That is why this loop, unlike the others, has nothing to
        // clear between its cases.
        EXPECT_FALSE(std::filesystem::exists(home.path() / "out"));
        const nlohmann::json report = Report();
        EXPECT_EQ(report["succeeded"], false);
        // A refused run still writes its report, with the same message but without the program's
        // name in front.
        EXPECT_TRUE(report["failure"]["message"].get<std::string>().starts_with(refusal)) << report.dump();
    }
}

// The lines of standard error, each without its newline.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    // For "a\nb" the steps are: newline at 1, line "a", on to 2; no newline, line "b", on to 3 and
    // out. Empty text gives no lines, and a newline at the very end adds no empty line after it.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Without a further newline `end` is npos, the length becomes larger than what is left,
        // and substr cuts it to the rest of the text.
        lines.push_back(text.substr(at, end - at));
        // Adding 1 to npos would wrap to 0 and start over for ever, so the last line moves `at` to
        // the end instead.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(TarnwickBatchTest, EveryLineOfStandardErrorNamesItsDocumentInABatch)
{
    struct Case {
        const char* name;
        std::string arguments;
        // Lines that must be there, whole; every line of the run must
        // begin with one of `prefixes`.
        std::vector<std::string> lines;
        // Naming a single document here also says that the others must print nothing: in the
        // second case a line about a.pdf or b.pdf would fail.
        std::vector<std::string> prefixes;
    };
    // The alert's own indentation follows the prefix, which explains the runs of spaces. A newline
    // in a file name is written as \x0A, so that one message stays on one line.
    const Case cases[] = {
        {"a page's warning (a photo finer than the plates) and a file that is no PDF",
         "separate a.pdf text.pdf -o 'out/{document}' --plates Cyan --resolution 36",
         {"tarnwick: a.pdf: page 1: vector plates: 1 image finer than 72 dpi written at 36 dpi",
          "tarnwick: text.pdf: The file \"text.pdf\" is not a PDF file. (error 0x40020001)"},
         {"tarnwick: a.pdf: ", "tarnwick: text.pdf: "}},
        {"a page that fails: its alert over two lines and the files finished before it",
         "separate a.pdf broken_content_stream.pdf b.pdf -o 'out/{document}' --resolution 150",
         {"tarnwick: broken_content_stream.pdf:          Creating the separation files ended abnormally.",
          "tarnwick: broken_content_stream.pdf:   broken_content_stream_0001_Cyan.pdf"},
         {"tarnwick: broken_content_stream.pdf: "}},
        {"a plate that no document has, and a name that needs escaping",
         "separate a.pdf 'line\nbreak.pdf' --plates Nosuch -o 'out/{document}'",
         {"tarnwick: a.pdf: the document has no plate named 'Nosuch'; its plates are: Cyan, Magenta, Yellow, "
          "Black, Tarn Orange, Wick Green",
          "tarnwick: line\\x0Abreak.pdf: the document has no plate named 'Nosuch'; its plates are: Cyan, Magenta, "
          "Yellow, Black, Tarn Orange, Wick Green"},
         {"tarnwick: a.pdf: ", "tarnwick: line\\x0Abreak.pdf: "}},
        {"one document alone: its lines as they always were",
         "separate a.pdf -o out --plates Cyan --resolution 36",
         {"tarnwick: page 1: vector plates: 1 image finer than 72 dpi written at 36 dpi"},
         {"tarnwick: page "}},
    };
    // The name holds a real newline, which the third case passes inside single quotes.
    std::filesystem::copy_file(kSample, home.path() / "line\nbreak.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.path() / "out");
        const Outcome outcome = Tarnwick(c.arguments, home);
        EXPECT_NE(outcome.status, -1);
        const std::vector<std::string> lines = LinesOf(outcome.err);
        // Whole lines are compared, so a message with a missing or doubled prefix is not accepted
        // as a search in the full text might accept it.
        for (const std::string& expected : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << outcome.err;
        // An empty line fails here as well, since it begins with none of the prefixes.
        for (const std::string& line : lines)
            EXPECT_TRUE(std::any_of(c.prefixes.begin(), c.prefixes.end(), [&](const std::string& prefix) {
                return line.starts_with(prefix);
            })) << line;
        // Standard output is the batch's own: its lines name their documents already.
        EXPECT_EQ(outcome.out.find("tarnwick: "), std::string::npos) << outcome.out;
    }
}

TEST_F(TarnwickBatchTest, ThePasswordOfTheEnvironmentOpensEveryDocument)
{
    // qpdf writes encrypted copies with the same word as user and owner password and a 256-bit
    // key; a.pdf and b.pdf themselves stay open.
    for (const char* name : {"a", "b"})
        ASSERT_EQ(
            std::system(("qpdf --encrypt secret secret 256 -- " + Quoted(home.path() / (std::string(name) + ".pdf")) +
                         " " + Quoted(home.path() / (std::string("locked-") + name + ".pdf")))
                            .c_str()),
            0);
    // The password is set once for the run and has to serve both documents. Their names differ, so
    // they can share `out`: two documents of two pages with one plate make four files.
    const Outcome outcome =
        Tarnwick("separate locked-a.pdf locked-b.pdf -q -o out" + options, home, "TARNWICK_PASSWORD=secret");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ListFiles(home.path() / "out").size(), 4u);
}

}  // namespace
