// SIGINT, SIGTERM and SIGHUP in the middle of a run: everything the run made for
// itself goes, the files under their final names are whole and named, and
// the exit status tells which signal it was.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/hostapp/ProgramRun.h"

namespace {

using namespace hostapptest;
using testsupport::ListEntries;
using testsupport::ListFiles;
using testsupport::TempFolder;

// A forty-copy document of the sample's two pages: long enough to be cut short.
std::filesystem::path LongDocument(const TempFolder& home)
{
    const auto document = home.path() / "Long.pdf";
    // qpdf takes the same input as often as it is named, so the two pages of the sample come forty
    // times over and the document has 80 pages.
    std::string copies;
    for (int i = 0; i < 40; ++i)
        copies += " " + Quoted(kSample);
    // A fatal assertion cannot stand in a function that returns a value, so a failing qpdf is only
    // recorded here and the caller still gets the path.
    EXPECT_EQ(std::system(("qpdf --empty --pages" + copies + " -- " + Quoted(document)).c_str()), 0);
    return document;
}

// The files of `folder` under their final names: a file being made has a
// temporary name that starts with a dot.
std::vector<std::string> FinishedFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Dot names are skipped so that the waiting loops below count only what has already been given
    // its final name.
    for (const std::string& name : ListFiles(folder))
        if (!name.starts_with("."))
            names.push_back(name);
    return names;
}

