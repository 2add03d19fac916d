// The separation command of the real plug-in library, run from its menu item
// and its tool button in the simulated host: the edition and trust dialog
// checks, the dialog, the run, and every alert with its text, icon and
// cursor; host and bridge failures at every step.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/shell/PlugInFixture.h"

namespace shelltest {
namespace {

// The texts as the user must read them.
const std::u16string kWrongEdition = u"Adobe Acrobat Pro DC用のプラグインです。\n\n本環境では動作しません。";
const std::u16string kTrustDialog =
    u"［変換前に毎回ファイルの信頼性に関するダイアログを表示する］が、ONになっています。\n\n［環境設定］↓［PDFへの変換］の［PostScript / EPS］の［設定を編集］にて、［変換前に毎回ファイルの信頼性に関するダイアログを表示する］をOFFにして下さい。";
const std::u16string kSuccess = u"分版ファイルを作成しました。";
const std::u16string kFailure = u"分版ファイル作成が異常終了しました。";

constexpr ASInt32 kStopIcon = 1;
constexpr ASInt32 kNoteIcon = 3;
constexpr ASInt32 kWaitCursor = 1112;

struct ExpectedAlert {
    ASInt32 icon;
    std::u16string message;
};

class SeparationCommandTest : public PlugInFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartPlugIn().running());
        originalCursor = host.core().currentCursor();
        host.core().ClearCallLog();
    }

    // A confirmed dialog choosing `plates`, into folders of the test's own.
    void ConfirmDialog(const std::vector<std::string>& plates)
    {
        std::filesystem::create_directories(outputFolder());
        std::filesystem::create_directories(imageFolder());
        std::string script = "dialog=ok\noutDir=" + outputFolder().string() + "\nimageFolder=" +
                             imageFolder().string() + "\n";
        for (const std::string& plate : plates)
            script += "chosen=" + plate + "\n";
        ScriptBridge(script);
    }

    std::filesystem::path outputFolder() const { return folder.path() / "out"; }
    std::filesystem::path imageFolder() const { return folder.path() / "image"; }

    // Every alert of the command is the plug-in's: title, one "OK" button,
    // a beep and nothing else set.
    void ExpectAlerts(const std::vector<ExpectedAlert>& expected)
    {
        const auto& alerts = host.core().alerts();
        ASSERT_EQ(alerts.size(), expected.size());
        for (std::size_t i = 0; i < alerts.size(); ++i) {
            SCOPED_TRACE("alert " + std::to_string(i));
            EXPECT_EQ(alerts[i].message, expected[i].message);
            EXPECT_EQ(alerts[i].iconType, expected[i].icon);
            EXPECT_EQ(alerts[i].title, u"Tarnlet");
            EXPECT_EQ(alerts[i].buttonTitle, u"OK");
            EXPECT_TRUE(alerts[i].beep);
            EXPECT_TRUE(alerts[i].firstButtonShown);
            EXPECT_TRUE(alerts[i].otherFieldsClear);
            EXPECT_EQ(alerts[i].recordSize, static_cast<ASInt32>(sizeof(AVAlertParamsRec)));
        }
    }

    void ExpectShownUnderWaitCursor()
    {
        for (const hostcore::AlertRecord& alert : host.core().alerts())
            EXPECT_EQ(alert.cursorId, kWaitCursor) << std::string(alert.message.begin(), alert.message.end());
    }

    void ExpectCursorRestored() { EXPECT_EQ(host.core().currentCursor(), originalCursor); }

    bool Called(const std::string& operation)
    {
        for (const hostcore::HostCall& call : host.core().calls())
            if (call.operation == operation)
                return true;
        return false;
    }

    AVCursor originalCursor = nullptr;
};

// --- The texts -------------------------------------------------------------

TEST(SeparationCommandTexts, AreTheJapaneseMessagesCharacterForCharacter)
{
    EXPECT_EQ(kWrongEdition.size(), 44u);
    EXPECT_EQ(kWrongEdition.substr(29, 4), u"。\n\n本");
    EXPECT_EQ(kTrustDialog.size(), 131u);
    EXPECT_EQ(kTrustDialog.front(), u'\uFF3B');
    EXPECT_EQ(kTrustDialog.find(u"\n\n"), 42u);
    EXPECT_NE(kTrustDialog.find(u"\uFF3D\u2193\uFF3B"), std::u16string::npos);
    EXPECT_NE(kTrustDialog.find(u"PostScript / EPS"), std::u16string::npos);
    EXPECT_EQ(kSuccess.size(), 14u);
    EXPECT_EQ(kFailure.size(), 18u);
}

