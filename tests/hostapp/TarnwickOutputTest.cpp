// What tarnwick tells its user and scripts: alerts on the stream they
// belong to with their English renderings, the summary with the blank
// plates, the JSON report and listing, ink names in the document's code
// page, and the output folders it refuses.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::SmallPdf;
using testsupport::TempFolder;

// Runs the built program in a shell, once per case, and compares its exit status, its two output
// streams and the files it leaves with exact expected text. Most tests go through Tarnwick; those
// that need a terminal go through AtThePrompt, and those that need a window run the program's
// command under a wrapper that supplies a display. WriteInkDocument supplies a small PDF whose
// inks and coverages are known in advance. The fixture gives each test its own home and output
// folders. Where one test makes several runs into the output folder and then lists it, the folder
// is emptied between them.
constexpr const char* kSuccessAlert = "Tarnlet: 分版ファイルを作成しました。\n"
                                      "         The separation files have been created.\n";
// Looked for as one piece, so the English line has to follow the Japanese one directly. Cases in a
// Japanese locale spell out the Japanese line themselves, because no English follows it there.
constexpr const char* kFailureAlert = "Tarnlet: 分版ファイル作成が異常終了しました。\n"
                                      "         Creating the separation files ended abnormally.\n";

// Three pages: a black square on a quarter of the first; on the second, a
// quarter each of the spot inks 特色 (bytes of Shift-JIS) and
// "Gold, Silver"; on the third, of an ink whose first byte is no text in
// Shift-JIS.
std::filesystem::path WriteInkDocument(const TempFolder& folder)
{
    // In a PDF name, # and two hex digits stand for one byte, so #2C#20 is a comma and a space.
    // The bytes 93 C1 90 46 end in 46, the letter F, which is why this ink is shown as
    // \x93\xC1\x90F when no code page is given. A square of 50 by 50 covers 2500 units, the
    // quarter that the reports give as coverage 25. S0 and S1 select the first and second ink of
    // the page's list.
    return folder.Write("Doc.pdf", SmallPdf({
                                       {"0 0 0 1 k 0 0 50 50 re f", {}},
                                       {"/S0 cs 1 scn 0 0 50 50 re f /S1 cs 1 scn 50 50 50 50 re f",
                                        {"#93#C1#90#46", "Gold#2C#20Silver"}},
                                       {"/S0 cs 1 scn 0 0 50 50 re f", {"#80Gold"}},
                                   }));
}

// tarnwick on a terminal of script(1)'s, answering its prompt with `replies`.
std::string AtThePrompt(const std::string& arguments, const std::vector<std::string>& replies, const TempFolder& home,
                        const std::string& environment = {})
{
    // Each reply ends in a newline, as if Enter had been pressed after it. The replies are fixed
    // before the program starts, so they have to stand in the order in which it asks.
    std::string input;
    for (const std::string& reply : replies)
        input += reply + "\n";
    // printf gets the replies as an argument of '%s', so a percent sign or backslash in them
    // passes unchanged. Removing DISPLAY and XDG_CACHE_HOME keeps the tester's own desktop and
    // cache out of the run. `environment` comes later and unquoted, so it can hold several
    // assignments and set either variable again. script joins both output streams on its terminal,
    // so callers can only search the text as a whole.
    return Said("cd " + Quoted(home.path()) + " && printf '%s' " + ShellWord(input) +
                " | env -u DISPLAY -u XDG_CACHE_HOME HOME=" + Quoted(home.path()) + " TARNWICK_HOST_SETTINGS= " +
                environment + " script -qec " + ShellWord(Quoted(kProgram) + " " + arguments) + " /dev/null 2>&1");
}

// The home folder the user database gives this user.
std::filesystem::path UsersHomeFolder()
{
    // This asks the user database and ignores HOME, which the tests point elsewhere. getpwuid
    // gives null for a user without an entry, and the fallback then keeps the path valid.
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_dir : "/nonexistent";
}

