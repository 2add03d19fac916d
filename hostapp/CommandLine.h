// The command line of the host program `tarnwick`, read the way GNU
// getopt_long reads one: options anywhere among the arguments, long options
// abbreviated to any unambiguous prefix, "--out=DIR" or "--out DIR",
// "-o DIR", "-oDIR", "-q", and "--" ending the options.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "hostapp/PageRange.h"
#include "realhost/HostSettings.h"

namespace hostapp {

struct CommandLine {
    enum class Command { Separate, Inks, Proof, Check, Watch, Help, Version };
    Command command = Command::Help;
    std::string file;                                       // the PDF document, the first of `files`; watch: the folder
    std::vector<std::string> files;                         // separate: every document, in the order given
    std::vector<std::string> plates;                        // --plates, in the order given, in the terminal's encoding
    std::optional<std::string> outputFolder;                // --out
    std::optional<int> resolution;                          // --resolution
    std::optional<realhost::RenderMode> render;             // --render
    std::optional<std::set<realhost::PrinterMark>> marks;   // --marks
    std::optional<double> slug;                             // --slug
    std::optional<realhost::PlateMirror> mirror;            // --mirror
    std::optional<double> screen;                           // --screen; 0 for none
    bool negative = false;                                  // --negative
    std::optional<std::string> reportFile;                  // --report; "-" for standard output
    std::optional<PageRange> pageRange;                     // --page-range
    std::optional<std::string> passwordFile;                // --password-file
    bool gui = false;                                       // --gui
    std::optional<int> jobs;                                // --jobs
    bool quiet = false;                                     // --quiet
    bool pages = false;                                     // --pages (inks)
    bool json = false;                                      // --json (inks, check)
    bool proof = false;                                     // --proof (separate)
    bool stopOnError = false;                               // --stop-on-error (separate)
    std::optional<std::set<realhost::FindingKind>> failOn;  // --fail-on (separate, check)
    std::optional<std::string> doneFolder;                  // --done (watch)
    std::optional<std::string> failedFolder;                // --failed (watch)
    // watch: the options each document's `separate` takes, as given.
    std::vector<std::string> separateOptions;
};

// The parsed command line, or the reason it cannot be used: one line, or
// nothing when getopt_long has already said it on standard error. The file
// of --report goes into `refusedLineReport` as soon as it is read, so that
// a line refused after it still has its report.
std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string>& arguments,
                                                        std::optional<std::string>* refusedLineReport = nullptr);

// The text of `tarnwick --help`.
const char* UsageText();

// The text of `tarnwick --version`.
std::string VersionText();

// The line after a usage error.
inline constexpr const char* kTryHelp = "Try 'tarnwick --help' for more information.";

}  // namespace hostapp
