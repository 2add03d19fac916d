// The real host's failures the user can meet: files it cannot open, damaged
// and encrypted documents, folders it cannot write, a full disk. Each ends in
// a host error whose message names the file or folder, and leaves no
// half-written file under a final name and every earlier file unchanged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <chrono>
#include <functional>
#include <thread>

#include "Tarnwick/host/HostTables.h"
#include "hostcore/HostCore.h"
#include "platform/Platform.h"
#include "realhost/RealHost.h"
#include "realhost/conversion/PdfSaver.h"
#include "tests/realhost/HostTableDriver.h"
#include "tests/support/ProcessEnvironment.h"
#include "tests/support/SmallPdf.h"
#include "tests/support/TempFolder.h"

namespace {

using hostcore::UnhandledHostError;
using realhost::HostSettings;
using realhost::RealHost;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempFolder;

const std::filesystem::path kSample = TARNWICK_SAMPLE;

// Single quotes keep spaces and shell characters in a path literal when it goes into a std::system
// command; the path itself must not contain a single quote.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Gives every TEST_F a new host and two empty folders. Inputs are made in `work` and saved files
// go to `output`, so a listing of `output` shows exactly what a save left behind.
class RealHostErrorTest : public ::testing::Test {
protected:
    RealHostErrorTest() : host(TestSettings())
    {
        // The tables are process-wide and must be filled from this host's core before a test calls
        // host::PDModel() or a realhosttest helper, since those reach the host through them.
        host::AcquireHostTables(host.core().coreTable());
        host.LoadWorkingProfile();
    }
    // The destructor body runs before the members are destroyed, so the tables are emptied while
    // `host` still exists and no entry is left pointing into a host that is gone.
    ~RealHostErrorTest() override { host::Tables() = {}; }

    static HostSettings TestSettings()
    {
        HostSettings settings;
        // At 36 dots per inch one point is half a pixel, so a page of 420 x 595 points needs about
        // 210 x 298 pixels and the tests stay quick.
        settings.resolution = 36;
        // Fixed because the tests search the messages for English wording such as "The disk is
        // full".
        settings.language = realhost::MessageLanguage::English;
        return settings;
    }

    // Runs `operation`; the code of the host error it raised, or 0.
    ASErrorCode ErrorOf(const std::function<void()>& operation)
    {
        // Host errors alone are turned into a code. Another exception type passes through and
        // fails the test, so a result of 0 means the operation ran to its end.
        try {
            operation();
        } catch (const UnhandledHostError& error) {
            return error.code;
        }
        return 0;
    }

    // Asks the fixture's own host. A test that builds another host has to ask that host's core
    // instead, as the message with its file name belongs to the host that failed.
    std::string MessageOf(ASErrorCode code) { return platform::ToUtf8(host.core().ErrorMessage(code)); }

    // The sample's first page's cyan plate as an EPS file.
    std::filesystem::path CyanPlate()
    {
        // The document is opened and closed in here, so a caller holds nothing but the path, and a
        // later check of the live objects concerns the caller's own steps.
        PDDoc document = host.OpenDocument(platform::FromUtf8(kSample.string()));
        const std::filesystem::path eps = work.path() / "cyan.eps";
        realhosttest::MakeSeparations(document, 0, {{"Cyan", eps}});
        host::PDModel().PDDocClose(document);
        return eps;
    }

