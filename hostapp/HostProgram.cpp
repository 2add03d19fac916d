#include "hostapp/HostProgram.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "consolebridge/ConsoleDialog.h"
#include "consolebridge/DialogWorkFolder.h"
#include "consolebridge/InkNames.h"
#include "hostapp/AlertWindow.h"
#include "hostapp/Interruption.h"
#include "hostapp/Json.h"
#include "hostapp/Password.h"
#include "hostapp/PlugInMessages.h"
#include "hostapp/Preflight.h"
#include "hostapp/ProgressLine.h"
#include "hostapp/RunRecord.h"
#include "hostcore/PlugInLoader.h"
#include "platform/Platform.h"
#include "realhost/RealHost.h"
#include "realhost/conversion/PdfSaver.h"

namespace hostapp {
namespace {

using consolebridge::ShownInkList;
using consolebridge::ShownInkName;

constexpr const char* kCommandName = "Qvex:Tarnlet";

// What the console bridge gets from this program (ConsoleDialog.h): the
// choice of the command line, or the offered names only, and the host's
// image folder.
struct ConsoleChoice {
    enum class Mode { Ask, Preset, ListOnly };
    Mode mode = Mode::Ask;
    std::vector<std::string> plates;  // Preset: empty for every plate
    std::u16string outputFolder;      // Preset
    std::u16string imageFolder;
    std::vector<std::string> offered;  // what the command offered, when it did
    bool offeredSeen = false;
    std::string problem;                       // a chosen plate the document lacks
    std::string chosenPages = "the document";  // or "the page range 2-5", with --page-range
};

ConsoleChoice gChoice;

TarnwickConsoleChoice ChoosePlates(void*, const std::vector<std::string>& offered, std::vector<std::string>& chosen,
                                   std::u16string& outputFolder)
{
    gChoice.offered = offered;
    gChoice.offeredSeen = true;
    switch (gChoice.mode) {
    case ConsoleChoice::Mode::ListOnly:
        return kTarnwickConsoleCancel;
    case ConsoleChoice::Mode::Ask:
        return kTarnwickConsoleAsk;
    case ConsoleChoice::Mode::Preset:
        break;
    }
    for (const std::string& plate : gChoice.plates) {
        if (std::find(offered.begin(), offered.end(), plate) == offered.end()) {
            gChoice.problem = gChoice.chosenPages + " has no plate named '" + ShownInkName(plate) + "'";
            return kTarnwickConsoleCancel;
        }
    }
    chosen = gChoice.plates.empty() ? offered : gChoice.plates;
    outputFolder = gChoice.outputFolder;
    return kTarnwickConsoleChosen;
}

void GetImageFolder(void*, std::u16string& folder) { folder = gChoice.imageFolder; }

const TarnwickConsoleDialog kConsoleDialog{ChoosePlates, GetImageFolder, nullptr};

// The host has no trust dialog: it keeps the preference that asks for one
// off, in a registry of its own for this process.
bool StoreTrustDialogOff(const std::filesystem::path& folder)
{
    const std::filesystem::path registry = folder / "registry.reg";
    std::ofstream file(registry, std::ios::binary);
    file << "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Adobe\\Adobe Acrobat\\DC\\AVGeneral]\r\n"
            "\"bDistillerAlwaysShowTrustDialog\"=dword:00000000\r\n";
    file.close();
    return file && setenv("TARNWICK_REGISTRY", registry.c_str(), 1) == 0;
}

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// Whether the X display of DISPLAY opens, asked of the X library the plate
// dialog itself uses; false when that library is missing.
bool CanOpenDisplay()
{
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(library, "XCloseDisplay"));
    bool opened = false;
    if (open != nullptr && close != nullptr) {
        if (void* display = open(nullptr)) {
            close(display);
            opened = true;
        }
    }
    dlclose(library);
    return opened;
}

// The dialog refuses a plate name that is not text in the code page, and
// the command then ends in the failure alert alone: say which name, first.
void WarnOfNamesTheDialogCannotOffer(realhost::RealHost& host, PDDoc document, std::ostream& errors)
{
    hostcore::HostCore& core = host.core();
    std::vector<std::string> unusable;
    try {
        for (ASInt32 i = 0, pages = host.PageCount(core.Document(document)); i < pages; ++i)
            for (const PDInkRec& ink : host.PageInks(core.Document(document), i)) {
                const std::string name = core.AtomString(ink.inkName);
                if (!consolebridge::IsTextInCodePage(name) &&
                    std::find(unusable.begin(), unusable.end(), name) == unusable.end())
                    unusable.push_back(name);
            }
    } catch (const hostcore::UnhandledHostError&) {
        return;  // the command meets the damage itself and says so
    }
    for (const std::string& name : unusable)
        errors << "tarnwick: the ink name " << ShownInkName(name) << " is not text in the code page "
               << platform::AnsiCodePage() << ", so the plate dialog cannot offer it and the command fails; set "
               << "TARNWICK_ANSI_CODEPAGE to the code page of the document's ink names, or give --plates and --out\n";
}

// An alert as the terminal shows it: "Title: message", the message's further
// lines under its first; then, when the user reads English, the English
// rendering of a message of the plug-in's, in the same column.
// The alert's message for its window: the plug-in's words and, for a user
// who does not read Japanese, the English rendering below them.
std::string AlertWindowText(const hostcore::AlertRecord& alert, bool english)
{
    std::string text = platform::ToUtf8(alert.message);
    if (english)
        if (const std::optional<std::string> rendering = EnglishRendering(alert.message))
            text += "\n\n" + *rendering;
    return text;
}

std::string AlertText(const hostcore::AlertRecord& alert, bool english)
{
    const std::string title = platform::ToUtf8(alert.title) + ": ";
    const std::string indent(title.size(), ' ');
    auto indented = [&](const std::string& text) {
        std::string lines;
        std::size_t begin = 0;
        while (true) {
            const std::size_t end = text.find('\n', begin);
            const std::string part = text.substr(begin, end - begin);
            lines += (part.empty() ? std::string() : indent + part) + "\n";
            if (end == std::string::npos)
                return lines;
            begin = end + 1;
        }
    };
    std::string text = title + indented(platform::ToUtf8(alert.message)).substr(indent.size());
    if (english)
        if (const std::optional<std::string> rendering = EnglishRendering(alert.message))
            text += indented(*rendering);
    return text;
}

// A page's number (from 1) and the inks it lists.
struct ListedPage {
    int number = 0;
    std::vector<std::string> inks;
};

// What the listing says of each offered ink: the first page's colour for
// it, and every page where it puts ink.
struct ListedInk {
    std::string name;
    realhost::RealHost::PageInk colour;
    std::vector<std::pair<int, double>> pages;  // page number, coverage
};

// "#00a0e3"
std::string HexColour(const std::array<unsigned char, 3>& rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

// "Cyan         process  C100 M  0 Y  0 K  0  #00a0e3\n...\npage 1: Cyan, Magenta\n"
std::string InkListingText(const std::vector<ListedInk>& inks, const std::vector<ListedPage>& pages)
{
    std::size_t nameWidth = 0;
    for (const ListedInk& ink : inks)
        nameWidth = std::max(nameWidth, consolebridge::DisplayWidth(ShownInkName(ink.name)));
    std::string text;
    for (const ListedInk& ink : inks) {
        const std::string shown = ShownInkName(ink.name);
        char columns[96];
        const auto& cmyk = ink.colour.cmyk;
        std::snprintf(columns, sizeof columns, "  %-7s  C%3ld M%3ld Y%3ld K%3ld  %s",
                      ink.colour.process ? "process" : "spot", std::lround(cmyk[0] * 100), std::lround(cmyk[1] * 100),
                      std::lround(cmyk[2] * 100), std::lround(cmyk[3] * 100), HexColour(ink.colour.srgb).c_str());
        text += shown + std::string(nameWidth - consolebridge::DisplayWidth(shown), ' ') + columns + "\n";
    }
    for (const ListedPage& page : pages)
        text += "page " + std::to_string(page.number) + ": " + ShownInkList(page.inks) + "\n";
    return text;
}

std::string JsonNames(const std::vector<std::string>& names)
{
    std::string json = "[";
    for (const std::string& name : names)
        json += (json.size() > 1 ? ", " : "") + JsonInkName(name);
    return json + "]";
}

// The bytes of every listed name that is not text in the code page, keyed
// by the name as listed.
std::string JsonBytesOfNamesNotText(const std::vector<std::string>& offered, const std::vector<ListedPage>& pages)
{
    std::vector<std::string> names;
    auto note = [&](const std::string& name) {
        if (!consolebridge::IsTextInCodePage(name) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const std::string& name : offered)
        note(name);
    for (const ListedPage& page : pages)
        for (const std::string& name : page.inks)
            note(name);
    std::string json;
    for (const std::string& name : names)
        json += (json.empty() ? "" : ", ") + JsonInkName(name) + ": " + JsonHexBytes(name);
    return json.empty() ? json : ",\n  \"plateBytes\": {" + json + "}";
}

std::string InkListingJson(const std::vector<std::string>& offered, const std::vector<ListedInk>& inks, bool withPages,
                           const std::vector<ListedPage>& pages)
{
    std::string json = "{\n  \"plates\": " + JsonNames(offered);
    json += ",\n  \"inks\": [";
    for (std::size_t i = 0; i < inks.size(); ++i) {
        const ListedInk& ink = inks[i];
        const auto& cmyk = ink.colour.cmyk;
        std::string used;
        for (const auto& [page, coverage] : ink.pages)
            used += std::string(used.empty() ? "" : ", ") + "{\"page\": " + std::to_string(page) +
                    ", \"coverage\": " + JsonNumber(coverage, 3) + "}";
        json += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + JsonInkName(ink.name) +
                ", \"kind\": " + (ink.colour.process ? "\"process\"" : "\"spot\"") + ", \"cmyk\": [" +
                JsonNumber(cmyk[0], 3) + ", " + JsonNumber(cmyk[1], 3) + ", " + JsonNumber(cmyk[2], 3) + ", " +
                JsonNumber(cmyk[3], 3) + "], \"srgb\": \"" + HexColour(ink.colour.srgb) + "\", \"pages\": [" + used +
                "]}";
    }
    json += inks.empty() ? "]" : "\n  ]";
    if (withPages) {
        json += ",\n  \"pages\": [";
        for (std::size_t i = 0; i < pages.size(); ++i)
            json += std::string(i == 0 ? "\n" : ",\n") + "    {\"page\": " + std::to_string(pages[i].number) +
                    ", \"inks\": " + JsonNames(pages[i].inks) + "}";
        json += pages.empty() ? "]" : "\n  ]";
    }
    return json + JsonBytesOfNamesNotText(offered, pages) + "\n}\n";
}

// Why no file can be made in `folder`, found by making one and removing it
// again; nothing when one can. The file has no name where the file system
// allows it, so that a signal in between leaves nothing.
std::optional<std::string> WhyAFileCannotBeMadeIn(const std::filesystem::path& folder)
{
    const int nameless = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (nameless >= 0) {
        close(nameless);
        return std::nullopt;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR)
        return std::string(std::strerror(errno));
    std::string probe = (folder / ".tarnwick-XXXXXX").string();
    const int descriptor = mkstemp(probe.data());
    if (descriptor < 0)
        return std::string(std::strerror(errno));
    close(descriptor);
    unlink(probe.c_str());
    return std::nullopt;
}

// Why a report may not take the place of `file`: a file there that is no
// report (a JSON object), such as the document itself, named by a slip;
// nothing when it may.
std::optional<std::string> WhyAReportCannotReplace(const std::filesystem::path& file)
{
    std::ifstream existing(file, std::ios::binary);
    char first = '{';
    if (existing >> first && first != '{')
        return std::string("a file that is no report is there: give the report another name");
    return std::nullopt;
}

// Writes `report` to `file` whole; false, after saying why on `errors`, when
// it cannot be written.
bool WriteReport(const std::filesystem::path& file, const std::string& report, std::ostream& errors)
{
    if (const std::optional<std::string> reason = WhyAReportCannotReplace(file)) {
        errors << "tarnwick: the report " << file.string() << " is not written: " << *reason << "\n";
        return false;
    }
    const realhost::SaveResult written = realhost::WriteFileWhole(file, report);
    if (written.status == realhost::SaveStatus::Saved)
        return true;
    errors << "tarnwick: the report " << file.string() << " cannot be written: " << written.detail << "\n";
    return false;
}

// "SIGTERM"
std::string SignalName(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

}  // namespace

ProgramPaths ProgramPaths::BesideProgram(const std::filesystem::path& program)
{
    const std::filesystem::path folder = program.parent_path();
    return {folder / "plug_ins", folder / "plug_ins_console", folder / "AlertWindow.exe"};
}

namespace {

// One run of the program, its steps as methods in the order they run. A
// step that ends the run gives its exit status.
class ProgramRun {
public:
    ProgramRun(const CommandLine& line, const ProgramPaths& paths, std::ostream& out, std::ostream& errors)
        : line_(line), paths_(paths), out_(out), errors_(errors)
    {
    }

    // The run's steps, then its report, however they ended.
    int Run()
    {
        if (line_.reportFile && !reportToOutput()) {
            std::error_code error;
            reportFile_ = std::filesystem::absolute(*line_.reportFile, error).lexically_normal();
        }
        const int status = Steps();
        return Reported(status);
    }

private:
    int Steps()
    {
        // Signals are watched from the start: the settings, the document and
        // the display can each make the run wait.
        progress_ = std::make_unique<ProgressLine>(!line_.quiet && !listOnly());
        interruption_ = std::make_unique<Interruption>([this] { CleanUp(); });
        for (auto step : {&ProgramRun::CheckReportFolder, &ProgramRun::ReadSettings, &ProgramRun::ReadChoices,
                          &ProgramRun::OpenDocument, &ProgramRun::SelectPages})
            if (const std::optional<int> status = (this->*step)())
                return *status;
        if (line_.command == CommandLine::Command::Proof)
            return WriteProofSheets();
        if (line_.command == CommandLine::Command::Check)
            return CheckDocument();
        if (const std::optional<int> status = ChoosePlugIn())
            return *status;
        if (!listOnly())
            if (const std::optional<int> status = CheckBeforeSeparating())
                return *status;
        PrepareConsoleChoice();
        WatchTheRun();
        if (const std::optional<int> status = ExecuteCommand())
            return *status;
        if (interruption_->signal() != 0)
            interruption_->End();
        if (!gChoice.problem.empty())
            return Fail(kExitUsage, gChoice.problem + "; its plates are: " + ShownInkList(gChoice.offered));
        return listOnly() ? ListInks() : Conclude();
    }

    bool listOnly() const { return line_.command == CommandLine::Command::Inks; }
    bool reportToOutput() const { return line_.reportFile == std::string("-"); }
    // Where the success alert and the summary go: standard error when the
    // report takes standard output.
    std::ostream& summaryOut() const { return reportToOutput() ? errors_ : out_; }
    // Whether --page-range leaves the page (from 0) out.
    bool leftOut(ASInt32 pageIndex) const { return line_.pageRange && !selectedPages_.contains(pageIndex); }

    // Says what ended the run, which its report says too.
    int Fail(int status, const std::string& message)
    {
        errors_ << "tarnwick: " << message << "\n";
        if (!failure_)
            failure_ = RunFailure{std::nullopt, message};
        return status;
    }

    std::optional<int> ReadSettings()
    {
        std::vector<std::string> problems;
        settings_ = realhost::LoadHostSettings(realhost::HostSettings::DefaultLocation(), problems);
        for (std::size_t i = 1; i < problems.size(); ++i)
            errors_ << "tarnwick: " << problems[i - 1] << "\n";
        if (!problems.empty())
            return Fail(kExitUsage, problems.back());
        if (line_.resolution)
            settings_.resolution = *line_.resolution;
        if (line_.render)
            settings_.render = *line_.render;
        if (line_.jobs)
            settings_.jobs = *line_.jobs;
        if (line_.failOn)
            settings_.preflight.failOn = *line_.failOn;
        return std::nullopt;
    }

    // The chosen plates as the document's bytes, and the folders, checked
    // before anything is opened.
    std::optional<int> ReadChoices()
    {
        if (!platform::AnsiToWide("A"))
            return Fail(kExitUsage, "the code page " + platform::AnsiCodePage() +
                                        " of the document's ink names (TARNWICK_ANSI_CODEPAGE) is not one this "
                                        "system can convert");
        for (const std::string& argument : line_.plates) {
            std::string problem;
            const std::optional<std::string> bytes = consolebridge::InkNameOfArgument(argument, problem);
            if (!bytes)
                return Fail(kExitUsage, problem);
            plates_.push_back(*bytes);
        }
        std::error_code error;
        if (line_.outputFolder || !line_.plates.empty() || line_.command == CommandLine::Command::Proof) {
            {
                const std::lock_guard<std::mutex> lock(outputFolderLock_);
                outputFolder_ = std::filesystem::absolute(line_.outputFolder.value_or("."), error).lexically_normal();
                // "/home/me/." is "/home/me/" now: the folder is named without the slash.
                if (!outputFolder_->has_filename() && outputFolder_->has_relative_path())
                    outputFolder_ = outputFolder_->parent_path();
            }
            if (const auto refusal = consolebridge::RefusalAsOutputFolder(*outputFolder_))
                return Fail(kExitUsage, *refusal);
            if (line_.command == CommandLine::Command::Proof && !std::filesystem::is_directory(*outputFolder_, error))
                return Fail(kExitUsage, "the output folder " + outputFolder_->string() + " does not exist");
        }
        if (line_.passwordFile) {
            auto read = Password::FromFile(*line_.passwordFile);
            if (const auto* problem = std::get_if<std::string>(&read))
                return Fail(kExitUsage, *problem);
            password_ = std::get<Password>(std::move(read));
        }
        // Taken out of the environment in any case: no converter inherits it.
        if (std::optional<Password> given = Password::TakeFromEnvironment(); given && !password_)
            password_ = std::move(given);
        return std::nullopt;
    }

    // First of all, so that the report can tell of every later refusal.
    std::optional<int> CheckReportFolder()
    {
        if (!reportFile_)
            return std::nullopt;
        std::error_code error;
        if (reportFile_->empty() || !std::filesystem::is_directory(reportFile_->parent_path(), error) ||
            std::filesystem::is_directory(*reportFile_, error))
            return Fail(kExitUsage, "the report " + *line_.reportFile +
                                        " cannot be written there: its folder does not exist, or it is a folder");
        if (const std::optional<std::string> reason = WhyAFileCannotBeMadeIn(reportFile_->parent_path()))
            return Fail(kExitUsage, "the report " + *line_.reportFile + " cannot be written there: " + *reason);
        if (const std::optional<std::string> reason = WhyAReportCannotReplace(*reportFile_))
            return Fail(kExitUsage, "the report " + *line_.reportFile + " cannot be written there: " + *reason);
        reportWritable_ = true;
        return std::nullopt;
    }

    std::optional<int> OpenDocument()
    {
        host_ = std::make_unique<realhost::RealHost>(settings_);
        hostcore::HostCore& core = host_->core();
        try {
            interruption_->RemoveWhenStopped(host_->WorkFolder());
            host_->LoadWorkingProfile();
            document_ = OpenWithPassword();
            if (!StoreTrustDialogOff(host_->WorkFolder()))
                return Fail(kExitFailure, "the host's settings cannot be written in " + host_->WorkFolder().string());
            std::filesystem::create_directories(host_->WorkFolder() / "images");
        } catch (const hostcore::UnhandledHostError& error) {
            password_.reset();
            const int status = Fail(kExitUsage, platform::ToUtf8(core.ErrorMessage(error.code)));
            if (error.code == hostcore::kErrorEncryptedDocument && !passwordGiven_ && !asked_)
                errors_ << "tarnwick: give its password in a file with --password-file or in " << Password::kVariable
                        << ", or run on a terminal to be asked for it\n";
            return status;
        } catch (const std::filesystem::filesystem_error& error) {
            return Fail(kExitFailure, error.what());
        }
        password_.reset();
        core.OpenDocumentWindow(document_);
        return std::nullopt;
    }

    // The document, opened with the password given, or without one and then,
    // when it needs one and a user is at the terminal, with the one asked for.
    PDDoc OpenWithPassword()
    {
        const std::u16string path = platform::FromUtf8(line_.file);
        passwordGiven_ = password_.has_value();
        if (password_)
            return host_->OpenDocument(path, &password_->text());
        try {
            return host_->OpenDocument(path);
        } catch (const hostcore::UnhandledHostError& error) {
            if (error.code != hostcore::kErrorEncryptedDocument || !isatty(STDIN_FILENO))
                throw;
        }
        progress_->Clear();
        asked_ = true;
        password_ = Password::AskOnTerminal(
            "Password for " + std::filesystem::path(line_.file).filename().string() + ": ", errors_);
        passwordGiven_ = password_.has_value();
        return host_->OpenDocument(path, password_ ? &password_->text() : nullptr);
    }

    // The pages of --page-range, checked against the document's pages; the
    // host lists no inks for the others.
    std::optional<int> SelectPages()
    {
        if (!line_.pageRange)
            return std::nullopt;
        hostcore::HostCore& core = host_->core();
        ASInt32 pageCount = 0;
        try {
            pageCount = host_->PageCount(core.Document(document_));
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitUsage, platform::ToUtf8(core.ErrorMessage(error.code)));
        }
        const auto pages = line_.pageRange->Pages(pageCount);
        if (const auto* problem = std::get_if<std::string>(&pages))
            return Fail(kExitUsage, *problem);
        for (const int page : std::get<std::vector<int>>(pages))
            selectedPages_.insert(page - 1);
        host_->SelectPages(document_, selectedPages_);
        return std::nullopt;
    }

    // Which bridge the plug-in finds beside itself decides the dialog: the
    // plate dialog's, or the console bridge with the choice of the command
    // line or the numbered prompt.
    std::optional<int> ChoosePlugIn()
    {
        const bool preset = outputFolder_.has_value();
        const bool dialogInstalled = std::filesystem::exists(paths_.dialogPlugIns / "libTarnbridge.so");
        bool wantDialog = false;
        if (line_.gui) {
            if (!HasDisplay())
                return Fail(kExitFailure, "--gui needs a display for the plate dialog, and DISPLAY is not set");
            if (!dialogInstalled)
                return Fail(kExitFailure, "the plate dialog is not installed in " + paths_.dialogPlugIns.string());
            if (!CanOpenDisplay())
                return Fail(kExitFailure, std::string("--gui needs a display for the plate dialog, and the display ") +
                                              std::getenv("DISPLAY") + " cannot be opened");
            wantDialog = true;
        } else if (!listOnly() && !preset && HasDisplay() && dialogInstalled) {
            wantDialog = CanOpenDisplay();
            if (!wantDialog && !line_.quiet)
                errors_ << "tarnwick: the display " << std::getenv("DISPLAY")
                        << " cannot be opened: asking on the terminal instead\n";
        }
        if (!listOnly() && !preset && !wantDialog && !isatty(STDIN_FILENO))
            return Fail(kExitUsage, "no terminal to ask for plates: give --plates or --out");
        plugIn_ = (wantDialog ? paths_.dialogPlugIns : paths_.consolePlugIns) / "libTarnwick.so";
        if (!std::filesystem::exists(plugIn_))
            return Fail(kExitFailure, "the plug-in is not installed at " + plugIn_.string());
        if (wantDialog) {
            WarnOfNamesTheDialogCannotOffer(*host_, document_, errors_);
            TellTheDialog();
        }
        dialogShown_ = wantDialog;
        return std::nullopt;
    }

    // The plate dialog speaks the host's language and starts its folder field
    // at the document's folder; it reads both from the environment, which
    // its bridge leaves as it is.
    void TellTheDialog()
    {
        const bool japanese = settings_.language == realhost::MessageLanguage::Japanese;
        setenv("TARNPANEL_LANGUAGE", japanese ? "ja" : "en", 1);
        std::error_code error;
        const std::filesystem::path document = std::filesystem::absolute(line_.file, error);
        if (!error)
            setenv("TARNPANEL_START_FOLDER", document.parent_path().c_str(), 1);
    }

    void PrepareConsoleChoice()
    {
        gChoice = {};
        gChoice.imageFolder = platform::FromUtf8((host_->WorkFolder() / "images").string());
        if (line_.pageRange)
            gChoice.chosenPages = "the page range " + line_.pageRange->text();
        if (listOnly()) {
            gChoice.mode = ConsoleChoice::Mode::ListOnly;
        } else if (outputFolder_) {
            gChoice.mode = ConsoleChoice::Mode::Preset;
            gChoice.plates = plates_;
            gChoice.outputFolder = platform::FromUtf8(outputFolder_->string());
        }
    }

    // What the run makes, how it shows its progress and its alerts, and how
    // a signal ends it: at the host's next band, plate or save, as after a
    // host error.
    void WatchTheRun()
    {
        hostcore::HostCore& core = host_->core();
        host_->SetStopCheck([this] { return interruption_->signal() != 0; });
        auto stopWhenInterrupted = [this, &core] {
            if (interruption_->signal() != 0)
                core.Raise(hostcore::kErrorGeneral);
        };
        host_->SetProgressListener([this, &core, stopWhenInterrupted](const realhost::RealHost::Progress& step) {
            interruption_->StepsBegin();
            stopWhenInterrupted();
            const AVCursor cursor = core.currentCursor();
            if (cursor == nullptr || cursor->id != kWaitCursorId)
                return;
            std::string what = "separating";
            if (step.step == realhost::RealHost::Progress::Step::Converting) {
                const std::optional<std::string> ink = record_.InkOfIntermediateFile(step.fileName);
                what = ink ? ShownInkName(*ink) : PlateOfFileName(step.fileName, step.pageIndex + 1);
            }
            progress_->Show(step.pageIndex, step.pageCount, what);
        });
        // Every plate of a page is recorded before the run stops: the page's
        // files are the run's to remove.
        host_->SetPlateListener([this](const realhost::RealHost::PlateWritten& plate) { record_.AddPlate(plate); });
        host_->SetNoticeListener([this](const realhost::RealHost::Notice& notice) {
            record_.AddNotice(notice);
            // Total ink above the limit is a warning about the job, which
            // --quiet does not hide.
            if (line_.quiet && !notice.totalInk)
                return;
            progress_->Clear();
            errors_ << "tarnwick: page " << notice.pageIndex + 1 << ": " << notice.text << "\n" << std::flush;
        });
        host_->SetTotalInkListener(
            [this](const realhost::RealHost::PageTotalInk& totalInk) { record_.AddTotalInk(totalInk); });
        host_->SetSaveListener([this, stopWhenInterrupted](const realhost::RealHost::Saved& saved) {
            record_.AddSaved(saved);
            stopWhenInterrupted();
        });
        const bool english = settings_.language != realhost::MessageLanguage::Japanese;
        core.SetAlertListener([this, english](const hostcore::AlertRecord& alert) {
            progress_->Clear();
            alerted_ = true;
            succeeded_ = alert.iconType == kAlertIconNote;
            // The first failure alert gives the host's message when it has
            // one; a message of the plug-in's comes with its English
            // rendering, as the terminal shows it.
            if (!succeeded_ && !failure_) {
                const std::optional<std::string> rendering = english ? EnglishRendering(alert.message) : std::nullopt;
                failure_ =
                    RunFailure{std::nullopt, platform::ToUtf8(alert.message) + (rendering ? "\n" + *rendering : "")};
            }
            if (interruption_->signal() != 0)
                return;
            if (!succeeded_ || !line_.quiet)
                (succeeded_ ? summaryOut() : errors_) << AlertText(alert, english) << std::flush;
            if (dialogShown_)
                ShowAlertWindow(paths_.alertWindow, platform::ToUtf8(alert.title), succeeded_,
                                AlertWindowText(alert, english), [this] { return interruption_->signal() != 0; });
        });
    }

    std::optional<int> ExecuteCommand()
    {
        hostcore::PlugInLoader loader(host_->core());
        const hostcore::LoadedPlugIn& loaded = loader.Load(platform::FromUtf8(plugIn_.string()));
        if (!loaded.running() || !loader.IsMenuItemEnabled(kCommandName)) {
            ReportFaults(loader);
            return Fail(kExitFailure, "the plug-in " + plugIn_.string() + " did not offer its command");
        }
        loader.ExecuteMenuItem(kCommandName);
        progress_->Clear();
        ReportFaults(loader);
        loader.UnloadAll();
        return std::nullopt;
    }

    void ReportFaults(const hostcore::PlugInLoader& loader)
    {
        for (const hostcore::PlugInFault& fault : loader.faults())
            errors_ << "tarnwick: " << fault.procedure << ": " << fault.what << "\n";
    }

    void RemoveIntermediateFiles() const
    {
        for (const std::filesystem::path& file : record_.IntermediateFiles()) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }

    void ReportInterruption() const
    {
        std::vector<OutputFile> files = record_.Files();
        for (const std::filesystem::path& sheet : record_.ProofSheets()) {
            OutputFile file;
            file.file = sheet;
            files.push_back(file);
        }
        errors_ << "tarnwick: interrupted; temporary files removed; "
                << (files.empty() ? std::string("no file was finished")
                                  : std::to_string(files.size()) + (files.size() == 1 ? " file was" : " files were") +
                                        " finished in " + files.front().file.parent_path().string() + ":")
                << "\n"
                << FinishedFileList(files) << std::flush;
    }

    // What a signal leaves: the run's own files go, the finished ones are
    // named, and the report says so. The host's work folder the
    // interruption removes itself.
    void CleanUp() const
    {
        if (Password::RestoreTerminal())
            errors_ << "\n";  // the prompt's line ends
        progress_->Clear();
        RemoveIntermediateFiles();
        ReportInterruption();
        if (reportWritable_ || reportToOutput())
            DeliverReport(
                Report(RunFailure{std::nullopt, "interrupted by " + SignalName(interruption_->signal()), true}));
    }

    std::filesystem::path OutputFolder(const std::vector<OutputFile>& files) const
    {
        const std::lock_guard<std::mutex> lock(outputFolderLock_);
        return outputFolder_   ? *outputFolder_
               : files.empty() ? std::filesystem::path()
                               : files.front().file.parent_path();
    }

    // The report as the run stands: its failure, when it has one.
    std::string Report(const std::optional<RunFailure>& failure) const
    {
        const std::vector<OutputFile> files = record_.Files();
        return RunReport(std::filesystem::absolute(line_.file), OutputFolder(files), !failure,
                         std::chrono::steady_clock::now() - start_, files, record_.Notices(), failure,
                         record_.TotalInks(),
                         checked_ ? std::optional<std::vector<realhost::Finding>>(record_.Findings()) : std::nullopt);
    }

    // Writes the report of a run of `status`; the status, or a failure when
    // the report cannot be written.
    int Reported(int status)
    {
        if (!(reportWritable_ || reportToOutput()) || listOnly())
            return status;
        std::optional<RunFailure> failure;
        if (status != kExitSuccess) {
            failure = failure_.value_or(RunFailure{std::nullopt, "the run failed"});
            if (host_ && host_->failedPage())
                failure->pageNumber = *host_->failedPage() + 1;
        }
        if (!DeliverReport(Report(failure)))
            return kExitFailure;
        return status;
    }

    // The report into its file, or on standard output for "--report -".
    bool DeliverReport(const std::string& report) const
    {
        if (!reportToOutput())
            return WriteReport(*reportFile_, report, errors_);
        out_ << report << std::flush;
        return true;
    }

    int ListInks()
    {
        if (!gChoice.offeredSeen)
            return Fail(kExitFailure, "the command offered no plates");
        hostcore::HostCore& core = host_->core();
        std::vector<ListedPage> pageInks;
        std::vector<ListedInk> inks;
        for (const std::string& name : gChoice.offered)
            inks.push_back({name, {}, {}});
        std::vector<bool> coloured(inks.size(), false);
        try {
            for (ASInt32 i = 0, pages = host_->PageCount(core.Document(document_)); i < pages; ++i) {
                if (leftOut(i))
                    continue;
                if (line_.pages) {
                    pageInks.push_back({i + 1, {}});
                    for (const PDInkRec& ink : host_->PageInks(core.Document(document_), i))
                        pageInks.back().inks.push_back(core.AtomString(ink.inkName));
                }
                // Only JSON gives the coverage, which needs the page drawn; a
                // page that cannot be drawn still has its inks listed.
                std::vector<realhost::RealHost::PageInk> details;
                try {
                    details = host_->PageInkDetails(core.Document(document_), i, line_.json);
                } catch (const hostcore::UnhandledHostError& error) {
                    if (!line_.json)
                        throw;
                    errors_ << "tarnwick: page " << i + 1
                            << ": no ink coverage: " << platform::ToUtf8(core.ErrorMessage(error.code)) << "\n";
                    details = host_->PageInkDetails(core.Document(document_), i, false);
                    for (auto& ink : details)
                        ink.blank = true;  // not known to put ink on the page
                }
                for (const auto& ink : details) {
                    const auto listed = std::find_if(inks.begin(), inks.end(),
                                                     [&](const ListedInk& each) { return each.name == ink.name; });
                    if (listed == inks.end())
                        continue;
                    const std::size_t at = static_cast<std::size_t>(listed - inks.begin());
                    if (!coloured[at])
                        listed->colour = ink;
                    coloured[at] = true;
                    if (!ink.blank)
                        listed->pages.emplace_back(i + 1, ink.coverage);
                }
            }
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitFailure, platform::ToUtf8(core.ErrorMessage(error.code)));
        }
        out_ << (line_.json ? InkListingJson(gChoice.offered, inks, line_.pages, pageInks)
                            : InkListingText(inks, pageInks));
        return kExitSuccess;
    }

    // The preflight of every page of the run, in page order, into
    // `findings`; the plug-in has no part in it.
    // Nothing is made yet: a signal ends the run at once, as while the
    // document opens. A page that cannot be read is left out, and the
    // reason is kept in `unchecked`: its separation meets it again.
    std::optional<int> CheckPages(std::vector<realhost::Finding>& findings, std::vector<std::string>& unchecked)
    {
        hostcore::HostCore& core = host_->core();
        realhost::SpotAliases aliases;
        ASInt32 count = 0;
        try {
            count = host_->PageCount(core.Document(document_));
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitFailure, platform::ToUtf8(core.ErrorMessage(error.code)));
        }
        for (ASInt32 i = 0; i < count; ++i) {
            if (leftOut(i))
                continue;
            progress_->Show(i, count, "checking");
            try {
                for (realhost::Finding& finding : host_->CheckPage(core.Document(document_), i, aliases))
                    findings.push_back(std::move(finding));
            } catch (const hostcore::UnhandledHostError& error) {
                unchecked.push_back(platform::ToUtf8(core.ErrorMessage(error.code)));
            }
        }
        progress_->Clear();
        return std::nullopt;
    }

    // `tarnwick check`: the findings, and whether any is of a kind that fails.
    int CheckDocument()
    {
        std::vector<realhost::Finding> findings;
        std::vector<std::string> unchecked;
        if (const std::optional<int> status = CheckPages(findings, unchecked))
            return *status;
        if (line_.json) {
            out_ << CheckJson(std::filesystem::absolute(line_.file), findings);
        } else {
            for (const realhost::Finding& finding : findings)
                out_ << FindingLine(finding) << "\n";
        }
        const std::vector<realhost::Finding> failing = FindingsOfKinds(findings, settings_.preflight.failOn);
        if (!failing.empty())
            errors_ << "tarnwick: " << failing.size() << (failing.size() == 1 ? " finding is" : " findings are")
                    << " of a kind of fail-on\n";
        for (const std::string& reason : unchecked)
            Fail(kExitFailure, "not checked: " + reason);
        return failing.empty() && unchecked.empty() ? kExitSuccess : kExitFailure;
    }

    // The preflight before the plug-in runs: every finding into the report,
    // each warning on standard error, and a job refused before anything is
    // written when a finding is of a kind of fail-on. Total ink above the
    // limit is said by the separation of its page, as a notice.
    std::optional<int> CheckBeforeSeparating()
    {
        std::vector<realhost::Finding> findings;
        std::vector<std::string> unchecked;
        if (const std::optional<int> status = CheckPages(findings, unchecked))
            return status;
        record_.AddFindings(findings);
        checked_ = true;
        const std::vector<realhost::Finding> refusing = FindingsOfKinds(findings, settings_.preflight.failOn);
        if (refusing.empty()) {
            for (const realhost::Finding& finding : findings)
                if (finding.severity == realhost::FindingSeverity::Warning &&
                    finding.kind != realhost::FindingKind::TotalInk)
                    errors_ << "tarnwick: " << FindingLine(finding) << "\n";
            return std::nullopt;
        }
        for (const realhost::Finding& finding : refusing)
            errors_ << "tarnwick: refused: " << FindingLine(finding) << "\n";
        return Fail(kExitFailure, "the job is refused before any plate is written: " + std::to_string(refusing.size()) +
                                      (refusing.size() == 1 ? " finding is" : " findings are") +
                                      " of a kind of fail-on");
    }

    // The proof sheet of every page, into the output folder; the plug-in
    // has no part in it.
    int WriteProofSheets()
    {
        // A signal stops the run at the next band, never halfway through a sheet's file.
        host_->SetStopCheck([this] { return interruption_->signal() != 0; });
        interruption_->StepsBegin();
        std::vector<ASInt32> pages;
        try {
            for (ASInt32 i = 0, count = host_->PageCount(host_->core().Document(document_)); i < count; ++i)
                if (!leftOut(i))
                    pages.push_back(i);
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitFailure, platform::ToUtf8(host_->core().ErrorMessage(error.code)));
        }
        return WriteProofSheetsOf(pages);
    }

