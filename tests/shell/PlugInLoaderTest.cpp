// The host's loader against a plug-in that lets failures out of the
// procedures the host calls: each is caught and recorded, and the host goes
// on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hostcore/PlugInLoader.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/ProcessEnvironment.h"
#include "tests/support/TempFolder.h"

namespace {

// The fault is both the value put in the environment variable and, without its hyphens, the test's
// name. If initialised is false, the fault strikes while the plug-in is loading and the menu item
// is not tried.
struct FaultCase {
    const char* fault;
    const char* procedure;  // where the loader caught it
    const char* what;       // how it recorded it
    bool initialised;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.fault; }

class PlugInLoaderFaultTest : public testing::TestWithParam<FaultCase> {
protected:
    // Set before the test body loads the library, and removed in TearDown, which also runs after a
    // failed assertion, so the fault does not reach the next test in the process.
    void SetUp() override { testsupport::SetVariable("TARNWICK_FAULTY_PLUGIN", GetParam().fault); }
    void TearDown() override { testsupport::UnsetVariable("TARNWICK_FAULTY_PLUGIN"); }

    simhost::SimulatedHost host;
    hostcore::PlugInLoader loader{host.core()};
};

TEST_P(PlugInLoaderFaultTest, CatchesAndRecordsWhatEscapesAPlugIn)
{
    const FaultCase& c = GetParam();

    const hostcore::LoadedPlugIn& plugIn = loader.Load(testsupport::Wide(TARNWICK_FAULTY_PLUGIN_FILE));
    EXPECT_EQ(plugIn.initialised, c.initialised);
    if (plugIn.initialised) {
        // The user asks for the menu item's state, then chooses it.
        EXPECT_EQ(loader.IsMenuItemEnabled("Test:Faulty"), std::string(c.fault) != "enable");
        // The two procedures fail apart from each other: with "execute" the item is enabled but
        // its run reports false; with "enable" it counts as disabled, yet its run succeeds.
        EXPECT_EQ(loader.ExecuteMenuItem("Test:Faulty"), std::string(c.fault) == "enable");
    }

    // Stops here on an empty list, since front() needs an element.
    ASSERT_FALSE(loader.faults().empty());
    EXPECT_EQ(loader.faults().front().procedure, c.procedure);
    EXPECT_EQ(loader.faults().front().what, c.what);
    // An escaped failure must not leave a host error frame behind on the stack.
    EXPECT_EQ(host.core().frameDepth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, PlugInLoaderFaultTest,
                         testing::Values(FaultCase{"main", "PlugInMain", "PlugInMain failed", false},
                                         FaultCase{"setup", "setup", "host error 0x40000003", false},
                                         FaultCase{"init", "init", "an exception of unknown type", false},
                                         FaultCase{"execute", "execute Test:Faulty", "execute failed", true},
                                         FaultCase{"execute-host", "execute Test:Faulty", "host error 0x40000003",
                                                   true},
                                         FaultCase{"enable", "enable Test:Faulty", "enable failed", true}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             std::string name = info.param.fault;
                             // Test names in gtest take letters, digits and underscores, so
                             // "execute-host" becomes "executehost".
                             std::erase(name, '-');
                             return name;
                         });

TEST(PlugInLoaderTest, RunsAWellBehavedPlugInsProceduresWithoutFaults)
{
    // A value inherited from the environment would make the plug-in fail.
    testsupport::UnsetVariable("TARNWICK_FAULTY_PLUGIN");
    simhost::SimulatedHost host;
    hostcore::PlugInLoader loader{host.core()};

    EXPECT_TRUE(loader.Load(testsupport::Wide(TARNWICK_FAULTY_PLUGIN_FILE)).running());
    EXPECT_TRUE(loader.ExecuteMenuItem("Test:Faulty"));
    EXPECT_TRUE(loader.IsMenuItemEnabled("Test:Faulty"));
    // An unknown item yields false and no fault, unlike a procedure that failed.
    EXPECT_FALSE(loader.ExecuteMenuItem("Test:Missing"));
    EXPECT_TRUE(loader.faults().empty());
}

TEST(PlugInLoaderTest, RecordsALibraryThatDoesNotLoad)
{
    simhost::SimulatedHost host;
    hostcore::PlugInLoader loader{host.core()};
    testsupport::TempFolder folder;

    // The temporary folder holds no such file, so the load fails whatever suffix the platform uses
    // for libraries.
    const hostcore::LoadedPlugIn& plugIn = loader.Load(folder.wide("libMissing.so"));

    EXPECT_EQ(plugIn.module, nullptr);
    EXPECT_FALSE(plugIn.running());
    ASSERT_EQ(loader.faults().size(), 1u);
    EXPECT_EQ(loader.faults().front().procedure, "load");
}

}  // namespace
