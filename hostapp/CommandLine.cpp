#include "hostapp/CommandLine.h"

#include <getopt.h>

#include <cstring>

#include "realhost/HostSettings.h"
#include "realhost/screen/ScreenChoice.h"

namespace hostapp {

const char* UsageText()
{
    return "Usage:\n"
           "  tarnwick separate FILE.pdf... [--plates NAME]... [--out DIR] [--page-range LIST]\n"
           "                             [--resolution DPI] [--render vector|raster|auto]\n"
           "                             [--marks LIST] [--slug POINTS] [--mirror[=DIRECTION]]\n"
           "                             [--screen LPI] [--negative]\n"
           "                             [--report FILE|-] [--password-file FILE] [--gui] [--proof]\n"
           "                             [--jobs N] [--stop-on-error] [--fail-on KINDS] [--quiet]\n"
           "  tarnwick check FILE.pdf [--page-range LIST] [--password-file FILE] [--json] [--fail-on KINDS]\n"
           "  tarnwick inks FILE.pdf [--pages] [--json] [--page-range LIST] [--password-file FILE]\n"
           "  tarnwick proof FILE.pdf [--out DIR] [--page-range LIST] [--password-file FILE]\n"
           "                          [--marks LIST] [--slug POINTS] [--mirror[=DIRECTION]]\n"
           "                          [--screen LPI] [--negative] [--quiet]\n"
           "  tarnwick watch IN --out OUT [--done DIR] [--failed DIR] [--jobs N] [separate's options]\n"
           "  tarnwick --help | --version\n"
           "\n"
           "separate  runs the Tarnlet command on the document: one PDF file per page and chosen\n"
           "          plate in the output folder, named <document>_<page>_<plate>.pdf, each the\n"
           "          plate in gray (black = full ink), in the page's own shapes or as a picture.\n"
           "          --plates NAME      a plate to write (repeat for more); default: every plate\n"
           "          -o, --out DIR      the output folder, made when missing; default: the current\n"
           "                             folder; {document} in it stands for each document's name\n"
           "          --page-range LIST  only these pages, as qpdf's page ranges: 3, 2-5, 1,4,9-,\n"
           "                             -3, z (the last), r2 (the second from the end),\n"
           "                             1-9,x4 (pages 1-9 but 4), 1-z:odd; files keep the\n"
           "                             document's page numbers\n"
           "          --resolution DPI   dots per inch of the separations (36-5080; default 300)\n"
           "          --render MODE      auto (default) or vector: vector plates that keep the page's\n"
           "                             paths, text and images on every page they can show exactly,\n"
           "                             raster plates elsewhere (a note says why); raster: every\n"
           "                             plate a picture at the resolution\n"
           "          --marks LIST       printer's marks in a slug around each plate: crop,\n"
           "                             registration, label, colour-bar, separated by commas, or\n"
           "                             all or none (default: setting marks, none)\n"
           "          --slug POINTS      the slug the plate grows by on each side for its marks\n"
           "                             (18-720 with marks; default: setting slug, 36)\n"
           "          --mirror[=DIRECTION]\n"
           "                             plates mirrored, emulsion side down: horizontal (alone),\n"
           "                             vertical or none (default: setting mirror, none)\n"
           "          --screen LPI       each plate a 1-bit halftone of LPI lines per inch at the\n"
           "                             resolution (at least twice the ruling), the ink's own angle\n"
           "                             (Cyan 15, Magenta 75, Yellow 0, Black 45, others 45 unless\n"
           "                             screen-angles names them), dots of screen-dot; none: contone\n"
           "                             (default: setting screen, none)\n"
           "          --negative         plates negative, the whole plate and its marks inverted\n"
           "                             (default: setting plate-polarity, positive)\n"
           "          --report FILE      a JSON report: each file's page, plate, ink coverage, blank,\n"
           "                             kind; '-' writes it on standard output, and the success\n"
           "                             message and the summary then go to standard error\n"
           "          --password-file FILE\n"
           "                             the password of a protected document: the file's first\n"
           "                             line ('-': standard input)\n"
           "          --gui              choose plates and folder in the plate dialog\n"
           "          --proof            a proof sheet of each page beside the plates (as proof)\n"
           "          --jobs N           pages separated at once, ahead of the plug-in (1: one at a\n"
           "                             time; default: one for each core the program may use)\n"
           "          --stop-on-error    of several documents, none after the first that fails\n"
           "          --fail-on KINDS    refuse the job, before any plate is written, when the check\n"
           "                             finds any of these kinds (as check; default: setting fail-on)\n"
           "          -q, --quiet        only errors and warnings: no progress line, success message or\n"
           "                             summary\n"
           "          Without --plates and --out the plate dialog opens when there is a display,\n"
           "          else a numbered prompt on the terminal. Several documents are separated\n"
           "          one after the other, a failing one not stopping the next; the exit status\n"
           "          is the worst of them, and --report holds one entry for each.\n"
           "check     the preflight: what the pages hold that a print shop checks, one finding a\n"
           "          line (page 3: image-resolution: ...); kinds: font-not-embedded, font-type3,\n"
           "          image-resolution, hairline, white-overprint, rich-black-text, colour-converted,\n"
           "          total-ink, spot-alias, raster-plates, transparency; --json prints them as JSON;\n"
           "          exit status 1 when a finding is of a kind of --fail-on (or setting fail-on).\n"
           "          separate checks the same way, says the warnings on standard error (also with\n"
           "          --quiet) and puts every finding into its report.\n"
           "inks      lists the plate names the command offers, each with its kind (process or\n"
           "          spot) and the colour it stands for; --pages adds each page's inks, --json\n"
           "          prints the same as JSON, with each ink's pages and coverage.\n"
           "proof     one PNG proof sheet per page in the output folder (default: the current\n"
           "          folder), <document>_<page>_proof.png: the page as its plates will print\n"
           "          beside a thumbnail of every plate, places above the total ink limit outlined;\n"
           "          --marks, --slug and --mirror as separate takes them, named on the sheet.\n"
           "          inks, check and proof take --page-range and --password-file as separate does.\n"
           "watch     the hot folder: separates each PDF file that arrives in IN, once it is\n"
           "          complete, into OUT/<document> (or --out with {document}), then moves it\n"
           "          with its JSON report into --done (default IN/done) or --failed (default\n"
           "          IN/failed); names starting with '.' are left alone. --jobs N documents at\n"
           "          once, each in a process of its own; --plates, --resolution, --render, --marks,\n"
           "          --slug, --mirror and --proof as separate takes them. SIGTERM or SIGINT: no new\n"
           "          job, the running ones stopped, their inputs left in IN.\n"
           "\n"
           "A protected document's password: --password-file, else $TARNWICK_PASSWORD, else asked\n"
           "on the terminal without echo; no option takes the password itself.\n"
           "\n"
           "Exit status: 0 when the command reported success, 1 after a failure or a refusal,\n"
           "2 for usage errors and documents that cannot be read (also a wrong password);\n"
           "interrupted by SIGINT, SIGTERM or SIGHUP it ends by that signal (130, 143, 129 in a\n"
           "shell). A reader of standard output that stops reading early is no failure.\n"
           "\n"
           "Settings:\n"
           "  host settings   $TARNWICK_HOST_SETTINGS, else $XDG_CONFIG_HOME/tarnwick/host.conf,\n"
           "                  else ~/.config/tarnwick/host.conf (resolution, render, working-cmyk-profile,\n"
           "                  default-rgb-profile, embedded-cmyk-profiles, plate-box, language,\n"
           "                  page-time-limit, memory-limit, total-ink-limit, read-ahead-memory,\n"
           "                  min-image-resolution, min-line-width, rich-black-text-size, fail-on,\n"
           "                  marks, slug, mirror, plate-polarity, screen, screen-angles,\n"
           "                  screen-dot, ink-alias, spot-to-process, ps2pdf.<option>)\n"
           "  ink names       bytes in the code page $TARNWICK_ANSI_CODEPAGE (an iconv name such\n"
           "                  as CP932), else the locale's character set\n"
           "  dialog folder   the plate dialog's working folder $XDG_CACHE_HOME/Tarnwick/work,\n"
           "                  else ~/.cache/Tarnwick/work, emptied by every dialog run: never an\n"
           "                  output folder\n"
           "\n"
           "The manual: man tarnwick.\n";
}

std::string VersionText() { return std::string("tarnwick ") + TARNWICK_VERSION + "\n"; }

namespace {

enum OptionId {
    kPlates = 256,
    kResolution,
    kRender,
    kReport,
    kGui,
    kPages,
    kJson,
    kProof,
    kVersion,
    kJobs,
    kPageRange,
    kPasswordFile,
    kStopOnError,
    kFailOn,
    kDone,
    kFailed,
    kMarks,
    kSlug,
    kMirror,
    kScreen,
    kNegative,
};

const option kOptions[] = {
    {"plates", required_argument, nullptr, kPlates},
    {"out", required_argument, nullptr, 'o'},
    {"resolution", required_argument, nullptr, kResolution},
    {"render", required_argument, nullptr, kRender},
    {"marks", required_argument, nullptr, kMarks},
    {"slug", required_argument, nullptr, kSlug},
    {"mirror", optional_argument, nullptr, kMirror},
    {"screen", required_argument, nullptr, kScreen},
    {"negative", no_argument, nullptr, kNegative},
    {"report", required_argument, nullptr, kReport},
    {"gui", no_argument, nullptr, kGui},
    {"jobs", required_argument, nullptr, kJobs},
    {"quiet", no_argument, nullptr, 'q'},
    {"pages", no_argument, nullptr, kPages},
    {"json", no_argument, nullptr, kJson},
    {"page-range", required_argument, nullptr, kPageRange},
    {"password-file", required_argument, nullptr, kPasswordFile},
    {"proof", no_argument, nullptr, kProof},
    {"stop-on-error", no_argument, nullptr, kStopOnError},
    {"fail-on", required_argument, nullptr, kFailOn},
    {"done", required_argument, nullptr, kDone},
    {"failed", required_argument, nullptr, kFailed},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Which command each option belongs to; null: every command.
const char* CommandOf(int id)
{
    switch (id) {
    case kPlates:
    case 'o':
    case kResolution:
    case kRender:
    case kReport:
    case kGui:
    case kProof:
    case kJobs:
    case kStopOnError:
    case kFailOn:
    case kMarks:
    case kSlug:
    case kMirror:
    case kScreen:
    case kNegative:
    case 'q':
        return "separate";
    case kPages:
    case kJson:
        return "inks";
    case kDone:
    case kFailed:
        return "watch";
    default:
        return nullptr;
    }
}

// Whether `command` takes option `id`: the proof sheets are written to a
// folder, as the plates are.
bool TakesOption(const std::string& command, int id)
{
    const char* owner = CommandOf(id);
    // The hot folder separates each document as separate does, with its
    // settings; the report and the dialog are the folder's own.
    const bool finishing = id == kMarks || id == kSlug || id == kMirror || id == kScreen || id == kNegative;
    const bool watchTakes = id == kPlates || id == 'o' || id == kResolution || id == kRender || id == kProof ||
                            id == kJobs || id == 'q' || id == kFailOn || finishing;
    // A proof sheet names how the plates are finished.
    return owner == nullptr || command == owner || (command == "proof" && (id == 'o' || id == 'q' || finishing)) ||
           (command == "check" && (id == kJson || id == kFailOn)) || (command == "watch" && watchTakes);
}

std::string NameOf(int id)
{
    for (const option& entry : kOptions)
        if (entry.name != nullptr && entry.val == id)
            return std::string("--") + entry.name;
    return "-" + std::string(1, static_cast<char>(id));
}

}  // namespace

std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string>& arguments,
                                                        std::optional<std::string>* refusedLineReport)
{
    // getopt_long permutes its vector: it gets a copy, and starts afresh.
    std::vector<std::string> copies = arguments;
    copies.insert(copies.begin(), "tarnwick");
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());
    optind = 0;
    opterr = 1;  // getopt_long says what it refuses, in its own words