// GoogleTest builds a new fixture for each test, so settings, caches and plates of one test are
// not seen by the next. Loops inside a test share the same two folders and have to tidy up
// themselves.
class TarnwickOutputTest : public ::testing::Test {
protected:
    TempFolder home;
    TempFolder output;
    // Only builds the argument text; the caller runs it. `options` comes last and may be several
    // words, already quoted for the shell. The cases that expect an empty standard error on
    // success use this, since a note about the photo would be extra output.
    std::string Separate(const std::string& options) const
    {
        // 150 dpi: the sample's photo is finer than twice 36 dpi, which a vector plate notes.
        return "separate " + Quoted(kSample) + " --resolution 150 --out " + Quoted(output.path()) + " " + options;
    }
};

TEST_F(TarnwickOutputTest, SuccessGoesToStandardOutputFailuresToStandardErrorQuietKeepsOnlyErrors)
{
    // A file where the output folder should be: the plug-in cannot write there.
    const std::string missing = Quoted(home.Write("absent", "a file, not a folder"));
    struct Case {
        // More than a label: a name containing "Japanese" also turns on the check below that the
        // success alert's English line is absent.
        const char* name;
        std::string arguments;
        std::string environment;
        int status;
        std::string out;               // standard output from its start
        std::vector<std::string> err;  // in this order on standard error; none: empty
    };
    // The success text stops at " in " because what follows is not compared. The failures end with
    // status 1 and leave standard output empty, and -q still lets both the reason and the alert
    // through.
    const std::vector<Case> cases = {
        {"success",
         Separate("--plates Cyan"),
         "",
         0,
         kSuccessAlert + std::string("Wrote 2 files for 2 pages and 1 plate into ") + output.path().string() + " in ",
         {}},
        {"success in Japanese",
         Separate("--plates Cyan"),
         "LANG=ja_JP.UTF-8",
         0,
         "Tarnlet: 分版ファイルを作成しました。\nWrote 2 files",
         {}},
        {"quiet success", Separate("--plates Cyan -q"), "", 0, "", {}},
        {"failure",
         "separate " + Quoted(kSample) + " --resolution 36 --out " + missing,
         "",
         1,
         "",
         {"Tarnlet: The folder \"", "absent\" cannot be written", kFailureAlert}},
        {"quiet failure",
         "separate " + Quoted(kSample) + " -q --resolution 36 --out " + missing,
         "",
         1,
         "",
         {"cannot be written", kFailureAlert}},
        {"failure in Japanese",
         "separate " + Quoted(kSample) + " --resolution 36 --out " + missing,
         "LC_ALL=ja_JP.UTF-8",
         1,
         "",
         {"Tarnlet: フォルダー「", "Tarnlet: 分版ファイル作成が異常終了しました。\n"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Outcome outcome = Tarnwick(testCase.arguments, home, testCase.environment);
        EXPECT_EQ(outcome.status, testCase.status) << outcome.err;
        // An empty expectation means that the stream has to be silent, not that it goes unchecked.
        // The same holds for `err` below.
        if (testCase.out.empty()) {
            EXPECT_EQ(outcome.out, "");
        } else {
            EXPECT_TRUE(outcome.out.starts_with(testCase.out)) << outcome.out;
        }
        if (testCase.err.empty()) {
            EXPECT_EQ(outcome.err, "");
        }
        // Each search starts where the previous part was found, so the parts have to appear in the
        // listed order, though other text may stand between them. The ASSERT leaves the test at
        // the first missing part, before npos could become the start of another search.
        std::size_t at = 0;
        for (const std::string& part : testCase.err) {
            at = outcome.err.find(part, at);
            ASSERT_NE(at, std::string::npos) << part << "\nin\n" << outcome.err;
        }
        if (std::string(testCase.name).find("Japanese") != std::string::npos) {
            EXPECT_EQ((outcome.out + outcome.err).find("The separation files"), std::string::npos);
        }
        // The next case writes files of the same names, so the folder is emptied and made again
        // under the same path, which `output` still holds.
        std::filesystem::remove_all(output.path());
        std::filesystem::create_directory(output.path());
    }
}

TEST_F(TarnwickOutputTest, TheSummaryAndTheReportNameEveryFileItsCoverageAndTheBlankPlates)
{
    const auto document = WriteInkDocument(home);
    const auto report = home.path() / "report.json";
    // The inner single quotes make 'Gold, Silver' one shell word, and the program has to take it
    // as one plate despite the comma. Black and Cyan are written for all three pages and the spot
    // ink only for page 2, where it is used: 2 x 3 + 1 = 7 files.
    const Outcome outcome =
        Tarnwick("separate " + Quoted(document) + " --plates Black --plates Cyan --plates " +
                     "'Gold, Silver' --resolution 72 -o " + Quoted(output.path()) + " --report " + Quoted(report),
                 home);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Wrote 7 files for 3 pages and 3 plates into " + output.path().string() + " in "),
              std::string::npos)
        << outcome.out;
    // Five of the seven files are blank and still written: Cyan on three pages and Black on two.
    // Cyan comes first although the command names Black first, so the order is not that of the
    // options.
    EXPECT_NE(outcome.out.find("\nBlank plates (no ink): Cyan on pages 1-3; Black on pages 2-3.\n"), std::string::npos)
        << outcome.out;

    const std::string json = ReadFile(report);
    EXPECT_NE(json.find("\"succeeded\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"outputFolder\": \"" + output.path().string() + "\""), std::string::npos) << json;
    // Five of the seven entries, each matched as one whole line, so the order of the keys and the
    // spacing count too. Left out are Cyan on page 2 and Black on page 3, both blank.
    const char* entries[] = {
        R"({"file": "Doc_0001_Black.pdf", "page": 1, "plate": "Black", "coverage": 25, "blank": false, "kind": "vector"})",
        R"({"file": "Doc_0001_Cyan.pdf", "page": 1, "plate": "Cyan", "coverage": 0, "blank": true, "kind": "vector"})",
        R"({"file": "Doc_0002_Black.pdf", "page": 2, "plate": "Black", "coverage": 0, "blank": true, "kind": "vector"})",
        R"({"file": "Doc_0002_Gold, Silver.pdf", "page": 2, "plate": "Gold, Silver", "coverage": 25, "blank": false, "kind": "vector"})",
        R"({"file": "Doc_0003_Cyan.pdf", "page": 3, "plate": "Cyan", "coverage": 0, "blank": true, "kind": "vector"})",
    };
    for (const char* entry : entries)
        EXPECT_NE(json.find(entry), std::string::npos) << entry << "\nin\n" << json;
    EXPECT_EQ(ListFiles(output.path()).size(), 7u);
}

TEST_F(TarnwickOutputTest, TheReportAndTheListingAreJsonWhateverTheNamesHold)
{
    // Inks with a backslash and with a byte that is not text in the code page.
    const std::string page = "/S0 cs 1 scn 0 0 50 50 re f /S1 cs 1 scn 50 50 50 50 re f";
    // #5C is the backslash, so the first ink is plain text that looks like the start of an escape,
    // while the second begins with the raw byte 80.
    const auto document = home.Write("Doc.pdf", SmallPdf({{page, {"Back#5Cslash", "#80Gold"}}}));
    const auto report = home.path() / "report.json";
    // Once C++ and the shell have taken their share, the program receives Back\\slash and
    // \x80Gold. On its command line a doubled backslash means one backslash and \x80 means the
    // byte, so both inks can be named without confusion.
    const Outcome run = Tarnwick("separate " + Quoted(document) + " --plates 'Back\\\\slash' --plates '\\x80Gold' " +
                                     "--resolution 36 -q -o " + Quoted(output.path()) + " --report " + Quoted(report),
                                 home);
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome listing = Tarnwick("inks --json " + Quoted(document), home);
    ASSERT_EQ(listing.status, 0) << listing.err;
    const auto listed = home.path() / "listing.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python reads it.
    std::ofstream(listed) << listing.out;
    // A document whose name is Latin-1, not UTF-8: its report gives the
    // name's bytes back.
    const auto latin1 = home.Write("Caf\xE9.pdf", SmallPdf({{page, {"Back#5Cslash", "#80Gold"}}}));
    // This run is expected to succeed: the last line that the script prints ends in True. What
    // matters here is how its report writes the document's path.
    const auto failedReport = home.path() / "failed.json";
    Tarnwick("separate " + Quoted(latin1) + " -q -o " + Quoted(output.path()) + " --report " + Quoted(failedReport),
             home);

    // Read as a script reads them: strict JSON, paths back to their bytes.
    const std::string read = Said("python3 -c " +
                                  ShellWord("import json, os, sys\n"
                                            "report = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                            "for f in report['files']:\n"
                                            "    print(f['file'], f['plate'], f.get('plateBytes'))\n"
                                            "listing = json.load(open(sys.argv[2], encoding='utf-8'))\n"
                                            "print(listing['plates'][-2:], listing['plateBytes'])\n"
                                            "failed = json.load(open(sys.argv[3], encoding='utf-8'))\n"
                                            "print(os.fsencode(failed['document']).hex(), failed['succeeded'])\n") +
                                  " " + Quoted(report) + " " + Quoted(listed) + " " + Quoted(failedReport) + " 2>&1");
    std::string latin1Hex;
    // The whole path is turned into hex, temporary folder included, because the report gives the
    // document's full path. The cast matters where char is signed: E9 would otherwise widen to
    // ffffffe9, and the buffer would keep only its first three digits.
    for (const char byte : latin1.string()) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        latin1Hex += digits;
    }
    // plateBytes is missing, and so printed as None, for a name that is text. For the other it
    // holds 80 and then 47 6f 6c 64, the letters of Gold. In file names the backslash becomes %5C
    // and the byte 80 becomes the character U+0080. The third line shows doubled backslashes
    // because Python prints the strings of a list in quoted form.
    EXPECT_EQ(read, "Doc_0001_Back%5Cslash.pdf Back\\slash None\n"
                    "Doc_0001_\u0080Gold.pdf \\x80Gold 80476f6c64\n"
                    "['Back\\\\slash', '\\\\x80Gold'] {'\\\\x80Gold': '80476f6c64'}\n" +
                        latin1Hex + " True\n");
}

