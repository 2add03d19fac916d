// The console bridge's numbered prompt.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "consolebridge/PlatePrompt.h"
#include "tests/support/ProcessEnvironment.h"
#include "tests/support/TempFolder.h"

namespace {

using consolebridge::AskForPlates;
using consolebridge::ParsePlateSelection;
using consolebridge::TerminalSize;
using Plates = std::vector<std::string>;

const Plates kPlates = {"Cyan", "Magenta", "Yellow", "Black", "Tarn Orange"};

// Counts from 1 as the prompt does, so the number in a name is also the number that chooses it:
// "Spot 7" is plate 7.
Plates NumberedPlates(std::size_t count, const std::string& stem = "Spot ")
{
    Plates plates;
    for (std::size_t i = 1; i <= count; ++i)
        plates.push_back(stem + std::to_string(i));
    return plates;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The plate numbers a listing shows, in the order they appear, line by line.
std::vector<int> NumbersShown(const std::vector<std::string>& lines)
{
    // An entry is a number with two or more spaces before it and two after it, then a name. The 12
    // in "Spot 12" has a single space before it and is not taken for an entry. One line can give
    // several numbers, read from left to right, when the list is in columns.
    static const std::regex entry("  +([0-9]+)  \\S");
    std::vector<int> numbers;
    for (const std::string& line : lines)
        for (std::sregex_iterator match(line.begin(), line.end(), entry), end; match != end; ++match)
            numbers.push_back(std::stoi((*match)[1]));
    return numbers;
}

// The prompt with a folder of its own as the default folder.
class PlatePromptTest : public ::testing::Test {
protected:
    std::optional<consolebridge::PromptAnswer> Ask(const Plates& offered, const std::string& input,
                                                   TerminalSize terminal = {})
    {
        std::istringstream in(input);
        // Clears what an earlier Ask in the same test printed, so the checks see the latest prompt
        // alone.
        output.str("");
        return AskForPlates(offered, folder.path().string(), in, output, terminal);
    }

    testsupport::TempFolder folder;
    std::ostringstream output;
};

TEST(PlatePrompt, SelectionNamesPlatesByNumberRangeOrAll)
{
    EXPECT_EQ(ParsePlateSelection("1 5", kPlates), (Plates{"Cyan", "Tarn Orange"}));
    EXPECT_EQ(ParsePlateSelection("5,1", kPlates), (Plates{"Cyan", "Tarn Orange"}));  // in the dialog's order
    EXPECT_EQ(ParsePlateSelection("2-4 2", kPlates), (Plates{"Magenta", "Yellow", "Black"}));
    EXPECT_EQ(ParsePlateSelection(" all ", kPlates), kPlates);
    // 0 and 6 lie outside 1 to 5, 3-2 runs backwards and 1-9 ends past the last plate. Names are
    // not accepted in place of numbers. One unusable part refuses the whole reply, as with 1-9,
    // whose start is in range.
    for (const char* unusable : {"", "0", "6", "3-2", "1-9", "cyan", "1.5", "-", "99999"})
        EXPECT_FALSE(ParsePlateSelection(unusable, kPlates)) << unusable;
}

TEST_F(PlatePromptTest, AsksAgainAfterAnUnusableReply)
{
    const std::filesystem::path plates = folder.MakeFolder("plates");
    const auto answer = Ask(kPlates, "7\n2 3\n" + plates.string() + "\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->chosen, (Plates{"Magenta", "Yellow"}));
    EXPECT_EQ(answer->outputFolder, plates.string());
    EXPECT_NE(output.str().find("  5  Tarn Orange\n"), std::string::npos);
    EXPECT_NE(output.str().find("Please give numbers from 1 to 5."), std::string::npos);
}

TEST_F(PlatePromptTest, EmptyFolderReplyTakesTheDefault)
{
    const auto answer = Ask(kPlates, "all\n\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outputFolder, folder.path().string());
}

TEST_F(PlatePromptTest, EmptyReplyOrEndOfInputCancels)
{
    // The input ends at a different point in each case: after an empty reply, at once, at the
    // folder question, and after a wrong folder. The last shows that asking again stops at the end
    // of input instead of going on forever.
    for (const char* input : {"\n", "", "1\n", "1\nno such folder\n"})
        EXPECT_FALSE(Ask(kPlates, input)) << input;
}

// Numbers are right-aligned, so that every name starts in one column.
TEST_F(PlatePromptTest, NamesStayInOneColumnPastTheNinthPlate)
{
    for (const std::size_t count : {std::size_t{12}, std::size_t{105}}) {
        Ask(NumberedPlates(count), "\n");
        const std::vector<std::string> lines = Lines(output.str());
        std::set<std::size_t> nameColumns;
        for (const std::string& line : lines)
            if (const auto name = line.find("Spot "); name != std::string::npos)
                nameColumns.insert(name);
        EXPECT_EQ(nameColumns.size(), 1u) << output.str();
        EXPECT_EQ(NumbersShown(lines).size(), count);
    }
}

struct TallList {
    const char* name;
    std::size_t plates;
    std::size_t nameLength;
    TerminalSize terminal;
    bool paged;
    int secondShown;  // the number shown after 1, in the first line or below it
};

// GoogleTest finds this function through its argument's type and names the parameter in messages
// by it, instead of dumping the bytes of the struct.
void PrintTo(const TallList& list, std::ostream* out) { *out << list.name; }

class TallListTest : public PlatePromptTest, public ::testing::WithParamInterface<TallList> { };

// A list taller than the terminal goes into columns; when even these do not
// fit, into pages the user steps through with Enter. Either way every plate
// is shown once, in order down the columns, and no page is wider or taller
// than the terminal.
TEST_P(TallListTest, EveryPlateIsShownOnceWithinTheTerminal)
{
    const TallList& list = GetParam();
    // The name's length is met with a number of two digits: 14 gives 11 letters, a hyphen and
    // "34". Plates 1 to 9 are one character shorter and those from 100 one longer.
    Plates offered = NumberedPlates(list.plates, std::string(list.nameLength - 3, 'x') + "-");
    // As many Enters as plates are enough to step through the pages, even with one plate to a
    // page, and then to cancel.
    Ask(offered, std::string(list.plates, '\n'), list.terminal);

    const std::string pagerLine = "-- plates ";
    std::vector<std::vector<std::string>> pages(1);
    for (std::string line : Lines(output.str())) {
        if (const auto pager = line.find(pagerLine); pager != std::string::npos) {
            // The reader's Enter is not echoed into `output`, so the next page starts on the
            // pager's own line. Cutting up to and including the second "--" leaves the page's
            // first line, which must be stored in the new page and not in the old one.
            line.erase(0, line.find("--", pager + pagerLine.size()) + 2);  // the reply's line goes on after it
            pages.emplace_back();
        }
        if (line.find("Plates to write") != std::string::npos)
            break;
        pages.back().push_back(line);
    }
    EXPECT_EQ(pages.size() > 1, list.paged) << output.str();
    std::vector<int> shown;
    for (const std::vector<std::string>& page : pages) {
        // The 1 is for the line below the list, the pager's or the question, which has to fit on
        // the screen too. Widths are compared in bytes, which equal cells as these names are
        // ASCII.
        EXPECT_LE(page.size() + 1, list.terminal.rows) << output.str();
        for (const std::string& line : page)
            EXPECT_LE(line.size(), list.terminal.columns) << line;
        const std::vector<int> numbers = NumbersShown(page);
        shown.insert(shown.end(), numbers.begin(), numbers.end());
    }
    std::vector<int> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(list.plates);
    for (std::size_t i = 0; i < list.plates; ++i)
        expected[i] = static_cast<int>(i + 1);
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(shown[1], list.secondShown) << "down the columns: " << output.str();
}

// A screen gives up one row to the heading and one to the pager or the question. With 24 rows, 300
// plates go 22 to a column, so 23 stands beside 1; with 4 rows just two fit and 3 stands beside 1.
// The 34 plates split into two columns of 17, which puts 18 in the first line. The last argument
// turns the names into parts of test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, TallListTest,
                         ::testing::Values(TallList{"fitsInOneColumn", 20, 14, {80, 24}, false, 2},
                                           TallList{"thirtyFourSpotColoursInTwoColumns", 34, 14, {80, 24}, false, 18},
                                           TallList{"threeHundredInPagesOfColumns", 300, 14, {80, 24}, true, 23},
                                           TallList{"longNamesInPagesOfOneColumn", 40, 60, {80, 24}, true, 2},
                                           TallList{"aTinyTerminal", 7, 10, {30, 4}, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlatePromptTest, PlatesCanBeChosenWhileTheListIsPaged)
{
    const Plates offered = NumberedPlates(300);
    const TerminalSize terminal{80, 24};

    // Enter turns the first page, "7 250" is typed at the next pager line, and the last empty line
    // takes the default folder. Plate 250 is accepted although its page has not been shown yet.
    const auto answer = Ask(offered, "\n7 250\n\n", terminal);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->chosen, (Plates{"Spot 7", "Spot 250"}));
    EXPECT_EQ(output.str().find("Spot 250"), std::string::npos) << "the rest of the list is left out";
    EXPECT_EQ(output.str().find("Plates to write"), std::string::npos);

    EXPECT_FALSE(Ask(offered, "\n", terminal)) << "the input ends while the list is paged";
}

// Names of wide characters take two cells each; the columns are measured in cells.
TEST_F(PlatePromptTest, ColumnsLineUpForJapaneseNames)
{
    const Plates offered = {"特色 金赤", "Cyan", "特色 藍", "Magenta", "DIC 156", "特色 うぐいす色"};
    Ask(offered, "\n", TerminalSize{60, 5});
    // The widest name takes 4 + 1 + 10 = 15 cells and sets the column. The first name has 9 cells
    // and is followed by 8 spaces, Cyan has 4 and is followed by 13: both make 17, the column and
    // the two spaces before the next number.
    EXPECT_EQ(output.str(), "Plates of this document:\n"
                            "  1  特色 金赤        4  Magenta\n"
                            "  2  Cyan             5  DIC 156\n"
                            "  3  特色 藍          6  特色 うぐいす色\n"
                            "Plates to write (numbers such as 1 3 or 2-4, or all; empty to cancel): ");
}

TEST_F(PlatePromptTest, AFolderThatIsNotThereIsAskedForAgain)
{
    const std::filesystem::path out = folder.MakeFolder("out");
    const std::filesystem::path file = folder.Write("plain.txt");
    // Tries a missing folder, then a file, then a folder that is there. The last is typed with
    // "/./" at its end, and the answer must be the plain path without it.
    const auto answer = Ask(kPlates, "1\n" + (folder.path() / "missing").string() + "\n" + file.string() + "\n" +
                                         out.string() + "/./\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outputFolder, out.string());
    EXPECT_NE(output.str().find("No such folder: " + (folder.path() / "missing").string() + "\n"), std::string::npos);
    EXPECT_NE(output.str().find("Not a folder: " + file.string() + "\n"), std::string::npos);
}

TEST_F(PlatePromptTest, ThePlateDialogsWorkingFolderIsAskedForAgain)
{
    const std::filesystem::path out = folder.MakeFolder("out");
    const std::filesystem::path inside = folder.MakeFolder("cache/Tarnwick/work/plates");
    testsupport::SetVariable("XDG_CACHE_HOME", (folder.path() / "cache").string());
    const auto answer = Ask(kPlates, "1\n" + inside.string() + "\n" + out.string() + "\n");
    // Unset before the first ASSERT, which could leave the test early and let the variable reach
    // the tests that follow.
    testsupport::UnsetVariable("XDG_CACHE_HOME");
    ASSERT_TRUE(answer) << output.str();
    EXPECT_EQ(answer->outputFolder, out.string());
    EXPECT_NE(output.str().find("Not this folder: the output folder " + inside.string() +
                                " lies in the plate dialog's working folder"),
              std::string::npos)
        << output.str();
}

// The test process's HOME for one test.
class HomeFolderSetting {
public:
    explicit HomeFolderSetting(const std::filesystem::path& home)
    {
        // The value is copied into a string because the pointer from getenv may no longer hold
        // once HOME is changed. If HOME was not set, saved_ stays empty and the destructor removes
        // the variable again.
        if (const char* saved = std::getenv("HOME"))
            saved_ = saved;
        testsupport::SetVariable("HOME", home.string());
    }
    ~HomeFolderSetting()
    {
        if (saved_)
            testsupport::SetVariable("HOME", *saved_);
        else
            testsupport::UnsetVariable("HOME");
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(PlatePromptTest, AFolderBeginningWithTildeLiesInTheHomeFolder)
{
    const testsupport::TempFolder home;
    home.MakeFolder("plates/flyer");
    // Declared after `home`, so it is destroyed first and HOME is restored before the folder it
    // points to is removed.
    const HomeFolderSetting setting(home.path());
    // Only a leading "~" stands for the home folder.
    const std::filesystem::path tildeInside = folder.MakeFolder("~/x~");
    struct Case {
        std::string reply;
        std::filesystem::path expected;
    };
    for (const Case& folderCase :
         {Case{"~", home.path()}, Case{"~/plates/flyer", home.path() / "plates/flyer"},
          Case{"  ~/plates/", home.path() / "plates"}, Case{tildeInside.string(), tildeInside}}) {
        const auto answer = Ask(kPlates, "1\n" + folderCase.reply + "\n");
        ASSERT_TRUE(answer) << folderCase.reply << "\n" << output.str();
        EXPECT_EQ(answer->outputFolder, folderCase.expected.string()) << folderCase.reply;
    }
}

struct TerminalRun {
    int status = -1;
    std::string terminal;  // what the terminal showed: the prompt and the replies' echo
    std::string standardOutput;
};

// Runs tarnwick in `home` with standard input and standard error on a
// terminal of `size` rows and columns and standard output on a pipe, types
// `input` and collects everything until the program ends. No display, the
// user's settings left out.
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, const std::string& input, TerminalSize size,
                          const std::filesystem::path& home)
{
    std::vector<std::string> environment = {"HOME=" + home.string(), "LANG=C.UTF-8", "TARNWICK_HOST_SETTINGS="};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        // These are dropped because the list already holds its own HOME, LANG and settings entry,
        // LC_ALL would override LANG, and COLUMNS and LINES could contradict the window size set
        // below.
        if (name != "DISPLAY" && name != "HOME" && name != "LANG" && name != "LC_ALL" && name != "COLUMNS" &&
            name != "LINES" && name != "TARNWICK_HOST_SETTINGS")
            environment.emplace_back(entry);
    }
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::vector<std::string> argumentStrings = {TARNWICK_PROGRAM};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argumentPointers;
    for (std::string& argument : argumentStrings)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);

    TerminalRun run;
    int outputPipe[2];
    // With O_CLOEXEC the pipe's own descriptors close when the program is started. The copy that
    // dup2 makes as standard output does not inherit the flag and stays open.
    if (::pipe2(outputPipe, O_CLOEXEC) != 0)
        return run;
    winsize window{};
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_col = static_cast<unsigned short>(size.columns);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &window);
    // The child has all three standard streams on the terminal, and dup2 then moves standard
    // output to the pipe. The argument and environment arrays were built before the fork, so
    // little is left to do here. _exit ends a child that could not start the program without
    // running the test process's own exit handlers.
    if (child == 0) {
        ::dup2(outputPipe[1], STDOUT_FILENO);
        if (::chdir(home.c_str()) == 0)
            ::execve(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
    ::close(outputPipe[1]);
    // The parent's writing end had to be closed by now: as long as it was open, reading the pipe
    // would never come to an end.
    if (child < 0) {
        ::close(outputPipe[0]);
        return run;
    }
    // The terminal keeps what is typed ahead until the program reads it.
    if (::write(terminal, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        ADD_FAILURE() << "the replies could not be typed";
    pollfd sources[2] = {{terminal, POLLIN, 0}, {outputPipe[0], POLLIN, 0}};
    std::string* received[2] = {&run.terminal, &run.standardOutput};
    // Counts the sources still open. Both are read in turn, so the program cannot block on a full
    // pipe while the terminal is being waited for. A minute without any output ends the loop. A
    // finished source gets the descriptor -1, which poll skips.
    for (int open = 2; open > 0;) {
        if (::poll(sources, 2, 60000) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (sources[i].fd < 0 || sources[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t count = ::read(sources[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                received[i]->append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            ::close(sources[i].fd);  // the end, or EIO once the program has closed its terminal
            sources[i].fd = -1;
            --open;
        }
    }
    // Reached with open sources after a timeout. Closing the terminal's side hangs it up, which by
    // default ends a program still waiting on it, so that waitpid can return.
    for (const pollfd& source : sources)
        if (source.fd >= 0)
            ::close(source.fd);
    int status = 0;
    // A program ended by a signal has no exit status, and run.status then keeps its -1.
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// The program as a user meets the prompt: the list in columns on a low
// terminal, a folder under "~" and a mistyped one asked for again.
TEST(PlatePromptInTheProgram, AsksOnTheTerminalUntilTheFolderIsThere)
{
    const testsupport::TempFolder home;
    const std::filesystem::path out = home.MakeFolder("plates");

    const TerminalRun run = RunOnTerminal({"separate", TARNWICK_SAMPLE, "--resolution", "36"}, "2\n~/plate\n~/plates\n",
                                          TerminalSize{80, 6}, home.path());

    EXPECT_EQ(run.status, 0) << run.terminal;
    // The terminal turns each line feed into a carriage return and a line feed, hence "\r\n". Six
    // plates with heading and question would need 8 rows; on 6 they stand in columns of three,
    // with 4 beside 1.
    EXPECT_NE(run.terminal.find("  1  Cyan         4  Black\r\n"), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find("No such folder: " + (home.path() / "plate").string() + "\r\n"), std::string::npos)
        << run.terminal;
    EXPECT_EQ(run.standardOutput.find("Plates of this document"), std::string::npos) << run.standardOutput;
    EXPECT_EQ(testsupport::ListFiles(out),
              (std::vector<std::string>{"Flyer_0001_Magenta.pdf", "Flyer_0002_Magenta.pdf"}));
}

}  // namespace