// The signal goes out once two sheets are finished, which puts it in the middle of the run. What
// is left in the output folder is then held against the names listed on standard error.
TEST(TarnwickInterruption, ASignalWhileProofSheetsAreMadeLeavesOnlyWholeSheetsAndNamesThem)
{
    TempFolder home;
    TempFolder output;
    TempFolder temporary;
    const auto document = LongDocument(home);
    // The run gets a TMPDIR of its own, so whatever it leaves behind shows up there and nothing
    // from other processes does.
    RunningProgram run("proof " + Quoted(document) + " -o " + Quoted(output.path()), home,
                       "TMPDIR=" + temporary.path().string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // When the deadline passes first, the signal is sent all the same and the count below reports
    // the failure; the test cannot hang here.
    while (FinishedFiles(output.path()).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.Signal(SIGTERM);
    const Outcome outcome = run.Wait();

    // 128 plus the signal's number, as shells count it: SIGTERM is 15, hence 143.
    EXPECT_EQ(outcome.status, 143) << outcome.err;
    const std::vector<std::string> finished = ListFiles(output.path());  // a temporary file, too, would be here
    EXPECT_GE(finished.size(), 2u);
    // One sheet for each of the 80 pages would be 80 files, so a full folder means the signal came
    // to nothing.
    EXPECT_LT(finished.size(), 80u);  // it did stop
    for (const std::string& name : finished) {
        // The line breaks and the indent make this match a whole line of the list, not a name that
        // is part of a longer one or of some other message.
        EXPECT_NE(outcome.err.find("\n  " + name + "\n"), std::string::npos) << name << " is not named";
        EXPECT_TRUE(name.starts_with("Long_") && name.ends_with("_proof.png")) << name;
    }
    EXPECT_EQ(ListEntries(temporary.path()), std::vector<std::string>{});
}

// Three signals go through the same steps with separations in place of proof sheets. Only the exit
// status differs between them.
TEST(TarnwickInterruption, ASignalMidRunRemovesTheRunsOwnFilesAndNamesTheFinishedOnes)
{
    // The statuses are 128 plus the signal's number: SIGINT is 2, SIGTERM 15 and SIGHUP 1.
    for (const auto& [signal, status] :
         std::vector<std::pair<int, int>>{{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
        SCOPED_TRACE(status);
        // The folders belong to one round. Files left from the round before would satisfy the wait
        // below at once, and the signal would come too early.
        TempFolder home;
        TempFolder output;
        TempFolder temporary;
        const auto document = LongDocument(home);

        RunningProgram run("separate " + Quoted(document) + " --resolution 72 -o " + Quoted(output.path()), home,
                           "TMPDIR=" + temporary.path().string());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (FinishedFiles(output.path()).size() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        run.Signal(signal);
        const Outcome outcome = run.Wait();

        EXPECT_EQ(outcome.status, status) << outcome.err;
        EXPECT_EQ(outcome.out.find("Tarnlet"), std::string::npos) << outcome.out;  // no alert after the signal
        EXPECT_NE(outcome.err.find("tarnwick: interrupted"), std::string::npos) << outcome.err;
        const std::vector<std::string> finished = ListFiles(output.path());  // a temporary file, too, would be here
        EXPECT_GE(finished.size(), 3u);
        // The sample alone gives 11 files, as the last test of this group expects, so forty copies
        // run to the end would give 440.
        EXPECT_LT(finished.size(), 440u);  // it did stop
        for (const std::string& name : finished) {
            EXPECT_NE(outcome.err.find("\n  " + name + "\n"), std::string::npos) << name << " is not named";
            EXPECT_TRUE(name.starts_with("Long_")) << name;  // no half-written file under another name
        }
        // qpdf exits with 0 only when it finds neither errors nor warnings, so a file cut short
        // under its final name would show here.
        EXPECT_EQ(std::system(("qpdf --check " + Quoted(output.path() / finished.back()) + " >/dev/null").c_str()), 0);
        // Neither the host's folder nor the converter's scratch files stay.
        EXPECT_EQ(ListEntries(temporary.path()), std::vector<std::string>{});
    }
}

// Here the moment matters more than the count: the signal has to fall while a dot file exists. The
// slowed writes stretch that moment, and the loop watches for it.
TEST(TarnwickInterruption, SignalsWhileAFileIsBeingMadeLeaveNoPartOfIt)
{
    TempFolder home;
    TempFolder output;
    TempFolder temporary;
    const auto document = LongDocument(home);
    // Every file takes the better part of a second to reach the disk.
    RunningProgram run("separate " + Quoted(document) + " --resolution 72 -o " + Quoted(output.path()), home,
                       "TMPDIR=" + temporary.path().string() + " LD_PRELOAD=" + TARNWICK_SLOW_FSYNC +
                           " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"");
    // Reads the folder afresh at each call, since files change their names while the loop runs.
    auto temporaryFileThere = [&] {
        for (const std::string& name : ListEntries(output.path()))
            if (name.starts_with("."))
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for a second entry beside the dot file, because the checks at the end need at least
    // one finished file to look at.
    while ((ListEntries(output.path()).size() < 2 || !temporaryFileThere()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Looks once more after the loop: if no file is in the making now, whether by timeout or by
    // chance, the rest would prove nothing.
    ASSERT_TRUE(temporaryFileThere());
    // The impatient user's second Ctrl-C too.
    run.Signal(SIGINT);
    // Signals of one kind do not queue, so a second SIGINT sent while the first is pending would
    // merge with it. The pause lets the second arrive by itself, during the clean-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.Signal(SIGINT);
    const Outcome outcome = run.Wait();

    EXPECT_EQ(outcome.status, 130) << outcome.err;
    // Takes every name in the folder, dot names too, so that a leftover temporary file fails the
    // check for "Long_" below.
    const std::vector<std::string> left = ListEntries(output.path());
    ASSERT_FALSE(left.empty());
    for (const std::string& name : left) {
        EXPECT_TRUE(name.starts_with("Long_")) << name;
        EXPECT_NE(outcome.err.find("\n  " + name + "\n"), std::string::npos) << name << " is not named";
    }
    EXPECT_EQ(ListEntries(temporary.path()), std::vector<std::string>{});
}

// The process of `program` whose current folder is `folder`, or -1.
pid_t ProcessOf(const std::filesystem::path& program, const std::filesystem::path& folder)
{
    // The program runs below script(1), so fork does not give its number. Its executable picks it
    // out of /proc, and its current folder tells it from other runs of the same program.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        // For an entry that is no process, or one that may not be read, this gives an empty path,
        // which matches no program. The second call resets `error`, so the comparison is what
        // rules such entries out.
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", error);
        if (!error && exe == program && cwd == folder)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return -1;
}

// The run sits at its question with nothing typed and the input still open, so only the signal can
// end it.
TEST(TarnwickInterruption, ASignalWhileThePromptWaitsEndsTheRunAtOnce)
{
    TempFolder home;
    TempFolder temporary;
    const auto errors = home.path() / "errors.txt";
    // script(1) gives the prompt a terminal, and its input stays open.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    // Each exec replaces the process before it, so the number fork returns becomes that of script
    // itself. Its -e option hands on the exit status of the program. The inner command is quoted
    // as one word because script gives it to another shell, and its standard error goes to a file
    // the test can watch.
    const std::string command = "cd " + Quoted(home.path()) + " && exec env -u DISPLAY HOME=" + Quoted(home.path()) +
                                " TMPDIR=" + Quoted(temporary.path()) + " TARNWICK_HOST_SETTINGS= script -qec " +
                                ShellWord(Quoted(kProgram) + " separate " + Quoted(kSample) + " 2>" + Quoted(errors)) +
                                " /dev/null >/dev/null";
    const pid_t script = fork();
    if (script == 0) {
        dup2(input[0], STDIN_FILENO);
        // A copy of the writing end kept here would hold the pipe open even after the test closes
        // its own.
        close(input[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    close(input[0]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (testsupport::ReadFile(errors).find("Plates to write") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The links in /proc hold resolved paths, so the program's path has to be resolved as well.
    const pid_t program = ProcessOf(std::filesystem::canonical(kProgram), home.path());
    // This must stop the test: kill with -1 would signal every process the user is allowed to
    // signal.
    ASSERT_GT(program, 0) << testsupport::ReadFile(errors);
    const auto made = std::filesystem::directory_iterator(temporary.path());
    // Something has to be in the folder now, or finding it empty at the end would say nothing
    // about removal.
    ASSERT_NE(made, std::filesystem::directory_iterator());
    EXPECT_TRUE(made->path().filename().string().starts_with("tarnwick-host-"));  // the run's own folder
    // Only the program gets the signal; script must live on to report how it ended.
    kill(program, SIGINT);

    int status = 0;
    // The input is closed only after this wait, so the run cannot have ended because its input
    // did.
    waitpid(script, &status, 0);
    close(input[1]);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130);
    EXPECT_NE(
        testsupport::ReadFile(errors).find("tarnwick: interrupted; temporary files removed; no file was finished"),
        std::string::npos)
        << testsupport::ReadFile(errors);
    EXPECT_EQ(ListEntries(temporary.path()), std::vector<std::string>{});
}

// An interactive habit put to the test: bash breaks off a loop on Ctrl-C when the command it
// waited for died of SIGINT, but goes on when that command caught the signal and exited normally,
// even with 130.
TEST(TarnwickInterruption, CtrlCStopsTheShellLoopThatRunsIt)
{
    TempFolder home;
    TempFolder output;
    const auto document = LongDocument(home);
    const auto said = home.path() / "said.txt";
    // The echo after each round is the witness: it writes a line only if the shell went on after
    // the run.
    const std::string loop =
        "for i in 1 2; do " +
        ProgramCommand("separate " + Quoted(document) + " --resolution 72 -o " + Quoted(output.path()), home) +
        " 2>/dev/null; echo \"went on after $?\"; done";
    // The shell and the program in a process group of their own, as a
    // terminal's foreground job: Ctrl-C signals the whole group.
    const pid_t shell = fork();
    if (shell == 0) {
        setpgid(0, 0);
        const int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDOUT_FILENO);
        execl("/bin/bash", "bash", "-c", ("(" + loop + ")").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Set on both sides of the fork, since either process may run first and the group must exist
    // before the signal is sent to it.
    setpgid(shell, shell);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FinishedFiles(output.path()).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A negative number addresses the whole process group, so bash and the program both get the
    // signal.
    kill(-shell, SIGINT);
    int status = 0;
    waitpid(shell, &status, 0);

    // The shell itself must have died of the signal. An exit with status 130 would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(testsupport::ReadFile(said), "");
}

// The run is held up while it opens the display, before there is any dialog, and must still answer
// the signal and clean up.
TEST(TarnwickInterruption, ASignalWhileTheDisplayDoesNotAnswerEndsTheRun)
{
    if (!std::filesystem::exists(kProgram.parent_path() / "plug_ins" / "libTarnbridge.so"))
        GTEST_SKIP() << "the plate dialog is not built";
    // An X server that takes the connection and never answers it.
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at zero, which asks the system for a free one; getsockname then tells which
    // it was.
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing here calls accept. The system completes the connection by itself, so the client
    // believes it has reached a server.
    ASSERT_EQ(listen(server, 4), 0);
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Display N of an X server listens on TCP port 6000 + N, so port 40000 would be display 34000.
    const int display = ntohs(address.sin_port) - 6000;
    ASSERT_GT(display, 0);
    TempFolder home;
    TempFolder temporary;
    RunningProgram run("separate --gui " + Quoted(kSample), home,
                       "TMPDIR=" + temporary.path().string() + " DISPLAY=127.0.0.1:" + std::to_string(display));
    pollfd connection{server, POLLIN, 0};
    // A listening socket becomes readable when a connection waits on it, which shows that the run
    // has reached the display.
    ASSERT_EQ(poll(&connection, 1, 30000), 1);
    // Leaves the client time to get from connecting to waiting for the reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.Signal(SIGTERM);
    const Outcome outcome = run.Wait();
    // Closed only after the run has ended, because a dropped connection would end the client's
    // wait without the signal.
    close(server);

    EXPECT_EQ(outcome.status, 143) << outcome.err;
    EXPECT_NE(outcome.err.find("tarnwick: interrupted; temporary files removed; no file was finished"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(ListEntries(temporary.path()), std::vector<std::string>{});
}

// Writing to a pipe without a reader raises SIGPIPE or fails with EPIPE. Neither may turn a
// finished run into a failed one.
TEST(TarnwickInterruption, AReaderThatGoesAwayAfterTheRunIsNoFailureAndLeavesNothingBehind)
{
    TempFolder home;
    TempFolder output;
    TempFolder temporary;
    // The standard output a pipe nobody reads any more, as in `tarnwick ... | head -0`.
    int closed[2];
    ASSERT_EQ(pipe(closed), 0);
    // Closed before the fork, so no process holds a reading end and the very first write meets the
    // broken pipe.
    close(closed[0]);
    const auto errors = home.path() / "errors.txt";
    const pid_t program = fork();
    if (program == 0) {
        dup2(closed[1], STDOUT_FILENO);
        const std::string command = ProgramCommand("separate " + Quoted(kSample) + " -o " + Quoted(output.path()), home,
                                                   "TMPDIR=" + temporary.path().string()) +
                                    " 2>" + Quoted(errors);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(closed[1]);
    int status = 0;
    waitpid(program, &status, 0);

    // Every file is written before anything goes to standard output.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The lost reader must not be complained about either.
    EXPECT_EQ(testsupport::ReadFile(errors), "");
    EXPECT_EQ(FinishedFiles(output.path()).size(), 11u);
    EXPECT_EQ(ListEntries(temporary.path()), std::vector<std::string>{});
}

}  // namespace