TEST_F(TarnwickOutputTest, ListingsKeepANameWithACommaOneName)
{
    const auto document = WriteInkDocument(home);
    const Outcome text = Tarnwick("inks " + Quoted(document) + " --pages", home);
    EXPECT_EQ(text.status, 0) << text.err;
    // Each name as shown, in a column as wide as the widest, then its kind and colour.
    EXPECT_EQ(text.out, "Cyan           process  C100 M  0 Y  0 K  0  #00aeef\n"
                        "Magenta        process  C  0 M100 Y  0 K  0  #ec008c\n"
                        "Yellow         process  C  0 M  0 Y100 K  0  #fff200\n"
                        "Black          process  C  0 M  0 Y  0 K100  #231f20\n"
                        "\\x93\\xC1\\x90F  spot     C  0 M 30 Y100 K  0  #fdb913\n"
                        "Gold, Silver   spot     C  0 M 30 Y100 K  0  #fdb913\n"
                        "\\x80Gold       spot     C  0 M 30 Y100 K  0  #fdb913\n"
                        "page 1: Cyan, Magenta, Yellow, Black\n"
                        "page 1 blank: Cyan, Magenta, Yellow\n"
                        "page 2: Cyan, Magenta, Yellow, Black, \\x93\\xC1\\x90F, \"Gold, Silver\"\n"
                        "page 2 blank: Cyan, Magenta, Yellow, Black\n"
                        "page 3: Cyan, Magenta, Yellow, Black, \\x80Gold\n"
                        "page 3 blank: Cyan, Magenta, Yellow, Black\n");

    const Outcome json = Tarnwick("inks --json " + Quoted(document), home);
    EXPECT_EQ(json.status, 0) << json.err;
    // Three layers of escaping meet here: four backslashes in C++ are two in the JSON, which a
    // reader turns into the one backslash of the shown name.
    EXPECT_TRUE(json.out.starts_with(
        "{\n  \"plates\": [\"Cyan\", \"Magenta\", \"Yellow\", \"Black\", \"\\\\x93\\\\xC1\\\\x90F\", "
        "\"Gold, Silver\", \"\\\\x80Gold\"],\n"))
        << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"Gold, Silver\", \"kind\": \"spot\""), std::string::npos) << json.out;
    // Only the two names that are not text have an entry here; "Gold, Silver" is text and has
    // none. The check also fixes these as the last lines of the output.
    EXPECT_TRUE(json.out.ends_with(
        "  \"plateBytes\": {\"\\\\x93\\\\xC1\\\\x90F\": \"93c19046\", \"\\\\x80Gold\": \"80476f6c64\"}\n}\n"))
        << json.out;
}

