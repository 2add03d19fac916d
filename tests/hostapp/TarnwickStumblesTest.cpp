// What a newcomer trips over first: a file that is no PDF, an output folder
// not made yet, a plate name in the wrong case, a path with "..", and the
// two ink listings read side by side. Each ends in one line that says what
// to do, or in the run the user meant.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::SmallPdf;
using testsupport::TempFolder;

class TarnwickStumblesTest : public ::testing::Test {
protected:
    TempFolder home;
    TempFolder output;
};

TEST_F(TarnwickStumblesTest, EachStumbleEndsInOneLineAndItsExitStatus)
{
    home.Write("photo.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(2000, '\0'));
    home.Write("page.ps", "%!PS-Adobe-3.0\n/Helvetica findfont 12 scalefont setfont\nshowpage\n");
    home.Write("notes.pdf", "Remember the milk.\n");
    // The header may follow other bytes, as long as it comes within the first kilobyte.
    home.Write("late header.pdf", std::string(500, ' ') + ReadFile(kSample));
    const std::string sample = Quoted(kSample);
    const std::string out = " --resolution 36 -o " + Quoted(output.path());
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string err;  // the whole of standard error
    };
    const Case cases[] = {
        {"a JPEG", "separate photo.jpg" + out, 2, "tarnwick: The file \"photo.jpg\" is not a PDF file. ("},
        {"a PostScript file", "separate page.ps" + out, 2, "tarnwick: The file \"page.ps\" is not a PDF file. ("},
        {"a text file named .pdf", "inks notes.pdf", 2, "tarnwick: The file \"notes.pdf\" is not a PDF file. ("},
        {"a header after other bytes", "separate 'late header.pdf' --plates Cyan -q -o plates", 0, ""},
        {"a plate in lower case", "separate " + sample + " --plates cyan" + out, 2,
         "tarnwick: the document has no plate named 'cyan'; did you mean Cyan?\n"},
        {"a plate without its space", "separate " + sample + " --plates tarnorange" + out, 2,
         "tarnwick: the document has no plate named 'tarnorange'; did you mean Tarn Orange?\n"},
        {"a plate that is no other's", "separate " + sample + " --plates Gold" + out, 2,
         "tarnwick: the document has no plate named 'Gold'; its plates are: Cyan, Magenta, Yellow, Black, "
         "Tarn Orange, Wick Green\n"},
        {"an output folder under a file", "separate " + sample + " --plates Cyan -o photo.jpg/plates", 2,
         "tarnwick: the output folder " + (home.path() / "photo.jpg" / "plates").string() +
             " cannot be made: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Tarnwick(c.arguments, home);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (c.err.ends_with("\n") || c.err.empty())
            EXPECT_EQ(outcome.err, c.err);
        else
            EXPECT_TRUE(outcome.err.starts_with(c.err)) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), c.err.empty() ? 0 : 1) << outcome.err;
        EXPECT_EQ(ListFiles(output.path()), std::vector<std::string>{});
    }
    EXPECT_FALSE(std::filesystem::exists(home.path() / "photo.jpg" / "plates"));
}

TEST_F(TarnwickStumblesTest, AMissingOutputFolderIsMadeWithItsParentsAndSaidOnceInTheSummary)
{
    const std::filesystem::path made = output.path() / "jobs" / "flyer";
    // 150 dpi: at 36 the vector plates note that the sample's photo is finer than they keep.
    const Outcome outcome = Tarnwick("separate " + Quoted(kSample) + " --plates Cyan --resolution 150 -o " +
                                         Quoted(output.path() / "jobs" / "." / "flyer" / ""),
                                     home);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::string said = "into the new folder " + made.string() + " in ";
    ASSERT_NE(outcome.out.find("Wrote 2 files for 2 pages and 1 plate " + said), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find(made.string()), outcome.out.rfind(made.string())) << "said once";
    EXPECT_EQ(ListFiles(made), (std::vector<std::string>{"Flyer_0001_Cyan.pdf", "Flyer_0002_Cyan.pdf"}));

    // Made only for a run that can write into it: a document that cannot be
    // read, or a plate it lacks, leaves no folder behind.
    for (const char* options : {"--plates Gold", "--plates Cyan --page-range 9"}) {
        SCOPED_TRACE(options);
        const Outcome refused = Tarnwick(
            "separate " + Quoted(kSample) + " " + options + " -o " + Quoted(output.path() / "never" / "made"), home);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(output.path() / "never"));
    }
    // An existing folder is no news.
    const Outcome again =
        Tarnwick("separate " + Quoted(kSample) + " --plates Cyan --resolution 36 -o " + Quoted(made), home);
    EXPECT_NE(again.out.find(" plate into " + made.string() + " in "), std::string::npos) << again.out;
}