// --- Edition and trust dialog preference ---------------------------------------

class WrongEditionTest : public SeparationCommandTest, public testing::WithParamInterface<const char*> {};

TEST_P(WrongEditionTest, RefusesWithoutReadingThePreference)
{
    host.core().SetConfiguration("Product", std::string(GetParam()));
    WriteRegistry(TrustDialogRegistry("dword:00000001"));  // would refuse too, with another text
    OpenDocument({{"Cyan"}});

    RunCommand();

    ExpectAlerts({{kStopIcon, kWrongEdition}});
    EXPECT_FALSE(Called("AVSysSetCursor"));
    EXPECT_FALSE(Called("AVAppGetActiveDoc"));
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary"}));  // no dialog
    ExpectNoFaultsOrLeaks();
}

INSTANTIATE_TEST_SUITE_P(Editions, WrongEditionTest,
                         testing::Values("Exchange", "Reader", "exchange-pro", "Exchange-Pro ", " Exchange-Pro",
                                         "Exchange-Pro\n", ""));

TEST_F(SeparationCommandTest, AMissingEditionIsAnotherEdition)
{
    host.core().SetConfiguration("Product", std::nullopt);
    OpenDocument({{"Cyan"}});

    RunCommand();

    ExpectAlerts({{kStopIcon, kWrongEdition}});
    ExpectNoFaultsOrLeaks();
}

struct PreferenceCase {
    const char* name;
    std::string registry;  // the store's content; empty: no store at all
    bool refuses;
};

void PrintTo(const PreferenceCase& c, std::ostream* out) { *out << c.name; }

class TrustDialogPreferenceTest : public SeparationCommandTest, public testing::WithParamInterface<PreferenceCase> {};

TEST_P(TrustDialogPreferenceTest, RefusesUnlessTheValueIsZero)
{
    const PreferenceCase& c = GetParam();
    if (c.registry.empty())
        RemoveRegistry();
    else
        WriteRegistry(c.registry);
    OpenDocument({{"Cyan"}});

    RunCommand();

    if (c.refuses) {
        ExpectAlerts({{kStopIcon, kTrustDialog}});
        EXPECT_FALSE(Called("AVSysSetCursor"));
        EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary"}));  // no dialog
    } else {
        ExpectAlerts({});  // the dialog was cancelled
        EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary", "ShowMainForm"}));
    }
    ExpectNoFaultsOrLeaks();
}

INSTANTIATE_TEST_SUITE_P(
    Registry, TrustDialogPreferenceTest,
    testing::Values(
        PreferenceCase{"Zero", TrustDialogRegistry("dword:00000000"), false},
        PreferenceCase{"ZeroAsFourBytes", TrustDialogRegistry("hex:00,00,00,00"), false},
        PreferenceCase{"One", TrustDialogRegistry("dword:00000001"), true},
        PreferenceCase{"AnyOtherNumber", TrustDialogRegistry("dword:80000000"), true},
        PreferenceCase{"LongerThanFourBytes", TrustDialogRegistry("hex:00,00,00,00,00"), true},
        // Only data read changes the preference from on.
        PreferenceCase{"NoData", TrustDialogRegistry("hex:"), true},
        PreferenceCase{"ValueAbsent", std::string(kRegistryKeyLine) + "\n\"bOtherSetting\"=dword:00000000\n", true},
        PreferenceCase{"KeyAbsent",
                       "[HKEY_CURRENT_USER\\SOFTWARE\\Adobe\\Adobe Acrobat\\DC\\General]\n"
                       "\"bDistillerAlwaysShowTrustDialog\"=dword:00000000\n",
                       true},
        PreferenceCase{"NoStore", "", true}),
    [](const testing::TestParamInfo<PreferenceCase>& info) { return info.param.name; });

TEST_F(SeparationCommandTest, ReadsThePreferenceAnewAtEveryRun)
{
    OpenDocument({{"Cyan"}});

    WriteRegistry(TrustDialogRegistry("dword:00000001"));
    RunCommand();
    WriteRegistry(TrustDialogRegistry("dword:00000000"));
    RunCommand();
    WriteRegistry(TrustDialogRegistry("dword:00000001"));
    RunCommand();

    ExpectAlerts({{kStopIcon, kTrustDialog}, {kStopIcon, kTrustDialog}});
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary", "ShowMainForm"}));
}

// --- Document and dialog ----------------------------------------------------------

