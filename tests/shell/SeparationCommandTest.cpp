// The separation command of the real plug-in library, run from its menu item
// and its tool button in the simulated host: the edition and trust dialog
// checks, the dialog, the run, and every alert with its text, icon and
// cursor; host and bridge failures at every step.

#include <gtest/gtest.h>

#include <filesystem>

#include "Tarnwick/shell/Alert.h"
#include "Tarnwick/shell/SeparationCommand.h"
#include "tests/shell/PlugInFixture.h"
#include "tests/support/Releases.h"

namespace shelltest {
namespace {

// The texts as the user must read them.
const std::u16string kWrongEdition = u"Adobe Acrobat Pro DC用のプラグインです。\n\n本環境では動作しません。";
const std::u16string kTrustDialog =
    u"［変換前に毎回ファイルの信頼性に関するダイアログを表示する］が、ONになっています。\n\n［環境設定］↓［PDFへの変換"
    u"］の［PostScript / "
    u"EPS］の［設定を編集］にて、［変換前に毎回ファイルの信頼性に関するダイアログを表示する］をOFFにして下さい。";
const std::u16string kSuccess = u"分版ファイルを作成しました。";
const std::u16string kFailure = u"分版ファイル作成が異常終了しました。";

constexpr ASInt32 kStopIcon = 1;
constexpr ASInt32 kNoteIcon = 3;
constexpr ASInt32 kWaitCursor = 1112;

struct ExpectedAlert {
    ASInt32 icon;
    std::u16string message;
};

// The base of the command's tests: the plug-in is already running when a test body starts, so a
// test changes the host, registry or script first and then calls RunCommand.
class SeparationCommandTest : public PlugInFixture {
protected:
    void SetUp() override
    {
        // An assertion failing in SetUp keeps gtest from running the test body, so no test works
        // with a plug-in that did not start.
        ASSERT_TRUE(StartPlugIn().running());
        originalCursor = host.core().currentCursor();
        // Drops the calls made while the plug-in started, so that Called and the release checks
        // see the command's own calls and count them from 1.
        host.core().ClearCallLog();
    }

