// How the bridge finds the dialog assembly: the resolver it registers, the
// folder of its native library, and what fails when either is missing.

#include "BridgeUnderTest.h"
#include "ManagedProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using Panel = BridgeUnderTest::Panel;

// Serves both as a request to the resolver and as the first half of the answer that Location
// expects.
constexpr const char* kTarnpanel = "Tarnpanel, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr const char* kCorlib = "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

class ResolverTest : public BridgeTest {
protected:
    // Both dialog calls fail with an exception the caller catches.
    static void ExpectBothDialogCallsFail(BridgeUnderTest& bridge)
    {
        // Both outputs start with a value, since empty ones could not show that a failing call had
        // cleared them.
        Names chosen = {"Old"};
        std::u16string folder = u"/before";
        EXPECT_THROW(bridge.showMainForm({"Cyan"}, chosen, folder), TarnbridgeError);
        EXPECT_THROW(bridge.getImageFolder(folder), TarnbridgeError);
        EXPECT_EQ(chosen, Names{"Old"});
        EXPECT_EQ(folder, u"/before");
    }

    static std::string Location(const std::filesystem::path& folder, const char* file)
    {
        // Builds the probe's answer format, the full name and the file path joined by a bar, so
        // for Tarnpanel.dll it ends in "|<folder>/Tarnpanel.dll".
        return std::string(kTarnpanel) + "|" + (folder / file).string();
    }
};

TEST_F(ResolverTest, TheDialogAssemblyIsLoadedFromTheBridgesFolderAndThenReturnedAsLoaded)
{
    BridgeUnderTest& bridge = StartBridge(Panel::Test);
    bridge.loadLibrary();
    ManagedProbe probe;

    EXPECT_EQ(probe.Resolve(0, kTarnpanel), Location(bridge.folder(), "Tarnpanel.dll"));

    // Once loaded, the assembly is returned without a file: there is none now.
    std::filesystem::remove(bridge.folder() / "Tarnpanel.dll");
    EXPECT_EQ(probe.Resolve(0, kTarnpanel), Location(bridge.folder(), "Tarnpanel.dll"));
    // The short name must lead to the same loaded assembly as the full one.
    EXPECT_EQ(probe.Resolve(0, "Tarnpanel"), Location(bridge.folder(), "Tarnpanel.dll"));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that leaves the location of mscorlib open.
    EXPECT_EQ(probe.Resolve(0, kCorlib).rfind("mscorlib, Version=4.0.0.0", 0), 0u);
    std::u16string folder;
    EXPECT_NO_THROW(bridge.getImageFolder(folder));
}

TEST_F(ResolverTest, AnAssemblyTheBridgeDoesNotReferenceGetsNoAnswerWhateverLiesBesideIt)
{
    BridgeUnderTest& bridge = StartBridge(Panel::Test);
    // A loadable assembly lies under the requested name, so a resolver that simply tried files in
    // the folder would answer. The expected "null" shows that the bridge's references decide.
    std::filesystem::copy_file(bridge.folder() / "Tarnpanel.dll", bridge.folder() / "Stranger.dll");
    bridge.loadLibrary();
    ManagedProbe probe;

    EXPECT_EQ(probe.Resolve(0, "Stranger"), "null");
    EXPECT_EQ(probe.Resolve(0, "Stranger, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"), "null");
    // The bridge does not reference itself, so even its own name gets no answer.
    EXPECT_EQ(probe.Resolve(0, "Tarnbridge"), "null");
}

TEST_F(ResolverTest, EachRegistrationAddsAHandlerThatAnswersAlike)
{
    BridgeUnderTest& bridge = StartBridge(Panel::Test);
    bridge.loadLibrary();
    bridge.loadLibrary();
    ManagedProbe probe;

    // Must hold before the loop, which asks registration 1 as well as 0.
    ASSERT_EQ(probe.RegistrationCount(), 2);
    // One request for each kind of answer: the dialog assembly, a name that is refused, and a
    // framework assembly.
    for (const char* request : {kTarnpanel, "Stranger", kCorlib})
        EXPECT_EQ(probe.Resolve(0, request), probe.Resolve(1, request)) << request;
    Names chosen;
    std::u16string folder;
    EXPECT_TRUE(bridge.showMainForm({"Cyan"}, chosen, folder));
}

TEST_F(ResolverTest, TheBridgeReferencesExactlyItsFourAssemblies)
{
    BridgeUnderTest& bridge = StartBridge(Panel::Test);
    bridge.loadLibrary();

    // The comparison is exact, so a reference added to the managed half must be added here too.
    // The names are sorted by character code, which puts the lower-case mscorlib last, and no line
    // break follows it.
    EXPECT_EQ(ManagedProbe().BridgeReferences(),
              "System, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089\n"
              "System.Windows.Forms, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089\n"
              "Tarnpanel, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null\n"
              "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089");
}

TEST_F(ResolverTest, WithoutRegistrationTheDialogAssemblyBesideTheBridgeIsNotFound)
{
    // loadLibrary is left out on purpose. Tarnpanel.dll does lie in the folder, so the failure
    // comes from the missing registration and not from a missing file.
    BridgeUnderTest& bridge = StartBridge(Panel::Test);
    ExpectBothDialogCallsFail(bridge);
}

TEST_F(ResolverTest, AWronglyNamedBridgeFailsBothDialogCalls)
{
    // Loading under the other file name still succeeds. The difference shows later, when the
    // resolver answers "null" although Tarnpanel.dll is there.
    BridgeUnderTest& bridge = StartBridge(Panel::Test, "libTarnbridge-copy.so");
    bridge.loadLibrary();

    ExpectBothDialogCallsFail(bridge);
    EXPECT_EQ(ManagedProbe().Resolve(0, kTarnpanel), "null");
}

class MissingPanelTest : public ResolverTest, public ::testing::WithParamInterface<Panel> { };

TEST_P(MissingPanelTest, ADialogAssemblyThatCannotBeLoadedFailsBothDialogCalls)
{
    BridgeUnderTest& bridge = StartBridge(GetParam());
    // Must not throw: a missing or broken dialog assembly is noticed when a dialog call needs it,
    // not on loading the bridge.
    bridge.loadLibrary();
    ExpectBothDialogCallsFail(bridge);
}

INSTANTIATE_TEST_SUITE_P(Files, MissingPanelTest, ::testing::Values(Panel::None, Panel::Unloadable));

TEST_F(ResolverTest, AFailureCarriesTheManagedExceptionsTypeAndMessage)
{
    BridgeUnderTest& bridge = StartBridge(Panel::None);
    bridge.loadLibrary();
    std::u16string folder;

    // FailureOf catches TarnbridgeError alone, so an exception of another type would escape and
    // fail the test.
    const std::optional<TarnbridgeError> failure = FailureOf([&] { bridge.getImageFolder(folder); });
    ASSERT_TRUE(failure) << "a missing dialog assembly went unnoticed";
    EXPECT_EQ(failure->managedType(), "System.IO.FileNotFoundException");
    // Only the assembly's name is looked for, because the rest of the message is the framework's
    // wording.
    EXPECT_NE(std::string(failure->what()).find("Tarnpanel"), std::string::npos) << failure->what();
}

}  // namespace
