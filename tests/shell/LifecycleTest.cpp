// The real plug-in library loaded by the simulated host: the handshake, the
// host tables it requires, the registration of its menu item and tool
// button, the tool button's icon, the loading and binding of the dialog
// bridge from the plug-in's own folder, and failures during start-up.

#include <gtest/gtest.h>

#include <filesystem>

#include "hostcore/PlugInLoader.h"
#include "platform/Platform.h"
#include "tests/shell/PlugInFixture.h"

namespace shelltest {
namespace {

// Runs the built plug-in against a simulated host and checks what it leaves in the host's records.
// A test first arranges the host (versions, tables, menus, buttons, injected errors), because the
// plug-in looks all of that up while StartPlugIn runs; it then reads the state the loader returned
// and the host core's menu items, buttons, alerts and callbacks. Bridge tests go on to
// OpenDocument and RunCommand, and compare the logged bridge calls or the alert shown. A loaded
// bridge library is state of the whole process, so these tests skip themselves when one is already
// there.
constexpr const char* kCommandName = "Qvex:Tarnlet";

class LifecycleTest : public PlugInFixture {
protected:
    // Scans the host's menu items by internal name, not by title. The pointer is borrowed from the
    // host core, and nullptr is how the tests recognise that nothing was registered.
    const AVMenuItemObject* CommandMenuItem()
    {
        for (const auto& item : host.core().menuItems())
            if (item->name == kCommandName)
                return item.get();
        return nullptr;
    }

    // Tool buttons are looked up by atom, so the name is turned into one first. Item and button
    // share the same name, and nullptr again means not registered.
    const AVToolButtonObject* CommandButton()
    {
        return host.core().FindToolButton(host.core().AtomFromString(kCommandName));
    }

