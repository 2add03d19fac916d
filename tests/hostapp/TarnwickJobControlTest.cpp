// The controls of a production job: a range of the document's pages, the
// password of a protected document (from a file, the environment or the
// terminal, never shown), and output for scripts (the report on standard
// output, a reader that stops reading early).

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::SmallPdf;
using testsupport::TempFolder;

// Both passwords are free of characters special to the shell, so they stand unquoted in the
// commands below. They are unusual enough that finding one in any output means it was shown.
constexpr const char* kUserPassword = "user-Secret-1";
constexpr const char* kOwnerPassword = "owner-Secret-2";

// Five pages, each with black on a quarter of it.
std::filesystem::path WriteFivePages(const TempFolder& folder)
{
    // Each page has a drawing and a list of spot inks, here empty, so the black square is all
    // there is to separate.
    std::vector<testsupport::SmallPdfPage> pages(5, {"0 0 0 1 k 0 0 50 50 re f", {}});
    return folder.Write("Job.pdf", SmallPdf(pages));
}

std::vector<std::string> BlackPlatesOf(const std::vector<int>& pages)
{
    std::vector<std::string> files;
    // Three fixed zeros make a four-digit number only for pages of one digit: 3 gives
    // Job_0003_Black.pdf. The list keeps the order of `pages`, which has to be ascending to match
    // the folder's listing.
    for (const int page : pages)
        files.push_back("Job_000" + std::to_string(page) + "_Black.pdf");
    return files;
}

// Each range is run on its own against the same five pages. The files that appear show which pages
// were chosen, and their numbers must be those of the document, not a count from the start of the
// range.
TEST(TarnwickPageRange, WritesThePlatesOfThePagesInTheRangeUnderTheirOwnNumbers)
{
    TempFolder home;
    TempFolder output;
    const std::string document = Quoted(WriteFivePages(home));
    // A case either lists pages and leaves `error` empty, or has a message and no pages; the loop
    // chooses its checks by `error`.
    struct Case {
        std::string range;
        std::vector<int> pages;  // the files written
        std::string error;       // or the message, exit status 2, nothing written
    };
    // In a document of five pages z is the last page and r counts from the end, so r2-z is 4 to 5.
    // An open end runs to the first or last page, x takes pages out again (1-z,x2-3 leaves 1, 4
    // and 5), and a page named twice is written once. In the messages for malformed ranges, the
    // star stands just before the place where reading stopped.
    const std::vector<Case> cases = {
        {"3", {3}, ""},
        {"2-4", {2, 3, 4}, ""},
        {"4-2", {2, 3, 4}, ""},
        {"1,4-", {1, 4, 5}, ""},
        {"-2", {1, 2}, ""},
        {"z", {5}, ""},
        {"r2-z", {4, 5}, ""},
        {"1-z,x2-3", {1, 4, 5}, ""},
        {"1-z:even", {2, 4}, ""},
        {"2,2,2", {2}, ""},
        {"6", {}, "error in page range 6: number 6 out of range (the document has 5 pages)"},
        {"0-2", {}, "error in page range 0-2: number 0 out of range (the document has 5 pages)"},
        {"r6", {}, "error in page range r6: r6 out of range (the document has 5 pages)"},
        {"3,x3", {}, "error in page range 3,x3: no page chosen"},
        {"1,,2", {}, "error at * in page range 1,*,2: unexpected separator"},
        {"1-3,", {}, "error at * in page range 1-3,*: trailing comma"},
        {"2-5x", {}, "error at * in page range 2-5*x: unexpected character"},
        {"x2", {}, "error at * in page range *x2: the first group may not be an exclusion"},
        {"r", {}, "error at * in page range r*: number expected"},
        {"1-z:first", {}, "error at * in page range 1-z*:first: expected :even or :odd"},
        {"", {}, "error at * in page range *: number expected"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE("--page-range '" + testCase.range + "'");
        // Emptied for each case, since files of the case before would be counted as this one's.
        std::filesystem::remove_all(output.path());
        std::filesystem::create_directory(output.path());
        // The low resolution and the single plate keep the many runs short and give exactly one
        // file for each page. ShellWord keeps the range one argument of its own, which matters for
        // the last case, where it is empty.
        const Outcome outcome =
            Tarnwick("separate " + document + " --render raster --resolution 36 --plates Black -q -o " +
                         Quoted(output.path()) + " --page-range " + ShellWord(testCase.range),
                     home);
        if (testCase.error.empty()) {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_EQ(outcome.status, 2);
            // Only the first line is compared, so further lines after the message do not matter
            // here.
            EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "tarnwick: " + testCase.error);
        }
        // For a refused range the expected list is empty, so this also checks that nothing was
        // written.
        EXPECT_EQ(ListFiles(output.path()), BlackPlatesOf(testCase.pages));
    }
}

