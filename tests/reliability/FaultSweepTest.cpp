// The separation command of the real plug-in library under a host error at
// every single host call of a full run: a three-page document of four to six
// inks, run once without a fault to count and name its host calls, then once
// more for every call index, each time in a fresh host, with the host raising
// an error at exactly that call.
//
// For every index the host survives and nothing escapes the plug-in; the
// alerts are the host's message and the failure alert (or what the command
// shows at that point of its course); the cursor is what it was before; the
// PDF files saved before the fault are there, byte for byte as in the run
// without a fault, and no other file changed outside the image and output
// folders; and the only host objects left are those whose own release was
// the call that failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>

#include "platform/Platform.h"
#include "tests/reliability/CommandHost.h"
#include "tests/support/FailedRelease.h"
#include "tests/support/TempFolder.h"

namespace hostcore {
void PrintTo(const LiveObjects& live, std::ostream* out) { *out << live.Describe(); }
}  // namespace hostcore

namespace reliability {
namespace {

const std::u16string kHostMessage = u"ホストでエラーが発生しました。";
const std::u16string kSuccess = u"分版ファイルを作成しました。";
const std::u16string kFailure = u"分版ファイル作成が異常終了しました。";
constexpr ASInt32 kStopIcon = 1;
constexpr ASInt32 kNoteIcon = 3;

struct Alert {
    ASInt32 icon;
    std::u16string message;
    bool operator==(const Alert&) const = default;
};
const Alert kHostAlert{kStopIcon, kHostMessage};
const Alert kFailureAlert{kStopIcon, kFailure};
const Alert kSuccessAlert{kNoteIcon, kSuccess};

std::ostream& operator<<(std::ostream& out, const Alert& alert)
{
    if (alert == kHostAlert)
        return out << "host message";
    if (alert == kFailureAlert)
        return out << "failure";
    if (alert == kSuccessAlert)
        return out << "success";
    return out << "icon " << alert.icon << " \"" << platform::ToUtf8(alert.message) << '"';
}

// The folders of one run, apart from the plug-in's own: the document's folder
// with files the command must not touch, the output folder holding a file of
// the user's, and the image folder with a leftover file and a subfolder.
struct Work {
    std::filesystem::path root;
    std::filesystem::path out() const { return root / "out"; }
    std::filesystem::path image() const { return root / "image"; }
};

Work PrepareWork(const std::filesystem::path& root)
{
    Work work{root / "work"};
    std::filesystem::create_directories(work.out());
    std::filesystem::create_directories(work.image() / "kept");
    const auto write = [](const std::filesystem::path& file, const std::string& content) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    };
    write(work.root / "Flyer.pdf", "%PDF-1.7 the operator's document");
    write(work.root / "Flyer_0001_Cyan.pdf", "beside the output folder");
    write(work.root / "jobs" / "Flyer_0001_Cyan.eps", "another job's plate");
    write(work.out() / "notes.txt", "the user's own file");
    write(work.image() / "stale.eps", "left by an earlier run");
    write(work.image() / "kept" / "Flyer_0001_Cyan.eps", "in a subfolder of the image folder");
    return work;
}

// The files outside the output and image folders, and those in subfolders
// of the image folder, which no run may change.
FolderSnapshot Untouchable(const Work& work)
{
    FolderSnapshot snapshot = Snapshot(work.root);
    std::erase_if(snapshot, [](const auto& entry) {
        const std::string& name = entry.first;
        return name.rfind("out/", 0) == 0 || (name.rfind("image/", 0) == 0 && name.rfind("image/kept/", 0) != 0);
    });
    return snapshot;
}

const std::vector<std::vector<std::string>> kPages = {
    {"Cyan", "Magenta", "Yellow", "Black"},
    {"Cyan", "Magenta", "Yellow", "Black", "PANTONE 185 C"},
    {"Cyan", "Magenta", "Yellow", "Black", "PANTONE 185 C", "Gold"},
};
const std::vector<std::string> kChosen = {"Cyan", "Black", "PANTONE 185 C", "Gold"};

// What one run of the command left behind.
struct Outcome {
    std::vector<hostcore::HostCall> calls;
    std::vector<Alert> alerts;
    bool cursorRestored = false;
    std::vector<hostcore::PlugInFault> faults;
    hostcore::LiveObjects live;
    std::vector<std::string> misuses;
    std::size_t frameDepth = 0;
    FolderSnapshot untouchableBefore;
    FolderSnapshot untouchableAfter;
    FolderSnapshot output;
    std::vector<std::u16string> saved;  // the paths the host saved, in order
};

// One run in a fresh host; with `failing`, the host raises an error at that
// call of the command (1-based).
Outcome RunCommand(std::optional<std::size_t> failing)
{
    CommandHost run;
    const Work work = PrepareWork(run.root());
    run.Open(kPages, testsupport::Wide(work.root / "Flyer.pdf"));
    run.Confirm(kChosen, work.out().string(), work.image().string());
    run.core().SetErrorMessage(hostcore::kErrorInjected, kHostMessage);

    Outcome outcome;
    outcome.untouchableBefore = Untouchable(work);
    run.Run(failing);

    outcome.calls = run.core().calls();
    for (const hostcore::AlertRecord& alert : run.core().alerts())
        outcome.alerts.push_back({alert.iconType, alert.message});
    outcome.cursorRestored = run.core().currentCursor() == run.cursorBefore();
    outcome.faults = run.faults();
    outcome.live = run.core().liveObjects();
    outcome.misuses = run.core().misuses();
    outcome.frameDepth = run.core().frameDepth();
    outcome.untouchableAfter = Untouchable(work);
    outcome.output = Snapshot(work.out());
    for (const simhost::SaveCall& save : run.simulatedHost().saves())
        outcome.saved.push_back(save.path);
    return outcome;
}

// The landmarks of the command's course in the run without a fault.
struct Course {
    std::size_t outerFrame = 0;    // the command's own frame, pushed first
    std::size_t waitCursor = 0;    // the wait cursor set
    std::size_t runFramePop = 0;   // the run's frame popped after the run
    std::size_t successShown = 0;  // the success alert shown
    std::size_t cursorRestore = 0;
};

Course FindCourse(const std::vector<hostcore::HostCall>& calls)
{
    Course course;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& operation = calls[i].operation;
        const std::size_t index = i + 1;
        if (operation == "ASPushExceptionFrame" && course.outerFrame == 0)
            course.outerFrame = index;
        if (operation == "AVSysSetCursor") {
            if (course.waitCursor == 0)
                course.waitCursor = index;
            course.cursorRestore = index;
        }
        if (operation == "ASPopExceptionFrame" && course.runFramePop == 0)
            course.runFramePop = index;
        if (operation == "AVAlertWithParams")
            course.successShown = index;
    }
    return course;
}