TEST_F(SeparationCommandTest, WithoutADocumentItIsDisabledAndRunsSilently)
{
    EXPECT_FALSE(loader.IsMenuItemEnabled("Qvex:Tarnlet"));
    EXPECT_FALSE(loader.IsToolButtonEnabled("Qvex:Tarnlet"));
    RunCommand();

    host.core().SetActiveWindowWithoutDocument();
    EXPECT_FALSE(loader.IsMenuItemEnabled("Qvex:Tarnlet"));
    RunCommand();

    ExpectAlerts({});
    ExpectCursorRestored();
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary"}));

    OpenDocument({{"Cyan"}});
    EXPECT_TRUE(loader.IsMenuItemEnabled("Qvex:Tarnlet"));
    EXPECT_TRUE(loader.IsToolButtonEnabled("Qvex:Tarnlet"));
    ExpectNoFaultsOrLeaks();
}

struct OfferCase {
    const char* name;
    std::vector<std::vector<std::string>> pages;
    std::string offered;  // the names the dialog was given, joined by '|'
};

void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.name; }

class OfferedPlatesTest : public SeparationCommandTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(OfferedPlatesTest, OffersTheDocumentsPlatesAndCancelShowsNothing)
{
    OpenDocument(GetParam().pages);

    RunCommand();

    const std::vector<BridgeCall> calls = BridgeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].function, "ShowMainForm");
    EXPECT_EQ(calls[1].detail, GetParam().offered);
    ExpectAlerts({});
    EXPECT_TRUE(host.separations().empty());
    ExpectCursorRestored();
    ExpectNoFaultsOrLeaks();
}

INSTANTIATE_TEST_SUITE_P(
    Documents, OfferedPlatesTest,
    testing::Values(OfferCase{"DistinctInOrderOfFirstUse",
                              {{"Cyan", "Magenta"}, {"Magenta", "PANTONE 185 C", "Cyan"}, {}},
                              "Cyan|Magenta|PANTONE 185 C"},
                    OfferCase{"NoInksAnEmptyList", {{}, {}}, ""}),
    [](const testing::TestParamInfo<OfferCase>& info) { return info.param.name; });

TEST_F(SeparationCommandTest, TheToolButtonRunsTheSameCommand)
{
    host.core().SetConfiguration("Product", std::string("Reader"));

    EXPECT_TRUE(loader.ExecuteToolButton("Qvex:Tarnlet"));

    ExpectAlerts({{kStopIcon, kWrongEdition}});
}

// --- The run -------------------------------------------------------------------------