TEST_F(TarnwickOutputTest, InksJsonKnowsEachInkByItsBytesWhereTwoAreShownAlike)
{
    // One ink named by the text \x80Gold, one by the byte 0x80 and Gold.
    const auto document = home.Write(
        "Alike.pdf",
        SmallPdf({{"/S0 cs 1 scn 0 0 50 50 re f /S1 cs 1 scn 50 50 50 50 re f", {"#5Cx80Gold", "#80Gold"}}}));
    // Both inks are shown as \x80Gold, so a map from shown name to bytes could not tell them
    // apart. The listing's "inks" array has one object per ink, and only the one named by the raw
    // byte carries "bytes".
    const Outcome json = Tarnwick("inks --json " + Quoted(document), home);
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string listing = home.Write("listing.json", json.out).string();
    // [4:] skips the four process inks. The line break inside the script is needed because Python
    // does not allow a for statement after a semicolon on the import line.
    EXPECT_EQ(Said("python3 -c 'import json,sys\n"
                   "for ink in json.load(open(sys.argv[1]))[\"inks\"][4:]: print(ink[\"name\"], ink.get(\"bytes\"))' " +
                   Quoted(listing)),
              "\\x80Gold None\n\\x80Gold 80476f6c64\n");
}

TEST_F(TarnwickOutputTest, InkNamesAreShownAndChosenInTheCodePageTheProgramWasTold)
{
    const auto document = WriteInkDocument(home);
    // In this code page 93 C1 is 特 and 90 46 is 色, while the byte 80 is no character. One document
    // therefore tests both a name that becomes text and one that stays an escape.
    const std::string cp932 = "TARNWICK_ANSI_CODEPAGE=CP932";
    const Outcome listing = Tarnwick("inks --json --pages " + Quoted(document), home, cp932);
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find(R"({"page": 2, "inks": ["Cyan", "Magenta", "Yellow", "Black", "特色", "Gold, Silver"], )"
                               R"("blank": ["Cyan", "Magenta", "Yellow", "Black"]})"),
              std::string::npos)
        << listing.out;
    EXPECT_NE(listing.out.find(R"("\\x80Gold")"), std::string::npos) << listing.out;
    // The columns stand where the terminal shows them: 特色 takes four cells.
    const Outcome text = Tarnwick("inks " + Quoted(document), home, cp932);
    // With 特色 shown as text, the widest name is "Gold, Silver" at 12 cells, so the kinds start
    // after 14: Black takes 5 and 9 spaces, 特色 takes 4 and 10 spaces. Counting bytes or characters
    // would shift the second line.
    EXPECT_NE(text.out.find("\nBlack         process"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n特色          spot"), std::string::npos) << text.out;

    const auto report = home.path() / "report.json";
    const Outcome run = Tarnwick("separate " + Quoted(document) +
                                     " --plates 特色 --plates '\\x80Gold' --resolution 36 -q "
                                     "-o " +
                                     Quoted(output.path()) + " --report " + Quoted(report),
                                 home, cp932);
    EXPECT_EQ(run.status, 0) << run.err;
    // File names take each byte of the name as the character of that value.
    const std::string latin1OfSpecialColour = "\u0093\u00C1\u0090F";
    // The code page changes how an ink is shown and chosen, but not its file name: 93 C1 90 46
    // becomes U+0093, U+00C1, U+0090 and F.
    EXPECT_EQ(ListFiles(output.path()),
              (std::vector<std::string>{"Doc_0002_" + latin1OfSpecialColour + ".pdf", "Doc_0003_\u0080Gold.pdf"}));
    EXPECT_NE(ReadFile(report).find(R"("plate": "特色")"), std::string::npos) << ReadFile(report);

    // The numbered prompt shows the names as text, and a number chooses the bytes.
    std::filesystem::remove_all(output.path());
    // Emptied so that the files listed after the prompt can only come from that run; both runs
    // write the same names.
    std::filesystem::create_directory(output.path());
    // The first reply picks plates by their number in the list: after the four process inks come
    // 特色 as 5, "Gold, Silver" as 6 and \x80Gold as 7. The second reply is the output folder, which
    // is why the command has no --out.
    const std::string said =
        AtThePrompt("separate --resolution 36 " + Quoted(document), {"5 7", output.path().string()}, home, cp932);
    EXPECT_NE(said.find("特色"), std::string::npos) << said;
    EXPECT_NE(said.find("\\x80Gold"), std::string::npos) << said;
    EXPECT_EQ(ListFiles(output.path()),
              (std::vector<std::string>{"Doc_0002_" + latin1OfSpecialColour + ".pdf", "Doc_0003_\u0080Gold.pdf"}));

    const Outcome unknown = Tarnwick("inks " + Quoted(document), home, "TARNWICK_ANSI_CODEPAGE=NO-SUCH-PAGE");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("the code page NO-SUCH-PAGE of the document's ink names"), std::string::npos)
        << unknown.err;

    struct Refusal {
        std::string plate;
        std::string message;
    };
    // The two refusals differ in cause. 金赤 exists in the code page but is no ink of this document,
    // so the message lists the plates on offer; the euro sign has no bytes in CP932, so no ink
    // could be looked up at all.
    for (const Refusal& refusal : std::vector<Refusal>{
             {"金赤",
              "no plate named '金赤'; its plates are: Cyan, Magenta, Yellow, Black, 特色, \"Gold, Silver\", \\x80Gold"},
             {"€uro", "'€uro' cannot be written in the code page CP932"},
         }) {
        const Outcome refused =
            Tarnwick("separate " + Quoted(document) + " --plates '" + refusal.plate + "' -o " + Quoted(output.path()),
                     home, cp932);
        EXPECT_EQ(refused.status, 2) << refusal.plate;
        EXPECT_NE(refused.err.find(refusal.message), std::string::npos) << refused.err;
    }
}