// The same option on the other two commands, with a document whose pages differ in their inks, so
// that a page wrongly taken in shows by its ink.
TEST(TarnwickPageRange, InksAndProofSheetsTakeThePagesInTheRangeAndThePlatesTheyOffer)
{
    TempFolder home;
    // Page 1 is black only, page 2 has Gold and page 3 has Silver. S0 is the name the drawing uses
    // for the page's one spot ink.
    const std::string document =
        Quoted(home.Write("Spots.pdf", SmallPdf({{"0 0 0 1 k 0 0 50 50 re f", {}},
                                                 {"/S0 cs 1 scn 0 0 50 50 re f", {"Gold"}},
                                                 {"/S0 cs 1 scn 0 0 50 50 re f", {"Silver"}}})));
    const Outcome listed = Tarnwick("inks " + document + " --pages --page-range 2-3", home);
    EXPECT_EQ(listed.status, 0) << listed.err;
    // Pages 2 and 3 paint with their spot ink alone, so all four process plates are reported blank
    // there. Page 1 has no line at all.
    EXPECT_EQ(listed.out, "Cyan     process  C100 M  0 Y  0 K  0  #00aeef\n"
                          "Magenta  process  C  0 M100 Y  0 K  0  #ec008c\n"
                          "Yellow   process  C  0 M  0 Y100 K  0  #fff200\n"
                          "Black    process  C  0 M  0 Y  0 K100  #231f20\n"
                          "Gold     spot     C  0 M 30 Y100 K  0  #fdb913\n"
                          "Silver   spot     C  0 M 30 Y100 K  0  #fdb913\n"
                          "page 2: Cyan, Magenta, Yellow, Black, Gold\n"
                          "page 2 blank: Cyan, Magenta, Yellow, Black\n"
                          "page 3: Cyan, Magenta, Yellow, Black, Silver\n"
                          "page 3 blank: Cyan, Magenta, Yellow, Black\n");
    // Pages outside the range are not measured either.
    const Outcome measured = Tarnwick("inks " + document + " --json --page-range 3", home);
    EXPECT_EQ(measured.status, 0) << measured.err;
    // Shows first that the output has ink entries in this form; without it, the two searches for
    // absent text below would pass on empty output.
    EXPECT_NE(measured.out.find("\"name\": \"Black\", \"kind\": \"process\""), std::string::npos) << measured.out;
    EXPECT_EQ(measured.out.find("{\"page\": 1,"), std::string::npos) << measured.out;
    // Gold occurs on page 2 only, so it must vanish from the list of inks as well, not just from
    // the list of pages.
    EXPECT_EQ(measured.out.find("Gold"), std::string::npos) << measured.out;
    // Proof sheets of the pages in the range only.
    TempFolder sheets;
    const Outcome proofs = Tarnwick("proof " + document + " --page-range 2 -q -o " + Quoted(sheets.path()), home);
    EXPECT_EQ(proofs.status, 0) << proofs.err;
    EXPECT_EQ(ListFiles(sheets.path()), std::vector<std::string>{"Spots_0002_proof.png"});
    // A plate of a page outside the range is no plate of the run.
    TempFolder output;
    // Silver is in the document, but on page 3. The whole run is refused with status 2, and the
    // black plates of pages 1 and 2 are not written either.
    const Outcome refused =
        Tarnwick("separate " + document + " --page-range 1-2 --plates Silver -o " + Quoted(output.path()), home);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the page range 1-2 has no plate named 'Silver'"), std::string::npos) << refused.err;
    EXPECT_EQ(ListFiles(output.path()), std::vector<std::string>{});
}