    CommandLine line;
    std::vector<int> given;
    bool help = false;
    bool version = false;
    int id;
    while ((id = getopt_long(argc, argv.data(), "o:qh", kOptions, nullptr)) != -1) {
        if (id == '?')
            return std::string();
        given.push_back(id);
        const std::string value = optarg != nullptr ? optarg : "";
        if (id == kPlates || id == kResolution || id == kRender || id == kProof || id == kPageRange ||
            id == kPasswordFile || id == kFailOn || id == kMarks || id == kSlug || id == kScreen || id == kNegative) {
            line.separateOptions.push_back(NameOf(id));
            if (optarg != nullptr)
                line.separateOptions.push_back(value);
        }
        // Its value is optional, so it goes as one word.
        if (id == kMirror)
            line.separateOptions.push_back(NameOf(id) + (optarg != nullptr ? "=" + value : ""));
        switch (id) {
        case kPlates:
            if (value.empty())
                return std::string("--plates needs a plate name");
            line.plates.push_back(value);
            break;
        case 'o':
            if (value.empty())
                return std::string("--out needs a folder");
            line.outputFolder = value;
            break;
        case kResolution: {
            const bool digits =
                !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
            const int resolution = digits ? std::stoi(value) : 0;
            if (resolution < realhost::HostSettings::kMinimumResolution ||
                resolution > realhost::HostSettings::kMaximumResolution)
                return "--resolution takes whole dots per inch from " +
                       std::to_string(realhost::HostSettings::kMinimumResolution) + " to " +
                       std::to_string(realhost::HostSettings::kMaximumResolution);
            line.resolution = resolution;
            break;
        }
        case kJobs: {
            const bool digits =
                !value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
            const int jobs = digits ? std::stoi(value) : 0;
            if (jobs < 1)
                return std::string("--jobs takes a whole number of pages from 1 to 9999");
            line.jobs = jobs;
            break;
        }
        case kRender:
            line.render = realhost::RenderModeOfName(value);
            if (!line.render)
                return std::string("--render takes vector, raster or auto");
            break;
        case kMarks: {
            auto marks = realhost::ParsePrinterMarks(value);
            if (const auto* problem = std::get_if<std::string>(&marks))
                return "--marks: " + *problem;
            line.marks = std::get<std::set<realhost::PrinterMark>>(std::move(marks));
            break;
        }
        case kSlug:
            line.slug = realhost::ParseSlug(value);
            if (!line.slug)
                return "--slug takes points from 0 to " +
                       std::to_string(static_cast<int>(realhost::PlateFinishing::kLargestSlug));
            break;
        case kMirror:
            line.mirror = optarg != nullptr ? realhost::PlateMirrorOfName(value) : realhost::PlateMirror::Horizontal;
            if (!line.mirror)
                return std::string("--mirror takes horizontal (the default), vertical or none");
            break;
        case kScreen:
            line.screen = realhost::ParseScreenRuling(value);
            if (!line.screen)
                return "--" + std::string(realhost::kScreenValues);
            break;
        case kNegative:
            line.negative = true;
            break;
        case kReport:
            if (value.empty())
                return std::string("--report needs a file name");
            line.reportFile = value;
            if (refusedLineReport != nullptr)
                *refusedLineReport = value;
            break;
        case kPageRange: {
            auto range = PageRange::Parse(value);
            if (auto* problem = std::get_if<std::string>(&range))
                return *problem;
            line.pageRange = std::get<PageRange>(std::move(range));
            break;
        }
        case kPasswordFile:
            if (value.empty())
                return std::string("--password-file needs a file name");
            line.passwordFile = value;
            break;
        case kGui:
            line.gui = true;
            break;
        case 'q':
            line.quiet = true;
            break;
        case kPages:
            line.pages = true;
            break;
        case kJson:
            line.json = true;
            break;
        case kProof:
            line.proof = true;
            break;
        case kStopOnError:
            line.stopOnError = true;
            break;
        case kDone:
        case kFailed:
            if (value.empty())
                return NameOf(id) + " needs a folder";
            (id == kDone ? line.doneFolder : line.failedFolder) = value;
            break;
        case kFailOn: {
            auto kinds = realhost::ParseFindingKinds(value);
            if (const auto* problem = std::get_if<std::string>(&kinds))
                return "--fail-on: " + *problem;
            line.failOn = std::get<std::set<realhost::FindingKind>>(std::move(kinds));
            break;
        }
        case 'h':
            help = true;
            break;
        case kVersion:
            version = true;
            break;
        }
    }
    if (help) {
        line.command = CommandLine::Command::Help;
        return line;
    }
    if (version) {
        line.command = CommandLine::Command::Version;
        return line;
    }