TEST_F(TarnwickOutputTest, RefusesTheDialogsWorkingFolderAndWhatLiesInIt)
{
    const auto work = home.MakeFolder(".cache/Tarnwick/work");
    // Stands for a file that has to survive. The listing is compared after each refusal and the
    // content once the loop is done, which would reveal a run that cleared the folder or wrote
    // plates into it.
    home.Write(".cache/Tarnwick/work/mine.txt", "the user's own file");
    home.MakeFolder(".cache/Tarnwick/work/plates");
    std::filesystem::create_directory_symlink(work, home.path() / "link-to-work");
    TempFolder cache;
    const auto otherWork = cache.MakeFolder("Tarnwick/work");
    struct Case {
        std::string folder;
        std::string environment;
    };
    // The same folder is reached by a trailing slash, a subfolder, a path that does not exist yet,
    // a symbolic link and a detour through "..", so comparing the text as typed would not be
    // enough. The relative paths lead there only when the program starts in `home`. XDG_CACHE_HOME
    // moves the working folder to another place, which is then refused in turn.
    const std::vector<Case> cases = {
        {work.string(), ""},
        {work.string() + "/", ""},
        {(work / "plates").string(), ""},
        {(work / "not-yet").string(), ""},
        {"link-to-work/plates", ""},
        {".cache/Tarnwick/../Tarnwick/work", ""},
        {otherWork.string(), "XDG_CACHE_HOME=" + cache.path().string()},
        // Without HOME the home folder is the user database's.
        {(UsersHomeFolder() / ".cache/Tarnwick/work/not-yet").string(), "HOME="},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.folder);
        const Outcome outcome = Tarnwick("separate " + Quoted(kSample) + " --plates Cyan -o " + Quoted(testCase.folder),
                                         home, testCase.environment);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("plate dialog's working folder"), std::string::npos) << outcome.err;
        EXPECT_EQ(ListFiles(work), (std::vector<std::string>{"mine.txt"}));
    }
    EXPECT_EQ(ReadFile(work / "mine.txt"), "the user's own file");

    // The numbered prompt refuses it too.
    const std::string said = AtThePrompt("separate " + Quoted(kSample), {"1", (work / "plates").string()}, home);
    EXPECT_NE(said.find("plate dialog's working folder"), std::string::npos) << said;
    EXPECT_EQ(ListFiles(work), (std::vector<std::string>{"mine.txt"}));

    // Beside the working folder is no part of it.
    const auto beside = home.MakeFolder(".cache/Tarnwick/workshop");
    EXPECT_EQ(
        Tarnwick("separate " + Quoted(kSample) + " --plates Cyan -q --resolution 36 -o " + Quoted(beside), home).status,
        0);
}