    // True when a library of the bridge's file name is already loaded in
    // this process: the delayed binding would take that one. Under CTest
    // every test runs in a process of its own.
    static bool BridgeAlreadyLoaded()
    {
        // The name comes back as file name and extension apart and is joined with a dot for the
        // module lookup. Ask before StartPlugIn: a started plug-in loads its own bridge, which
        // stays loaded even after unloading, and the answer would then be true.
        const platform::LibraryFileName name = platform::PlatformLibraryName(u"Tarnbridge", u"dll");
        return platform::FindLoadedModule(name.fileName + u"." + name.extension) != nullptr;
    }
};

// --- Handshake and tables ----------------------------------------------------

struct HandshakeCase {
    // `offered` is the handshake version the loader proposes, `interfaceVersion` the one it gives
    // for the setup record, `answered` what the plug-in must reply. `runs` covers setup, running
    // state and both registrations together, since a declining plug-in must leave none of them.
    const char* name;
    ASVersion offered;
    ASVersion interfaceVersion;
    ASVersion answered;
    bool runs;
};

// GoogleTest finds this overload by argument lookup and prints the case's name on failure instead
// of the struct's raw bytes.
void PrintTo(const HandshakeCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HandshakeTest : public LifecycleTest, public testing::WithParamInterface<HandshakeCase> { };

TEST_P(HandshakeTest, AnswersTheVersionAndRunsOnlyAtTwoPointZero)
{
    const HandshakeCase& c = GetParam();
    // Both versions must be set before the start, which is when the plug-in is offered them.
    loader.SetHandshakeVersion(c.offered);
    loader.SetInterfaceVersion(c.interfaceVersion);

    const hostcore::LoadedPlugIn& plugIn = StartPlugIn();

    ASSERT_TRUE(plugIn.hasEntryPoint);
    // Checked for declined versions too: the plug-in answers even when it will not run.
    EXPECT_EQ(plugIn.answeredVersion, c.answered);
    EXPECT_EQ(plugIn.setUp, c.runs);
    EXPECT_EQ(plugIn.running(), c.runs);
    EXPECT_EQ(CommandMenuItem() != nullptr, c.runs);
    EXPECT_EQ(CommandButton() != nullptr, c.runs);
    // The extension name is handed over in the handshake, which a plug-in declined at setup does
    // not reach.
    if (c.runs) {
        EXPECT_EQ(plugIn.extensionName, kCommandName);
    }
    ExpectNoFaultsOrLeaks();
}

// The answer is the lower of the offered version and 2.0: an offer of 1.9 is answered with 1.9 and
// declined, an offer of 2.1 with 2.0 and accepted. The last row separates the two checks: 2.0 is
// agreed on, yet a setup record of 1.0 still stops the plug-in.
INSTANTIATE_TEST_SUITE_P(
    Versions, HandshakeTest,
    testing::Values(
        HandshakeCase{"OnePointZero", MakeHostVersion(1, 0), kHandshakeVersion2, MakeHostVersion(1, 0), false},
        HandshakeCase{"OnePointNine", MakeHostVersion(1, 9), kHandshakeVersion2, MakeHostVersion(1, 9), false},
        HandshakeCase{"TwoPointZero", kHandshakeVersion2, kHandshakeVersion2, kHandshakeVersion2, true},
        HandshakeCase{"TwoPointOne", MakeHostVersion(2, 1), kHandshakeVersion2, kHandshakeVersion2, true},
        HandshakeCase{"Three", MakeHostVersion(3, 0), kHandshakeVersion2, kHandshakeVersion2, true},
        HandshakeCase{"OtherSetupRecord", kHandshakeVersion2, MakeHostVersion(1, 0), kHandshakeVersion2, false}),
    [](const testing::TestParamInfo<HandshakeCase>& info) { return info.param.name; });

struct TableCase {
    const char* table;
    ASVersion offered;  // 0: not offered at all
    bool runs;
};

// This suite has no name generator, so its tests are only numbered; the table and version printed
// here tell which row failed.
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.table << " at " << std::hex << c.offered; }

class RequiredTableTest : public LifecycleTest, public testing::WithParamInterface<TableCase> { };

TEST_P(RequiredTableTest, DeclinesWithoutEveryTableAtItsVersion)
{
    const TableCase& c = GetParam();
    // Zero is the marker for a missing table, so it withholds the table rather than offering it at
    // version 0.
    if (c.offered == 0)
        host.core().WithholdTable(c.table);
    else
        host.core().SetTableVersion(c.table, c.offered);

    const hostcore::LoadedPlugIn& plugIn = StartPlugIn();

    // A missing or too old table is noticed during setup, before any handshake, so `setUp` itself
    // is false.
    EXPECT_EQ(plugIn.setUp, c.runs);
    EXPECT_EQ(plugIn.running(), c.runs);
    EXPECT_EQ(CommandButton() != nullptr, c.runs);
    // Declining has to be an ordinary refusal: no error may leave a procedure the loader called.
    EXPECT_TRUE(loader.faults().empty());
}

// The first thirteen rows withhold one table each, the others lower one version. The minimum
// differs by table: AcroSupport is refused at 7.9 and accepted at 8.0, while 4.0 is enough for
// PDSysFont but not for Win.
INSTANTIATE_TEST_SUITE_P(Tables, RequiredTableTest,
                         testing::Values(TableCase{"AcroSupport", 0, false}, TableCase{"PDModel", 0, false},
                                         TableCase{"AcroView", 0, false}, TableCase{"ASExtra", 0, false},
                                         TableCase{"AcroColorHFT", 0, false}, TableCase{"Cos", 0, false},
                                         TableCase{"PDFEditWrite", 0, false}, TableCase{"PDFEditRead", 0, false},
                                         TableCase{"PagePDEContent", 0, false}, TableCase{"PDSWrite", 0, false},
                                         TableCase{"PDSRead", 0, false}, TableCase{"PDSysFont", 0, false},
                                         TableCase{"Win", 0, false},
                                         TableCase{"AcroSupport", MakeHostVersion(7, 9), false},
                                         TableCase{"AcroSupport", MakeHostVersion(8, 0), true},
                                         TableCase{"AcroView", MakeHostVersion(5, 0), false},
                                         TableCase{"PDSysFont", MakeHostVersion(4, 0), true},
                                         TableCase{"Win", MakeHostVersion(4, 0), false}));

// --- Registration --------------------------------------------------------------

TEST_F(LifecycleTest, RegistersTheMenuItemAndTheToolButton)
{
    const hostcore::LoadedPlugIn& plugIn = StartPlugIn();
    ASSERT_TRUE(plugIn.running());
    EXPECT_EQ(plugIn.extensionName, kCommandName);

    const AVMenuItemObject* item = CommandMenuItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, u"Tarnlet");
    EXPECT_EQ(item->owner, plugIn.extension);
    // A position far beyond the menu's length; the item ends up last, as the check on the
    // Extensions menu below confirms.
    EXPECT_EQ(item->position, 9999);
    EXPECT_EQ(item->submenu, nullptr);
    EXPECT_EQ(item->longMenusOnly, 0);
    EXPECT_EQ(item->shortcut, 0);
    EXPECT_EQ(item->flags, 0u);
    EXPECT_EQ(item->icon, nullptr);
    EXPECT_NE(item->execute, nullptr);
    EXPECT_NE(item->computeEnabled, nullptr);
    EXPECT_EQ(item->executeData, nullptr);
    EXPECT_EQ(item->computeEnabledData, nullptr);
    AVMenu extensions = host.core().FindMenu("Extensions");
    ASSERT_NE(extensions, nullptr);
    EXPECT_EQ(extensions->items.back(), item);

