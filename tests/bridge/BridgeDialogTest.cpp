// The plate dialog call and the image folder query, against the stand-in
// dialog whose answers each test sets.

#include "BridgeUnderTest.h"
#include "ManagedProbe.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using Panel = BridgeUnderTest::Panel;

class DialogCallTest : public BridgeTest {
protected:
    // Starts a bridge with the stand-in dialog, logging its calls.
    BridgeUnderTest& Start()
    {
        BridgeUnderTest& bridge = StartBridge(Panel::Test);
        // In place before the library loads, so no call can come ahead of it.
        SetEnvironment("TESTPANEL_LOG", (log_.path() / "calls.log").string());
        bridge.loadLibrary();
        return bridge;
    }

    // The stand-in's calls, one a line.
    std::vector<std::string> Calls() const
    {
        // The file is read afresh each time, so a count covers the calls logged so far. A newline
        // at the end adds no empty line.
        std::istringstream text(testsupport::ReadFile(log_.path() / "calls.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    int CountCalls(const std::string& call) const
    {
        // Whole lines are compared, so "AddPlateName " with nothing after the space counts the
        // empty name alone, not every name added.
        int count = 0;
        for (const std::string& line : Calls())
            count += line == call ? 1 : 0;
        return count;
    }

private:
    testsupport::TempFolder log_;
};

TEST_F(DialogCallTest, OkReplacesTheListAndFolderWithTheAnswersAndRestoresTheCursor)
{
    BridgeUnderTest& bridge = Start();
    const Names plates = {"Cyan", "Magenta", "PANTONE 185 C"};
    // The leftover name tells replacing from appending: the list must end as the three plates
    // alone.
    Names chosen = {"left from before"};
    std::u16string folder = u"/before";

    EXPECT_TRUE(bridge.showMainForm(plates, chosen, folder));

    EXPECT_EQ(chosen, plates);
    EXPECT_EQ(folder, u"/chosen/out");
    // The whole log is compared, so order counts too: names go in before the dialog opens; the
    // count, the names by index and the folder are fetched after it closes. The wait cursor must
    // be on when the dialog is shown and off once the call has returned.
    const std::vector<std::string> expectedCalls = {"MainForm",
                                                    "AddPlateName Cyan",
                                                    "AddPlateName Magenta",
                                                    "AddPlateName PANTONE 185 C",
                                                    "ShowDialog cursor=wait",
                                                    "GetOutPlateCount",
                                                    "GetOutPlateName 0",
                                                    "GetOutPlateName 1",
                                                    "GetOutPlateName 2",
                                                    "GetOutFolder"};
    EXPECT_EQ(Calls(), expectedCalls);
    EXPECT_FALSE(ManagedProbe().CursorIsWait());
}

class DialogCloseTest : public DialogCallTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(DialogCloseTest, AnyCloseButOkReturnsFalseAndLeavesTheContainersAlone)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TESTPANEL_RESULT", GetParam());
    Names chosen = {"Kept", "Also kept"};
    std::u16string folder = u"/kept";

    EXPECT_FALSE(bridge.showMainForm({"Cyan", "Black"}, chosen, folder));

    EXPECT_EQ(chosen, (Names{"Kept", "Also kept"}));
    EXPECT_EQ(folder, u"/kept");
    // It is not enough to discard the answers: after such a close they must not be asked for.
    EXPECT_EQ(CountCalls("GetOutPlateCount"), 0);
    EXPECT_FALSE(ManagedProbe().CursorIsWait());
}

// Yes is in the list because it also sounds like consent, yet only OK may count as such.
INSTANTIATE_TEST_SUITE_P(Closes, DialogCloseTest, ::testing::Values("Cancel", "Abort", "Ignore", "No", "Retry", "Yes"));

// The pair holds the dialog result and what showMainForm must return for it.
class EmptyOfferTest : public DialogCallTest, public ::testing::WithParamInterface<std::pair<const char*, bool>> { };

TEST_P(EmptyOfferTest, AnEmptyListShowsTheDialogWithNoNameAndTheCloseDecides)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TESTPANEL_RESULT", GetParam().first);
    Names chosen = {"Old"};
    std::u16string folder;

    EXPECT_EQ(bridge.showMainForm({}, chosen, folder), GetParam().second);

    EXPECT_EQ(CountCalls("ShowDialog cursor=wait"), 1);
    // rfind at position 0 gives 0 only for a line that begins with the text, so this rules out an
    // added name of any spelling.
    for (const std::string& call : Calls())
        EXPECT_NE(call.rfind("AddPlateName", 0), 0u) << call;
    // After OK the list is empty, as no name was offered and none comes back; after Cancel the old
    // name stays.
    EXPECT_EQ(chosen, GetParam().second ? Names{} : Names{"Old"});
}

INSTANTIATE_TEST_SUITE_P(Closes, EmptyOfferTest, ::testing::Values(std::pair{"OK", true}, std::pair{"Cancel", false}));

class ChosenCountTest : public DialogCallTest, public ::testing::WithParamInterface<const char*> { };

// No plate chosen, or a count of zero or below: OK still answers, with an
// empty list and the folder set.
TEST_P(ChosenCountTest, OkWithNoPlateClearsTheListAndSetsTheFolder)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TESTPANEL_COUNT", GetParam());
    Names chosen = {"Old", "Older"};
    std::u16string folder = u"/before";

