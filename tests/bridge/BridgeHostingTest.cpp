// The managed runtime inside the host's process: what fails when it cannot
// do its work must come back as an exception, never end the process.

#include "BridgeUnderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using Panel = BridgeUnderTest::Panel;

class HostingTest : public BridgeTest { };

TEST_F(HostingTest, AMissingManagedHalfFailsEveryCallAgain)
{
    BridgeUnderTest& bridge = StartBridge(Panel::Test);
    // The native library is already loaded at this point, so what the first export call finds
    // missing is the managed file alone.
    std::filesystem::remove(bridge.folder() / "Tarnbridge.dll");
    Names chosen;
    std::u16string folder;

    // The second pass shows that a failed start is not remembered as a success: the call must fail
    // again, still naming the missing file.
    for (int call = 0; call < 2; ++call) {
        const std::optional<TarnbridgeError> failure = FailureOf([&] { bridge.loadLibrary(); });
        ASSERT_TRUE(failure) << "the bridge ran without its managed half";
        EXPECT_NE(std::string(failure->what()).find("Tarnbridge.dll"), std::string::npos) << failure->what();
    }
    EXPECT_THROW(bridge.showMainForm({"Cyan"}, chosen, folder), TarnbridgeError);
    EXPECT_THROW(bridge.getImageFolder(folder), TarnbridgeError);
}

TEST_F(HostingTest, WithoutADisplayTheDialogCallFailsButTheImageFolderIsFound)
{
    BridgeUnderTest& bridge = StartBridge(Panel::Test);
    ::unsetenv("DISPLAY");
    // DISPLAY is cleared before the first export call, and loading must still succeed without it.
    bridge.loadLibrary();
    Names chosen = {"Old"};
    std::u16string folder = u"/before";

    EXPECT_THROW(bridge.showMainForm({"Cyan"}, chosen, folder), TarnbridgeError);

    // A dialog call that throws must leave both output arguments untouched.
    EXPECT_EQ(chosen, Names{"Old"});
    EXPECT_EQ(folder, u"/before");
    // The failed dialog call must not spoil the bridge for later calls.
    bridge.getImageFolder(folder);
    EXPECT_EQ(folder, u"/test/image");
}

}  // namespace
