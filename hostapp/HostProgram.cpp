#include "hostapp/HostProgram.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "consolebridge/ConsoleDialog.h"
#include "consolebridge/DialogWorkFolder.h"
#include "consolebridge/InkNames.h"
#include "hostapp/AlertWindow.h"
#include "hostapp/Interruption.h"
#include "hostapp/Json.h"
#include "hostapp/PlugInMessages.h"
#include "hostapp/ProgressLine.h"
#include "hostapp/RunRecord.h"
#include "hostcore/PlugInLoader.h"
#include "platform/Platform.h"
#include "realhost/conversion/PdfSaver.h"
#include "realhost/RealHost.h"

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
    std::string problem;               // a chosen plate the document lacks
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
            gChoice.problem = "the document has no plate named '" + ShownInkName(plate) + "'";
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

// "Cyan\n...\npage 1: Cyan, Magenta\n"
std::string InkListingText(const std::vector<std::string>& offered, const std::vector<std::vector<std::string>>& pages)
{
    std::string text;
    for (const std::string& name : offered)
        text += ShownInkName(name) + "\n";
    for (std::size_t i = 0; i < pages.size(); ++i)
        text += "page " + std::to_string(i + 1) + ": " + ShownInkList(pages[i]) + "\n";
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
std::string JsonBytesOfNamesNotText(const std::vector<std::string>& offered,
                                    const std::vector<std::vector<std::string>>& pages)
{
    std::vector<std::string> names;
    auto note = [&](const std::string& name) {
        if (!consolebridge::IsTextInCodePage(name) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const std::string& name : offered)
        note(name);
    for (const std::vector<std::string>& inks : pages)
        for (const std::string& name : inks)
            note(name);
    std::string json;
    for (const std::string& name : names)
        json += (json.empty() ? "" : ", ") + JsonInkName(name) + ": " + JsonHexBytes(name);
    return json.empty() ? json : ",\n  \"plateBytes\": {" + json + "}";
}

std::string InkListingJson(const std::vector<std::string>& offered, bool withPages,
                           const std::vector<std::vector<std::string>>& pages)
{
    std::string json = "{\n  \"plates\": " + JsonNames(offered);
    if (withPages) {
        json += ",\n  \"pages\": [";
        for (std::size_t i = 0; i < pages.size(); ++i)
            json += std::string(i == 0 ? "\n" : ",\n") + "    {\"page\": " + std::to_string(i + 1) +
                    ", \"inks\": " + JsonNames(pages[i]) + "}";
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

    int Run()
    {
        // Signals are watched from the start: the settings, the document and
        // the display can each make the run wait.
        progress_ = std::make_unique<ProgressLine>(!line_.quiet && !listOnly());
        interruption_ = std::make_unique<Interruption>([this] { CleanUp(); });
        for (auto step : {&ProgramRun::ReadSettings, &ProgramRun::ReadChoices, &ProgramRun::OpenDocument,
                          &ProgramRun::ChoosePlugIn})
            if (const std::optional<int> status = (this->*step)())
                return *status;
        PrepareConsoleChoice();
        WatchTheRun();
        if (const std::optional<int> status = ExecuteCommand())
            return *status;
        if (interruption_->signal() != 0)
            interruption_->End();
        if (!gChoice.problem.empty()) {
            errors_ << "tarnwick: " << gChoice.problem << "; its plates are: " << ShownInkList(gChoice.offered)
                    << "\n";
            return kExitUsage;
        }
        return listOnly() ? ListInks() : Conclude();
    }

private:
    bool listOnly() const { return line_.command == CommandLine::Command::Inks; }

    int Fail(int status, const std::string& message)
    {
        errors_ << "tarnwick: " << message << "\n";
        return status;
    }

    std::optional<int> ReadSettings()
    {
        std::vector<std::string> problems;
        settings_ = realhost::LoadHostSettings(realhost::HostSettings::DefaultLocation(), problems);
        for (const std::string& problem : problems)
            errors_ << "tarnwick: " << problem << "\n";
        if (!problems.empty())
            return kExitUsage;
        if (line_.resolution)
            settings_.resolution = *line_.resolution;
        if (line_.render)
            settings_.render = *line_.render;
        if (line_.jobs)
            settings_.jobs = *line_.jobs;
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
        if (line_.outputFolder || !line_.plates.empty()) {
            outputFolder_ = std::filesystem::absolute(line_.outputFolder.value_or("."), error).lexically_normal();
            if (const auto refusal = consolebridge::RefusalAsOutputFolder(*outputFolder_))
                return Fail(kExitUsage, *refusal);
        }
        if (line_.reportFile) {
            reportFile_ = std::filesystem::absolute(*line_.reportFile, error).lexically_normal();
            if (error || !std::filesystem::is_directory(reportFile_->parent_path(), error) ||
                std::filesystem::is_directory(*reportFile_, error))
                return Fail(kExitUsage, "the report " + *line_.reportFile +
                                            " cannot be written there: its folder does not exist, or it is a folder");
            if (const std::optional<std::string> reason = WhyAFileCannotBeMadeIn(reportFile_->parent_path()))
                return Fail(kExitUsage, "the report " + *line_.reportFile + " cannot be written there: " + *reason);
        }
        return std::nullopt;
    }

    std::optional<int> OpenDocument()
    {
        host_ = std::make_unique<realhost::RealHost>(settings_);
        hostcore::HostCore& core = host_->core();
        try {
            interruption_->RemoveWhenStopped(host_->WorkFolder());
            host_->LoadWorkingProfile();
            document_ = host_->OpenDocument(platform::FromUtf8(line_.file));
            if (!StoreTrustDialogOff(host_->WorkFolder()))
                return Fail(kExitFailure, "the host's settings cannot be written in " + host_->WorkFolder().string());
            std::filesystem::create_directories(host_->WorkFolder() / "images");
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitUsage, platform::ToUtf8(core.ErrorMessage(error.code)));
        } catch (const std::filesystem::filesystem_error& error) {
            return Fail(kExitFailure, error.what());
        }
        core.OpenDocumentWindow(document_);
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
            if (line_.quiet)
                return;
            progress_->Clear();
            errors_ << "tarnwick: page " << notice.pageIndex + 1 << ": " << notice.text << "\n" << std::flush;
        });
        host_->SetSaveListener([this, stopWhenInterrupted](const realhost::RealHost::Saved& saved) {
            record_.AddSaved(saved);
            stopWhenInterrupted();
        });
        const bool english = settings_.language != realhost::MessageLanguage::Japanese;
        core.SetAlertListener([this, english](const hostcore::AlertRecord& alert) {
            progress_->Clear();
            alerted_ = true;
            succeeded_ = alert.iconType == kAlertIconNote;
            if (interruption_->signal() != 0)
                return;
            if (!succeeded_ || !line_.quiet)
                (succeeded_ ? out_ : errors_) << AlertText(alert, english) << std::flush;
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
        const std::vector<OutputFile> files = record_.Files();
        errors_ << "tarnwick: interrupted; temporary files removed; "
                << (files.empty() ? std::string("no file was finished")
                                  : std::to_string(files.size()) + (files.size() == 1 ? " file was" : " files were") +
                                        " finished in " + files.front().file.parent_path().string() + ":")
                << "\n"
                << FinishedFileList(files) << std::flush;
    }

    // What a signal leaves: the run's own files go, the finished ones are
    // named. The host's work folder the interruption removes itself.
    void CleanUp() const
    {
        progress_->Clear();
        RemoveIntermediateFiles();
        ReportInterruption();
    }

    int ListInks()
    {
        if (!gChoice.offeredSeen)
            return Fail(kExitFailure, "the command offered no plates");
        hostcore::HostCore& core = host_->core();
        std::vector<std::vector<std::string>> pageInks;
        if (line_.pages)
            for (ASInt32 i = 0, pages = host_->PageCount(core.Document(document_)); i < pages; ++i) {
                pageInks.emplace_back();
                for (const PDInkRec& ink : host_->PageInks(core.Document(document_), i))
                    pageInks.back().push_back(core.AtomString(ink.inkName));
            }
        out_ << (line_.json ? InkListingJson(gChoice.offered, line_.pages, pageInks)
                            : InkListingText(gChoice.offered, pageInks));
        return kExitSuccess;
    }

    // The summary, or what was finished before a failure, and the report.
    int Conclude()
    {
        const std::vector<OutputFile> files = record_.Files();
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const std::filesystem::path folder = outputFolder_  ? *outputFolder_
                                             : files.empty() ? std::filesystem::path()
                                                             : files.front().file.parent_path();
        int status = succeeded_ ? kExitSuccess : kExitFailure;
        if (!alerted_) {
            errors_ << "tarnwick: no plates were chosen; nothing was written\n";
            return status;
        }
        if (succeeded_ && !line_.quiet) {
            out_ << RunSummary(files, folder, elapsed);
        } else if (!succeeded_ && !files.empty()) {
            errors_ << "tarnwick: " << files.size() << (files.size() == 1 ? " file was" : " files were")
                    << " finished before the failure, in " << folder.string() << ":\n"
                    << FinishedFileList(files);
        }
        if (reportFile_) {
            const std::string report =
                RunReport(std::filesystem::absolute(line_.file), folder, succeeded_, elapsed, files, record_.Notices());
            const realhost::SaveResult written = realhost::WriteFileWhole(*reportFile_, report);
            if (written.status != realhost::SaveStatus::Saved)
                status = Fail(kExitFailure, "the report " + reportFile_->string() + " cannot be written: " +
                                                written.detail);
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
    std::optional<std::filesystem::path> outputFolder_;
    std::optional<std::filesystem::path> reportFile_;
    // The host outlives what watches it: members go in reverse order.
    std::unique_ptr<realhost::RealHost> host_;
    PDDoc document_ = nullptr;
    std::filesystem::path plugIn_;
    RunRecord record_;
    std::unique_ptr<ProgressLine> progress_;
    std::unique_ptr<Interruption> interruption_;
    bool alerted_ = false;
    bool succeeded_ = false;
};

}  // namespace

int RunProgram(const CommandLine& line, const ProgramPaths& paths, std::ostream& out, std::ostream& errors)
{
    return ProgramRun(line, paths, out, errors).Run();
}

}  // namespace hostapp

// The console dialog service the console bridge looks for in its host.
extern "C" __attribute__((visibility("default"))) const TarnwickConsoleDialog* TarnwickHost_GetConsoleDialog()
{
    return &hostapp::kConsoleDialog;
}