    // "Flyer_0001_proof.png" for page 1 of Flyer.pdf.
    std::filesystem::path ProofSheetFile(ASInt32 pageIndex) const
    {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", static_cast<int>(pageIndex) + 1);
        return *outputFolder_ / (std::filesystem::path(line_.file).stem().string() + "_" + number + "_proof.png");
    }

    int WriteProofSheetsOf(const std::vector<ASInt32>& pages)
    {
        hostcore::HostCore& core = host_->core();
        const std::string document = std::filesystem::path(line_.file).filename().string();
        std::size_t written = 0;
        try {
            const ASInt32 count = host_->PageCount(core.Document(document_));
            for (const ASInt32 page : pages) {
                const std::string caption =
                    document + ", page " + std::to_string(page + 1) + " of " + std::to_string(count);
                host_->WriteProofSheet(core.Document(document_), page, ProofSheetFile(page), caption,
                                       [](const std::string& ink) { return ShownInkName(ink); });
                record_.AddProofSheet(ProofSheetFile(page));
                ++written;
            }
        } catch (const hostcore::UnhandledHostError& error) {
            if (interruption_->signal() != 0)
                interruption_->End();
            return Fail(kExitFailure, platform::ToUtf8(core.ErrorMessage(error.code)) + "; " + std::to_string(written) +
                                          " proof " + (written == 1 ? "sheet was" : "sheets were") + " written");
        }
        if (interruption_->signal() != 0)
            interruption_->End();
        if (!line_.quiet)
            summaryOut() << "Wrote " << written << (written == 1 ? " proof sheet" : " proof sheets") << " into "
                         << outputFolder_->string() << ".\n";
        return kExitSuccess;
    }