TEST_F(TarnwickOutputTest, AFallBackToThePromptIsSaidUnlessQuiet)
{
    // The plug-in beside the program shows whether the dialog was built. Without it the display is
    // not tried, and the first message expected below would not appear.
    if (!std::filesystem::exists(kProgram.parent_path() / "plug_ins" / "libTarnbridge.so"))
        GTEST_SKIP() << "the plate dialog is not built";
    const std::string fallBack = "tarnwick: the display :64999 cannot be opened: asking on the terminal instead\n";
    const std::string noTerminal = "tarnwick: no terminal to ask for plates: give --plates or --out\n";
    // --quiet drops the remark about the fallback but keeps the error that ends the run. Standard
    // error is compared whole, so any further line fails the test.
    for (const auto& [options, said] :
         std::vector<std::pair<std::string, std::string>>{{"", fallBack + noTerminal}, {"--quiet ", noTerminal}}) {
        const Outcome outcome = Tarnwick("separate " + options + Quoted(kSample), home, "DISPLAY=:64999");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, said) << options;
    }
}

TEST_F(TarnwickOutputTest, TheDialogWithoutADisplaySaysWhy)
{
    // Asking for the dialog with --gui rules out the fallback to the terminal: the run ends with
    // status 1 and gives the reason, where the fallback without a terminal ends with 2.
    std::vector<std::pair<std::string, std::string>> cases = {{"", "DISPLAY is not set"}};
    // Beyond that, only a build with the dialog gets as far as the display.
    if (std::filesystem::exists(kProgram.parent_path() / "plug_ins" / "libTarnbridge.so"))
        cases.push_back({"DISPLAY=:64999", "the display :64999 cannot be opened"});
    else
        cases.push_back({"DISPLAY=:64999", "the plate dialog is not installed"});
    for (const auto& [environment, reason] : cases) {
        const Outcome outcome = Tarnwick("separate --gui " + Quoted(kSample), home, environment);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
    }
}

