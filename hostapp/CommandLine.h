// The command line of the host program `tarnwick`.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hostapp {

struct CommandLine {
    enum class Command { Separate, Inks, Help };
    Command command = Command::Help;
    std::string file;                   // the PDF document
    std::vector<std::string> plates;    // --plates, in the order given
    std::optional<std::string> outputFolder;  // --out
    std::optional<int> resolution;      // --resolution
    bool gui = false;                   // --gui
    bool quiet = false;                 // --quiet
    bool pages = false;                 // --pages (inks)
};

// The parsed command line, or the reason it cannot be used.
std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string>& arguments);

// The text of `tarnwick --help`.
const char* UsageText();

}  // namespace hostapp
