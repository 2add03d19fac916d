#include "hostapp/CommandLine.h"

#include "realhost/HostSettings.h"

namespace hostapp {

const char* UsageText()
{
    return "Usage:\n"
           "  tarnwick separate FILE.pdf [--plates NAME]... [--out DIR] [--resolution DPI] [--gui] [--quiet]\n"
           "  tarnwick inks FILE.pdf [--pages]\n"
           "  tarnwick --help\n"
           "\n"
           "separate  runs the Tarnlet command on the document: one PDF file per page and chosen\n"
           "          plate in the output folder, named <document>_<page>_<plate>.pdf.\n"
           "          --plates NAME   a plate to write (repeat for more); default: every plate\n"
           "          --out DIR       the output folder; default: the current folder\n"
           "          --resolution    dots per inch of the separations (36-2400; default 300)\n"
           "          --gui           choose plates and folder in the plate dialog\n"
           "          --quiet         no progress line\n"
           "          Without --plates and --out the plate dialog opens when there is a display,\n"
           "          else a numbered prompt on the terminal.\n"
           "inks      lists the plate names the command offers; with --pages, each page's inks.\n"
           "\n"
           "Exit status: 0 when the command reported success, 1 after a failure or a refusal,\n"
           "2 for usage errors and documents that cannot be read.\n"
           "Settings: $TARNWICK_HOST_SETTINGS, else ~/.config/tarnwick/host.conf (resolution,\n"
           "working-cmyk-profile, language, ps2pdf.<option>).\n";
}

std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    if (arguments.empty())
        return std::string("no command given");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h" || command == "help") {
        line.command = CommandLine::Command::Help;
        return line;
    }
    if (command == "separate")
        line.command = CommandLine::Command::Separate;
    else if (command == "inks")
        line.command = CommandLine::Command::Inks;
    else
        return "unknown command '" + command + "'";

    const bool separating = line.command == CommandLine::Command::Separate;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The option's value: the next argument.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            line.command = CommandLine::Command::Help;
            return line;
        } else if (separating && argument == "--plates") {
            auto name = value();
            if (!name || name->empty())
                return std::string("--plates needs a plate name");
            line.plates.push_back(*name);
        } else if (separating && argument == "--out") {
            auto folder = value();
            if (!folder || folder->empty())
                return std::string("--out needs a folder");
            line.outputFolder = *folder;
        } else if (separating && argument == "--resolution") {
            auto text = value();
            const bool digits = text && !text->empty() && text->size() <= 5 &&
                                text->find_first_not_of("0123456789") == std::string::npos;
            const int resolution = digits ? std::stoi(*text) : 0;
            if (resolution < realhost::HostSettings::kMinimumResolution ||
                resolution > realhost::HostSettings::kMaximumResolution)
                return std::string("--resolution takes whole dots per inch from 36 to 2400");
            line.resolution = resolution;
        } else if (separating && argument == "--gui") {
            line.gui = true;
        } else if (separating && argument == "--quiet") {
            line.quiet = true;
        } else if (!separating && argument == "--pages") {
            line.pages = true;
        } else if (argument.starts_with("-") && argument != "-") {
            return "unknown option '" + argument + "' for " + command;
        } else if (line.file.empty()) {
            line.file = argument;
        } else {
            return "more than one document given ('" + line.file + "', '" + argument + "')";
        }
    }
    if (line.file.empty())
        return command + " needs a PDF document";
    if (line.gui && (!line.plates.empty() || line.outputFolder))
        return std::string("--gui chooses plates and folder in the dialog: give it without --plates and --out");
    return line;
}

}  // namespace hostapp
