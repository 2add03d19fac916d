// The real plate dialog through the bridge, answering from the environment
// as scripted runs use it.

#include "BridgeUnderTest.h"

#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using Panel = BridgeUnderTest::Panel;

// The order matters: the tests expect the chosen plates in this order, whatever order the answer
// names them in.
const Names kOffered = {"Cyan", "Magenta", "Yellow", "Black", "PANTONE 185 C"};

class PlateDialogTest : public BridgeTest {
protected:
    // The real dialog, with the user's cache folder inside the test's folder.
    BridgeUnderTest& Start()
    {
        BridgeUnderTest& bridge = StartBridge(Panel::Real);
        // Set before the first export call, so that the dialog works in the test's folder and not
        // in the real cache of whoever runs the test.
        SetEnvironment("XDG_CACHE_HOME", (home_.path() / "cache").string());
        bridge.loadLibrary();
        return bridge;
    }

    // Worked out from the test's own folder and not asked of the bridge, so it can serve as the
    // expected value.
    std::filesystem::path ImageFolder() const { return home_.path() / "cache" / "Tarnwick" / "work"; }

    testsupport::TempFolder home_;
};

TEST_F(PlateDialogTest, OkReportsTheCheckedPlatesInTheOrderOfferedAndTheFolder)
{
    BridgeUnderTest& bridge = Start();
    const std::filesystem::path out = home_.MakeFolder("out");
    SetEnvironment("TARNPANEL_ANSWER", "ok");
    // The answer names the plates out of order and includes one that was not offered. The result
    // must drop "Not offered" and put Cyan before PANTONE 185 C, as in kOffered.
    SetEnvironment("TARNPANEL_PLATES", "PANTONE 185 C|Cyan|Not offered");
    SetEnvironment("TARNPANEL_OUT_FOLDER", out.string());
    // The old entry shows that a successful call replaces the list and does not append to it.
    Names chosen = {"Old"};
    std::u16string folder;

    EXPECT_TRUE(bridge.showMainForm(kOffered, chosen, folder));

    EXPECT_EQ(chosen, (Names{"Cyan", "PANTONE 185 C"}));
    EXPECT_EQ(folder, testsupport::Wide(out));
}

TEST_F(PlateDialogTest, EveryOfferedPlateIsCheckedUnlessToldOtherwise)
{
    BridgeUnderTest& bridge = Start();
    // Upper case on purpose: the other tests answer "ok", and both spellings must be accepted.
    // TARNPANEL_PLATES stays unset, which leaves every plate checked.
    SetEnvironment("TARNPANEL_ANSWER", "OK");
    SetEnvironment("TARNPANEL_OUT_FOLDER", home_.MakeFolder("out").string());
    Names chosen;
    std::u16string folder;

    EXPECT_TRUE(bridge.showMainForm(kOffered, chosen, folder));

    EXPECT_EQ(chosen, kOffered);
}

TEST_F(PlateDialogTest, ARelativeFolderIsReportedInFull)
{
    BridgeUnderTest& bridge = Start();
    const std::filesystem::path out = home_.MakeFolder("relative/out");
    // Changes the folder of the whole process, against which the relative setting is resolved:
    // "relative/./out/" then means the folder made above.
    std::filesystem::current_path(home_.path());
    SetEnvironment("TARNPANEL_ANSWER", "ok");
    SetEnvironment("TARNPANEL_OUT_FOLDER", "relative/./out/");
    Names chosen;
    std::u16string folder;

    EXPECT_TRUE(bridge.showMainForm(kOffered, chosen, folder));

    EXPECT_EQ(std::filesystem::weakly_canonical(platform::ToUtf8(folder)), out);
}

struct RefusedAnswer {
    const char* name;
    // Null and "" differ: null leaves TARNPANEL_PLATES unset, while "" sets it to an empty list,
    // so that no plate is checked.
    const char* plates;     // null: leave every plate checked
    const char* outFolder;  // relative to the test's folder; "<image>" for the image folder
};

class RefusedAnswerTest : public PlateDialogTest, public ::testing::WithParamInterface<RefusedAnswer> { };

