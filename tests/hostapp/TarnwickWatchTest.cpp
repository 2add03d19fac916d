// The hot folder, `tarnwick watch`, as a print shop feeds it: documents
// copied in under a temporary name and renamed, written in place, broken
// ones, links and folders dropped by mistake, names of any bytes, a restart
// with documents waiting, and SIGTERM in the middle of a long job.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/hostapp/ProgramRun.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempFolder;

// Whether `done` comes true within `seconds`.
bool Eventually(const std::function<bool()>& done, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class TarnwickWatchTest : public ::testing::Test {
protected:
    TarnwickWatchTest() { std::filesystem::create_directories(in); }

    std::unique_ptr<RunningProgram> Watch(const std::string& options = {})
    {
        return std::make_unique<RunningProgram>(
            "watch " + Quoted(in) + " --out " + Quoted(out) + " --plates Cyan --resolution 36 " + options, home);
    }

    bool Done(const std::string& name) const { return std::filesystem::exists(in / "done" / (name + ".json")); }
    bool Failed(const std::string& name) const { return std::filesystem::exists(in / "failed" / (name + ".json")); }

    TempFolder home;
    const std::filesystem::path in = home.path() / "in";
    const std::filesystem::path out = home.path() / "out";
};

TEST_F(TarnwickWatchTest, EachArrivalIsTakenOnceCompleteAndWhatIsNoDocumentFailsWithItsReason)
{
    const std::string sample = ReadFile(kSample);
    home.Write("outside.pdf", sample);
    auto watch = Watch("--jobs 2");

    // Copied in slowly under a temporary name, then renamed.
    {
        std::ofstream slow(in / ".incoming.pdf", std::ios::binary);
        for (std::size_t at = 0; at < sample.size(); at += sample.size() / 4) {
            slow << sample.substr(at, sample.size() / 4) << std::flush;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    std::filesystem::rename(in / ".incoming.pdf", in / "renamed.pdf");
    // Written in place: not taken while it is still open and growing.
    {
        std::ofstream inPlace(in / "in place.pdf", std::ios::binary);
        inPlace << sample.substr(0, sample.size() / 2) << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_FALSE(std::filesystem::exists(out / "in place")) << "taken before it was complete";
        EXPECT_FALSE(Failed("in place.pdf")) << "taken before it was complete";
        inPlace << sample.substr(sample.size() / 2);
    }
    home.Write("in/broken.pdf", "%PDF-1.4\nno more\n");
    std::filesystem::create_symlink(home.path() / "outside.pdf", in / "link.pdf");
    std::filesystem::create_directories(in / "a folder");
    home.Write("in/new\nline.pdf", sample);
    home.Write("in/.hidden.pdf", sample);

    EXPECT_TRUE(Eventually([&] {
        return Done("renamed.pdf") && Done("in place.pdf") && Done("new\nline.pdf") && Failed("broken.pdf") &&
               Failed("link.pdf") && Failed("a folder");
    })) << ListFiles(in).size();
    watch->Signal(SIGTERM);
    const Outcome outcome = watch->Wait();
    EXPECT_EQ(outcome.status, 128 + SIGTERM) << outcome.err;

    for (const char* name : {"renamed", "in place", "new\nline"}) {
        SCOPED_TRACE(name);
        const std::string prefix = name;
        EXPECT_EQ(ListFiles(out / name),
                  (std::vector<std::string>{prefix + "_0001_Cyan.pdf", prefix + "_0002_Cyan.pdf"}));
        EXPECT_EQ(ReadFile(in / "done" / (prefix + ".pdf")), sample);
        EXPECT_NE(ReadFile(in / "done" / (prefix + ".pdf.json")).find("\"succeeded\": true"), std::string::npos);
    }
    // Each failure with its reason, in its report and on its line.
    const std::pair<const char*, const char*> failures[] = {
        {"broken.pdf", "is damaged"},
        {"link.pdf", "a symbolic link, which the watch does not follow"},
        {"a folder", "a folder, which the watch does not look into"},
    };
    for (const auto& [name, reason] : failures) {
        SCOPED_TRACE(name);
        EXPECT_NE(ReadFile(in / "failed" / (std::string(name) + ".json")).find(reason), std::string::npos);
        EXPECT_NE(outcome.err.find("tarnwick watch: failed " + std::string(name) + ": "), std::string::npos)
            << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(out / std::filesystem::path(name).stem()));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(in / "failed" / "link.pdf")) << "the link, not its target, is moved";
    EXPECT_EQ(ReadFile(home.path() / "outside.pdf"), sample);
    EXPECT_TRUE(std::filesystem::exists(in / ".hidden.pdf"));
    // A name of any bytes is shown escaped: one line a job.
    EXPECT_NE(outcome.err.find("tarnwick watch: started new\\x0Aline.pdf\n"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("tarnwick watch: done new\\x0Aline.pdf: 2 files in "), std::string::npos) << outcome.err;
}

TEST_F(TarnwickWatchTest, DocumentsWaitingAtTheStartAreTakenFirst)
{
    for (const char* name : {"waiting-1.pdf", "waiting-2.pdf"})
        std::filesystem::copy_file(kSample, in / name);
    auto watch = Watch();
    ASSERT_TRUE(Eventually([&] { return Done("waiting-1.pdf") && Done("waiting-2.pdf"); }));
    std::filesystem::copy_file(kSample, in / "later.pdf");
    ASSERT_TRUE(Eventually([&] { return Done("later.pdf"); }));
    watch->Signal(SIGINT);
    const Outcome outcome = watch->Wait();
    EXPECT_EQ(outcome.status, 128 + SIGINT);
    const std::size_t first = outcome.err.find("started waiting-1.pdf");
    const std::size_t second = outcome.err.find("started waiting-2.pdf");
    const std::size_t later = outcome.err.find("started later.pdf");
    ASSERT_NE(later, std::string::npos) << outcome.err;
    EXPECT_LT(first, second) << outcome.err;
    EXPECT_LT(second, later) << outcome.err;
}

TEST_F(TarnwickWatchTest, SigtermDuringALongJobLeavesItsInputInTheFolderAndNothingOfItInOut)
{
    std::string copies;
    for (int i = 0; i < 12; ++i)
        copies += " " + Quoted(kSample);
    ASSERT_EQ(std::system(("qpdf --empty --pages" + copies + " -- " + Quoted(home.path() / "Long.pdf")).c_str()), 0);
    auto watch = std::make_unique<RunningProgram>(
        "watch " + Quoted(in) + " --out " + Quoted(out) + " --render raster --resolution 600", home);
    std::filesystem::copy_file(home.path() / "Long.pdf", in / ".copying");
    std::filesystem::rename(in / ".copying", in / "Long.pdf");
    // Stopped once it has written some of its plates.
    ASSERT_TRUE(Eventually([&] { return !ListFiles(out / "Long").empty(); }));
    const auto signalled = std::chrono::steady_clock::now();
    watch->Signal(SIGTERM);
    const Outcome outcome = watch->Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(8)) << "stopped within a few seconds";
    EXPECT_EQ(outcome.status, 128 + SIGTERM) << outcome.err;
    EXPECT_NE(outcome.err.find("tarnwick watch: stopped Long.pdf; it stays in " + in.string() + "\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(ReadFile(in / "Long.pdf"), ReadFile(home.path() / "Long.pdf"));
    EXPECT_FALSE(std::filesystem::exists(out / "Long")) << "nothing of the job is left";
    EXPECT_EQ(ListFiles(in / "done"), std::vector<std::string>{});
    EXPECT_EQ(ListFiles(in / "failed"), std::vector<std::string>{});
}

TEST_F(TarnwickWatchTest, AWatchWithoutItsFoldersIsRefusedInOneLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"watch " + Quoted(home.path() / "absent") + " --out out",
         "tarnwick: the folder to watch " + (home.path() / "absent").string() + " does not exist, or is no folder\n"},
        {"watch in", "tarnwick: watch needs --out, the folder the plates go to\n"
                     "Try 'tarnwick --help' for more information.\n"},
    };
    for (const auto& [arguments, said] : cases) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = Tarnwick(arguments, home);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, said);
    }
}

}  // namespace
