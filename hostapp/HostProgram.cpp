#include "hostapp/HostProgram.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "consolebridge/ConsoleDialog.h"
#include "consolebridge/DialogWorkFolder.h"
#include "consolebridge/InkNames.h"
#include "hostapp/Interruption.h"
#include "hostapp/Json.h"
#include "hostapp/PlugInMessages.h"
#include "hostapp/ProgressLine.h"
#include "hostapp/RunRecord.h"
#include "hostcore/PlugInLoader.h"
#include "platform/Platform.h"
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
        json += (json.size() > 1 ? ", " : "") + JsonString(ShownInkName(name));
    return json + "]";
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
    return json + "\n}\n";
}

// Writes the whole file under a temporary name beside it, then gives it its
// name: a reader never sees half of it.
bool WriteWhole(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::path temporary = file;
    temporary += ".tmp-" + std::to_string(getpid());
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << content;
        stream.close();
        if (!stream) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error)
        std::filesystem::remove(temporary, error);
    return !error;
}

}  // namespace

ProgramPaths ProgramPaths::BesideProgram(const std::filesystem::path& program)
{
    const std::filesystem::path folder = program.parent_path();
    return {folder / "plug_ins", folder / "plug_ins_console"};
}

int RunProgram(const CommandLine& line, const ProgramPaths& paths, std::ostream& out, std::ostream& errors)
{
    auto fail = [&](int status, const std::string& message) {
        errors << "tarnwick: " << message << "\n";
        return status;
    };
    const auto start = std::chrono::steady_clock::now();

    std::vector<std::string> problems;
    const std::filesystem::path settingsFile = realhost::HostSettings::DefaultLocation();
    realhost::HostSettings settings = realhost::LoadHostSettings(settingsFile, problems);
    for (const std::string& problem : problems)
        errors << "tarnwick: " << problem << "\n";
    if (!problems.empty())
        return kExitUsage;
    if (line.resolution)
        settings.resolution = *line.resolution;

    // The chosen plates as the document's bytes, and the folders, checked
    // before anything is opened.
    std::vector<std::string> plates;
    for (const std::string& argument : line.plates) {
        std::string problem;
        const std::optional<std::string> bytes = consolebridge::InkNameOfArgument(argument, problem);
        if (!bytes)
            return fail(kExitUsage, problem);
        plates.push_back(*bytes);
    }
    std::optional<std::filesystem::path> outputFolder;
    if (line.outputFolder || !line.plates.empty()) {
        std::error_code error;
        outputFolder = std::filesystem::absolute(line.outputFolder.value_or("."), error).lexically_normal();
        if (const auto refusal = consolebridge::RefusalAsOutputFolder(*outputFolder))
            return fail(kExitUsage, *refusal);
    }
    std::optional<std::filesystem::path> reportFile;
    if (line.reportFile) {
        std::error_code error;
        reportFile = std::filesystem::absolute(*line.reportFile, error).lexically_normal();
        if (error || !std::filesystem::is_directory(reportFile->parent_path(), error) ||
            std::filesystem::is_directory(*reportFile, error))
            return fail(kExitUsage, "the report " + *line.reportFile + " cannot be written there: its folder does not "
                                    "exist, or it is a folder");
    }

    realhost::RealHost host(settings);
    hostcore::HostCore& core = host.core();
    auto hostMessage = [&](ASErrorCode code) { return platform::ToUtf8(core.ErrorMessage(code)); };

    PDDoc document = nullptr;
    try {
        host.LoadWorkingProfile();
        document = host.OpenDocument(platform::FromUtf8(line.file));
        if (!StoreTrustDialogOff(host.WorkFolder()))
            return fail(kExitFailure, "the host's settings cannot be written in " + host.WorkFolder().string());
        std::filesystem::create_directories(host.WorkFolder() / "images");
    } catch (const hostcore::UnhandledHostError& error) {
        return fail(kExitUsage, hostMessage(error.code));
    } catch (const std::filesystem::filesystem_error& error) {
        return fail(kExitFailure, error.what());
    }
    core.OpenDocumentWindow(document);

    // Which bridge the plug-in finds beside itself decides the dialog.
    const bool listOnly = line.command == CommandLine::Command::Inks;
    const bool preset = outputFolder.has_value();
    const bool dialogInstalled = std::filesystem::exists(paths.dialogPlugIns / "libTarnbridge.so");
    bool wantDialog = false;
    if (line.gui) {
        if (!HasDisplay())
            return fail(kExitFailure, "--gui needs a display for the plate dialog, and DISPLAY is not set");
        if (!dialogInstalled)
            return fail(kExitFailure, "the plate dialog is not installed in " + paths.dialogPlugIns.string());
        if (!CanOpenDisplay())
            return fail(kExitFailure, std::string("--gui needs a display for the plate dialog, and the display ") +
                                          std::getenv("DISPLAY") + " cannot be opened");
        wantDialog = true;
    } else if (!listOnly && !preset && HasDisplay() && dialogInstalled) {
        wantDialog = CanOpenDisplay();
        if (!wantDialog)
            errors << "tarnwick: the display " << std::getenv("DISPLAY")
                   << " cannot be opened: asking on the terminal instead\n";
    }
    if (!listOnly && !preset && !wantDialog && !isatty(STDIN_FILENO))
        return fail(kExitUsage, "no terminal to ask for plates: give --plates or --out");
    const std::filesystem::path plugIn =
        (wantDialog ? paths.dialogPlugIns : paths.consolePlugIns) / "libTarnwick.so";
    if (!std::filesystem::exists(plugIn))
        return fail(kExitFailure, "the plug-in is not installed at " + plugIn.string());
    if (wantDialog)
        WarnOfNamesTheDialogCannotOffer(host, document, errors);

    gChoice = {};
    gChoice.imageFolder = platform::FromUtf8((host.WorkFolder() / "images").string());
    if (listOnly) {
        gChoice.mode = ConsoleChoice::Mode::ListOnly;
    } else if (preset) {
        gChoice.mode = ConsoleChoice::Mode::Preset;
        gChoice.plates = plates;
        gChoice.outputFolder = platform::FromUtf8(outputFolder->string());
    }

    // What the run makes, and how a signal ends it.
    RunRecord record;
    const std::filesystem::path workFolder = host.WorkFolder();
    auto removeIntermediates = [&record] {
        for (const std::filesystem::path& file : record.IntermediateFiles()) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    };
    auto reportInterrupted = [&record, &errors] {
        const std::vector<OutputFile> files = record.Files();
        errors << "tarnwick: interrupted; temporary files removed; "
               << (files.empty() ? std::string("no file was finished")
                                 : std::to_string(files.size()) + (files.size() == 1 ? " file was" : " files were") +
                                       " finished in " + files.front().file.parent_path().string() + ":")
               << "\n"
               << FinishedFileList(files) << std::flush;
    };
    Interruption interruption(
        [&, workFolder] {
            removeIntermediates();
            std::error_code ignored;
            std::filesystem::remove_all(workFolder, ignored);
            reportInterrupted();
        },
        std::chrono::seconds(10));
    auto stopWhenInterrupted = [&] {
        if (interruption.signal() != 0)
            core.Raise(hostcore::kErrorGeneral);
    };

    ProgressLine progress(!line.quiet && !listOnly);
    host.SetProgressListener([&](const realhost::RealHost::Progress& step) {
        interruption.StepsBegin();
        stopWhenInterrupted();
        const AVCursor cursor = core.currentCursor();
        if (cursor == nullptr || cursor->id != kWaitCursorId)
            return;
        std::string what = "separating";
        if (step.step == realhost::RealHost::Progress::Step::Converting) {
            const std::optional<std::string> ink = record.InkOfIntermediateFile(step.fileName);
            what = ink ? ShownInkName(*ink) : PlateOfFileName(step.fileName, step.pageIndex + 1);
        }
        progress.Show(step.pageIndex, step.pageCount, what);
    });
    host.SetPlateListener([&](const realhost::RealHost::PlateWritten& plate) {
        record.AddPlate(plate);
        stopWhenInterrupted();
    });
    host.SetSaveListener([&](const realhost::RealHost::Saved& saved) {
        record.AddSaved(saved);
        stopWhenInterrupted();
    });

    const bool english = settings.language != realhost::MessageLanguage::Japanese;
    bool succeeded = false;
    bool alerted = false;
    core.SetAlertListener([&](const hostcore::AlertRecord& alert) {
        progress.Clear();
        alerted = true;
        succeeded = alert.iconType == kAlertIconNote;
        if (interruption.signal() != 0 || (succeeded && line.quiet))
            return;
        std::ostream& stream = succeeded ? out : errors;
        stream << AlertText(alert, english) << std::flush;
    });

    hostcore::PlugInLoader loader(core);
    const hostcore::LoadedPlugIn& loaded = loader.Load(platform::FromUtf8(plugIn.string()));
    if (!loaded.running() || !loader.IsMenuItemEnabled(kCommandName)) {
        for (const hostcore::PlugInFault& fault : loader.faults())
            errors << "tarnwick: " << fault.procedure << ": " << fault.what << "\n";
        return fail(kExitFailure, "the plug-in " + plugIn.string() + " did not offer its command");
    }
    loader.ExecuteMenuItem(kCommandName);
    progress.Clear();
    for (const hostcore::PlugInFault& fault : loader.faults())
        errors << "tarnwick: " << fault.procedure << ": " << fault.what << "\n";
    loader.UnloadAll();

    if (interruption.signal() != 0) {
        if (!interruption.Settle())
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));  // the watcher ends the process
        removeIntermediates();
        reportInterrupted();
        return interruption.exitStatus();
    }

    if (!gChoice.problem.empty()) {
        errors << "tarnwick: " << gChoice.problem << "; its plates are: " << ShownInkList(gChoice.offered) << "\n";
        return kExitUsage;
    }
    if (listOnly) {
        if (!gChoice.offeredSeen)
            return fail(kExitFailure, "the command offered no plates");
        std::vector<std::vector<std::string>> pageInks;
        if (line.pages)
            for (ASInt32 i = 0, pages = host.PageCount(core.Document(document)); i < pages; ++i) {
                pageInks.emplace_back();
                for (const PDInkRec& ink : host.PageInks(core.Document(document), i))
                    pageInks.back().push_back(core.AtomString(ink.inkName));
            }
        out << (line.json ? InkListingJson(gChoice.offered, line.pages, pageInks)
                          : InkListingText(gChoice.offered, pageInks));
        return kExitSuccess;
    }

    const std::vector<OutputFile> files = record.Files();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::filesystem::path folder =
        outputFolder ? *outputFolder : files.empty() ? std::filesystem::path() : files.front().file.parent_path();
    int status = succeeded ? kExitSuccess : kExitFailure;
    if (!alerted) {
        errors << "tarnwick: no plates were chosen; nothing was written\n";
    } else if (succeeded) {
        if (!line.quiet)
            out << RunSummary(files, folder, elapsed);
    } else if (!files.empty()) {
        errors << "tarnwick: " << files.size() << (files.size() == 1 ? " file was" : " files were")
               << " finished before the failure, in " << folder.string() << ":\n"
               << FinishedFileList(files);
    }
    if (reportFile && alerted) {
        const std::string report = RunReport(std::filesystem::absolute(line.file), folder, succeeded, elapsed, files);
        if (!WriteWhole(*reportFile, report))
            status = fail(kExitFailure, "the report " + reportFile->string() + " cannot be written");
    }
    return status;
}

}  // namespace hostapp

// The console dialog service the console bridge looks for in its host.
extern "C" __attribute__((visibility("default"))) const TarnwickConsoleDialog* TarnwickHost_GetConsoleDialog()
{
    return &hostapp::kConsoleDialog;
}
