// One copy of the dialog bridge in a folder of its own, loaded by full path
// as the plug-in loads it, with the dialog assembly the test chooses.
//
// The managed runtime starts once per process, so a process holds one
// bridge: ctest runs every test in a process of its own.
#pragma once

#include "bridge/Tarnbridge.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <optional>
#include <string>

class BridgeUnderTest {
public:
    enum class Panel {
        Test,       // the stand-in whose answers the test sets
        Real,       // the real plate dialog
        None,       // no Tarnpanel.dll beside the bridge
        Unloadable  // a Tarnpanel.dll that is not an assembly
    };

    // `nativeFileName` is the name the native library is copied and loaded
    // under. Throws std::runtime_error when the copy does not load.
    explicit BridgeUnderTest(Panel panel, const std::string& nativeFileName = "libTarnbridge.so");
    BridgeUnderTest(const BridgeUnderTest&) = delete;
    BridgeUnderTest& operator=(const BridgeUnderTest&) = delete;

    // True when this process already held a bridge before this one.
    static bool ProcessHeldAnother();

    const std::filesystem::path& folder() const { return folder_.path(); }

    Tarnbridge_LoadLibraryProc loadLibrary = nullptr;
    Tarnbridge_ShowMainFormProc showMainForm = nullptr;
    Tarnbridge_GetImageFolderProc getImageFolder = nullptr;

private:
    testsupport::TempFolder folder_;
};

// The failure that `call` raises, or nothing when it returns.
template <typename Call>
std::optional<TarnbridgeError> FailureOf(Call call)
{
    try {
        call();
    } catch (const TarnbridgeError& error) {
        return error;
    }
    return std::nullopt;
}

// A test that starts one bridge; skipped when its process already held one
// (the test program run by hand, not one test per process).
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (BridgeUnderTest::ProcessHeldAnother())
            GTEST_SKIP() << "the managed runtime starts once per process: run one test per process (ctest does)";
    }

    BridgeUnderTest& StartBridge(BridgeUnderTest::Panel panel, const std::string& nativeFileName = "libTarnbridge.so")
    {
        return bridge_.emplace(panel, nativeFileName);
    }

    // Environment settings are read by the managed side at each call; the
    // process ends with the test.
    static void SetEnvironment(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

private:
    std::optional<BridgeUnderTest> bridge_;
};