    EXPECT_TRUE(bridge.showMainForm({"Cyan"}, chosen, folder));

    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(folder, u"/chosen/out");
    EXPECT_EQ(CountCalls("GetOutPlateCount"), 1);
    EXPECT_EQ(CountCalls("GetOutPlateName 0"), 0);
}

// The last value is the smallest 32-bit integer. Turned into an unsigned size, either negative
// count would be huge, so these values catch a loop or reservation that ignores the sign.
INSTANTIATE_TEST_SUITE_P(Counts, ChosenCountTest, ::testing::Values("0", "-1", "-2147483648"));

TEST_F(DialogCallTest, APlateNameReachesTheDialogOnlyUpToItsFirstZeroByte)
{
    BridgeUnderTest& bridge = Start();
    Names chosen;
    std::u16string folder;

    // The explicit lengths keep the zero bytes: 4 + 1 + 6 = 11 for the first name, where a plain
    // literal would stop after Spot. The second name begins with its zero byte, so it arrives
    // empty, but it is still added and not skipped.
    EXPECT_TRUE(bridge.showMainForm({std::string("Spot\0Hidden", 11), std::string("\0", 1)}, chosen, folder));

    EXPECT_EQ(CountCalls("AddPlateName Spot"), 1);
    EXPECT_EQ(CountCalls("AddPlateName "), 1);
    EXPECT_EQ(chosen, (Names{"Spot", ""}));
}

TEST_F(DialogCallTest, NamesCrossInTheAnsiCodePageAndFoldersUnchanged)
{
    BridgeUnderTest& bridge = Start();
    // In code page 1252 the byte 0xFC is ü, so the offered name reaches the dialog as Grün and
    // returns as the same single byte. The folder is UTF-16 in the call, so even U+1F600, which
    // takes a surrogate pair, has to survive.
    SetEnvironment("TARNWICK_ANSI_CODEPAGE", "CP1252");
    // The stand-in answers with the two names it is told.
    SetEnvironment("TESTPANEL_PLATES", "Grün|Pantone ☃ 漢");
    SetEnvironment("TESTPANEL_FOLDER", "/出力/\U0001F600");
    Names chosen;
    std::u16string folder;

    EXPECT_TRUE(bridge.showMainForm({"Gr\xFCn"}, chosen, folder));

    EXPECT_EQ(CountCalls("AddPlateName Grün"), 1);
    // What the code page lacks comes back as its default character.
    EXPECT_EQ(chosen, (Names{"Gr\xFCn", "Pantone ? ?"}));
    EXPECT_EQ(folder, u"/出力/\U0001F600");
}

TEST_F(DialogCallTest, ANameThatIsNotTextInTheCodePageFailsBeforeTheDialog)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TARNWICK_ANSI_CODEPAGE", "UTF-8");
    Names chosen = {"Old"};
    std::u16string folder = u"/before";

    // Neither 0xFF nor 0xFE can occur in UTF-8. The bad name follows a good one, so the failure
    // comes partway through the list, and still no dialog may open.
    EXPECT_THROW(bridge.showMainForm({"Cyan", "\xFF\xFE"}, chosen, folder), TarnbridgeError);

    EXPECT_EQ(CountCalls("ShowDialog cursor=wait"), 0);
    EXPECT_EQ(chosen, Names{"Old"});
    EXPECT_EQ(folder, u"/before");
    EXPECT_FALSE(ManagedProbe().CursorIsWait());
}

TEST_F(DialogCallTest, ANullChosenNameFailsAndKeepsTheNamesBeforeIt)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TESTPANEL_PLATES", "Cyan|<null>|Black");
    Names chosen = {"Old"};
    std::u16string folder = u"/before";

    const std::optional<TarnbridgeError> failure = FailureOf([&] {
        bridge.showMainForm({"Cyan", "Black"}, chosen, folder);
    });
    ASSERT_TRUE(failure) << "a null name was accepted";
    EXPECT_EQ(failure->managedType(), "System.ArgumentNullException");
    EXPECT_EQ(chosen, Names{"Cyan"});
    EXPECT_EQ(folder, u"/before");
}