    std::vector<std::string> operands(argv.begin() + optind, argv.end() - 1);
    if (operands.empty())
        return std::string("no command given");
    const std::string& command = operands[0];
    if (command == "help") {
        line.command = CommandLine::Command::Help;
        return line;
    }
    if (command == "separate")
        line.command = CommandLine::Command::Separate;
    else if (command == "inks")
        line.command = CommandLine::Command::Inks;
    else if (command == "proof")
        line.command = CommandLine::Command::Proof;
    else if (command == "watch")
        line.command = CommandLine::Command::Watch;
    else if (command == "check")
        line.command = CommandLine::Command::Check;
    else
        return "unknown command '" + command + "'";
    for (const int option : given)
        if (!TakesOption(command, option))
            return NameOf(option) + " is an option of '" + CommandOf(option) + "', not of '" + command + "'";
    if (line.command == CommandLine::Command::Watch) {
        if (operands.size() != 2)
            return std::string("watch needs one folder to watch");
        if (!line.outputFolder)
            return std::string("watch needs --out, the folder the plates go to");
        line.file = operands[1];
        return line;
    }
    if (operands.size() < 2)
        return command + " needs a PDF document";
    if (operands.size() > 2 && line.command != CommandLine::Command::Separate)
        return "more than one document given ('" + operands[1] + "', '" + operands[2] + "'): " + command +
               " takes one; separate takes several";
    line.file = operands[1];
    line.files.assign(operands.begin() + 1, operands.end());
    if (line.gui && (!line.plates.empty() || line.outputFolder))
        return std::string("--gui chooses plates and folder in the dialog: give it without --plates and --out");
    return line;
}

}  // namespace hostapp