    // A confirmed dialog choosing `plates`, into folders of the test's own.
    void ConfirmDialog(const std::vector<std::string>& plates)
    {
        std::filesystem::create_directories(outputFolder());
        std::filesystem::create_directories(imageFolder());
        std::string script =
            "dialog=ok\noutDir=" + outputFolder().string() + "\nimageFolder=" + imageFolder().string() + "\n";
        // Plates {"Cyan", "Black"} add the lines chosen=Cyan and chosen=Black; an empty list
        // leaves a confirmed dialog with nothing chosen.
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
        // The ASSERT leaves this helper alone, not the calling test, and guards the indexing
        // below. An empty expectation demands that no alert was shown.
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

    // Without alerts the loop checks nothing, so it is used after ExpectAlerts has fixed their
    // number.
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
    // Sizes count UTF-16 code units, one for each character here. "Adobe Acrobat Pro DC" takes 20,
    // the nine characters before the full stop bring the index to 29, and the blank line and the
    // second sentence end at 44.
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

TEST(SeparationCommandTexts, TheCodesTextsAreTheseCodeUnitForCodeUnit)
{
    // Written out by code point, so that neither the source files' encoding
    // nor an edit of one copy lets the code's texts drift from the user's.
    const struct {
        const char* name;
        std::u16string code;
        // The constants that the alert tests compare with. Checking them here too keeps a mistake
        // in one of them from passing when the plug-in has the same mistake.
        std::u16string copyReadFromAlerts;
        std::u16string expected;
    } texts[] = {
        {"wrong edition", shell::kWrongEditionMessage, kWrongEdition,
         u"Adobe Acrobat Pro DC\u7528\u306E\u30D7\u30E9\u30B0\u30A4\u30F3\u3067\u3059\u3002\n\n\u672C\u74B0"
         u"\u5883\u3067\u306F\u52D5\u4F5C\u3057\u307E\u305B\u3093\u3002"},
        {"trust dialog", shell::kTrustDialogMessage, kTrustDialog,
         u"\uFF3B\u5909\u63DB\u524D\u306B\u6BCE\u56DE\u30D5\u30A1\u30A4\u30EB\u306E\u4FE1\u983C\u6027\u306B"
         u"\u95A2\u3059\u308B\u30C0\u30A4\u30A2\u30ED\u30B0\u3092\u8868\u793A\u3059\u308B\uFF3D\u304C\u3001"
         u"ON\u306B\u306A\u3063\u3066\u3044\u307E\u3059\u3002\n\n\uFF3B\u74B0\u5883\u8A2D\u5B9A\uFF3D\u2193"
         u"\uFF3BPDF\u3078\u306E\u5909\u63DB\uFF3D\u306E\uFF3BPostScript / EPS\uFF3D\u306E\uFF3B\u8A2D"
         u"\u5B9A\u3092\u7DE8\u96C6\uFF3D\u306B\u3066\u3001\uFF3B\u5909\u63DB\u524D\u306B\u6BCE\u56DE\u30D5"
         u"\u30A1\u30A4\u30EB\u306E\u4FE1\u983C\u6027\u306B\u95A2\u3059\u308B\u30C0\u30A4\u30A2\u30ED\u30B0"
         u"\u3092\u8868\u793A\u3059\u308B\uFF3D\u3092OFF\u306B\u3057\u3066\u4E0B\u3055\u3044\u3002"},
        {"success", shell::kSuccessMessage, kSuccess,
         u"\u5206\u7248\u30D5\u30A1\u30A4\u30EB\u3092\u4F5C\u6210\u3057\u307E\u3057\u305F\u3002"},
        {"failure", shell::kFailureMessage, kFailure,
         u"\u5206\u7248\u30D5\u30A1\u30A4\u30EB\u4F5C\u6210\u304C\u7570\u5E38\u7D42\u4E86\u3057\u307E\u3057"
         u"\u305F\u3002"},
        {"title", shell::kAlertTitle, u"Tarnlet", u"Tarnlet"},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        EXPECT_EQ(text.code, text.expected);
        EXPECT_EQ(text.copyReadFromAlerts, text.expected);
    }
}

// --- Edition and trust dialog preference ---------------------------------------

class WrongEditionTest : public SeparationCommandTest, public testing::WithParamInterface<const char*> { };

TEST_P(WrongEditionTest, RefusesWithoutReadingThePreference)
{
    // Set after the plug-in has started, so the refusal shows that the edition is read when the
    // command runs.
    host.core().SetConfiguration("Product", std::string(GetParam()));
    WriteRegistry(TrustDialogRegistry("dword:00000001"));  // would refuse too, with another text
    OpenDocument({{"Cyan"}});

    RunCommand();

    ExpectAlerts({{kStopIcon, kWrongEdition}});
    // The refusal comes before the wait cursor is set and before the document is looked up.
    EXPECT_FALSE(Called("AVSysSetCursor"));
    EXPECT_FALSE(Called("AVAppGetActiveDoc"));
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary"}));  // no dialog
    ExpectNoFaultsOrLeaks();
}

// The variants of Exchange-Pro show that the comparison is exact: another case, a space at either
// end or a trailing newline makes it another edition.
INSTANTIATE_TEST_SUITE_P(Editions, WrongEditionTest,
                         testing::Values("Exchange", "Reader", "exchange-pro", "Exchange-Pro ", " Exchange-Pro",
                                         "Exchange-Pro\n", ""));

TEST_F(SeparationCommandTest, AMissingEditionIsAnotherEdition)
{
    // Here the host has no value to give. That counts as a wrong edition and not as a host error,
    // which would bring the failure alert.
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

// gtest prints a parameter through this function when it finds one, so a failing case shows its
// name instead of its bytes.
void PrintTo(const PreferenceCase& c, std::ostream* out) { *out << c.name; }

class TrustDialogPreferenceTest : public SeparationCommandTest, public testing::WithParamInterface<PreferenceCase> { };

// The default script cancels the dialog, so a preference that lets the command go on shows up as a
// ShowMainForm call without an alert.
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

// The length and the bytes decide, not the value's type: four zero bytes given as hex pass like
// dword zero, while five zero bytes refuse. Whatever cannot be read, from empty data to a missing
// store, refuses as if the value were set.
INSTANTIATE_TEST_SUITE_P(
    Registry, TrustDialogPreferenceTest,
    testing::Values(PreferenceCase{"Zero", TrustDialogRegistry("dword:00000000"), false},
                    PreferenceCase{"ZeroAsFourBytes", TrustDialogRegistry("hex:00,00,00,00"), false},
                    PreferenceCase{"One", TrustDialogRegistry("dword:00000001"), true},
                    PreferenceCase{"AnyOtherNumber", TrustDialogRegistry("dword:80000000"), true},
                    PreferenceCase{"LongerThanFourBytes", TrustDialogRegistry("hex:00,00,00,00,00"), true},
                    // Only data read changes the preference from on.
                    PreferenceCase{"NoData", TrustDialogRegistry("hex:"), true},
                    PreferenceCase{"ValueAbsent",
                                   std::string(kRegistryKeyLine) + "\n\"bOtherSetting\"=dword:00000000\n", true},
                    PreferenceCase{"KeyAbsent",
                                   "[HKEY_CURRENT_USER\\SOFTWARE\\Adobe\\Adobe Acrobat\\DC\\General]\n"
                                   "\"bDistillerAlwaysShowTrustDialog\"=dword:00000000\n",
                                   true},
                    PreferenceCase{"NoStore", "", true}),
    [](const testing::TestParamInfo<PreferenceCase>& info) { return info.param.name; });

TEST_F(SeparationCommandTest, ReadsThePreferenceAnewAtEveryRun)
{
    OpenDocument({{"Cyan"}});

    // On, off, on: a cached value would show in one direction or the other. The outer runs give
    // the two alerts, the middle one the single ShowMainForm.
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
    // Run although the item reports itself disabled: the command must cope with a missing document
    // by itself, not rely on the menu.
    RunCommand();

    // The second way to have no document: a window is active but holds none.
    host.core().SetActiveWindowWithoutDocument();
    EXPECT_FALSE(loader.IsMenuItemEnabled("Qvex:Tarnlet"));
    RunCommand();

    ExpectAlerts({});
    ExpectCursorRestored();
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary"}));

    // Shows that the answers above came from the missing document and not from an item that stays
    // disabled.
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

class OfferedPlatesTest : public SeparationCommandTest, public testing::WithParamInterface<OfferCase> { };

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

// In the first case page one gives Cyan and Magenta, page two adds just PANTONE 185 C because the
// others are known, and page three adds nothing. In the second the dialog still opens, with an
// empty list.
INSTANTIATE_TEST_SUITE_P(Documents, OfferedPlatesTest,
                         testing::Values(OfferCase{"DistinctInOrderOfFirstUse",
                                                   {{"Cyan", "Magenta"}, {"Magenta", "PANTONE 185 C", "Cyan"}, {}},
                                                   "Cyan|Magenta|PANTONE 185 C"},
                                         OfferCase{"NoInksAnEmptyList", {{}, {}}, ""}),
                         [](const testing::TestParamInfo<OfferCase>& info) { return info.param.name; });

TEST_F(SeparationCommandTest, TheToolButtonRunsTheSameCommand)
{
    // The edition check comes before the search for a document, so its alert proves the command
    // ran without one being opened.
    host.core().SetConfiguration("Product", std::string("Reader"));

    EXPECT_TRUE(loader.ExecuteToolButton("Qvex:Tarnlet"));

    ExpectAlerts({{kStopIcon, kWrongEdition}});
}

// --- The run -------------------------------------------------------------------------

TEST_F(SeparationCommandTest, WritesTheChosenPlatesAndReportsSuccess)
{
    // Cyan is on both pages and Black on the first alone. Leaving Black unchosen shows that a
    // plate of the document is written just when chosen.
    OpenDocument({{"Cyan", "Black"}, {"Cyan"}});
    ConfirmDialog({"Cyan"});

    RunCommand();

    ExpectAlerts({{kNoteIcon, kSuccess}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    // Names are built from the document's name, the page number counted from 1 in four digits, and
    // the plate: Flyer.pdf, page 2, Cyan gives Flyer_0002_Cyan.pdf.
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
    // The page still goes through the host's separation call, but with no plate chosen it writes
    // no file.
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
    // The second of the three pages fails, so there is a page finished before the error and one
    // still to come.
    host.core().FailAt("PDPageMakeSeparations", 2, hostcore::kErrorDiskFull);

    RunCommand();

    // A raised host error gives two alerts: the host's own text for the error code, then the
    // command's failure text.
    ExpectAlerts({{kStopIcon, u"ディスクがいっぱいです。"}, {kStopIcon, kFailure}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    EXPECT_EQ(host.core().frameDepth(), 0u);
    // The file of page 1 stays, and the error leaves page 3 without one.
    EXPECT_EQ(testsupport::ListFiles(outputFolder()), (std::vector<std::string>{"Flyer_0001_Cyan.pdf"}));
    // The command handled the error itself; had it escaped, the loader would have recorded a
    // fault.
    EXPECT_TRUE(loader.faults().empty());
}

class ProfileNotNamedTest : public SeparationCommandTest, public testing::WithParamInterface<const char*> { };

TEST_P(ProfileNotNamedTest, SkipsTheRunAndReportsTheFailure)
{
    OpenDocument({{"Cyan"}});
    ConfirmDialog({"Cyan"});
    // The operation answers a status instead of raising an error, so the host has no message to
    // show and the failure alert stands alone.
    host.core().SetColorStatus(GetParam(), 7);

    RunCommand();

    ExpectAlerts({{kStopIcon, kFailure}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    // GetImageFolder is absent: the profile is named before the image folder is asked for.
    EXPECT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary", "ShowMainForm"}));
    EXPECT_TRUE(host.separations().empty());
    ExpectNoFaultsOrLeaks();  // the profile and the colour string were released
}

INSTANTIATE_TEST_SUITE_P(ColourOperations, ProfileNotNamedTest,
                         testing::Values("ACGetWorkingProfile", "ACMakeColorString", "ACGetProfileDescription",
                                         "ACColorStringAsASCII"));

struct ProfileReleaseCase {
    const char* name;
    const char* failingOperation;  // the colour operation that fails, or none
    bool hostError;                // it raises a host error; otherwise it answers a status of 7
    // True when ACMakeColorString succeeded, and so when there is a string to release.
    bool stringMade;
};

void PrintTo(const ProfileReleaseCase& c, std::ostream* out) { *out << c.name; }

class ProfileReleaseTest : public SeparationCommandTest, public testing::WithParamInterface<ProfileReleaseCase> { };

TEST_P(ProfileReleaseTest, ReleasesTheColourStringThenTheProfile)
{
    const ProfileReleaseCase& c = GetParam();
    OpenDocument({{"Cyan"}});
    ConfirmDialog({"Cyan"});
    // The two ways to fail take different paths in the command: a raised error interrupts it, a
    // status must be checked. With nullptr no failure is set up.
    if (c.failingOperation != nullptr && c.hostError)
        host.core().FailAt(c.failingOperation, 1);
    else if (c.failingOperation != nullptr)
        host.core().SetColorStatus(c.failingOperation, 7);

    RunCommand();

    // The string must go before the profile. The 1 names the first call of the making operation,
    // so a second release of the same object, or none, makes the lists differ.
    std::vector<testsupport::Release> expected;
    if (c.stringMade)
        expected.push_back({"ACReleaseColorString", "ACMakeColorString", 1});
    expected.push_back({"ACReleaseProfile", "ACGetWorkingProfile", 1});
    EXPECT_EQ(testsupport::ReleasesOfWhat(host.core().calls(), {"ACMakeColorString", "ACGetWorkingProfile"}), expected);
    ExpectNoFaultsOrLeaks();
}

// ACGetWorkingProfile succeeds in these cases, so the profile is released in each; the string's
// release drops out in the two where ACMakeColorString fails.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ProfileReleaseTest,
    testing::Values(ProfileReleaseCase{"Named", nullptr, false, true},
                    ProfileReleaseCase{"NoColourString", "ACMakeColorString", false, false},
                    ProfileReleaseCase{"NoDescription", "ACGetProfileDescription", false, true},
                    ProfileReleaseCase{"NoCharacters", "ACColorStringAsASCII", false, true},
                    ProfileReleaseCase{"HostErrorMakingTheColourString", "ACMakeColorString", true, false},
                    ProfileReleaseCase{"HostErrorDescribing", "ACGetProfileDescription", true, true},
                    ProfileReleaseCase{"HostErrorReadingTheCharacters", "ACColorStringAsASCII", true, true}),
    [](const testing::TestParamInfo<ProfileReleaseCase>& info) { return info.param.name; });

class ProfileDescriptionLengthTest : public SeparationCommandTest, public testing::WithParamInterface<std::size_t> { };

// At most 255 characters of the description are read; the 256th byte of the
// name's buffer stays its terminator.
TEST_P(ProfileDescriptionLengthTest, NamesTheProfileByAtMost255Characters)
{
    std::u16string description;
    // Running through the alphabet makes a cut in the wrong place visible: index 254 is the letter
    // u (254 % 26 = 20), the last one kept, and index 255 would be v.
    for (std::size_t i = 0; i < GetParam(); ++i)
        description += static_cast<char16_t>(u'a' + i % 26);
    host.core().SetWorkingProfileDescription(description);
    OpenDocument({{"Black"}});
    ConfirmDialog({"Black"});

    RunCommand();

    ExpectAlerts({{kNoteIcon, kSuccess}});
    ASSERT_EQ(host.separations().size(), 1u);
    const std::vector<std::uint8_t>& params = host.separations().front().params;
    // The record comes as raw bytes. It must reach past the 256-byte name before a pointer into it
    // is read.
    ASSERT_GE(params.size(), offsetof(PDSeparationParams, profileName) + 256);
    const auto* name = reinterpret_cast<const char*>(params.data() + offsetof(PDSeparationParams, profileName));
    // strnlen stops at 256 even if the terminator is missing; the name would then be 256 long and
    // the comparison would fail. The shortest description has 255 characters, so begin() + 255
    // stays in range.
    EXPECT_EQ(std::string(name, strnlen(name, 256)), std::string(description.begin(), description.begin() + 255));
    ExpectNoFaultsOrLeaks();
}

// 255 just fits, 256 is the first length to lose a character, and 300 is well beyond.
INSTANTIATE_TEST_SUITE_P(Lengths, ProfileDescriptionLengthTest, testing::Values(255u, 256u, 300u),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "Length" + std::to_string(info.param);
                         });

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

// --- The alerts' texts -----------------------------------------------------------------

struct AlertTextsCase {
    const char* name;
    const char* failing;  // the host call that raises an error at the given call
    std::size_t occurrence;
    std::vector<testsupport::Release> expected;
};

void PrintTo(const AlertTextsCase& c, std::ostream* out) { *out << c.name; }

class AlertTextsTest : public SeparationCommandTest, public testing::WithParamInterface<AlertTextsCase> { };

// Each alert makes its texts in the order title, message, "OK" and destroys
// them in that order, once the alert has closed or the host failed to show
// it or to make the next text.
TEST_P(AlertTextsTest, DestroysTitleMessageThenOk)
{
    const AlertTextsCase& c = GetParam();
    // The wrong edition gives the shortest run with an alert: one alert, three texts, and no other
    // text in the way.
    host.core().SetConfiguration("Product", std::string("Reader"));
    OpenDocument({{"Cyan"}});
    if (c.failing != nullptr)
        host.core().FailAt(c.failing, c.occurrence);

    RunCommand();

    EXPECT_EQ(testsupport::ReleasesOfWhat(host.core().calls(), {"ASTextFromUnicode", "ASTextNew"}), c.expected);
    // Every alert shown holds as title, message and button the texts of the
    // three calls just before it.
    std::vector<const void*> texts;
    // Holds the last three text pointers made before an AVAlertWithParams call, including a call
    // that fails.
    std::vector<std::vector<const void*>> shown;
    for (const hostcore::HostCall& call : host.core().calls()) {
        // A call that failed made nothing and is skipped, so it cannot shift the group of three.
        if (call.operation == "ASTextFromUnicode" && call.made != nullptr)
            texts.push_back(call.made);
        if (call.operation == "AVAlertWithParams" && texts.size() >= 3)
            shown.push_back({texts.end() - 3, texts.end()});
    }
    const auto& alerts = host.core().alerts();
    // A failed AVAlertWithParams is in the call log but leaves no alert. In HostErrorShowingIt
    // there are three groups and, with true counting as 1, 3 - 1 = 2 alerts.
    ASSERT_EQ(alerts.size(), shown.size() - (c.failing != nullptr && std::string(c.failing) == "AVAlertWithParams"));
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        // Counted from the end, because the failed alert was the first: with 3 groups and 2
        // alerts, alert 0 takes group 1.
        const std::vector<const void*>& made = shown[shown.size() - alerts.size() + i];
        EXPECT_EQ((std::vector<const void*>{alerts[i].titleText, alerts[i].messageText, alerts[i].buttonTitleText}),
                  made)
            << "alert " << i;
    }
    ExpectNoFaultsOrLeaks();
}

// TextsDestroyed({1, 2}) means that the results of the first two ASTextFromUnicode calls are
// destroyed, in that order.
std::vector<testsupport::Release> TextsDestroyed(std::initializer_list<std::size_t> occurrences)
{
    std::vector<testsupport::Release> releases;
    for (std::size_t occurrence : occurrences)
        releases.push_back({"ASTextDestroy", "ASTextFromUnicode", occurrence});
    return releases;
}

// After a host error: the host's message (its own text, then the alert's
// three), then the failure alert.
std::vector<testsupport::Release> AfterAHostError(std::vector<testsupport::Release> releases, std::size_t madeBefore)
{
    // madeBefore counts the ASTextFromUnicode calls before the host's message, a failed one
    // included. With 3, the message alert destroys texts 4 to 6, then the ASTextNew text that held
    // the host's wording goes, and the failure alert destroys 7 to 9.
    for (std::size_t occurrence = madeBefore + 1; occurrence <= madeBefore + 3; ++occurrence)
        releases.push_back({"ASTextDestroy", "ASTextFromUnicode", occurrence});
    releases.push_back({"ASTextDestroy", "ASTextNew", 1});
    for (std::size_t occurrence = madeBefore + 4; occurrence <= madeBefore + 6; ++occurrence)
        releases.push_back({"ASTextDestroy", "ASTextFromUnicode", occurrence});
    return releases;
}

// In the last two cases the failing call takes a number but makes no text: failing at call 3
// leaves texts 1 and 2 to destroy and numbering goes on at 4; failing at call 2 leaves text 1 and
// goes on at 3.
INSTANTIATE_TEST_SUITE_P(Outcomes, AlertTextsTest,
                         testing::Values(AlertTextsCase{"Shown", nullptr, 0, TextsDestroyed({1, 2, 3})},
                                         AlertTextsCase{"HostErrorShowingIt", "AVAlertWithParams", 1,
                                                        AfterAHostError(TextsDestroyed({1, 2, 3}), 3)},
                                         AlertTextsCase{"HostErrorMakingTheButtonsText", "ASTextFromUnicode", 3,
                                                        AfterAHostError(TextsDestroyed({1, 2}), 3)},
                                         AlertTextsCase{"HostErrorMakingTheMessage", "ASTextFromUnicode", 2,
                                                        AfterAHostError(TextsDestroyed({1}), 2)}),
                         [](const testing::TestParamInfo<AlertTextsCase>& info) { return info.param.name; });

// --- Failures outside the run -----------------------------------------------------------

struct OutsideFailureCase {
    const char* name;
    const char* operation;  // the host call that fails
    bool cursorSet;         // whether the wait cursor was already set
};

void PrintTo(const OutsideFailureCase& c, std::ostream* out) { *out << c.name; }

class HostFailureOutsideTheRunTest : public SeparationCommandTest,
                                     public testing::WithParamInterface<OutsideFailureCase> { };

TEST_P(HostFailureOutsideTheRunTest, ShowsTheHostsMessageThenTheFailureAndRestoresTheCursor)
{
    const OutsideFailureCase& c = GetParam();
    OpenDocument({{"Cyan"}, {"Magenta"}});
    ConfirmDialog({"Cyan"});
    host.core().SetErrorMessage(hostcore::kErrorInjected, u"The host failed.");
    host.core().FailAt(c.operation, 1);

    RunCommand();

    ExpectAlerts({{kStopIcon, u"The host failed."}, {kStopIcon, kFailure}});
    // The edition is read before the wait cursor is set, so for that case nothing is asked of the
    // cursor during the alerts.
    if (c.cursorSet)
        ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    EXPECT_EQ(host.core().frameDepth(), 0u);
    EXPECT_TRUE(host.separations().empty());
    EXPECT_TRUE(loader.faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, HostFailureOutsideTheRunTest,
                         testing::Values(OutsideFailureCase{"ReadingTheEdition", "ASGetConfiguration", false},
                                         OutsideFailureCase{"FindingTheWindow", "AVAppGetActiveDoc", true},
                                         OutsideFailureCase{"ListingTheInks", "PDPageEnumInks", true},
                                         OutsideFailureCase{"TakingAPage", "PDDocAcquirePage", true}),
                         [](const testing::TestParamInfo<OutsideFailureCase>& info) { return info.param.name; });

TEST_F(SeparationCommandTest, AFailingDialogEndsInTheFailureAlert)
{
    OpenDocument({{"Cyan"}});
    // The failure is the bridge's, not the host's, so there is no host message and one alert
    // instead of two.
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
    // Called for the folders it creates; the script it writes is replaced by the next line, which
    // leaves out imageFolder and makes the query for it fail.
    ConfirmDialog({"Cyan"});
    ScriptBridge("dialog=ok\nchosen=Cyan\noutDir=" + outputFolder().string() + "\nimageFolderFails=1\n");

    RunCommand();

    ExpectAlerts({{kStopIcon, kFailure}});
    ExpectShownUnderWaitCursor();
    ExpectCursorRestored();
    EXPECT_EQ(host.core().frameDepth(), 0u);
    // The folder is asked for before the first page is written, so the chosen plate leaves no
    // file.
    EXPECT_TRUE(testsupport::ListFiles(outputFolder()).empty());
    ExpectNoFaultsOrLeaks();
}

}  // namespace
}  // namespace shelltest
