#include "hostapp/HostProgram.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "consolebridge/ConsoleDialog.h"
#include "hostapp/ProgressLine.h"
#include "hostcore/PlugInLoader.h"
#include "platform/Platform.h"
#include "realhost/RealHost.h"

namespace hostapp {
namespace {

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
            gChoice.problem = "the document has no plate named '" + plate + "'";
            return kTarnwickConsoleCancel;
        }
    }
    chosen = gChoice.plates.empty() ? offered : gChoice.plates;
    outputFolder = gChoice.outputFolder;
    return kTarnwickConsoleChosen;
}

void GetImageFolder(void*, std::u16string& folder) { folder = gChoice.imageFolder; }

const TarnwickConsoleDialog kConsoleDialog{ChoosePlates, GetImageFolder, nullptr};

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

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

    std::vector<std::string> problems;
    const std::filesystem::path settingsFile = realhost::HostSettings::DefaultLocation();
    realhost::HostSettings settings = realhost::LoadHostSettings(settingsFile, problems);
    for (const std::string& problem : problems)
        errors << "tarnwick: " << problem << "\n";
    if (!problems.empty())
        return kExitUsage;
    if (line.resolution)
        settings.resolution = *line.resolution;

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
    const bool preset = !line.plates.empty() || line.outputFolder.has_value();
    const bool wantDialog = !listOnly && (line.gui || (!preset && HasDisplay()));
    if (!listOnly && !preset && !wantDialog && !isatty(STDIN_FILENO))
        return fail(kExitUsage, "no terminal to ask for plates: give --plates or --out");
    const std::filesystem::path dialogPlugIn = paths.dialogPlugIns / "libTarnwick.so";
    const bool dialogInstalled = std::filesystem::exists(paths.dialogPlugIns / "libTarnbridge.so");
    if (line.gui && !dialogInstalled)
        return fail(kExitFailure, "the plate dialog is not installed in " + paths.dialogPlugIns.string());
    const std::filesystem::path plugIn =
        wantDialog && dialogInstalled ? dialogPlugIn : paths.consolePlugIns / "libTarnwick.so";
    if (!std::filesystem::exists(plugIn))
        return fail(kExitFailure, "the plug-in is not installed at " + plugIn.string());

    gChoice = {};
    gChoice.imageFolder = platform::FromUtf8((host.WorkFolder() / "images").string());
    if (listOnly) {
        gChoice.mode = ConsoleChoice::Mode::ListOnly;
    } else if (preset) {
        std::error_code error;
        const auto folder = std::filesystem::absolute(line.outputFolder.value_or("."), error).lexically_normal();
        gChoice.mode = ConsoleChoice::Mode::Preset;
        gChoice.plates = line.plates;
        gChoice.outputFolder = platform::FromUtf8(folder.string());
    }

    ProgressLine progress(!line.quiet && !listOnly);
    host.SetProgressListener([&](const realhost::RealHost::Progress& step) {
        const AVCursor cursor = core.currentCursor();
        if (cursor == nullptr || cursor->id != kWaitCursorId)
            return;
        const std::string what = step.step == realhost::RealHost::Progress::Step::Separating
                                     ? std::string("separating")
                                     : PlateOfFileName(step.fileName, step.pageIndex + 1);
        progress.Show(step.pageIndex, step.pageCount, what);
    });

    bool succeeded = false;
    bool alerted = false;
    core.SetAlertListener([&](const hostcore::AlertRecord& alert) {
        progress.Clear();
        alerted = true;
        out << platform::ToUtf8(alert.title) << ": " << platform::ToUtf8(alert.message) << std::endl;
        succeeded = alert.iconType == kAlertIconNote;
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

    if (!gChoice.problem.empty()) {
        errors << "tarnwick: " << gChoice.problem << "; its plates are: " << Joined(gChoice.offered) << "\n";
        return kExitUsage;
    }
    if (listOnly) {
        if (!gChoice.offeredSeen)
            return fail(kExitFailure, "the command offered no plates");
        for (const std::string& name : gChoice.offered)
            out << name << "\n";
        if (line.pages) {
            const ASInt32 pages = host.PageCount(core.Document(document));
            for (ASInt32 i = 0; i < pages; ++i) {
                std::vector<std::string> inks;
                for (const PDInkRec& ink : host.PageInks(core.Document(document), i))
                    inks.push_back(core.AtomString(ink.inkName));
                out << "page " << (i + 1) << ": " << Joined(inks) << "\n";
            }
        }
        return kExitSuccess;
    }
    if (!alerted)
        errors << "tarnwick: no plates were chosen; nothing was written\n";
    return succeeded ? kExitSuccess : kExitFailure;
}

}  // namespace hostapp

// The console dialog service the console bridge looks for in its host.
extern "C" __attribute__((visibility("default"))) const TarnwickConsoleDialog* TarnwickHost_GetConsoleDialog()
{
    return &hostapp::kConsoleDialog;
}
