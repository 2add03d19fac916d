// The tarnwick program as a user runs it, on the sample flyer and on files it
// cannot use: exit statuses, messages, and what lands in the output folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempFolder;
using namespace hostapptest;

// Starts the program through the shell, on the sample document and on inputs it has to refuse, and
// judges it by exit status, message and the files in the output folder. Each test gets its own
// home and output folders from the fixture. The failures form a table whose entries build their
// arguments, and where needed their input file, just before the run. The external tool qpdf has to
// be installed: it checks the finished plates and makes the encrypted input.
class TarnwickProgramTest : public ::testing::Test {
protected:
    TempFolder home;
    TempFolder output;
};

TEST_F(TarnwickProgramTest, SeparatesEveryPlateOfEveryPage)
{
    // Without --plates, each page yields one file per ink it uses: five on page 1 and six on page
    // 2, where Wick Green is added, so 11 in all.
    const Outcome outcome =
        Tarnwick("separate " + Quoted(kSample) + " --out " + Quoted(output.path()) + " --resolution 72", home);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Tarnlet: "), std::string::npos);
    const std::vector<std::string> expected = {
        "Flyer_0001_Black.pdf",       "Flyer_0001_Cyan.pdf",    "Flyer_0001_Magenta.pdf",
        "Flyer_0001_Tarn Orange.pdf", "Flyer_0001_Yellow.pdf",  "Flyer_0002_Black.pdf",
        "Flyer_0002_Cyan.pdf",        "Flyer_0002_Magenta.pdf", "Flyer_0002_Tarn Orange.pdf",
        "Flyer_0002_Wick Green.pdf",  "Flyer_0002_Yellow.pdf",
    };
    EXPECT_EQ(ListFiles(output.path()), expected);
    // std::system gives 0 only if qpdf ran and found neither errors nor warnings, so a missing
    // qpdf fails here too.
    for (const std::string& name : expected)
        EXPECT_EQ(std::system(("qpdf --check " + Quoted(output.path() / name) + " >/dev/null").c_str()), 0) << name;
}

TEST_F(TarnwickProgramTest, WritesOnlyTheChosenPlates)
{
    // Two plates on two pages give three files, not four, because page 1 does not use Wick Green.
    const Outcome outcome = Tarnwick("separate " + Quoted(kSample) + " --plates 'Wick Green' --plates Cyan --out " +
                                         Quoted(output.path()) + " --resolution 72",
                                     home);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ListFiles(output.path()),
              (std::vector<std::string>{"Flyer_0001_Cyan.pdf", "Flyer_0002_Cyan.pdf", "Flyer_0002_Wick Green.pdf"}));
}

TEST_F(TarnwickProgramTest, ListsTheOfferedPlatesAndEachPagesInks)
{
    const Outcome outcome = Tarnwick("inks " + Quoted(kSample) + " --pages", home);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The widest name, Tarn Orange, has 11 characters and two spaces follow, so the kinds start
    // after 13. Page 2 names Wick Green before Tarn Orange, the reverse of the plate list, so the
    // two orders are not the same.
    EXPECT_EQ(outcome.out, "Cyan         process  C100 M  0 Y  0 K  0  #00aeef\n"
                           "Magenta      process  C  0 M100 Y  0 K  0  #ec008c\n"
                           "Yellow       process  C  0 M  0 Y100 K  0  #fff200\n"
                           "Black        process  C  0 M  0 Y  0 K100  #231f20\n"
                           "Tarn Orange  spot     C  0 M 55 Y100 K  0  #f68b1e\n"
                           "Wick Green   spot     C 80 M  0 Y 70 K  0  #00b37d\n"
                           "page 1: Cyan, Magenta, Yellow, Black, Tarn Orange\n"
                           "page 2: Cyan, Magenta, Yellow, Black, Wick Green, Tarn Orange\n");
}

struct FailureCase {
    const char* name;
    // A function rather than a string, since the paths are known only once the temporary folders
    // exist, and some cases first have to create their input file.
    std::function<std::string(const TempFolder& work, const TempFolder& output)> arguments;
    int status;
    const char* message;  // a pattern the output must hold
};