// A refused OK, like a cancel, leaves the caller's containers as they were.
TEST_P(RefusedAnswerTest, ARefusedAnswerClosesAsCancelled)
{
    BridgeUnderTest& bridge = Start();
    // The folder and the file exist so that each case is refused for its own reason: "out" is a
    // valid target, and plain.txt is present but is no folder.
    home_.MakeFolder("out");
    home_.Write("plain.txt");
    // Creates the image folder along with "inner"; otherwise those two cases could be refused
    // merely because the folder is missing.
    std::filesystem::create_directories(ImageFolder() / "inner");
    const RefusedAnswer& answer = GetParam();
    // The two markers stand for folders known only at run time. Other values are joined to the
    // test's folder, so "out" becomes <home>/out.
    const std::string outFolder = std::string(answer.outFolder) == "<image>" ? ImageFolder().string()
                                  : std::string(answer.outFolder) == "<inside image>"
                                      ? (ImageFolder() / "inner").string()
                                      : (home_.path() / answer.outFolder).string();
    // Only the "cancel" case really cancels. The others answer OK, so their refusal has to come
    // from the dialog's own checks.
    SetEnvironment("TARNPANEL_ANSWER", std::string(answer.name) == "cancel" ? "cancel" : "ok");
    if (answer.plates != nullptr)
        SetEnvironment("TARNPANEL_PLATES", answer.plates);
    SetEnvironment("TARNPANEL_OUT_FOLDER", outFolder);
    Names chosen = {"Kept"};
    std::u16string folder = u"/kept";

    EXPECT_FALSE(bridge.showMainForm(kOffered, chosen, folder));

    EXPECT_EQ(chosen, Names{"Kept"});
    EXPECT_EQ(folder, u"/kept");
}

// The name of a case is also its test name, and "cancel" additionally selects the answer, so
// renaming that one would change what it tests.
INSTANTIATE_TEST_SUITE_P(Answers, RefusedAnswerTest,
                         ::testing::Values(RefusedAnswer{"cancel", nullptr, "out"},
                                           RefusedAnswer{"missingFolder", nullptr, "no such folder"},
                                           RefusedAnswer{"fileAsFolder", nullptr, "plain.txt"},
                                           RefusedAnswer{"imageFolder", nullptr, "<image>"},
                                           RefusedAnswer{"insideImageFolder", nullptr, "<inside image>"},
                                           RefusedAnswer{"noPlate", "", "out"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlateDialogTest, WithNoPlateOfferedOkNeedsOnlyTheFolder)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TARNPANEL_ANSWER", "ok");
    SetEnvironment("TARNPANEL_OUT_FOLDER", home_.MakeFolder("out").string());
    Names chosen = {"Old"};
    std::u16string folder;

    // Nothing offered differs from nothing checked: the noPlate case above refuses an OK with all
    // offered plates unchecked, while here OK succeeds and empties the list.
    EXPECT_TRUE(bridge.showMainForm({}, chosen, folder));

    EXPECT_TRUE(chosen.empty());
}

TEST_F(PlateDialogTest, TheImageFolderIsTarnwicksOwnInTheUsersCacheAndExists)
{
    BridgeUnderTest& bridge = Start();
    std::u16string folder;

    bridge.getImageFolder(folder);

    EXPECT_EQ(folder, testsupport::Wide(ImageFolder()));
    // The test does not create this folder, so the bridge's calls must have done so.
    EXPECT_TRUE(std::filesystem::is_directory(ImageFolder()));
}

TEST_F(PlateDialogTest, WithoutACacheSettingTheImageFolderLiesInTheHomeFolder)
{
    BridgeUnderTest& bridge = Start();
    ::unsetenv("XDG_CACHE_HOME");
    // Start has pointed XDG_CACHE_HOME at the test's folder. With that removed, HOME is redirected
    // as well, so the fallback ends in <home>/.cache/Tarnwick/work and not in the real home
    // folder. This works after loading because the settings are read at each call.
    SetEnvironment("HOME", home_.path().string());
    std::u16string folder;

    bridge.getImageFolder(folder);

    EXPECT_EQ(folder, testsupport::Wide(home_.path() / ".cache" / "Tarnwick" / "work"));
}

}  // namespace
