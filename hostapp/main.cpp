// tarnwick: the host program. See UsageText() or `tarnwick --help`.

#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>

#include "hostapp/CommandLine.h"
#include "hostapp/HostProgram.h"
#include "hostapp/Interruption.h"
#include "hostapp/Password.h"
#include "hostapp/ReportFile.h"

namespace {

std::filesystem::path ProgramPath(const char* argv0)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        self = std::filesystem::absolute(argv0, error);
    return self;
}

// Whether standard output is a pipe or socket that its reader has closed.
bool ReaderHasGone()
{
    pollfd output{STDOUT_FILENO, 0, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}

// The run's status, unless what it wrote on its standard output did not
// reach it: then a failure, said on standard error. A reader that went away
// (`| head -1`) took what it wanted; the run, whose files are all written by
// the time it prints, has not failed.
int StatusWithOutputWritten(int status)
{
    errno = 0;
    std::cout.flush();
    const int error = errno;
    if (std::cout || error == EPIPE || ReaderHasGone())
        return status;
    std::cerr << "tarnwick: the standard output cannot be written"
              << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
    return status == hostapp::kExitSuccess ? hostapp::kExitFailure : status;
}

}  // namespace

int main(int argc, char** argv)
{
    hostapp::Password::HandOverFromEnvironment(argv);
    // Every page renders and compresses its plates in blocks of megabytes;
    // freed, they stay in the heap for the next page instead of going back
    // to the system and faulting in again, page after page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // With an arena of its own for every worker thread, each arena kept the
    // most its worker ever held, and a run's memory grew with its pages and
    // its cores. The workers allocate in blocks, so a few arenas shared cost
    // them no time.
    mallopt(M_ARENA_MAX, 4);
    // Before any thread starts: SIGINT, SIGTERM and SIGHUP wait for the run's
    // watcher, and a closed output is an error to report, not the end.
    hostapp::Interruption::BlockSignals();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<std::string> reportFile;
    const auto parsed = hostapp::ParseCommandLine(arguments, &reportFile);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        if (!problem->empty())
            std::cerr << "tarnwick: " << *problem << "\n";
        std::cerr << hostapp::kTryHelp << "\n";
        if (reportFile)
            hostapp::WriteRefusalReport(
                *reportFile, problem->empty() ? "the command line cannot be used (see tarnwick --help)" : *problem,
                std::cout, std::cerr);
        return hostapp::kExitUsage;
    }
    const hostapp::CommandLine& line = std::get<hostapp::CommandLine>(parsed);
    if (line.command == hostapp::CommandLine::Command::Help) {
        std::cout << hostapp::UsageText();
        return StatusWithOutputWritten(hostapp::kExitSuccess);
    }
    if (line.command == hostapp::CommandLine::Command::Version) {
        std::cout << hostapp::VersionText();
        return StatusWithOutputWritten(hostapp::kExitSuccess);
    }
    try {
        return StatusWithOutputWritten(hostapp::RunProgram(
            line, hostapp::ProgramPaths::BesideProgram(ProgramPath(argv[0])), std::cout, std::cerr));
    } catch (const std::exception& failure) {
        std::cerr << "tarnwick: " << failure.what() << "\n";
        return hostapp::kExitFailure;
    }
}
