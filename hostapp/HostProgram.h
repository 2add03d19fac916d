// The host program: opens a PDF document in the real host as the active
// document, loads the plug-ins from the plug-in folder beside the program and
// runs the "Qvex:Tarnlet" command as a user's click would, printing the
// plug-in's alerts as they come.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "hostapp/CommandLine.h"

namespace hostapp {

// Exit statuses of `tarnwick`.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the command failed or refused, or the host could not run it
constexpr int kExitUsage = 2;    // usage errors and documents that cannot be read

struct ProgramPaths {
    std::filesystem::path dialogPlugIns;   // the plug-in with the plate dialog's bridge
    std::filesystem::path consolePlugIns;  // the plug-in with the console bridge
    std::filesystem::path alertWindow;     // the program that shows an alert as a window
    // Beside the program: <dir>/plug_ins, <dir>/plug_ins_console and <dir>/AlertWindow.exe.
    static ProgramPaths BesideProgram(const std::filesystem::path& program);
};

// Runs the command line; its exit status. The success alert, the summary
// and the listings go to `out`; failure alerts, the host's messages and
// every problem to `errors`. SIGINT, SIGTERM and SIGHUP end the run and
// the process, by that signal, with the run's temporary files removed
// (main() blocks them first, Interruption.h).
int RunProgram(const CommandLine& line, const ProgramPaths& paths, std::ostream& out, std::ostream& errors);

}  // namespace hostapp