// The alerts the user must see when the host fails at call `index`.
std::vector<Alert> ExpectedAlerts(const Course& course, std::size_t index)
{
    // The command's frame could not be pushed: the error is the host's own,
    // and the command says only that it failed.
    if (index == course.outerFrame)
        return {kFailureAlert};
    // Up to the success alert, whatever failed, the files are not all made.
    if (index <= course.successShown)
        return {kHostAlert, kFailureAlert};
    // After the success alert was shown: the texts' destruction or the
    // command's frame failed.
    if (index < course.cursorRestore)
        return {kSuccessAlert, kHostAlert, kFailureAlert};
    // The cursor could not be put back; nothing more to tell.
    return {kSuccessAlert};
}

TEST(FaultSweepTest, EveryHostCallFailingLeavesTheHostFilesAndCursorSound)
{
    const Outcome clean = RunCommand(std::nullopt);
    ASSERT_EQ(clean.alerts, std::vector<Alert>{kSuccessAlert});
    ASSERT_TRUE(clean.faults.empty());
    ASSERT_TRUE(clean.live.empty()) << clean.live.Describe();
    ASSERT_EQ(clean.saved.size(), 9u);    // 2 + 3 + 4 chosen plates
    ASSERT_EQ(clean.output.size(), 10u);  // and the user's own file
    const Course course = FindCourse(clean.calls);
    ASSERT_GT(course.successShown, course.runFramePop);

    const std::size_t callsOfARun = clean.calls.size();
    std::size_t tried = 0;
    for (std::size_t index = 1; index <= callsOfARun; ++index) {
        const std::string& operation = clean.calls[index - 1].operation;
        SCOPED_TRACE("host error at call " + std::to_string(index) + ", " + operation);
        const Outcome faulted = RunCommand(index);
        ++tried;

        // The calls up to the fault are those of the run without one.
        ASSERT_GE(faulted.calls.size(), index);
        ASSERT_EQ(faulted.calls[index - 1].operation, operation);

        EXPECT_TRUE(faulted.faults.empty()) << faulted.faults.front().procedure << ": " << faulted.faults.front().what;
        EXPECT_EQ(faulted.alerts, ExpectedAlerts(course, index));
        EXPECT_EQ(faulted.cursorRestored, index != course.cursorRestore);
        EXPECT_EQ(faulted.frameDepth, 0u);

        EXPECT_EQ(faulted.live, testsupport::LeftByAFailedRelease(operation)) << faulted.live.Describe();
        // The one misuse allowed: closing the file under a stream the host
        // would not close.
        EXPECT_EQ(faulted.misuses.size(), operation == "ASStmClose" ? 1u : 0u)
            << (faulted.misuses.empty() ? "" : faulted.misuses.front());

        EXPECT_EQ(faulted.untouchableAfter, faulted.untouchableBefore);
        // Exactly the PDF files saved before the fault, each as the run
        // without a fault wrote it, and the user's file.
        const std::size_t savedBefore = static_cast<std::size_t>(
            std::count_if(clean.calls.begin(), clean.calls.begin() + static_cast<std::ptrdiff_t>(index - 1),
                          [](const hostcore::HostCall& call) { return call.operation == "PDDocSave"; }));
        EXPECT_EQ(faulted.saved.size(), savedBefore);
        FolderSnapshot expectedOutput{{"notes.txt", clean.output.at("notes.txt")}};
        for (std::size_t i = 0; i < savedBefore; ++i) {
            const std::string name = std::filesystem::path(platform::ToUtf8(clean.saved[i])).filename().string();
            expectedOutput[name] = clean.output.at(name);
        }
        EXPECT_EQ(faulted.output, expectedOutput);
    }

    EXPECT_EQ(tried, callsOfARun);
    testing::Test::RecordProperty("call_indexes_swept", static_cast<int>(tried));
    std::cout << "fault sweep: " << tried << " host call indexes swept, each with a host error at that call\n";
}

}  // namespace
}  // namespace reliability