TEST_F(TarnwickProgramTest, FailuresEndWithAClearMessageAndLeaveTheOutputFolderAlone)
{
    TempFolder work;
    const std::string sample = Quoted(kSample);
    const std::vector<FailureCase> cases = {
        {"no command", [](auto&, auto&) { return std::string(); }, 2, "no command given"},
        {"unknown option", [&](auto&, auto&) { return "separate " + sample + " --colour"; }, 2,
         "unrecognized option '--colour'"},
        {"bad resolution", [&](auto&, auto&) { return "separate " + sample + " --resolution 10"; }, 2,
         "--resolution takes"},
        {"missing file", [](auto& w, auto&) { return "separate " + Quoted(w.path() / "absent.pdf") + " --out ."; }, 2,
         "absent.pdf\" cannot be opened"},
        {"damaged file",
         [](auto& w, auto&) { return "separate " + Quoted(w.Write("torn.pdf", "%PDF-1.4\ngarbage")) + " --out ."; }, 2,
         "torn.pdf\" is damaged"},
        {"encrypted file",
         [&](auto& w, auto&) {
             // qpdf takes the user password first and then the owner's. The program is given
             // neither, so it cannot open the file.
             const auto locked = w.path() / "locked.pdf";
             std::system(("qpdf --encrypt secret owner 256 -- " + sample + " " + Quoted(locked)).c_str());
             return "separate " + Quoted(locked) + " --out .";
         },
         2, "locked.pdf\" is protected by a password"},
        {"plate the document lacks",
         [&](auto&, auto& o) { return "separate " + sample + " --plates Gold --out " + Quoted(o.path()); }, 2,
         "no plate named 'Gold'"},
        {"no terminal to ask on", [&](auto&, auto&) { return "separate " + sample; }, 2, "no terminal"},
        {"output folder cannot be made",
         [&](auto&, auto& o) {
             // The path leads through earlier.pdf, a regular file, so no folder can be made below
             // it and the run ends with 2. In the next case the path is that file itself, and the
             // failure comes with status 1.
             return "separate " + sample + " --resolution 36 --out " + Quoted(o.path() / "earlier.pdf" / "plates");
         },
         2, "earlier.pdf/plates cannot be made: Not a directory"},
        {"output folder is a file",
         [&](auto&, auto& o) {
             return "separate " + sample + " --resolution 36 --out " + Quoted(o.path() / "earlier.pdf");
         },
         1, "earlier.pdf\" cannot be written"},
    };
    // Has to exist before the loop: the last two cases need a regular file of this name, and after
    // every case its content shows whether a failed run touched earlier output.
    output.Write("earlier.pdf", "a plate of an earlier run");
    for (const FailureCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Outcome outcome = Tarnwick(testCase.arguments(work, output), home);
        EXPECT_EQ(outcome.status, testCase.status) << outcome.err;
        // The message is looked for as plain text, so its dots and quotes stand for themselves.
        EXPECT_NE(outcome.err.find(testCase.message), std::string::npos) << outcome.err;
        EXPECT_EQ(ListFiles(output.path()), std::vector<std::string>{"earlier.pdf"});
        EXPECT_EQ(ReadFile(output.path() / "earlier.pdf"), "a plate of an earlier run");
    }
}

TEST_F(TarnwickProgramTest, UnusableSettingsAreReported)
{
    const auto settings = home.Write("host.conf", "resolution = sharp\n");
    // The command is put together by hand so that TARNWICK_HOST_SETTINGS can name the file whose
    // resolution is a word instead of a number.
    const std::string command = "env -u DISPLAY TARNWICK_HOST_SETTINGS=" + Quoted(settings) + " " + Quoted(kProgram) +
                                " inks " + Quoted(kSample) + " >/dev/null 2>&1";
    // std::system returns a wait status, not the exit code: an exit with 2 arrives as 512 on
    // Linux, and WEXITSTATUS takes the 2 back out.
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
}

}  // namespace
