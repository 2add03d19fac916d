// Everything tarnwick reads besides the document, given as an attacker or a
// careless script would give it: FIFOs nobody writes, devices that never
// end, folders, files far too large, names that hold devices or links. Each
// ends at once with one line that says why, and writes nothing outside the
// output folder. A guard (a time-out and, where no sanitizer reserves its
// own address space, an address-space limit) turns a hang or a runaway
// into a failure instead of a test that never ends.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ReadFile;
using testsupport::TempFolder;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers by these macros and Clang through __has_feature, so one question
// takes two tests.
constexpr bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The inner #if is kept apart from the #elif because a compiler without __has_feature could not
// parse the call in one joint condition.
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif
#else
// A compiler that offers neither way of asking counts as unsanitized, so the limit applies.
constexpr bool kAddressSpaceLimited = true;
#endif

// Far more than any of these runs takes: 2 s and some hundred megabytes.
constexpr int kGuardSeconds = 60;
constexpr int kGuardMegabytes = 4096;

// tarnwick run under the guard; a run the guard ends has status 137.
Outcome GuardedTarnwick(const std::string& arguments, const TempFolder& home, const std::string& environment)
{
    // SIGKILL cannot be caught or ignored, so a run stuck in its own signal handling ends too.
    // timeout then reports 128 + 9 = 137, which differs from the statuses these tests expect.
    std::string guard = "timeout -s KILL " + std::to_string(kGuardSeconds);
    // prlimit stands in front of timeout because the limit passes on to the processes started
    // under it, tarnwick among them. The shift turns megabytes into bytes: 4096 << 20 is
    // 4,294,967,296, one more than 32 bits hold, hence the wider type.
    if (kAddressSpaceLimited)
        guard = "prlimit --as=" + std::to_string(std::uintmax_t{kGuardMegabytes} << 20) + " " + guard;
    return Tarnwick(arguments, home, environment, guard);
}

// Every file below `folder` but those below `leftOut`, with its size: what a
// run may not change.
std::map<std::string, std::uintmax_t> FilesBelow(const std::filesystem::path& folder,
                                                 const std::filesystem::path& leftOut)
{
    std::map<std::string, std::uintmax_t> files;
    // The iterator is written out instead of a range-for because leaving a folder out needs
    // disable_recursion_pending on the iterator itself.
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        // Paths are compared as text, so `leftOut` has to be built from the same `folder` value to
        // match. The folder itself stays out of the map along with what is in it.
        if (it->path() == leftOut) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code error;
        // Links, FIFOs and folders count as size 0, so for them the map only records that the name
        // is there. is_regular_file follows links, which is why is_symlink is asked as well. The
        // error codes keep an entry that cannot be examined from throwing.
        const auto size = it->is_regular_file(error) && !it->is_symlink(error) ? it->file_size(error) : 0;
        files[it->path().lexically_relative(folder).string()] = size;
    }
    return files;
}

// Gives each test a fresh home folder with the awkward inputs already in it. The cases refer to
// them by bare names such as fifo or large.conf, so renaming one here means changing the tables
// and the expected messages below.
class HostileInputTest : public ::testing::Test {
protected:
    HostileInputTest()
    {
        // Nobody ever opens the other end, so a plain blocking open for reading would wait here
        // for good.
        mkfifo((home.path() / "fifo").c_str(), 0600);
        home.MakeFolder("folder");
        std::filesystem::copy_file(kSample, home.path() / "Flyer.pdf");
        // Larger than any settings file: a megabyte and a little more of
        // lines that each could be used.
        std::string large;
        // A line has 17 characters, so the loop stops after 61,681 of them at 1,048,577 bytes, one
        // byte past 1 MB.
        while (large.size() <= (std::size_t{1} << 20))
            large += "resolution = 300\n";
        home.Write("large.conf", large);
        std::string junk;
        for (int i = 0; i < 25; ++i)
            junk += "junk " + std::to_string(i) + "\n";
        home.Write("junk.conf", junk);
        // Past the 64 MB of a profile, without taking the disk's room.
        std::ofstream(home.path() / "huge.icc").close();
        // resize_file needs an existing file, so the stream above creates an empty one and closes
        // it first. The result is 64 MB plus one byte, the smallest size past the bound.
        std::filesystem::resize_file(home.path() / "huge.icc", (std::uintmax_t{64} << 20) + 1);
        home.Write("long-password", std::string(100000, 'a'));
        // The explicit length of 6 keeps the NUL and what follows it; without it the string would
        // end after "ab".
        home.Write("nul-password", std::string("ab\0cd\n", 6));
        home.Write("outside.json", "{\"kept\": true}\n");
        // The link's target is checked by content later, since a report written through the link
        // would land there.
        std::filesystem::create_symlink(home.path() / "outside.json", home.path() / "link.json");
    }

