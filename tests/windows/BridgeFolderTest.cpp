// The dialog bridge under the Windows loader, whose library search takes the
// current folder: another "Tarnbridge.dll" lies there, and the plug-in binds
// only the bridge it loaded by full path from its own folder.

#include <gtest/gtest.h>

#include <filesystem>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/Platform.h"
#include "tests/windows/CommandFixture.h"

namespace windowstest {
namespace {

// Compares the files themselves, not the spelling of their paths, so differences in letter case or
// separators do not matter. A path that cannot be resolved gives false.
bool SameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    std::error_code unknown;
    return std::filesystem::equivalent(first, second, unknown);
}

class BridgeFolderTest : public CommandFixture {
protected:
    BridgeFolderTest()
    {
        std::filesystem::create_directories(decoyFolder());
        std::filesystem::copy_file(TARNWICK_STANDIN_BRIDGE_FILE, decoyPath());
        // Saved before the switch, so that the destructor can return to it.
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(decoyFolder());
    }
    // Runs before the base class is torn down; Windows will not remove a folder that is still a
    // process's current one.
    ~BridgeFolderTest() override { std::filesystem::current_path(previousFolder_); }

    std::filesystem::path decoyFolder() const { return folder.path() / "current"; }
    std::filesystem::path decoyPath() const { return decoyFolder() / "Tarnbridge.dll"; }

    // The full path of the module loaded as "Tarnbridge.dll", empty when none is.
    static std::filesystem::path LoadedBridge()
    {
        // A bare file name finds a module loaded from whichever folder, so the path shows which
        // copy it is.
        return std::filesystem::path(platform::ModuleFileName(::GetModuleHandleW(L"Tarnbridge.dll")));
    }
    // A full path matches only the copy loaded from there, not another module of the same name.
    bool DecoyLoaded() const { return ::GetModuleHandleW(decoyPath().c_str()) != nullptr; }

private:
    std::filesystem::path previousFolder_;
};

TEST_F(BridgeFolderTest, EveryBridgeCallGoesToTheBridgeOfThePlugInsFolder)
{
    // A bridge already in the process would answer to this name and make the later checks
    // meaningless.
    ASSERT_EQ(::GetModuleHandleW(L"Tarnbridge.dll"), nullptr);
    ASSERT_TRUE(StartPlugIn().running());
    OpenDocument({{"Cyan"}});
    ConfirmDialog({"Cyan"});

    RunCommand();

    ASSERT_EQ(host.core().alerts().size(), 1u);
    EXPECT_EQ(host.core().alerts().front().message, kSuccess);
    // The whole list is compared, so an extra, missing or reordered call fails the test.
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary", "ShowMainForm", "GetImageFolder"}));
    for (const shelltest::BridgeCall& call : BridgeCalls())
        EXPECT_TRUE(SameFile(call.library, bridgePath())) << call.function << ": " << call.library;
    // Asks the loader as well, independently of what the bridge recorded about itself.
    EXPECT_TRUE(SameFile(LoadedBridge(), bridgePath())) << LoadedBridge();
    EXPECT_FALSE(DecoyLoaded());
    ExpectNoFaultsOrLeaks();
}

TEST_F(BridgeFolderTest, WithoutABridgeInItsFolderTheOneInTheCurrentFolderIsNotTaken)
{
    // Leaves the copy in the current folder as the one a search by bare name could find.
    std::filesystem::remove(bridgePath());
    ASSERT_TRUE(StartPlugIn().running());
    OpenDocument({{"Cyan"}});
    // The dialog is scripted as in the successful run, so the missing bridge is the only
    // difference.
    ConfirmDialog({"Cyan"});

    RunCommand();

    ASSERT_EQ(host.core().alerts().size(), 1u);
    EXPECT_EQ(host.core().alerts().front().message, kFailure);
    EXPECT_TRUE(BridgeCalls().empty());
    // Rules out a copy from elsewhere on the search path too, not just the decoy.
    EXPECT_EQ(::GetModuleHandleW(L"Tarnbridge.dll"), nullptr);
    EXPECT_FALSE(DecoyLoaded());
    ExpectNoFaultsOrLeaks();
}

// With the decoy loaded first, a lookup by bare name could return it, so the calls must show that
// the plug-in uses the module of its own path.
TEST_F(BridgeFolderTest, ABridgeOfTheSameNameLoadedBeforeThePlugInIsNotBound)
{
    // Another module of the host's process loaded its own Tarnbridge.dll first.
    ASSERT_NE(::LoadLibraryW(decoyPath().c_str()), nullptr);
    ASSERT_TRUE(StartPlugIn().running());
    OpenDocument({{"Cyan"}});
    ConfirmDialog({"Cyan"});

    RunCommand();

    ASSERT_EQ(host.core().alerts().size(), 1u);
    EXPECT_EQ(host.core().alerts().front().message, kSuccess);
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary", "ShowMainForm", "GetImageFolder"}));
    // The recorded library path decides here; whether the decoy is loaded says nothing, since the
    // test loaded it itself.
    for (const shelltest::BridgeCall& call : BridgeCalls())
        EXPECT_TRUE(SameFile(call.library, bridgePath())) << call.function << ": " << call.library;
    ExpectNoFaultsOrLeaks();
}

}  // namespace
}  // namespace windowstest