TEST_F(SeparationCommandTest, WritesTheChosenPlatesAndReportsSuccess)
{
    OpenDocument({{"Cyan", "Black"}, {"Cyan"}});
    ConfirmDialog({"Cyan"});

    RunCommand();

    ExpectAlerts({{kNoteIcon, kSuccess}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    EXPECT_EQ(testsupport::ListFiles(outputFolder()),
              (std::vector<std::string>{"Flyer_0001_Cyan.pdf", "Flyer_0002_Cyan.pdf"}));
    EXPECT_TRUE(testsupport::ListFiles(imageFolder()).empty());
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary", "ShowMainForm", "GetImageFolder"}));
    ExpectNoFaultsOrLeaks();
}

TEST_F(SeparationCommandTest, ConfirmingWithNoPlateStillRunsAndReportsSuccess)
{
    OpenDocument({{"Cyan", "Black"}});
    ConfirmDialog({});

    RunCommand();

    ExpectAlerts({{kNoteIcon, kSuccess}});
    EXPECT_EQ(host.separations().size(), 1u);
    EXPECT_TRUE(testsupport::ListFiles(outputFolder()).empty());
    ExpectCursorRestored();
    ExpectNoFaultsOrLeaks();
}

TEST_F(SeparationCommandTest, AHostFailureInTheRunShowsTheHostsMessageThenTheFailure)
{
    OpenDocument({{"Cyan"}, {"Cyan"}, {"Cyan"}});
    ConfirmDialog({"Cyan"});
    host.core().SetErrorMessage(hostcore::kErrorDiskFull, u"ディスクがいっぱいです。");
    host.core().FailAt("PDPageMakeSeparations", 2, hostcore::kErrorDiskFull);

    RunCommand();

    ExpectAlerts({{kStopIcon, u"ディスクがいっぱいです。"}, {kStopIcon, kFailure}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    EXPECT_EQ(host.core().frameDepth(), 0u);
    EXPECT_EQ(testsupport::ListFiles(outputFolder()), (std::vector<std::string>{"Flyer_0001_Cyan.pdf"}));
    EXPECT_TRUE(loader.faults().empty());
}

class ProfileNotNamedTest : public SeparationCommandTest, public testing::WithParamInterface<const char*> {};

TEST_P(ProfileNotNamedTest, SkipsTheRunAndReportsTheFailure)
{
    OpenDocument({{"Cyan"}});
    ConfirmDialog({"Cyan"});
    host.core().SetColorStatus(GetParam(), 7);

    RunCommand();

    ExpectAlerts({{kStopIcon, kFailure}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary", "ShowMainForm"}));
    EXPECT_TRUE(host.separations().empty());
    ExpectNoFaultsOrLeaks();  // the profile and the colour string were released
}

INSTANTIATE_TEST_SUITE_P(ColourOperations, ProfileNotNamedTest,
                         testing::Values("ACGetWorkingProfile", "ACMakeColorString", "ACGetProfileDescription",
                                         "ACColorStringAsASCII"));

TEST_F(SeparationCommandTest, PassesTheWorkingProfilesDescriptionToTheHost)
{
    host.core().SetWorkingProfileDescription(u"Japan Color 2001 Coated");
    OpenDocument({{"Black"}});
    ConfirmDialog({"Black"});

    RunCommand();

    ExpectAlerts({{kNoteIcon, kSuccess}});
    ASSERT_EQ(host.separations().size(), 1u);
    const std::vector<std::uint8_t>& params = host.separations().front().params;
    ASSERT_GE(params.size(), offsetof(PDSeparationParams, profileName) + 256);
    EXPECT_STREQ(reinterpret_cast<const char*>(params.data() + offsetof(PDSeparationParams, profileName)),
                 "Japan Color 2001 Coated");
}

// --- Failures outside the run -----------------------------------------------------------

struct OutsideFailureCase {
    const char* name;
    const char* operation;  // the host call that fails
    bool cursorSet;         // whether the wait cursor was already set
};

void PrintTo(const OutsideFailureCase& c, std::ostream* out) { *out << c.name; }

class HostFailureOutsideTheRunTest : public SeparationCommandTest,
                                     public testing::WithParamInterface<OutsideFailureCase> {};

TEST_P(HostFailureOutsideTheRunTest, ShowsTheHostsMessageThenTheFailureAndRestoresTheCursor)
{
    const OutsideFailureCase& c = GetParam();
    OpenDocument({{"Cyan"}, {"Magenta"}});
    ConfirmDialog({"Cyan"});
    host.core().SetErrorMessage(hostcore::kErrorInjected, u"The host failed.");
    host.core().FailAt(c.operation, 1);

    RunCommand();

    ExpectAlerts({{kStopIcon, u"The host failed."}, {kStopIcon, kFailure}});
    if (c.cursorSet)
        ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    EXPECT_EQ(host.core().frameDepth(), 0u);
    EXPECT_TRUE(host.separations().empty());
    EXPECT_TRUE(loader.faults().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HostFailureOutsideTheRunTest,
    testing::Values(OutsideFailureCase{"ReadingTheEdition", "ASGetConfiguration", false},
                    OutsideFailureCase{"FindingTheWindow", "AVAppGetActiveDoc", true},
                    OutsideFailureCase{"ListingTheInks", "PDPageEnumInks", true},
                    OutsideFailureCase{"TakingAPage", "PDDocAcquirePage", true}),
    [](const testing::TestParamInfo<OutsideFailureCase>& info) { return info.param.name; });

TEST_F(SeparationCommandTest, AFailingDialogEndsInTheFailureAlert)
{
    OpenDocument({{"Cyan"}});
    ScriptBridge("dialog=fail\n");

    RunCommand();

    ExpectAlerts({{kStopIcon, kFailure}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    ExpectNoFaultsOrLeaks();
}

TEST_F(SeparationCommandTest, AFailingImageFolderQueryEndsInTheFailureAlert)
{
    OpenDocument({{"Cyan"}});
    ConfirmDialog({"Cyan"});
    ScriptBridge("dialog=ok\nchosen=Cyan\noutDir=" + outputFolder().string() + "\nimageFolderFails=1\n");

    RunCommand();

    ExpectAlerts({{kStopIcon, kFailure}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    EXPECT_EQ(host.core().frameDepth(), 0u);
    EXPECT_TRUE(testsupport::ListFiles(outputFolder()).empty());
    ExpectNoFaultsOrLeaks();
}

}  // namespace
}  // namespace shelltest