    // Declared first and so destroyed last: both folders go before the host does.
    RealHost host;
    TempFolder work;
    TempFolder output;
};

// One way for an open to fail, with the code it must end in.
struct OpenCase {
    const char* name;
    // Runs inside the loop just before the open, and returns the path to open. It may leave the
    // path without a file, as the first case does.
    std::function<std::filesystem::path(const TempFolder&)> make;
    ASErrorCode expected;
};

TEST_F(RealHostErrorTest, DocumentsThatCannotBeOpenedAreHostErrorsNamingTheFile)
{
    // Read once and captured by reference by the "cut short" case, which keeps the first 400
    // bytes: the file still begins as a PDF but loses its end, where a reader looks for the
    // cross-reference table.
    const std::string sample = ReadFile(kSample);
    const std::vector<OpenCase> cases = {
        {"missing file", [](const TempFolder& f) { return f.path() / "absent.pdf"; }, hostcore::kErrorFileOpen},
        {"a folder", [](const TempFolder& f) { return f.MakeFolder("folder.pdf"); }, hostcore::kErrorFileOpen},
        {"not a PDF", [](const TempFolder& f) { return f.Write("notes.pdf", "Shopping list: ink, paper\n"); },
         hostcore::kErrorBadDocument},
        {"empty file", [](const TempFolder& f) { return f.Write("empty.pdf", ""); }, hostcore::kErrorBadDocument},
        {"cut short", [&](const TempFolder& f) { return f.Write("cut.pdf", sample.substr(0, 400)); },
         hostcore::kErrorBadDocument},
        {"password to open",
         [](const TempFolder& f) {
             // The file needs "secret" or "owner" to open. Should qpdf fail to make it, the case
             // fails too, because a missing file gives kErrorFileOpen and not the encrypted code.
             const auto path = f.path() / "locked.pdf";
             std::system(("qpdf --encrypt secret owner 256 -- " + Quoted(kSample) + " " + Quoted(path)).c_str());
             return path;
         },
         hostcore::kErrorEncryptedDocument},
    };
    for (const OpenCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::filesystem::path path = testCase.make(work);
        // No password is passed, so the locked file has to be refused here; the test after this
        // one passes them.
        const ASErrorCode code = ErrorOf([&] { host.OpenDocument(platform::FromUtf8(path.string())); });
        EXPECT_EQ(code, testCase.expected);
        // Looks for the full path, not just the file name, because the user must be able to tell
        // which of several files of the same name was meant.
        EXPECT_NE(MessageOf(code).find(path.string()), std::string::npos) << MessageOf(code);
    }
    // An open that fails halfway must give back whatever it had acquired, for all the cases above
    // together.
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

TEST_F(RealHostErrorTest, APasswordOpensTheDocumentAsItsUserOrItsOwnerAndAWrongOneIsRefused)
{
    const auto path = work.path() / "locked.pdf";
    // An assertion, not an expectation: without the locked file every check below would fail for
    // the wrong reason.
    ASSERT_EQ(std::system(("qpdf --encrypt secret owner 256 -- " + Quoted(kSample) + " " + Quoted(path)).c_str()), 0);
    for (const std::string password : {"secret", "owner"}) {
        SCOPED_TRACE(password);
        // The password goes in by pointer, and leaving that argument out means none was given. The
        // user password and the owner password must both open the file.
        PDDoc document = host.OpenDocument(platform::FromUtf8(path.string()), &password);
        EXPECT_EQ(host::PDModel().PDDocGetNumPages(document), 2);
    }
    // Passwords are compared exactly: "Secret" differs from the right one in its capital letter
    // alone.
    for (const std::string password : {"Secret", ""}) {
        SCOPED_TRACE(password);
        const ASErrorCode code = ErrorOf([&] { host.OpenDocument(platform::FromUtf8(path.string()), &password); });
        // The code is the same as for a missing password, so the message is what tells the user
        // that a password was tried and did not fit.
        EXPECT_EQ(code, hostcore::kErrorEncryptedDocument);
        // A find result of 0 means the message begins with this sentence; more text may follow it.
        EXPECT_EQ(MessageOf(code).find("The password does not open the file \"" + path.string() + "\"."), 0u)
            << MessageOf(code);
    }
}

TEST_F(RealHostErrorTest, DocumentLockedOnlyAgainstChangesOpens)
{
    const auto path = work.path() / "restricted.pdf";
    ASSERT_EQ(std::system(("qpdf --encrypt '' owner 256 -- " + Quoted(kSample) + " " + Quoted(path)).c_str()), 0);
    // Opened without a password argument although the file is encrypted: encryption by itself must
    // not lead to kErrorEncryptedDocument.
    PDDoc document = host.OpenDocument(platform::FromUtf8(path.string()));
    EXPECT_EQ(host::PDModel().PDDocGetNumPages(document), 2);
}

// Each stage of a page (its separation, then its plate's conversion) takes
// most of the page time limit, the listener's wait standing in for slow
// work: together they pass it, and the conversion ends with the page's
// error at once instead of starting a fresh limit. One slow stage alone
// stays within it.
TEST(PageTimeLimit, IsSharedByEveryStageOfThePage)
{
    using Clock = std::chrono::steady_clock;
    // Two waits of 1.4 s make 2.8 s and pass the limit of 2 s, while one wait leaves 0.6 s for the
    // real work. Changing either value must keep both relations.
    constexpr auto kLimit = std::chrono::seconds(2);
    constexpr auto kStage = std::chrono::milliseconds(1400);
    // The second round is the control: it shows that one wait alone does not end the page, so the
    // error of the first round comes from the sum.
    for (const bool bothSlow : {true, false}) {
        SCOPED_TRACE(bothSlow ? "both stages slow" : "the separation slow");
        HostSettings settings;
        settings.resolution = 36;
        settings.pageTimeLimit = static_cast<int>(kLimit.count());
        settings.language = realhost::MessageLanguage::English;
        // A host takes its settings when it is constructed, so each round builds its own and
        // points the tables at it.
        RealHost host(settings);
        host::AcquireHostTables(host.core().coreTable());
        host.LoadWorkingProfile();
        // The host calls this as it reports progress, and the sleep holds up the step being
        // reported. With bothSlow false, steps other than Separating return at once.
        host.SetProgressListener([&](const RealHost::Progress& progress) {
            if (bothSlow || progress.step == RealHost::Progress::Step::Separating)
                std::this_thread::sleep_for(kStage);
        });
        TempFolder work;
        PDDoc document = host.OpenDocument(platform::FromUtf8(kSample.string()));
        const std::filesystem::path eps = work.path() / "Flyer_0001_Cyan.eps";
        realhosttest::MakeSeparations(document, 0, {{"Cyan", eps}});
        ASErrorCode code = 0;
        // Taken after the separation has finished, so the measured time covers the conversion
        // alone although the page's limit has been running since before.
        const auto converting = Clock::now();
        try {
            realhosttest::ConvertAndSave(eps, work.path() / "Flyer_0001_Cyan.pdf");
        } catch (const UnhandledHostError& error) {
            code = error.code;
        }
        const auto conversionTook = Clock::now() - converting;
        host::PDModel().PDDocClose(document);
        if (bothSlow) {
            // The bound on the time below is 1.4 s + 2 s = 3.4 s, which is what a conversion with
            // a fresh limit of its own could take after its wait.
            EXPECT_EQ(code, hostcore::kErrorPageTooComplex);
            EXPECT_NE(platform::ToUtf8(host.core().ErrorMessage(code)).find("longer than the page time limit"),
                      std::string::npos);
            // Ended at the page's deadline, not a whole limit after the stage's wait.
            EXPECT_LT(conversionTook, kStage + kLimit);
            // A conversion cut off by the limit must not leave a file under the final name.
            EXPECT_FALSE(std::filesystem::exists(work.path() / "Flyer_0001_Cyan.pdf"));
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(std::filesystem::exists(work.path() / "Flyer_0001_Cyan.pdf"));
        }
        // The host ends with this round, so the tables are emptied first; the next round fills
        // them from its own host.
        host::Tables() = {};
    }
}

TEST_F(RealHostErrorTest, SavingIntoAFolderThatCannotBeWrittenNamesTheFolder)
{
    // Made before the cases run, so the failures below can come from the save alone.
    const std::filesystem::path eps = CyanPlate();
    // The second entry is an existing file used as if it were a folder: a path below it can never
    // be created.
    const std::vector<std::pair<const char*, std::filesystem::path>> folders = {
        {"missing folder", output.path() / "absent"},
        {"a file, not a folder", output.Write("plain.txt")},
    };
    for (const auto& [name, folder] : folders) {
        SCOPED_TRACE(name);
        // The listing already holds plain.txt, which was written while the vector above was built.
        const auto before = ListFiles(output.path());
        const ASErrorCode code = ErrorOf([&] { realhosttest::ConvertAndSave(eps, folder / "Flyer_0001_Cyan.pdf"); });
        EXPECT_EQ(code, hostcore::kErrorFolderNotWritable);
        EXPECT_NE(MessageOf(code).find(folder.string()), std::string::npos) << MessageOf(code);
        // Equal listings show that the save neither created the missing folder nor left a
        // temporary file in its parent.
        EXPECT_EQ(ListFiles(output.path()), before);
    }
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

// Makes `folder` refuse new files even to root (the file system's immutable
// flag), or gives it back; false where the file system has no such flag.
bool SetImmutable(const std::filesystem::path& folder, bool immutable)
{
    // The flags are read and set through an open descriptor; O_DIRECTORY makes the open fail if
    // the path is not a folder.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return false;
    int flags = 0;
    // The present flags are read first because setting them replaces the whole set: changing one
    // bit of what was read keeps the others as they were.
    bool set = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        set = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return set;
}

TEST_F(RealHostErrorTest, SavingIntoAReadOnlyFolderFails)
{
    const std::filesystem::path eps = CyanPlate();
    const std::filesystem::path locked = output.MakeFolder("locked");
    // Permissions do not bind root (as in CI); the immutable flag does.
    const bool asRoot = geteuid() == 0;
    // The order of the test matters: an ordinary user never tries the flag and goes on to the
    // permissions below. A root user without the flag has no way to lock the folder, so the test
    // is skipped.
    if (asRoot && !SetImmutable(locked, true))
        GTEST_SKIP() << "running as root on a file system without an immutable flag";
    // Read and execute stay, so the folder can still be entered and listed; just the right to
    // create files in it is gone.
    if (!asRoot)
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // ErrorOf catches the expected host error, so control comes back here and the folder is
    // unlocked again.
    const ASErrorCode code = ErrorOf([&] { realhosttest::ConvertAndSave(eps, locked / "Flyer_0001_Cyan.pdf"); });
    // Unlocked before the checks, since a folder that stays immutable cannot be removed even by
    // root.
    if (asRoot)
        SetImmutable(locked, false);
    else
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(code, hostcore::kErrorFolderNotWritable);
    EXPECT_TRUE(ListFiles(locked).empty());
}

TEST_F(RealHostErrorTest, FullDiskWhileSavingLeavesTheEarlierFileUnchanged)
{
    const std::filesystem::path eps = CyanPlate();
    // The earlier file has the very name the save will use, so a save that opened its target
    // directly would destroy it.
    const std::filesystem::path target = output.Write("Flyer_0001_Cyan.pdf", "the plate of an earlier run");
    output.Write("Flyer_0001_Magenta.pdf", "another plate");
    const auto before = ListFiles(output.path());

    // Set after CyanPlate, so that the shortage meets the save and not the making of the plate.
    host.SimulateDiskFullAfter(1000);
    const ASErrorCode code = ErrorOf([&] { realhosttest::ConvertAndSave(eps, target); });
    EXPECT_EQ(code, hostcore::kErrorDiskFull);
    EXPECT_NE(MessageOf(code).find(target.string()), std::string::npos) << MessageOf(code);
    // No temporary file stays behind, and nothing that was there changed.
    EXPECT_EQ(ListFiles(output.path()), before);
    // The listing compares names, so the contents of both files are checked separately.
    EXPECT_EQ(ReadFile(target), "the plate of an earlier run");
    EXPECT_EQ(ReadFile(output.path() / "Flyer_0001_Magenta.pdf"), "another plate");
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

// A small file system of its own, filled up to `free` bytes, which the host
// takes for its work folder (TMPDIR) while it lives. Mounting needs root.
class NearlyFullDisk {
public:
    // If the mount fails, the object changes nothing and its destructor does nothing; callers must
    // ask mounted() before relying on it.
    NearlyFullDisk(const std::filesystem::path& folder, std::size_t free) : folder_(folder)
    {
        // The size option caps the file system at 1 MiB, which is 1,048,576 bytes, so filling it
        // is quick.
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
        if (!mounted_)
            return;
        // The word struct is needed because a function of the same name hides the type.
        struct statvfs space { };
        statvfs(folder.c_str(), &space);
        // Free blocks times the block unit gives bytes: 256 blocks of 4096 bytes would be
        // 1,048,576.
        const std::size_t available = static_cast<std::size_t>(space.f_bavail) * space.f_frsize;
        // `free` must not exceed `available`, or the unsigned difference wraps to a huge length.
        // The stream is a temporary, so the filler is written and closed at the end of this
        // statement.
        std::ofstream(folder / "filler", std::ios::binary) << std::string(available - free, '\0');
        // Copied into a string at once, because the pointer from getenv may no longer hold once
        // the variable is changed.
        if (const char* previous = std::getenv("TMPDIR"))
            previous_ = previous;
        testsupport::SetVariable("TMPDIR", folder.string());
    }
    ~NearlyFullDisk()
    {
        if (!mounted_)
            return;
        // An empty previous_ stands for a variable that was not set, so it is removed again
        // instead of being set to nothing.
        if (previous_.empty())
            testsupport::UnsetVariable("TMPDIR");
        else
            testsupport::SetVariable("TMPDIR", previous_);
        // Detaching works even while files on the disk are open. That is needed in the test below,
        // where the host is declared before the disk and so outlives it.
        umount2(folder_.c_str(), MNT_DETACH);
    }
    // A copy would restore TMPDIR and unmount the folder a second time.
    NearlyFullDisk(const NearlyFullDisk&) = delete;
    NearlyFullDisk& operator=(const NearlyFullDisk&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    std::string previous_;
    bool mounted_ = false;
};

TEST_F(RealHostErrorTest, FullDiskWhileWritingAProofSheetLeavesTheEarlierSheetUnchanged)
{
    PDDoc document = host.OpenDocument(platform::FromUtf8(kSample.string()));
    const std::filesystem::path sheet = output.Write("Flyer_0001_proof.png", "the sheet of an earlier run");
    // Set after the document is open and the earlier sheet is written, so the shortage falls on
    // the new sheet.
    host.SimulateDiskFullAfter(1000);
    const ASErrorCode code = ErrorOf([&] {
        host.WriteProofSheet(host.core().Document(document), 0, sheet, "Flyer.pdf, page 1",
                             [](const std::string& ink) { return ink; });
    });
    EXPECT_EQ(code, hostcore::kErrorDiskFull);
    EXPECT_NE(MessageOf(code).find(sheet.string()), std::string::npos) << MessageOf(code);
    // One name in the listing means that no partly written sheet remains under a temporary name.
    EXPECT_EQ(ListFiles(output.path()), std::vector<std::string>{"Flyer_0001_proof.png"});
    EXPECT_EQ(ReadFile(sheet), "the sheet of an earlier run");
    host::PDModel().PDDocClose(document);
}

TEST_F(RealHostErrorTest, FullDiskWhileConvertingIsAFullDisk)
{
    // The host's plate converts to its PDF directly; a copy of it, which the
    // host did not write, through Ghostscript, which ends as if it had
    // succeeded when the disk fills under it.
    struct Case {
        const char* name;
        bool hostsOwnPlate;
        std::size_t free;
    };
    const Case cases[] = {
        {"the host's plate, no room at all", true, 0},
        {"the host's plate, room for a part", true, 1024},
        {"through Ghostscript, no room at all", false, 0},
        {"through Ghostscript, room for a part", false, 3000},
    };
    // Made by the fixture's host while there is still room, so the cases differ only in the
    // conversion.
    const std::filesystem::path plate = CyanPlate();
    const std::filesystem::path copy = work.path() / "copy.eps";
    std::filesystem::copy_file(plate, copy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This host is built before TMPDIR is changed, so its work folder lands on the full disk
        // only as long as the host makes it when first needed, not in its constructor.
        RealHost fresh(TestSettings());  // its work folder made on the full disk
        host::AcquireHostTables(fresh.core().coreTable());
        fresh.LoadWorkingProfile();
        // `c` is a reference into the array, so the pointer difference is the case's index: disk-0
        // to disk-3. A loop variable held by value would break this.
        const std::filesystem::path disk = work.MakeFolder(std::string("disk-") + std::to_string(&c - cases));
        NearlyFullDisk full(disk, c.free);
        if (!full.mounted())
            GTEST_SKIP() << "a file system cannot be mounted here (mounting needs root)";
        // The target lies outside the small disk, so it is the work folder that runs out of room
        // and not the target's folder.
        const std::filesystem::path target = output.path() / "Flyer_0001_Cyan.pdf";
        ASErrorCode code = 0;
        try {
            realhosttest::ConvertAndSave(c.hostsOwnPlate ? plate : copy, target);
        } catch (const UnhandledHostError& error) {
            code = error.code;
        }
        EXPECT_EQ(code, hostcore::kErrorDiskFull);
        const std::string message = platform::ToUtf8(fresh.core().ErrorMessage(code));
        EXPECT_NE(message.find("The disk is full"), std::string::npos) << message;
        // A conversion cut short by the disk leaves incomplete data; the user must not be told
        // that the file is damaged when space was missing.
        EXPECT_EQ(message.find("damaged"), std::string::npos) << message;
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    // The last `fresh` has been destroyed, so the tables are pointed back at the fixture's host.
    host::AcquireHostTables(host.core().coreTable());
}

TEST(PdfSaverTest, AFileOfTheHostsOwnThatNeedsRepairIsNotSavedAsWhole)
{
    // A PDF file whose cross-reference table is not where the file says:
    // qpdf repairs it from its objects, as readers do for a user's
    // document; the host's own conversion must be whole.
    TempFolder folder;
    std::string sample = ReadFile(kSample);
    // The last "startxref" is the one readers use. Its nine letters and the line end make the 10,
    // so `start` is the first digit of the offset.
    const std::size_t start = sample.rfind("startxref\n") + 10;
    // Replaces the digits up to the line end: "startxref", 4321 becomes "startxref", 17. The
    // objects themselves are untouched, which is why a repair can succeed.
    sample.replace(start, sample.find('\n', start) - start, "17");
    const std::filesystem::path misplaced = folder.Write("misplaced.pdf", sample);
    realhost::SaveRequest request;
    request.source = misplaced;
    request.target = folder.path() / "saved.pdf";
    EXPECT_EQ(realhost::SavePdf(request).status, realhost::SaveStatus::Saved);
    // Removed so that the last check speaks of the second save and does not find the first one's
    // file.
    std::filesystem::remove(request.target);
    // The one difference between the two saves; the same source must now be refused instead of
    // repaired.
    request.sourceMustBeWhole = true;
    EXPECT_EQ(realhost::SavePdf(request).status, realhost::SaveStatus::SourceIncomplete);
    EXPECT_FALSE(std::filesystem::exists(request.target));
}

TEST_F(RealHostErrorTest, SavingReplacesAnEarlierFileOnlyWhenComplete)
{
    const std::filesystem::path eps = CyanPlate();
    const std::filesystem::path target = output.Write("Flyer_0001_Cyan.pdf", "the plate of an earlier run");
    ASSERT_TRUE(realhosttest::ConvertAndSave(eps, target));
    // A rfind from position 0 tests the beginning of the file: the old text is gone and a PDF has
    // taken its place.
    EXPECT_EQ(ReadFile(target).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(ListFiles(output.path()), std::vector<std::string>{"Flyer_0001_Cyan.pdf"});
}

TEST_F(RealHostErrorTest, FullDiskWhileWritingAPlateNamesThePlatesFile)
{
    PDDoc document = host.OpenDocument(platform::FromUtf8(kSample.string()));
    const std::filesystem::path eps = work.path() / "Flyer_0001_Cyan.eps";
    // Switched on after the open and off right after the attempt, so that the plate's writing is
    // the step that meets the full disk.
    host.core().SetDiskFull(true);
    const ASErrorCode code = ErrorOf([&] { realhosttest::MakeSeparations(document, 0, {{"Cyan", eps}}); });
    host.core().SetDiskFull(false);
    EXPECT_EQ(code, hostcore::kErrorDiskFull);
    EXPECT_NE(MessageOf(code).find(eps.string()), std::string::npos) << MessageOf(code);
}

TEST_F(RealHostErrorTest, AFailureAfterAFailedPageNamesNoPage)
{
    const std::filesystem::path eps = CyanPlate();
    // The stream claims to be Flate data but holds the 12 plain letters "not deflated". The
    // document opens, and the damage shows when the page's content is read.
    const std::filesystem::path damaged =
        work.Write("damaged.pdf", testsupport::PdfOfObjects({
                                      "<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
                                      "<< /Length 12 /Filter /FlateDecode >>\nstream\nnot deflated\nendstream",
                                  }));
    PDDoc document = host.OpenDocument(platform::FromUtf8(damaged.string()));
    EXPECT_NE(ErrorOf([&] { realhosttest::MakeSeparations(document, 0, {{"Cyan", work.path() / "page.eps"}}); }), 0);
    host::PDModel().PDDocClose(document);
    // Pages count from 0 here. An assertion, because the last check means something only if a
    // failed page was recorded first.
    ASSERT_EQ(host.failedPage(), 0);

    // This save fails for its folder and not for a page, so it has to clear the page remembered
    // from the failure before.
    EXPECT_EQ(ErrorOf([&] { realhosttest::ConvertAndSave(eps, output.path() / "absent" / "Flyer_0001_Cyan.pdf"); }),
              hostcore::kErrorFolderNotWritable);
    EXPECT_EQ(host.failedPage(), std::nullopt) << "the save's failure is no page's";
}

TEST_F(RealHostErrorTest, AStopOrAFullDiskWhileVectorPlatesAreWrittenLeavesNoneOfThemInTheWorkFolder)
{
    const std::filesystem::path pdf =
        work.Write("square.pdf", testsupport::PdfOfObjects({
                                     "<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
                                     "<< /Length 28 >>\nstream\n0.5 0 0 0.5 k 10 10 50 50 re f\nendstream",
                                 }));
    host.SetRenderMode(realhost::RenderMode::Vector);
    // Counts the calls of the first case's stop check, which captures it by reference; it is set
    // back to 0 for each case.
    int asked = 0;
    struct Case {
        const char* name;
        std::function<bool()> stopCheck;  // asked before each plate is held
        ASErrorCode expected;
    };
    // In the first case the count is 1 at the first plate, which goes on, and 2 at the second,
    // which stops with one plate already held. The second case uses the check as a hook to fill
    // the disk in the middle of the run, and returns false so that the run continues.
    const Case cases[] = {
        {"stop at the second plate", [&] { return ++asked >= 2; }, hostcore::kErrorGeneral},
        {"full disk once the plates are held",
         [&] {
             host.core().SetDiskFull(true);
             return false;
         },
         hostcore::kErrorDiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked = 0;
        PDDoc document = host.OpenDocument(platform::FromUtf8(pdf.string()));
        // Installed after the open, so the count starts with the separation.
        host.SetStopCheck(c.stopCheck);
        const ASErrorCode code = ErrorOf([&] {
            realhosttest::MakeSeparations(
                document, 0, {{"Cyan", work.path() / "cyan.eps"}, {"Magenta", work.path() / "magenta.eps"}});
        });
        // Both settings are undone before the document is closed, so neither the close nor the
        // next case's open meets them.
        host.SetStopCheck({});
        host.core().SetDiskFull(false);
        host::PDModel().PDDocClose(document);
        EXPECT_EQ(code, c.expected) << MessageOf(code);
        // This looks in the host's own work folder, not in the test's `work`, for files with the
        // plates' temporary name.
        for (const std::string& file : ListFiles(host.WorkFolder()))
            EXPECT_EQ(file.find("vector-plate-"), std::string::npos) << file;
    }
}

TEST_F(RealHostErrorTest, InjectedFailureOfTheSaveWritesNothing)
{
    const std::filesystem::path eps = CyanPlate();
    // Armed after CyanPlate, so the failure hits the save under test; the same code must come out
    // unchanged.
    host.core().FailAt("PDDocSave", 1, hostcore::kErrorFileWrite);
    const ASErrorCode code = ErrorOf([&] { realhosttest::ConvertAndSave(eps, output.path() / "Flyer_0001_Cyan.pdf"); });
    EXPECT_EQ(code, hostcore::kErrorFileWrite);
    EXPECT_TRUE(ListFiles(output.path()).empty());
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

TEST_F(RealHostErrorTest, FileThatIsNotPostScriptIsNotConverted)
{
    // The header is that of a proper EPS file, so the refusal has to come from running the body
    // and not from a look at the first line.
    const std::filesystem::path bogus = work.Write("bogus.eps", "%!PS-Adobe-3.0 EPSF-3.0\nthis is no PostScript\n");
    const std::filesystem::path pdf = output.path() / "bogus.pdf";
    // Bad input is reported by a false result. ErrorOf is not used, so a host error thrown here
    // would fail the test.
    EXPECT_FALSE(realhosttest::ConvertAndSave(bogus, pdf));
    EXPECT_TRUE(ListFiles(output.path()).empty());
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

TEST_F(RealHostErrorTest, ConverterRunsPostScriptInSafeMode)
{
    // A plate file is data, never a program with a say over the machine:
    // reading other files and starting commands stay forbidden, so such a
    // file fails to convert and has no effect.
    const std::filesystem::path stray = output.path() / "stray.txt";
    // The second program would create stray.txt in `output`, so the empty listing below proves
    // both that the command did not run and that no PDF was saved.
    const std::vector<std::pair<const char*, std::string>> programs = {
        {"reads a system file", "(/etc/hostname) (r) file closefile"},
        {"starts a command", "(%pipe%touch " + stray.string() + ") (w) file closefile"},
    };
    for (const auto& [name, program] : programs) {
        SCOPED_TRACE(name);
        const std::filesystem::path hostile =
            work.Write("hostile.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n" + program + "\nshowpage\n");
        EXPECT_FALSE(realhosttest::ConvertAndSave(hostile, output.path() / "hostile.pdf"));
        EXPECT_TRUE(ListFiles(output.path()).empty());
    }
}

TEST_F(RealHostErrorTest, UnusableWorkingProfileIsAHostError)
{
    // The third profile can be read but is for RGB, so the host must look at the kind of profile
    // and not merely at whether it loads.
    const std::vector<std::pair<const char*, std::filesystem::path>> profiles = {
        {"missing", work.path() / "absent.icc"},
        {"not a profile", work.Write("text.icc", "not a profile")},
        {"an RGB profile", "/usr/share/color/icc/ghostscript/srgb.icc"},
    };
    for (const auto& [name, profile] : profiles) {
        SCOPED_TRACE(name);
        HostSettings settings = TestSettings();
        settings.workingProfile = profile;
        // A host apart from the fixture's, used directly and not through the tables, so these stay
        // as they are.
        RealHost other(settings);
        ASErrorCode code = 0;
        try {
            other.LoadWorkingProfile();
        } catch (const UnhandledHostError& error) {
            code = error.code;
        }
        EXPECT_EQ(code, hostcore::kErrorFileRead);
        EXPECT_NE(platform::ToUtf8(other.core().ErrorMessage(code)).find(profile.string()), std::string::npos);
    }
}

}  // namespace
