// Host errors at the points of the command where the fault sweep found the
// plug-in at fault, one case each: what the user is told and that nothing
// obtained from the host stays with it.
//
// - listing a page's inks: the page was kept;
// - naming the working profile: the profile and its colour string were kept;
// - pushing the run's frame: the error was taken for a bridge failure, and
//   the host's message never shown;
// - popping the run's frame after the last page: the success alert followed
//   the host's message;
// - showing an alert, or reading the host's message: its texts were kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "tests/reliability/CommandHost.h"
#include "tests/support/TempFolder.h"

namespace reliability {
namespace {

const std::u16string kHostMessage = u"ホストでエラーが発生しました。";
const std::u16string kFailure = u"分版ファイル作成が異常終了しました。";

struct Fault {
    const char* operation;
    std::size_t occurrence;  // 1 for the operation's first call in the command
};

struct OutcomeCase {
    const char* name;
    std::vector<Fault> faults;
    std::vector<std::u16string> alerts;
    hostcore::LiveObjects left;  // what the host still holds afterwards
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

hostcore::LiveObjects ColourStringLeft()
{
    hostcore::LiveObjects left;
    left.colorStrings = 1;
    return left;
}

const OutcomeCase kCases[] = {
    {"ListingTheSecondPagesInks", {{"PDPageEnumInks", 2}}, {kHostMessage, kFailure}, {}},
    {"ReadingAnInkNameWhileListing", {{"ASAtomGetString", 3}}, {kHostMessage, kFailure}, {}},
    {"MakingTheProfilesColourString", {{"ACMakeColorString", 1}}, {kHostMessage, kFailure}, {}},
    {"DescribingTheProfile", {{"ACGetProfileDescription", 1}}, {kHostMessage, kFailure}, {}},
    {"ReadingTheDescription", {{"ACColorStringAsASCII", 1}}, {kHostMessage, kFailure}, {}},
    // The string stays with the host; the profile is still released.
    {"ReleasingTheColourString", {{"ACReleaseColorString", 1}}, {kHostMessage, kFailure}, ColourStringLeft()},
    {"PushingTheRunsFrame", {{"ASPushExceptionFrame", 2}}, {kHostMessage, kFailure}, {}},
    {"PoppingTheRunsFrameAfterTheLastPage", {{"ASPopExceptionFrame", 1}}, {kHostMessage, kFailure}, {}},
    {"ShowingTheSuccessAlert", {{"AVAlertWithParams", 1}}, {kHostMessage, kFailure}, {}},
    {"ReadingTheHostsMessage",
     {{"PDPageMakeSeparations", 1}, {"ASGetErrorStringASText", 1}},
     {kHostMessage, kFailure},
     {}},
    {"ShowingTheHostsMessage", {{"PDPageMakeSeparations", 1}, {"AVAlertWithParams", 1}}, {kHostMessage, kFailure}, {}},
};

class HostErrorOutcomeTest : public testing::TestWithParam<OutcomeCase> { };

TEST_P(HostErrorOutcomeTest, TellsTheUserAndGivesBackWhatItHeld)
{
    const OutcomeCase& c = GetParam();
    CommandHost run;
    const std::filesystem::path work = run.root() / "work";
    std::filesystem::create_directories(work / "out");
    std::filesystem::create_directories(work / "image");
    run.Open({{"Cyan", "Black"}, {"Cyan", "Gold"}}, testsupport::Wide(work / "Flyer.pdf"));
    run.Confirm({"Cyan", "Gold"}, (work / "out").string(), (work / "image").string());
    run.core().SetErrorMessage(hostcore::kErrorInjected, kHostMessage);
    for (const Fault& fault : c.faults)
        run.FailAt(fault.operation, fault.occurrence);

    run.Run();

    EXPECT_TRUE(run.faults().empty()) << run.faults().front().procedure << ": " << run.faults().front().what;
    EXPECT_EQ(run.alertMessages(), c.alerts);
    EXPECT_EQ(run.core().currentCursor(), run.cursorBefore());
    EXPECT_EQ(run.core().liveObjects(), c.left) << run.core().liveObjects().Describe();
    EXPECT_EQ(run.core().frameDepth(), 0u);
    EXPECT_TRUE(run.core().misuses().empty()) << run.core().misuses().front();
}

INSTANTIATE_TEST_SUITE_P(Points, HostErrorOutcomeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