TEST_F(TarnwickOutputTest, TheDialogsRefusalOfANameThatIsNoTextIsExplainedFirst)
{
    if (!std::filesystem::exists(kProgram.parent_path() / "plug_ins" / "libTarnbridge.so") ||
        std::system("command -v xvfb-run >/dev/null") != 0)
        GTEST_SKIP() << "needs the plate dialog and xvfb-run";
    const auto document = WriteInkDocument(home);
    // The display that the wrapper starts reaches the program through the
    // shell that runs it.
    const std::string command =
        Quoted(TARNWICK_WITH_DISPLAY) + " /bin/sh -c " +
        ShellWord(ProgramCommand("separate --gui " + Quoted(document), home,
                                 "DISPLAY=\"$DISPLAY\" TARNWICK_ANSI_CODEPAGE=CP932 TARNPANEL_ANSWER=cancel") +
                  " 2>&1");
    int status = 0;
    const std::string said = Said(command, &status);
    EXPECT_EQ(status, 1) << said;
    // The bare alert does not say what went wrong, so the line naming the ink and the code page
    // has to come before it in the output.
    const auto reason = said.find("the ink name \\x80Gold is not text in the code page CP932");
    EXPECT_NE(reason, std::string::npos) << said;
    EXPECT_LT(reason, said.find(kFailureAlert)) << said;
}

