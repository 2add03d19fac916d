// SIGINT and SIGTERM in the middle of a run: everything the run made for
// itself goes, the files under their final names are whole and named, and
// the exit status tells which signal it was.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/hostapp/ProgramRun.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::TempFolder;

// Everything below `folder`, folders too, relative to it.
std::vector<std::string> Everything(const std::filesystem::path& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        entries.push_back(std::filesystem::relative(entry.path(), folder).string());
    return entries;
}

TEST(TarnwickInterruption, ASignalMidRunRemovesTheRunsOwnFilesAndNamesTheFinishedOnes)
{
    for (const auto& [signal, status] : std::vector<std::pair<int, int>>{{SIGINT, 130}, {SIGTERM, 143}}) {
        SCOPED_TRACE(status);
        TempFolder home;
        TempFolder output;
        TempFolder temporary;
        // Twenty copies of the sample's two pages: long enough to be cut short.
        const auto document = home.path() / "Long.pdf";
        std::string copies;
        for (int i = 0; i < 20; ++i)
            copies += " " + Quoted(kSample);
        ASSERT_EQ(std::system(("qpdf --empty --pages" + copies + " -- " + Quoted(document)).c_str()), 0);

        RunningProgram run("separate " + Quoted(document) + " --resolution 72 -o " + Quoted(output.path()), home,
                           "TMPDIR=" + temporary.path().string());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ListFiles(output.path()).size() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        run.Signal(signal);
        const Outcome outcome = run.Wait();

        EXPECT_EQ(outcome.status, status) << outcome.err;
        EXPECT_EQ(outcome.out.find("Tarnlet"), std::string::npos) << outcome.out;  // no alert after the signal
        EXPECT_NE(outcome.err.find("tarnwick: interrupted"), std::string::npos) << outcome.err;
        const std::vector<std::string> finished = ListFiles(output.path());
        EXPECT_GE(finished.size(), 3u);
        EXPECT_LT(finished.size(), 220u);  // it did stop
        for (const std::string& name : finished) {
            EXPECT_NE(outcome.err.find("\n  " + name + "\n"), std::string::npos) << name << " is not named";
            EXPECT_TRUE(name.starts_with("Long_")) << name;  // no half-written file under another name
        }
        EXPECT_EQ(std::system(("qpdf --check " + Quoted(output.path() / finished.back()) + " >/dev/null").c_str()), 0);
        // Neither the host's folder nor the converter's scratch files stay.
        EXPECT_EQ(Everything(temporary.path()), std::vector<std::string>{});
    }
}

}  // namespace