    // The summary, or what was finished before a failure, and the report.
    int Conclude()
    {
        const std::vector<OutputFile> files = record_.Files();
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const std::filesystem::path folder = OutputFolder(files);
        int status = succeeded_ ? kExitSuccess : kExitFailure;
        if (!alerted_)
            return Fail(status, "no plates were chosen; nothing was written");
        if (succeeded_ && !line_.quiet) {
            summaryOut() << RunSummary(files, folder, elapsed);
        } else if (!succeeded_ && !files.empty()) {
            errors_ << "tarnwick: " << files.size() << (files.size() == 1 ? " file was" : " files were")
                    << " finished before the failure, in " << folder.string() << ":\n"
                    << FinishedFileList(files);
        }
        if (succeeded_ && line_.proof) {
            // Beside the plates: every page separated.
            std::vector<ASInt32> pages;
            for (const realhost::RealHost::PageTotalInk& page : record_.TotalInks())
                if (std::find(pages.begin(), pages.end(), page.pageIndex) == pages.end())
                    pages.push_back(page.pageIndex);
            {
                const std::lock_guard<std::mutex> lock(outputFolderLock_);
                outputFolder_ = folder;
            }
            status = WriteProofSheetsOf(pages);
        }
        return status;
    }

    const CommandLine& line_;
    const ProgramPaths& paths_;
    bool dialogShown_ = false;  // the plates were chosen in the plate dialog
    std::ostream& out_;
    std::ostream& errors_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    realhost::HostSettings settings_;
    std::vector<std::string> plates_;  // the document's bytes
    // Written under its lock: a signal's clean-up on the watcher thread reads it too.
    std::optional<std::filesystem::path> outputFolder_;
    mutable std::mutex outputFolderLock_;
    std::optional<std::filesystem::path> reportFile_;
    std::atomic<bool> reportWritable_{false};  // its folder was checked; read by the signal watcher too
    std::optional<RunFailure> failure_;
    std::optional<Password> password_;  // until the document is open
    bool passwordGiven_ = false;
    bool asked_ = false;               // on the terminal
    std::set<ASInt32> selectedPages_;  // with --page-range
    // The host outlives what watches it: members go in reverse order.
    std::unique_ptr<realhost::RealHost> host_;
    PDDoc document_ = nullptr;
    std::filesystem::path plugIn_;
    RunRecord record_;
    std::unique_ptr<ProgressLine> progress_;
    std::unique_ptr<Interruption> interruption_;
    bool alerted_ = false;
    bool succeeded_ = false;
    bool checked_ = false;  // the pages were checked: the report has their findings
};

}  // namespace

int RunProgram(const CommandLine& line, const ProgramPaths& paths, std::ostream& out, std::ostream& errors)
{
    return ProgramRun(line, paths, out, errors).Run();
}

void WriteRefusalReport(const std::filesystem::path& reportFile, const std::string& message, std::ostream& out,
                        std::ostream& errors)
{
    const std::string report =
        RunReport({}, {}, false, std::chrono::seconds(0), {}, {}, RunFailure{std::nullopt, message});
    if (reportFile == "-") {
        out << report << std::flush;
        return;
    }
    std::error_code error;
    WriteReport(std::filesystem::absolute(reportFile, error).lexically_normal(), report, errors);
}

}  // namespace hostapp

// The console dialog service the console bridge looks for in its host.
extern "C" __attribute__((visibility("default"))) const TarnwickConsoleDialog* TarnwickHost_GetConsoleDialog()
{
    return &hostapp::kConsoleDialog;
}