// After the plate dialog, the run's outcome is a window too, where the
// question was asked: the alert window, titled as the plug-in's alert, is on
// screen while the run waits for it to close.
TEST_F(TarnwickOutputTest, AfterThePlateDialogTheAlertIsAWindowToo)
{
    if (!std::filesystem::exists(kProgram.parent_path() / "plug_ins" / "libTarnbridge.so") ||
        !std::filesystem::exists(kProgram.parent_path() / "AlertWindow.exe") ||
        std::system("command -v xvfb-run xwininfo >/dev/null") != 0)
        GTEST_SKIP() << "needs the plate dialog, the alert window and an X server";
    const struct {
        std::string folder;
        int status;
        std::string alert;
    } cases[] = {
        {output.path().string(), 0, "The separation files have been created."},
        // A folder that exists but takes no file, not even from root.
        {"/proc", 1, kFailureAlert},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.folder);
        const std::string run = ProgramCommand("separate --gui " + Quoted(kSample), home,
                                               "DISPLAY=\"$DISPLAY\" TARNPANEL_ANSWER=ok TARNPANEL_DELAY_MS=1500 "
                                               "TARNPANEL_OUT_FOLDER=" +
                                                   ShellWord(testCase.folder));
        // Watches for a window titled exactly "Tarnlet" (the dialog's title
        // goes on) while the run is under way.
        const std::string watch = run + " & run=$!; seen=no; "
                                        "while kill -0 $run 2>/dev/null; do "
                                        "  xwininfo -root -tree | grep -q '\"Tarnlet\": (' && seen=yes; sleep 0.2; "
                                        "done; wait $run; status=$?; echo \"alert window: $seen\"; exit $status";
        int status = 0;
        const std::string said =
            Said(Quoted(TARNWICK_WITH_DISPLAY) + " /bin/sh -c " + ShellWord(watch) + " 2>&1", &status);
        EXPECT_EQ(status, testCase.status) << said;
        EXPECT_NE(said.find(testCase.alert), std::string::npos) << said;
        EXPECT_NE(said.find("alert window: yes"), std::string::npos) << said;
    }
}

TEST_F(TarnwickOutputTest, AReportWithoutAFolderToGoToStopsTheRunBeforeItStarts)
{
    // The reason in the second case ends in a colon and a space; what the program adds after that
    // is not compared.
    const struct {
        std::filesystem::path report;
        std::string reason;
    } cases[] = {
        {home.path() / "absent" / "report.json", "its folder does not exist"},
        // A folder where no file can be made, not even by root.
        {"/proc/report.json", "cannot be written there: "},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.report);
        // Everything but --report is valid here, so the report's path is the only ground for
        // refusal. Empty standard output and an empty folder show that the check comes before any
        // plate is written.
        const Outcome outcome = Tarnwick(Separate("--plates Cyan --report " + Quoted(testCase.report)), home);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(testCase.reason), std::string::npos) << outcome.err;
        EXPECT_TRUE(ListFiles(output.path()).empty());
    }
}

}  // namespace