    const AVToolButtonObject* button = CommandButton();
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->icon, nullptr);
    EXPECT_EQ(button->longOnly, 1);
    EXPECT_EQ(button->isSeparator, 0);
    EXPECT_EQ(button->helpText, u"Tarnlet");
    EXPECT_NE(button->execute, nullptr);
    EXPECT_NE(button->computeEnabled, nullptr);
    EXPECT_EQ(button->executeData, nullptr);
    EXPECT_EQ(button->computeEnabledData, nullptr);
    // Exactly one placement, which also makes the call to front() valid.
    ASSERT_EQ(host.core().buttonPlacements().size(), 1u);
    const auto& placement = host.core().buttonPlacements().front();
    EXPECT_TRUE(placement.before);
    ASSERT_NE(placement.neighbour, nullptr);
    // The neighbour's name is an atom, so it is turned back into text to compare.
    EXPECT_STREQ(host.core().AtomString(placement.neighbour->name), "endToolsGroup");

    // Both bound to the same procedures; the handshake, four callbacks and
    // two procedures each for the item and the button were all wrapped.
    EXPECT_EQ(item->execute, button->execute);
    EXPECT_EQ(item->computeEnabled, button->computeEnabled);
    EXPECT_EQ(host.core().callbacksCreated(), 9u);
    ExpectNoFaultsOrLeaks();
}

TEST_F(LifecycleTest, WithoutTheExtensionsMenuOnlyTheButtonIsMade)
{
    // Removed before the start, because the menu is looked up during start-up. The button does not
    // depend on it.
    host.core().RemoveMenu("Extensions");

    EXPECT_TRUE(StartPlugIn().running());

    EXPECT_EQ(CommandMenuItem(), nullptr);
    EXPECT_NE(CommandButton(), nullptr);
    ExpectNoFaultsOrLeaks();
}

TEST_F(LifecycleTest, WithoutItsNeighbourTheButtonIsAddedWithNone)
{
    host.core().RemoveToolButton("endToolsGroup");

    EXPECT_TRUE(StartPlugIn().running());

    ASSERT_EQ(host.core().buttonPlacements().size(), 1u);
    // A missing neighbour is passed on as null with the "before" flag unchanged; the button must
    // still be added.
    EXPECT_EQ(host.core().buttonPlacements().front().neighbour, nullptr);
    EXPECT_TRUE(host.core().buttonPlacements().front().before);
    EXPECT_NE(CommandButton(), nullptr);
    EXPECT_NE(CommandMenuItem(), nullptr);
    ExpectNoFaultsOrLeaks();
}