    // A settings file of `text` in the home folder, each of its own name;
    // the name for TARNWICK_HOST_SETTINGS.
    std::string Settings(const std::string& text)
    {
        // The count starts anew with each test's fixture, so a test's first settings file is
        // host1.conf, a name the last test expects in a message.
        const std::string name = "host" + std::to_string(++settingsFiles_) + ".conf";
        home.Write(name, text);
        return name;
    }

    TempFolder home;

private:
    int settingsFiles_ = 0;
};

TEST_F(HostileInputTest, EveryInputBesidesTheDocumentIsBoundedAndRefusedInOneLine)
{
    struct Case {
        std::string what;
        std::string environment;
        std::string arguments;  // after "separate Flyer.pdf -q --plates Cyan --out out"
        // Pieces of text that must all occur in standard error, in no particular order.
        std::vector<std::string> said;
    };
    // Settings writes its files while this table is built, so they exist before the first snapshot
    // of the home folder and do not show up as a change.
    const std::vector<Case> cases = {
        {"settings: a FIFO", "TARNWICK_HOST_SETTINGS=fifo", "", {"settings file fifo", "a FIFO, not a regular file"}},
        {"settings: an endless device",
         "TARNWICK_HOST_SETTINGS=/dev/zero",
         "",
         {"settings file /dev/zero", "a character device"}},
        {"settings: a folder", "TARNWICK_HOST_SETTINGS=folder", "", {"settings file folder", "a folder"}},
        {"settings: named but missing",
         "TARNWICK_HOST_SETTINGS=nosuch.conf",
         "",
         {"settings file nosuch.conf does not exist"}},
        {"settings: over the bound", "TARNWICK_HOST_SETTINGS=large.conf", "", {"large.conf", "larger than 1 MB"}},
        {"settings: many bad lines",
         "TARNWICK_HOST_SETTINGS=junk.conf",
         "",
         {"junk.conf: line 10: expected", "junk.conf: and 15 more lines that cannot be used"}},
        {"profile: an endless device",
         "TARNWICK_HOST_SETTINGS=" + Settings("working-cmyk-profile = /dev/zero\n"),
         "",
         {"profile \"/dev/zero\" cannot be read", "a character device"}},
        {"profile: random bytes without end",
         "TARNWICK_HOST_SETTINGS=" + Settings("default-rgb-profile = /dev/urandom\n"),
         "",
         {"profile \"/dev/urandom\" cannot be read"}},
        {"profile: a FIFO",
         "TARNWICK_HOST_SETTINGS=" + Settings("working-cmyk-profile = fifo\n"),
         "",
         {"profile \"fifo\" cannot be read", "a FIFO"}},
        {"profile: a folder",
         "TARNWICK_HOST_SETTINGS=" + Settings("default-rgb-profile = folder\n"),
         "",
         {"profile \"folder\" cannot be read", "a folder"}},
        {"profile: over the bound",
         "TARNWICK_HOST_SETTINGS=" + Settings("working-cmyk-profile = huge.icc\n"),
         "",
         {"profile \"huge.icc\" cannot be read", "larger than 64 MB"}},
        {"profile: a CMYK profile as the default RGB",
         "TARNWICK_HOST_SETTINGS=" +
             Settings("default-rgb-profile = /usr/share/color/icc/ghostscript/default_cmyk.icc\n"),
         "",
         {"The default RGB profile \"/usr/share/color/icc/ghostscript/default_cmyk.icc\" cannot be used: it is not a "
          "readable RGB ICC profile."}},
        {"profile: an RGB profile as the working CMYK",
         "TARNWICK_HOST_SETTINGS=" +
             Settings("working-cmyk-profile = /usr/share/color/icc/ghostscript/default_rgb.icc\n"),
         "",
         {"The working CMYK profile \"/usr/share/color/icc/ghostscript/default_rgb.icc\" cannot be used"}},
        {"password file: a FIFO", "", "--password-file fifo", {"password file fifo", "a FIFO"}},
        {"password file: an endless device",
         "",
         "--password-file /dev/zero",
         {"password file /dev/zero", "a character device"}},
        {"password file: no line end",
         "",
         "--password-file long-password",
         {"password file long-password", "no line end within its first 4 KB"}},
        {"password file: a NUL in the line", "", "--password-file nul-password", {"nul-password", "NUL"}},
        {"report: a FIFO", "", "--report fifo", {"report fifo", "a FIFO, not a regular file"}},
        {"report: a link", "", "--report link.json", {"report link.json", "a symbolic link, not a regular file"}},
        {"report: a device", "", "--report /dev/null", {"report /dev/null", "a character device"}},
        {"report: a folder", "", "--report folder", {"report folder", "a folder, not a regular file"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // A new output folder for each case keeps a plate left by one from being blamed on the
        // next.
        std::filesystem::remove_all(home.path() / "out");
        home.MakeFolder("out");
        // Taken after the inputs and the output folder are in place, so a difference afterwards
        // comes from the run.
        const auto before = FilesBelow(home.path(), home.path() / "out");
        const Outcome outcome = GuardedTarnwick("separate Flyer.pdf -q --plates Cyan --out out " + testCase.arguments,
                                                home, testCase.environment);
        // Status 2 is the refusal; a run that hung and was killed by the guard would show 137 and
        // fail here.
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        for (const std::string& words : testCase.said)
            EXPECT_NE(outcome.err.find(words), std::string::npos) << outcome.err;
        // One line for each problem, the first ten problems of a file at most.
        EXPECT_LE(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 11) << outcome.err;
        EXPECT_EQ(FilesBelow(home.path(), home.path() / "out"), before);
        EXPECT_TRUE(std::filesystem::is_empty(home.path() / "out"));
    }
    // The snapshots compare names and sizes only, so a rewrite of equal length behind link.json is
    // caught by reading the target.
    EXPECT_EQ(ReadFile(home.path() / "outside.json"), "{\"kept\": true}\n");
    // A report moved into place by renaming could turn the device into a regular file where the
    // run has the rights for it, so its type is checked.
    struct stat device { };
    ASSERT_EQ(stat("/dev/null", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

TEST_F(HostileInputTest, OptionsThatWouldCostWithoutBoundAreBounded)
{
    // One group and 31,999 more of four characters make 127,999 characters, a little below the
    // 131,072 bytes that Linux with 4 KB pages allows a single argument. A larger count could fail
    // before tarnwick starts.
    std::string groups = "1-z";
    for (int i = 1; i < 32000; ++i)
        groups += ",1-z";
    struct Case {
        std::string what;
        std::string arguments;
        int status;
        std::string said;  // on standard error, once
    };
    // The expected text about --jobs breaks off before the number of cores, which differs between
    // machines. The first two cases must succeed despite their size; only the page that does not
    // exist is refused.
    const std::vector<Case> cases = {
        {"more jobs than cores", "--jobs 9999", 0, "tarnwick: --jobs 9999 is more than the "},
        {"thousands of groups", "--page-range " + groups, 0, ""},
        {"the page before the first", "--page-range r0", 2, "r0 out of range (the document has 2 pages)"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::filesystem::remove_all(home.path() / "out");
        home.MakeFolder("out");
        const Outcome outcome = GuardedTarnwick(
            "separate Flyer.pdf --plates Cyan --resolution 36 --out out " + testCase.arguments, home, "");
        EXPECT_EQ(outcome.status, testCase.status) << outcome.err;
        // A case without words checks the status alone.
        if (testCase.said.empty())
            continue;
        // The second search begins one character after the first hit, so it finds only a
        // repetition. If the first finds nothing, at + 1 wraps round to 0 and the second finds
        // nothing either, leaving one failure instead of two.
        const std::size_t at = outcome.err.find(testCase.said);
        EXPECT_NE(at, std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(testCase.said, at + 1), std::string::npos) << outcome.err;
    }
}

TEST_F(HostileInputTest, ADocumentNameTooLongForTheWorkingFolderIsSaidAsSuch)
{
    // The name has 204 characters, within the 255 bytes that common Linux file systems allow, so
    // copying the document works and only the longer path of the plate file is the problem.
    const std::string name = std::string(200, 'n') + ".pdf";
    std::filesystem::copy_file(kSample, home.path() / name);
    home.MakeFolder("out");
    home.MakeFolder("temporary");
    const Outcome outcome = GuardedTarnwick("separate " + name + " -q --plates Cyan --out out --report report.json",
                                            home, "TMPDIR=" + Quoted(home.path() / "temporary"));
    // Status 1, unlike the 2 of the refused options and settings: the run gets far enough to write
    // its report, which must name the problem too.
    EXPECT_EQ(outcome.status, 1);
    for (const std::string& words :
         {std::string("tarnwick: the plate file of Cyan on page 1 would be a path of "),
          "characters in the host's working folder " + (home.path() / "temporary").string(),
          std::string("give the document a shorter name, or set TMPDIR to a shorter folder")})
        EXPECT_NE(outcome.err.find(words), std::string::npos) << outcome.err;
    EXPECT_NE(ReadFile(home.path() / "report.json").find("would be a path of"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(home.path() / "out"));
}

// The processes `parent` started, by reading each process's parent.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the entries of processes have names made of digits alone; the rest of /proc is
        // passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadFile(entry.path() / "stat");
        // "pid (comm) state ppid ...": the name in parentheses may hold spaces.
        const std::size_t closing = stat.rfind(')');
        // A process may end between the listing and the reading, so text without the parenthesis
        // is skipped.
        if (closing == std::string::npos)
            continue;
        // For "12 (a b) S 7 ..." the stream starts after the parenthesis and yields the state S
        // and the parent 7. Only direct children match, not their own children.
        std::istringstream fields(stat.substr(closing + 1));
        char state = 0;
        pid_t ppid = 0;
        if (fields >> state >> ppid && ppid == parent)
            children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

TEST_F(HostileInputTest, APasswordInTheEnvironmentLeavesNoTraceInAnyEnvironmentBlock)
{
    // A page whose vector plate Ghostscript takes seconds to convert: the
    // program and its converter's process are both there to be read.
    std::string clips;
    for (int i = 0; i < 60000; ++i)
        clips += std::to_string(i % 50) + " " + std::to_string(i % 37) + " 100 100 re W n\n";
    home.Write("Clips.pdf", testsupport::SmallPdf({{clips + "0 0 0 1 k 10 10 50 50 re f\n", {}}}));
    home.MakeFolder("out");
    // Not run under the guard: the loop below has its own deadline, and the test relies on pid()
    // being the program whose children include the converter.
    RunningProgram run("separate Clips.pdf -q --plates Black --out out", home,
                       "TARNWICK_PASSWORD=Sesame-4711 TARNWICK_HOST_SETTINGS=" +
                           Settings("ps2pdf.DownsampleGrayImages = true\n"));
    std::vector<pid_t> processes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
    // Polls until a first child shows up; the slow conversion leaves time to read its environment
    // before it ends.
    while (std::chrono::steady_clock::now() < deadline) {
        processes = ChildrenOf(run.pid());
        if (!processes.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Added after the loop, so that two or more entries mean at least one child was seen.
    processes.push_back(run.pid());
    // The blocks are copied while the processes live, because their /proc entries go away with
    // them.
    std::vector<std::string> blocks;
    for (const pid_t process : processes)
        blocks.push_back(ReadFile("/proc/" + std::to_string(process) + "/environ"));
    // The program is ended and waited for before the first ASSERT, which would otherwise leave the
    // test with the program still running.
    run.Signal(SIGTERM);
    run.Wait();
    ASSERT_GE(processes.size(), 2u) << "no converter process was seen";
    // The kernel shows the block a process was started with, and unsetenv alone does not wipe the
    // text there. Looking for the value as well as the variable's name catches a block in which
    // only the name was overwritten.
    for (const std::string& block : blocks) {
        EXPECT_NE(block.find("HOME="), std::string::npos);  // the block was read
        EXPECT_EQ(block.find("TARNWICK_PASSWORD="), std::string::npos);
        EXPECT_EQ(block.find("Sesame"), std::string::npos);
    }
}

TEST_F(HostileInputTest, APlateNameHeldByAFifoIsNotReplaced)
{
    home.MakeFolder("out");
    // The FIFO takes the exact name this run would give its plate: document, four-digit page, ink.
    mkfifo((home.path() / "out" / "Flyer_0001_Cyan.pdf").c_str(), 0600);
    const Outcome outcome = GuardedTarnwick("separate Flyer.pdf -q --plates Cyan --resolution 36 --out out", home, "");
    // Any failure status will do, even the guard's; the message below tells a refusal from a hang.
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("Flyer_0001_Cyan.pdf\" is a FIFO, not a regular file: it is not replaced"),
              std::string::npos)
        << outcome.err;
    // lstat looks at the name itself, so a link to a FIFO would not pass for the original.
    struct stat plate { };
    ASSERT_EQ(lstat((home.path() / "out" / "Flyer_0001_Cyan.pdf").c_str(), &plate), 0);
    EXPECT_TRUE(S_ISFIFO(plate.st_mode));
}

TEST_F(HostileInputTest, AKeyGivenTwiceIsSaidOnceAndTheLastCounts)
{
    const Outcome outcome =
        GuardedTarnwick("inks Flyer.pdf", home,
                        "TARNWICK_HOST_SETTINGS=" + Settings("render = raster\nresolution = 72\nresolution = 96\n"
                                                             "resolution = 144\n"));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "tarnwick: host1.conf: line 3: resolution is given again (line 2); the last one counts\n");
}

}  // namespace
