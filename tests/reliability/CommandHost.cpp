/*
 * Drives the plug-in's command through the shell fixture, one object to a host. The constructor
 * starts the plug-in; Open and Confirm then supply the document and the dialog's answers, and Run
 * comes after them because it issues the command. Faults given to FailAt wait in the object until
 * Run hands them to the host.
 */
#include "tests/reliability/CommandHost.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace reliability {

FolderSnapshot Snapshot(const std::filesystem::path& folder)
{
    FolderSnapshot snapshot;
    for (const std::string& name : testsupport::ListFiles(folder))
        snapshot[name] = testsupport::ReadFile(folder / name);
    return snapshot;
}

const std::filesystem::path& CommandHost::SharedPlugInFolder()
{
    // Made once for the process, since the loaded plug-in and bridge stay
    // mapped from it, and removed when the process ends: every test runs
    // as a process of its own.
    static const testsupport::TempFolder folder;
    // The initializer runs on the first call only, so later hosts reuse the prepared folder.
    static const std::filesystem::path plugInFolder = [] {
        PreparePlugInFolder(folder.path() / "plug_ins");
        return folder.path() / "plug_ins";
    }();
    return plugInFolder;
}

CommandHost::CommandHost() : PlugInFixture(SharedPlugInFolder())
{
    const hostcore::LoadedPlugIn& plugIn = StartPlugIn();
    // A constructor cannot use the ASSERT macros, which return a value-less result, so the failure
    // is recorded and construction goes on.
    if (!plugIn.running())
        ADD_FAILURE() << "the plug-in did not start";
}

void CommandHost::Open(std::vector<std::vector<std::string>> pageInks, std::u16string documentPath)
{
    OpenDocument(std::move(pageInks), std::move(documentPath));
}

void CommandHost::Confirm(const std::vector<std::string>& chosen, const std::string& outputFolder,
                          const std::string& imageFolder)
{
    std::string script = "dialog=ok\noutDir=" + outputFolder + "\nimageFolder=" + imageFolder + "\n";
    for (const std::string& plate : chosen)
        script += "chosen=" + plate + "\n";
    ScriptBridge(script);
}

void CommandHost::Run(std::optional<std::size_t> failing)
{
    cursorBefore_ = host.core().currentCursor();
    // Emptying the log here makes its first entry the command's first call.
    host.core().ClearCallLog();
    if (failing)
        host.core().FailAtCall(*failing);
    for (const auto& [operation, occurrence] : operationFaults_)
        host.core().FailAt(operation, occurrence);
    // Forgotten once armed, so a second Run does not repeat them.
    operationFaults_.clear();
    RunCommand();
}

void CommandHost::FailAt(std::string operation, std::size_t occurrence)
{
    operationFaults_.emplace_back(std::move(operation), occurrence);
}

}  // namespace reliability