// Gives each test two protected copies of one small page: one that needs a password to open, and
// one that opens without it and has only an owner password. The tests differ in the way the
// password reaches the program, and check that it appears in nothing the program says.
class TarnwickPassword : public ::testing::Test {
protected:
    // Runs before every test. A fatal failure here keeps the test's body from running, so no test
    // works on a document that was not made.
    void SetUp() override
    {
        const std::string plain = Quoted(home.Write("Plain.pdf", SmallPdf({{"0 0 0 1 k 0 0 50 50 re f", {}}})));
        userLocked = home.path() / "Locked.pdf";
        ownerLocked = home.path() / "Owned.pdf";
        // qpdf takes the user password, the owner password and the key length in bits, in that
        // order, and the two dashes end the encryption options.
        ASSERT_EQ(std::system(("qpdf --encrypt " + std::string(kUserPassword) + " " + kOwnerPassword + " 256 -- " +
                               plain + " " + Quoted(userLocked))
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("qpdf --encrypt '' " + std::string(kOwnerPassword) + " 256 -- " + plain + " " +
                               Quoted(ownerLocked))
                                  .c_str()),
                  0);
    }

    // The run never shows a password, whatever the outcome.
    static void ExpectNoPasswordIn(const std::string& text)
    {
        EXPECT_EQ(text.find(kUserPassword), std::string::npos) << text;
        EXPECT_EQ(text.find(kOwnerPassword), std::string::npos) << text;
    }

    // googletest builds a new object of this class for each test, so neither folder carries files
    // over from one test to the next.
    TempFolder home;
    TempFolder output;
    std::filesystem::path userLocked;
    std::filesystem::path ownerLocked;
};