TEST_F(DialogCallTest, ANullFolderFailsAndLeavesTheFolderAlone)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TESTPANEL_FOLDER", "<null>");
    Names chosen;
    std::u16string folder = u"/before";

    const std::optional<TarnbridgeError> failure = FailureOf([&] { bridge.showMainForm({"Cyan"}, chosen, folder); });
    ASSERT_TRUE(failure) << "a null folder was accepted";
    EXPECT_EQ(failure->managedType(), "System.ArgumentNullException");
    // The names are taken before the folder, so the list is already replaced when the null folder
    // fails. A caller that catches the error can't count on finding its old list.
    EXPECT_EQ(chosen, Names{"Cyan"});
    EXPECT_EQ(folder, u"/before");
}

TEST_F(DialogCallTest, ACodePageThatCannotConvertRefusesEveryNameButTheEmptyOne)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TARNWICK_ANSI_CODEPAGE", "NO-SUCH-CODEPAGE");
    // Nothing stands before the bar, so the first name is empty and needs no conversion; Cyan is
    // the one that fails. The offered list is empty, so the failure can only come from a name on
    // its way back.
    SetEnvironment("TESTPANEL_PLATES", "|Cyan");
    Names chosen;
    std::u16string folder = u"/before";

    const std::optional<TarnbridgeError> failure = FailureOf([&] { bridge.showMainForm({}, chosen, folder); });
    ASSERT_TRUE(failure) << "a name the code page cannot convert was accepted";
    EXPECT_EQ(failure->managedType(), "System.ArgumentException");
    EXPECT_NE(std::string(failure->what()).find("NO-SUCH-CODEPAGE"), std::string::npos) << failure->what();
    EXPECT_EQ(chosen, Names{""});
    EXPECT_EQ(folder, u"/before");
}

class PanelFailureTest : public DialogCallTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(PanelFailureTest, AnExceptionInsideTheDialogAssemblyPassesThroughUnchanged)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment("TESTPANEL_THROW", GetParam());
    Names chosen = {"Old"};
    std::u16string folder = u"/before";

    const std::optional<TarnbridgeError> failure = FailureOf([&] { bridge.showMainForm({"Cyan"}, chosen, folder); });
    ASSERT_TRUE(failure) << "the dialog's exception was lost";
    EXPECT_EQ(failure->managedType(), "System.InvalidOperationException");
    // The message names the member that threw, which shows that the failure came from the place
    // under test and kept its text.
    EXPECT_NE(std::string(failure->what()).find(std::string("test panel fails in ") + GetParam()), std::string::npos)
        << failure->what();
    // The list is not checked, because the three members fail at different stages: GetOutPlateName
    // throws only after OK, when the old names may already be gone.
    EXPECT_EQ(folder, u"/before");
    EXPECT_FALSE(ManagedProbe().CursorIsWait());
}

INSTANTIATE_TEST_SUITE_P(Members, PanelFailureTest, ::testing::Values("MainForm", "AddPlateName", "GetOutPlateName"));

TEST_F(DialogCallTest, TheImageFolderIsTheDialogAssemblysUnchanged)
{
    BridgeUnderTest& bridge = Start();
    // Characters beyond ASCII, one of them outside the basic plane, would reveal a detour through
    // a narrow code page.
    SetEnvironment("TESTPANEL_IMAGE_FOLDER", "/作業/\U0001F600/work");
    std::u16string folder = u"/before";

    bridge.getImageFolder(folder);

    EXPECT_EQ(folder, u"/作業/\U0001F600/work");
}

// The pair is a variable and its value: the first case makes the query answer null, the second
// makes it throw.
class ImageFolderFailureTest : public DialogCallTest,
                               public ::testing::WithParamInterface<std::pair<const char*, const char*>> { };

TEST_P(ImageFolderFailureTest, AFailedImageFolderQueryLeavesTheFolderAlone)
{
    BridgeUnderTest& bridge = Start();
    SetEnvironment(GetParam().first, GetParam().second);
    // Not empty, so that a folder cleared before the query fails would be noticed.
    std::u16string folder = u"/before";

    EXPECT_THROW(bridge.getImageFolder(folder), TarnbridgeError);

    EXPECT_EQ(folder, u"/before");
}

INSTANTIATE_TEST_SUITE_P(Failures, ImageFolderFailureTest,
                         ::testing::Values(std::pair{"TESTPANEL_IMAGE_FOLDER", "<null>"},
                                           std::pair{"TESTPANEL_THROW", "GetImageFolder"}));

}  // namespace