TEST_F(TarnwickStumblesTest, TheReportNamesTheDocumentAndFoldersAbsoluteAndNormalised)
{
    std::filesystem::create_directories(home.path() / "work");
    std::filesystem::create_directories(home.path() / "corpus");
    std::filesystem::copy_file(kSample, home.path() / "corpus" / "x.pdf");
    const Outcome outcome = Tarnwick("separate work/../corpus/./x.pdf --plates Cyan --resolution 36 -q -o " +
                                         std::string("work/../plates/ --report work/../report.json"),
                                     home);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const nlohmann::json report = nlohmann::json::parse(ReadFile(home.path() / "report.json"));
    EXPECT_EQ(report["document"], (home.path() / "corpus" / "x.pdf").string());
    EXPECT_EQ(report["outputFolder"], (home.path() / "plates").string());
}

TEST_F(TarnwickStumblesTest, TheTextAndJsonListingsGiveEachPageTheSameInksAndTheSameBlankOnes)
{
    // Page 1 black only; page 2 a spot and cyan; page 3 nothing at all.
    const auto document = home.Write("Doc.pdf", SmallPdf({
                                                    {"0 0 0 1 k 0 0 50 50 re f", {}},
                                                    {"/S0 cs 1 scn 0 0 50 50 re f 1 0 0 0 k 50 50 9 9 re f", {"Gold"}},
                                                    {"", {}},
                                                }));
    const Outcome text = Tarnwick("inks --pages " + Quoted(document), home);
    const Outcome json = Tarnwick("inks --pages --json " + Quoted(document), home);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;

    // From the text: "page N: a, b" and "page N blank: a".
    std::map<int, std::vector<std::string>> textInks;
    std::map<int, std::vector<std::string>> textBlank;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) {
        int page = 0;
        char rest[256] = {};
        auto split = [](const std::string& list) {
            std::vector<std::string> names;
            std::istringstream items(list);
            for (std::string name; std::getline(items, name, ',');)
                names.push_back(name.substr(name.find_first_not_of(' ')));
            return names;
        };
        if (std::sscanf(line.c_str(), "page %d blank: %255[^\n]", &page, rest) == 2)
            textBlank[page] = split(rest);
        else if (std::sscanf(line.c_str(), "page %d: %255[^\n]", &page, rest) == 2)
            textInks[page] = split(rest);
    }
    const nlohmann::json listing = nlohmann::json::parse(json.out);
    std::map<int, std::vector<std::string>> jsonInks;
    std::map<int, std::vector<std::string>> jsonBlank;
    for (const auto& page : listing["pages"]) {
        jsonInks[page["page"]] = page["inks"].get<std::vector<std::string>>();
        jsonBlank[page["page"]] = page["blank"].get<std::vector<std::string>>();
    }
    EXPECT_EQ(textInks, jsonInks);
    EXPECT_EQ(textBlank[1], (std::vector<std::string>{"Cyan", "Magenta", "Yellow"}));
    EXPECT_EQ(textBlank[2], (std::vector<std::string>{"Magenta", "Yellow", "Black"}));
    EXPECT_EQ(textBlank[3], (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(textBlank[page], jsonBlank[page]) << "page " << page;
    // Each ink's pages are those where it is not blank.
    for (const auto& ink : listing["inks"]) {
        std::set<int> painted;
        for (const auto& used : ink["pages"])
            painted.insert(used["page"].get<int>());
        for (const auto& [page, inks] : jsonInks) {
            const std::string name = ink["name"];
            const bool listed = std::find(inks.begin(), inks.end(), name) != inks.end();
            const bool blank = std::find(jsonBlank[page].begin(), jsonBlank[page].end(), name) != jsonBlank[page].end();
            EXPECT_EQ(painted.contains(page), listed && !blank) << name << " on page " << page;
        }
    }
}

}  // namespace