// One table holds the ways to give a password without a terminal, right and wrong. Together the
// cases fix the order: the file comes before the environment, and a document that needs no
// password opens even when a wrong one is given.
TEST_F(TarnwickPassword, OpensAProtectedDocumentWithThePasswordFromAFileOrTheEnvironment)
{
    // The files end in different ways, with a line feed and with a carriage return before it. Both
    // must open the document, so the line end may not count as part of the password.
    home.Write("user.txt", std::string(kUserPassword) + "\n");
    home.Write("owner.txt", std::string(kOwnerPassword) + "\r\n");
    home.Write("wrong.txt", "not it\n");
    home.Write("empty.txt", "\n");
    struct Case {
        std::string name;
        std::filesystem::path document;
        std::string options;
        std::string environment;
        int status;
        std::string error;  // the first line of standard error
    };
    const std::string byEnvironment = std::string("TARNWICK_PASSWORD=") + kUserPassword;
    // In the case with printf, the shell's command substitution drops trailing line feeds but
    // keeps a carriage return, so the program really receives one after the password and has to
    // strip it. The file names have no folder because the run starts in `home`.
    const std::vector<Case> cases = {
        {"user password in a file", userLocked, "--password-file user.txt", "", 0, ""},
        {"owner password in a file", userLocked, "--password-file owner.txt", "", 0, ""},
        {"user password in the environment", userLocked, "", byEnvironment, 0, ""},
        {"a line end a script left in the environment", userLocked, "",
         "TARNWICK_PASSWORD=\"$(printf '%s\\r' " + std::string(kUserPassword) + ")\"", 0, ""},
        {"the file before the environment", userLocked, "--password-file user.txt", "TARNWICK_PASSWORD=wrong", 0, ""},
        {"owner password only: none needed", ownerLocked, "", "", 0, ""},
        {"a password that needs none", ownerLocked, "--password-file wrong.txt", "", 0, ""},
        {"wrong password in a file", userLocked, "--password-file wrong.txt", "", 2,
         "tarnwick: The password does not open the file \"" + userLocked.string() + "\". (error 0x40020002)"},
        {"wrong password in the environment", userLocked, "", "TARNWICK_PASSWORD=wrong", 2,
         "tarnwick: The password does not open the file \"" + userLocked.string() + "\". (error 0x40020002)"},
        {"an empty line for the password", userLocked, "--password-file empty.txt", "", 2,
         "tarnwick: The password does not open the file \"" + userLocked.string() + "\". (error 0x40020002)"},
        {"no password and no terminal", userLocked, "", "", 2,
         "tarnwick: The file \"" + userLocked.string() +
             "\" is protected by a password and cannot be opened. (error 0x40020002)\ntarnwick: give its password in a "
             "file with --password-file or in TARNWICK_PASSWORD, or run on a terminal to be asked for it"},
        {"password file missing", userLocked, "--password-file absent.txt", "", 2,
         "tarnwick: the password file absent.txt cannot be read: No such file or directory"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove_all(output.path());
        // A fresh folder for each case, or the one file of an earlier success would be found after
        // a refusal.
        std::filesystem::create_directory(output.path());
        const Outcome outcome = Tarnwick("separate " + Quoted(testCase.document) + " " + testCase.options +
                                             " --render raster --resolution 36 --plates Black -o " +
                                             Quoted(output.path()) + " --report report.json",
                                         home, testCase.environment);
        EXPECT_EQ(outcome.status, testCase.status) << outcome.err;
        if (testCase.status == 0) {
            EXPECT_EQ(outcome.err, "");
            // One page and one plate make one file.
            EXPECT_EQ(ListFiles(output.path()).size(), 1u);
            // The report is a place of its own where a password could turn up, so it is read
            // besides the two output streams.
            ExpectNoPasswordIn(ReadFile(home.path() / "report.json"));
        } else {
            // The whole of standard error is compared, so nothing may follow the expected text.
            EXPECT_EQ(outcome.err, testCase.error + "\n");
            EXPECT_EQ(ListFiles(output.path()), std::vector<std::string>{});
        }
        ExpectNoPasswordIn(outcome.out + outcome.err);
        // A report left lying would be read as the next case's. Where the run was refused and
        // wrote none, remove simply returns false.
        std::filesystem::remove(home.path() / "report.json");
    }
}

// A dash in place of the file's name means standard input, so a script can hand the password over
// through a pipe.
TEST_F(TarnwickPassword, ReadsThePasswordFileFromStandardInput)
{
    // TARNWICK_PASSWORD is taken out of the environment, so the pipe is the only source of the
    // password. Standard error joins standard output, so a prompt or a complaint would spoil the
    // exact comparison below.
    const std::string command = "printf '%s\\n' " + std::string(kUserPassword) +
                                " | env -u DISPLAY -u TARNWICK_PASSWORD HOME=" + Quoted(home.path()) +
                                " TARNWICK_HOST_SETTINGS= " + Quoted(kProgram) + " inks " + Quoted(userLocked) +
                                " --password-file - 2>&1";
    // Starts at a value that is no exit status, so a status that was not filled in cannot pass for
    // success.
    int status = -1;
    EXPECT_EQ(Said(command, &status), "Cyan     process  C100 M  0 Y  0 K  0  #00aeef\n"
                                      "Magenta  process  C  0 M100 Y  0 K  0  #ec008c\n"
                                      "Yellow   process  C  0 M  0 Y100 K  0  #fff200\n"
                                      "Black    process  C  0 M  0 Y  0 K100  #231f20\n");
    EXPECT_EQ(status, 0);
}

// What a run on a terminal showed, how it ended, and whether the terminal
// echoes again afterwards.
struct TerminalRun {
    // Holds both output streams as the terminal gives them, with each line feed turned into a
    // carriage return and a line feed.
    std::string shown;
    int status = -1;
    bool echoes = false;
};

// Runs `command` on a new pseudo-terminal and, once it shows "Password for",
// types `typed`, or sends the program (which `command` execs) `signal`.
TerminalRun RunOnTerminal(const std::string& command, const std::string& typed, int signal = 0)
{
    int terminal = -1;
    // forkpty gives the child a session of its own with the new terminal as its standard input,
    // output and error, so the program finds a real terminal to ask on. The parent keeps the other
    // end in `terminal`.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    TerminalRun run;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable{terminal, POLLIN, 0};
        // Waits a second at most, so the deadline is looked at even while the program is silent.
        if (poll(&readable, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        // On Linux, reading fails with EIO once no process has the terminal open any more, so an
        // error is the usual end here and not only a count of zero.
        if (got <= 0)
            break;  // the program has ended and the terminal is closed
        run.shown.append(buffer, static_cast<std::size_t>(got));
        // Searches everything shown so far, because the prompt may arrive in several pieces. That
        // text stays in `shown`, so `answered` is needed to keep the reply from being sent again
        // with each later read.
        if (!answered && run.shown.find("Password for") != std::string::npos) {
            answered = true;
            // With a signal, `typed` is not used. The child's number is the program's only because
            // `command` replaces the shell by exec; otherwise the signal would reach the shell.
            if (signal != 0)
                kill(child, signal);
            else
                (void)!write(terminal, typed.data(), typed.size());
        }
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);  // still waiting after the deadline
        waitpid(child, &status, 0);
    }
    // The two ends of a pseudo-terminal share its settings.
    termios settings{};
    // Has to come before the close below, since it asks through the descriptor that is closed
    // there.
    run.echoes = tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    close(terminal);
    // Death by a signal becomes 128 plus its number, as in a shell, so a run ended by SIGINT gives
    // 130 whether it died of the signal or exited with that status.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return run;
}

// The same command is run three times, with the right password, a wrong one and Ctrl-C. All that
// appears on the terminal is compared, which is how an echoed password would be noticed.
TEST_F(TarnwickPassword, AsksOnTheTerminalWithoutEchoingTheReply)
{
    // As ProgramCommand, but with the terminal as standard input.
    const std::string command =
        "cd " + Quoted(home.path()) + " && exec env -u DISPLAY -u TARNWICK_PASSWORD HOME=" + Quoted(home.path()) +
        " TARNWICK_HOST_SETTINGS= LANG=C.UTF-8 " + Quoted(kProgram) + " separate " + Quoted(userLocked) +
        " --render raster --resolution 36 --plates Black -q -o " + Quoted(output.path());
    const TerminalRun opened = RunOnTerminal(command, std::string(kUserPassword) + "\n");
    EXPECT_EQ(opened.status, 0) << opened.shown;
    // An exact match: an echoed reply would stand between the prompt and the line end.
    EXPECT_EQ(opened.shown, "Password for Locked.pdf: \r\n");
    EXPECT_TRUE(opened.echoes);
    EXPECT_EQ(ListFiles(output.path()), std::vector<std::string>{"Locked_0001_Black.pdf"});

    const TerminalRun refused = RunOnTerminal(command, "not it\n");
    EXPECT_EQ(refused.status, 2);
    // A wrong reply ends the run with the message; the prompt is not shown a second time.
    EXPECT_EQ(refused.shown, "Password for Locked.pdf: \r\ntarnwick: The password does not open the file \"" +
                                 userLocked.string() + "\". (error 0x40020002)\r\n");

    // Ctrl-C at the prompt ends the run by the signal and gives the echo back.
    const TerminalRun interrupted = RunOnTerminal(command, "", SIGINT);
    EXPECT_EQ(interrupted.status, 130) << interrupted.shown;
    EXPECT_TRUE(interrupted.shown.starts_with("Password for Locked.pdf: \r\ntarnwick: interrupted;"))
        << interrupted.shown;
    // A program that ended at the prompt without restoring the terminal would leave the user
    // typing blind in the shell.
    EXPECT_TRUE(interrupted.echoes);
}

// With a dash for the report, standard output must hold JSON and nothing else, so that a script
// can pipe it on. The summary for people therefore has to go to standard error.
TEST(TarnwickScripts, TheReportOnStandardOutputAndTheSummaryOnStandardError)
{
    TempFolder home;
    TempFolder output;
    const Outcome outcome = Tarnwick(
        "separate " + Quoted(kSample) + " --resolution 36 --plates Cyan --report - -o " + Quoted(output.path()), home);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Searching backwards from position 0 can match only at the very start, so this means "begins
    // with". It is fatal because the next check cuts off the last four characters and would throw
    // on shorter output.
    ASSERT_EQ(outcome.out.rfind("{\n  \"document\": ", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - 4), "]\n}\n") << outcome.out;
    EXPECT_NE(outcome.out.find("{\"file\": \"Flyer_0002_Cyan.pdf\", \"page\": 2, \"plate\": \"Cyan\""),
              std::string::npos);
    // The sample has two pages and one plate is asked for, hence two files.
    EXPECT_NE(outcome.err.find("The separation files have been created.\nWrote 2 files for 2 pages and 1 plate"),
              std::string::npos)
        << outcome.err;
    // The dash must not have been taken for the name of a file in the run's folder.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "-"));
    // The JSON reads as JSON.
    const std::string report = home.Write("report.json", outcome.out).string();
    int status = -1;
    // json.load fails on anything malformed, and on text after the closing brace, which gives a
    // nonzero status. The number printed is the count of entries in "files", one for each plate
    // written.
    EXPECT_EQ(
        Said("python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))[\"files\"]))' " + Quoted(report),
             &status),
        "2\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
