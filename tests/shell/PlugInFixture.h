// The real plug-in library as the simulated host loads it: a plug-in folder
// of the test's own holding a copy of the built plug-in and, unless a test
// removes it, a stand-in dialog bridge (StandInBridge.cpp); a registry of the
// test's own (UserRegistry); the stand-in's script and its log of calls.
//
// Each test loads its own copy of the plug-in, so that nothing the plug-in
// keeps for the process is shared between tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostcore/PlugInLoader.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UserRegistry.h"

namespace shelltest {

// The preference as the registry store holds it.
inline constexpr const char* kRegistryKeyLine = "[HKEY_CURRENT_USER\\SOFTWARE\\Adobe\\Adobe Acrobat\\DC\\AVGeneral]";
std::string TrustDialogRegistry(const std::string& data);  // the key with the value's data, e.g. "dword:00000000"

// One call the stand-in bridge logged.
struct BridgeCall {
    std::string function;  // "LoadLibrary", "ShowMainForm", "GetImageFolder"
    std::filesystem::path library;
    std::string detail;  // the offered plate names joined by '|'
};

class PlugInFixture : public testing::Test {
protected:
    PlugInFixture();
    // A fixture that loads the plug-in of `sharedPlugInFolder`, made once by
    // PreparePlugInFolder: for tests that run the command many times in one
    // process, each time in a host of its own, without a copy of the plug-in
    // for every run.
    explicit PlugInFixture(std::filesystem::path sharedPlugInFolder);
    ~PlugInFixture() override;

    // Copies the built plug-in and the stand-in bridge into `plugInFolder`.
    static void PreparePlugInFolder(const std::filesystem::path& plugInFolder);

    std::filesystem::path plugInFolder() const { return plugInFolder_; }
    std::filesystem::path plugInPath() const;
    std::filesystem::path bridgePath() const;

    // Loads the plug-in from its folder and starts it.
    const hostcore::LoadedPlugIn& StartPlugIn();

    void WriteRegistry(const std::string& content) const;
    void RemoveRegistry() const;
    // The stand-in bridge's script ("key=value" lines).
    void ScriptBridge(const std::string& lines) const;
    std::vector<BridgeCall> BridgeCalls() const;
    std::vector<std::string> BridgeFunctionsCalled() const;

    // A document in the active window, every page using `inks`.
    PDDoc OpenDocument(std::vector<std::vector<std::string>> pageInks, std::u16string path = {});
    // The user choosing the command's menu item.
    void RunCommand();

    std::vector<std::u16string> AlertMessages();
    void ExpectNoFaultsOrLeaks();

    testsupport::TempFolder folder;
    testsupport::UserRegistry registry{folder.path()};
    simhost::SimulatedHost host;
    hostcore::PlugInLoader loader{host.core()};

private:
    void PrepareHost();

    std::filesystem::path plugInFolder_;
};

}  // namespace shelltest
