// tarnwick: the host program. See UsageText() or `tarnwick --help`.

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <iostream>

#include "hostapp/CommandLine.h"
#include "hostapp/HostProgram.h"
#include "hostapp/Interruption.h"

namespace {

std::filesystem::path ProgramPath(const char* argv0)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        self = std::filesystem::absolute(argv0, error);
    return self;
}

}  // namespace

int main(int argc, char** argv)
{
    // Every page renders and compresses its plates in blocks of megabytes;
    // freed, they stay in the heap for the next page instead of going back
    // to the system and faulting in again, page after page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // Before any thread starts: SIGINT and SIGTERM wait for the run's watcher.
    hostapp::Interruption::BlockSignals();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = hostapp::ParseCommandLine(arguments);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        std::cerr << "tarnwick: " << *problem << "\n" << hostapp::kTryHelp << "\n";
        return hostapp::kExitUsage;
    }
    const hostapp::CommandLine& line = std::get<hostapp::CommandLine>(parsed);
    if (line.command == hostapp::CommandLine::Command::Help) {
        std::cout << hostapp::UsageText();
        return hostapp::kExitSuccess;
    }
    if (line.command == hostapp::CommandLine::Command::Version) {
        std::cout << hostapp::VersionText();
        return hostapp::kExitSuccess;
    }
    try {
        return hostapp::RunProgram(line, hostapp::ProgramPaths::BesideProgram(ProgramPath(argv[0])), std::cout,
                                   std::cerr);
    } catch (const std::exception& failure) {
        std::cerr << "tarnwick: " << failure.what() << "\n";
        return hostapp::kExitFailure;
    }
}
