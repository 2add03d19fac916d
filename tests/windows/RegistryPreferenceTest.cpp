// The trust-dialog preference as the real command reads it with
// RegOpenKeyExW and RegQueryValueExW, from values that Wine's own reg.exe
// wrote (WriteRegistryCases.cmake), each case under a key of its own that
// stands for the current user's while the command runs.

#include <gtest/gtest.h>

#include <string>

#include "Tarnwick/shell/SeparationCommand.h"
#include "tests/support/UserRegistry.h"
#include "tests/windows/CommandFixture.h"

namespace windowstest {
namespace {

struct PreferenceCase {
    const char* name;  // the case's key below HKEY_CURRENT_USER\Software\Tarnwick\WindowsTests
    bool refuses;
};

void PrintTo(const PreferenceCase& c, std::ostream* out) { *out << c.name; }

class RegistryPreferenceTest : public CommandFixture, public testing::WithParamInterface<PreferenceCase> { };

TEST_P(RegistryPreferenceTest, TheCommandRunsOnlyWhenTheValueReadsZero)
{
    const PreferenceCase& c = GetParam();
    ASSERT_TRUE(StartPlugIn().running());
    OpenDocument({{"Cyan"}});
    ConfirmDialog({"Cyan"});
    const std::string name = c.name;
    const testsupport::UserRegistryOverride caseRegistry(L"Software\\Tarnwick\\WindowsTests\\" +
                                                         std::wstring(name.begin(), name.end()));

    RunCommand();

    ASSERT_EQ(host.core().alerts().size(), 1u);
    const hostcore::AlertRecord& alert = host.core().alerts().front();
    if (c.refuses) {
        EXPECT_EQ(alert.message, shell::kTrustDialogMessage);
        EXPECT_EQ(alert.iconType, 1);
        EXPECT_EQ(BridgeFunctionsCalled(), std::vector<std::string>{"LoadLibrary"}) << "no dialog after a refusal";
        EXPECT_EQ(FolderFiles(outputFolder()), std::vector<std::u16string>{});
    } else {
        EXPECT_EQ(alert.message, kSuccess);
        EXPECT_EQ(FolderFiles(outputFolder()), std::vector<std::u16string>{u"Flyer_0001_Cyan.pdf"});
    }
    ExpectNoFaultsOrLeaks();
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryPreferenceTest,
                         testing::Values(PreferenceCase{"KeyAbsent", true}, PreferenceCase{"ValueAbsent", true},
                                         PreferenceCase{"Zero", false}, PreferenceCase{"One", true},
                                         // Read as up to four bytes of any type.
                                         PreferenceCase{"ZeroInFourBinaryBytes", false},
                                         PreferenceCase{"ZeroInFiveBinaryBytes", true},
                                         // A value without data leaves the preference on.
                                         PreferenceCase{"NoData", true},
                                         // "0" as text is the bytes 30 00 00 00: not zero.
                                         PreferenceCase{"TextZero", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace windowstest