// On Windows the icon is a bitmap handle, tested in tests/windows.
#if !defined(_WIN32)
TEST_F(LifecycleTest, TheButtonsIconIsTheFiveSheetBitmap)
{
    ASSERT_TRUE(StartPlugIn().running());
    const AVToolButtonObject* button = CommandButton();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->icon, nullptr);

    // On this platform the icon is the bitmap's .bmp file bytes.
    const auto* bmp = reinterpret_cast<const unsigned char*>(button->icon);
    // Reads little-endian values byte by byte, so neither alignment nor the machine's byte order
    // matters: bytes 0x18 0x00 give 24. The 32-bit reader joins two such halves, low half first.
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(bmp[at] | (bmp[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    ASSERT_EQ(bmp[0], 'B');
    ASSERT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(14), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(u32(18), 24u);  // width
    EXPECT_EQ(u32(22), 24u);  // height, bottom-up
    EXPECT_EQ(u16(26), 1u);   // planes
    EXPECT_EQ(u16(28), 24u);  // bits per pixel
    EXPECT_EQ(u32(30), 0u);   // uncompressed
    const std::uint32_t offset = u32(10);
    // BMP rows are padded to a multiple of four bytes; 24 * 3 = 72 already is one, so rows follow
    // each other without gaps.
    constexpr std::uint32_t kRowSize = 24 * 3;
    // An assertion because the loop below relies on it: 72 * 24 = 1728 bytes of pixels follow the
    // offset, and 576 pixels of three bytes read exactly those.
    ASSERT_EQ(u32(2), offset + kRowSize * 24);  // the whole file

    std::size_t white = 0, cyan = 0, magenta = 0, orange = 0, black = 0, lavender = 0;
    for (std::uint32_t i = 0; i < 24 * 24; ++i) {
        // With no row padding one running index covers the whole image.
        const unsigned char* pixel = bmp + offset + 3 * i;  // blue, green, red
        const int b = pixel[0], g = pixel[1], r = pixel[2];
        // The colour ranges are loose and the first match wins. A pixel that fits none, such as a
        // blend along an edge, is not counted.
        if (r == 255 && g == 255 && b == 255)
            ++white;
        else if (r < 64 && g > 128 && b > 192)
            ++cyan;
        else if (r > 192 && g < 64 && b > 96)
            ++magenta;
        else if (r > 192 && g > 96 && g < 192 && b < 64)
            ++orange;
        else if (r < 64 && g < 64 && b < 64)
            ++black;
        else if (r > 150 && b > 180 && g > 128 && g < b)
            ++lavender;
    }
    // Rows are stored bottom-up, so the top row is the last one, 72 * 23 = 1656 bytes after the
    // offset.
    const std::uint32_t corner = offset + kRowSize * 23;  // the top left pixel
    EXPECT_EQ(bmp[corner], 255);
    // More than a quarter of the 576 pixels, that is over 144.
    EXPECT_GT(white, 24u * 24 / 4);
    // The front sheet shows whole, the ones behind it a strip each.
    EXPECT_GT(lavender, 50u);
    for (std::size_t strip : {cyan, magenta, orange, black})
        EXPECT_GT(strip, 10u);
}
#endif

TEST_F(LifecycleTest, FailuresOfTheHostDuringStartUpStayInThePlugIn)
{
    // The menu cannot be had: the button is still made.
    host.core().FailAt("AVMenubarAcquireMenuByName", 1);

    EXPECT_TRUE(StartPlugIn().running());

    // Same outcome as with the menu removed, but reached through a raised host error that the
    // plug-in has to catch itself.
    EXPECT_EQ(CommandMenuItem(), nullptr);
    EXPECT_NE(CommandButton(), nullptr);
    EXPECT_TRUE(loader.faults().empty());
}

TEST_F(LifecycleTest, AFailureInTheHandshakeDeclines)
{
    // Call 1 wraps the handshake procedure during setup. Failing call 2 therefore leaves setup
    // done and the handshake refused, which the two flags below tell apart.
    host.core().FailAt("ASCallbackCreate", 2);  // the first callback of the handshake

    const hostcore::LoadedPlugIn& plugIn = StartPlugIn();

    EXPECT_TRUE(plugIn.setUp);
    EXPECT_FALSE(plugIn.handshaken);
    EXPECT_EQ(CommandButton(), nullptr);
    EXPECT_TRUE(loader.faults().empty());
}

TEST_F(LifecycleTest, UnloadingReleasesNothing)
{
    ASSERT_TRUE(StartPlugIn().running());

    loader.UnloadAll();

    EXPECT_TRUE(loader.plugIns().front().unloaded);
    EXPECT_NE(CommandMenuItem(), nullptr);
    EXPECT_NE(CommandButton(), nullptr);
    // The bridge must stay loaded in the process, just as the menu item and button stay with the
    // host.
    EXPECT_NE(platform::FindLoadedModule(testsupport::Wide(bridgePath().filename())), nullptr);
    ExpectNoFaultsOrLeaks();
}

// --- The bridge ------------------------------------------------------------------

TEST_F(LifecycleTest, LoadsTheBridgeFromItsOwnFolderNotTheCurrentOne)
{
    if (BridgeAlreadyLoaded())
        GTEST_SKIP() << "a bridge library is already loaded in this process";
    // Another library of the bridge's name in the current folder.
    const std::filesystem::path elsewhere = folder.MakeFolder("current");
    // The decoy carries the same file name, so a load by bare name that searched the current
    // folder could pick it up.
    std::filesystem::copy_file(TARNWICK_STANDIN_BRIDGE_FILE, elsewhere / bridgePath().filename());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);

    // The result is kept and asserted later: a failed ASSERT returns at once and would leave the
    // process in the temporary folder. The current folder belongs to the whole process and must be
    // restored first.
    const bool running = StartPlugIn().running();
    OpenDocument({{"Cyan"}});
    RunCommand();
    std::filesystem::current_path(previous);

    ASSERT_TRUE(running);
    const std::vector<BridgeCall> calls = BridgeCalls();
    // Start-up accounts for LoadLibrary and the command for ShowMainForm. The assertion also
    // guards the access to calls[1].
    ASSERT_EQ(BridgeFunctionsCalled(), (std::vector<std::string>{"LoadLibrary", "ShowMainForm"}));
    // Loaded by its full path, then bound by name to that very library.
    for (const BridgeCall& call : calls)
        EXPECT_EQ(call.library, bridgePath()) << call.function;
    EXPECT_EQ(calls[1].detail, "Cyan");
    ExpectNoFaultsOrLeaks();
}

TEST_F(LifecycleTest, WithoutTheBridgeStartUpSucceedsAndTheCommandReportsAFailure)
{
    if (BridgeAlreadyLoaded())
        GTEST_SKIP() << "a bridge library is already loaded in this process";
    std::filesystem::remove(bridgePath());

    // A missing bridge must not stop start-up; it only shows once the command needs the dialog.
    ASSERT_TRUE(StartPlugIn().running());
    EXPECT_NE(CommandMenuItem(), nullptr);
    EXPECT_NE(CommandButton(), nullptr);

    OpenDocument({{"Cyan", "Black"}});
    // Taken just before the command, to check that the cursor is put back on the failure path as
    // well.
    const AVCursor before = host.core().currentCursor();
    RunCommand();

    ASSERT_EQ(host.core().alerts().size(), 1u);
    const hostcore::AlertRecord& alert = host.core().alerts().front();
    EXPECT_EQ(alert.message, u"分版ファイル作成が異常終了しました。");
    EXPECT_EQ(alert.iconType, 1);
    EXPECT_EQ(alert.cursorId, 1112);
    EXPECT_EQ(host.core().currentCursor(), before);
    EXPECT_TRUE(BridgeCalls().empty());
    ExpectNoFaultsOrLeaks();
}

TEST_F(LifecycleTest, WithoutItsOwnBridgeNoOtherLibraryOfTheNameIsBound)
{
    if (BridgeAlreadyLoaded())
        GTEST_SKIP() << "a bridge library is already loaded in this process";
    std::filesystem::remove(bridgePath());
    // Another library of the bridge's file name, already in the process.
    const std::filesystem::path elsewhere = folder.MakeFolder("elsewhere");
    std::filesystem::copy_file(TARNWICK_STANDIN_BRIDGE_FILE, elsewhere / bridgePath().filename());
    // Loaded before the plug-in starts, so a binding by file name alone would find this copy. It
    // is not unloaded here, so later bridge tests in the same process skip.
    ASSERT_NE(platform::LoadLibrary(testsupport::Wide(elsewhere / bridgePath().filename())), nullptr);

    ASSERT_TRUE(StartPlugIn().running());
    OpenDocument({{"Cyan"}});
    RunCommand();

    // No logged call at all: the other copy was neither loaded by the plug-in nor called.
    EXPECT_TRUE(BridgeCalls().empty());
    ASSERT_EQ(host.core().alerts().size(), 1u);
    EXPECT_EQ(host.core().alerts().front().message, u"分版ファイル作成が異常終了しました。");
    ExpectNoFaultsOrLeaks();
}

TEST_F(LifecycleTest, APlugInPathTooLongForItsBufferStartsWithoutTheBridge)
{
    if (BridgeAlreadyLoaded())
        GTEST_SKIP() << "a bridge library is already loaded in this process";
    // A folder deep enough that the plug-in's own path exceeds 259 characters.
    std::filesystem::path deep = plugInFolder();
    // Each round adds a separator and 60 characters, keeping every component short enough for the
    // file system. The folder alone reaches the buffer size, so the full path of the plug-in is
    // longer still.
    while (deep.string().size() < platform::kMaxPathBufferSize)
        deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    std::filesystem::copy_file(plugInPath(), deep / plugInPath().filename());
    // The bridge lies beside the plug-in as usual, so only the path's length can keep it from
    // being loaded.
    std::filesystem::copy_file(bridgePath(), deep / bridgePath().filename());

    // Loaded directly, since this copy is not the one at plugInPath().
    ASSERT_TRUE(loader.Load(testsupport::Wide(deep / plugInPath().filename())).running());
    EXPECT_NE(CommandMenuItem(), nullptr);
    EXPECT_NE(CommandButton(), nullptr);
    // Checked before the command runs: start-up itself must not have tried a cut-off path.
    EXPECT_TRUE(BridgeCalls().empty());

    OpenDocument({{"Cyan"}});
    RunCommand();
    ASSERT_EQ(host.core().alerts().size(), 1u);
    EXPECT_EQ(host.core().alerts().front().message, u"分版ファイル作成が異常終了しました。");
    ExpectNoFaultsOrLeaks();
}

}  // namespace
}  // namespace shelltest
