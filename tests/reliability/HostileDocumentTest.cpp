// Documents from whoever sent them, through the whole command: ink names
// that would change what a path means, bytes of every kind, names too long
// for a file name, names the file system may take for one, documents of no
// pages and of ten thousand, output folders near the longest path the
// plug-in builds.
//
// Each case ends either in the success alert with exactly the expected PDF
// files, each the plate it names, in the output folder, or in the failure
// alert; never in a fault, a host object left behind, or a file anywhere
// but in the output and image folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>

#include "platform/Platform.h"
#include "simhost/SimulatedHost.h"
#include "tests/reliability/CommandHost.h"
#include "tests/support/TempFolder.h"

namespace reliability {
namespace {

const std::u16string kSuccess = u"分版ファイルを作成しました。";
const std::u16string kFailure = u"分版ファイル作成が異常終了しました。";

using Pages = std::vector<std::vector<std::string>>;

enum class Alert { Success, Failure };

// One PDF file the run must write: its page (1-based) and the ink bytes of
// its plate; its name is "Flyer_<page>_<escaped ink>.pdf".
struct Plate {
    int page;
    std::string ink;
    std::u16string fileName;  // as the file system holds it
};

struct HostileCase {
    const char* name;
    Pages pages;
    std::vector<std::string> chosen;
    Alert alert;
    std::vector<Plate> files;
    // The output folder's length in characters; 0: a short one.
    std::size_t outputFolderLength = 0;
    bool outputFolderEndsWithSeparator = false;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

// The bytes `first` to `last`, each once.
std::string Bytes(int first, int last)
{
    std::string bytes;
    for (int byte = first; byte <= last; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

// Each byte the code unit of its value, as the run widens plate names.
std::u16string Latin1(const std::string& bytes)
{
    std::u16string wide;
    for (char byte : bytes)
        wide += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return wide;
}

// Whether the folder's file system tells names apart that differ only in
// letter case (Linux file systems do; those of Windows do not).
bool TellsCaseApart(const std::filesystem::path& folder)
{
    const auto probe = folder / "CaseProbe";
    std::ofstream(probe) << "x";
    const bool apart = !std::filesystem::exists(folder / "caseprobe");
    std::filesystem::remove(probe);
    return apart;
}

// A folder of exactly `length` characters below `base`, made on disk, in
// components of at most 100 characters each.
std::filesystem::path FolderOfLength(const std::filesystem::path& base, std::size_t length)
{
    std::string path = base.string();
    const std::size_t remaining = length - path.size();
    const std::size_t components = (remaining + 100) / 101;  // each "/" and at least one character
    for (std::size_t i = 0; i < components; ++i) {
        const std::size_t characters = remaining - components;  // without the separators
        const std::size_t share = characters / components + (i < characters % components ? 1 : 0);
        path += "/" + Repeat('d', share);
    }
    EXPECT_EQ(path.size(), length);
    std::filesystem::create_directories(path);
    return path;
}

const std::string kHighLow = Bytes(0x80, 0xBF);
const std::string kHighHigh = Bytes(0xC0, 0xFF);
const std::string kHigh = kHighLow + kHighHigh;
const std::string k240 = Repeat('n', 240);
const std::string k300 = Repeat('n', 300);

// Input and outcome side by side. Pages list their inks; chosen are the
// plates the user picks; the outcome is the alert and the files written.
const HostileCase kCases[] = {
    {"Backslash", {{"a\\b"}}, {"a\\b"}, Alert::Success, {{1, "a\\b", u"Flyer_0001_a%5Cb.pdf"}}},
    {"Slash", {{"a/b"}}, {"a/b"}, Alert::Success, {{1, "a/b", u"Flyer_0001_a%2Fb.pdf"}}},
    {"ClimbingOut",
     {{"../../x", "..\\..\\x"}},
     {"../../x", "..\\..\\x"},
     Alert::Success,
     {{1, "../../x", u"Flyer_0001_..%2F..%2Fx.pdf"}, {1, "..\\..\\x", u"Flyer_0001_..%5C..%5Cx.pdf"}}},
    {"DotDot",
     {{"..", "."}},
     {"..", "."},
     Alert::Success,
     {{1, "..", u"Flyer_0001_...pdf"}, {1, ".", u"Flyer_0001_..pdf"}}},
    {"AbsolutePaths",
     {{"/etc/passwd", "C:\\Windows\\x", "\\\\server\\share"}},
     {"/etc/passwd", "C:\\Windows\\x", "\\\\server\\share"},
     Alert::Success,
     {{1, "/etc/passwd", u"Flyer_0001_%2Fetc%2Fpasswd.pdf"},
      {1, "C:\\Windows\\x", u"Flyer_0001_C%3A%5CWindows%5Cx.pdf"},
      {1, "\\\\server\\share", u"Flyer_0001_%5C%5Cserver%5Cshare.pdf"}}},
    {"Colon",
     {{"C:x", "a:b"}},
     {"C:x", "a:b"},
     Alert::Success,
     {{1, "C:x", u"Flyer_0001_C%3Ax.pdf"}, {1, "a:b", u"Flyer_0001_a%3Ab.pdf"}}},
    {"ReservedCharacters",
     {{"*?\"<>|"}},
     {"*?\"<>|"},
     Alert::Success,
     {{1, "*?\"<>|", u"Flyer_0001_%2A%3F%22%3C%3E%7C.pdf"}}},
    {"ControlBytes",
     {{"a\x01\x09\x1b\x7f", "line\nbreak"}},  // the second is written, not chosen
     {"a\x01\x09\x1b\x7f"},
     Alert::Success,
     {{1, "a\x01\x09\x1b\x7f", u"Flyer_0001_a%01%09%1B%7F.pdf"}}},
    {"EscapesNeverClash",
     {{"a/b", "a%2Fb", "%"}},
     {"a/b", "a%2Fb", "%"},
     Alert::Success,
     {{1, "a/b", u"Flyer_0001_a%2Fb.pdf"}, {1, "a%2Fb", u"Flyer_0001_a%252Fb.pdf"}, {1, "%", u"Flyer_0001_%25.pdf"}}},
    {"BytesAbove0x7F",
     {{kHighLow, kHighHigh}},
     {kHighLow, kHighHigh},
     Alert::Success,
     {{1, kHighLow, u"Flyer_0001_" + Latin1(kHighLow) + u".pdf"},
      {1, kHighHigh, u"Flyer_0001_" + Latin1(kHighHigh) + u".pdf"}}},
    // 143 characters, but 271 bytes in the UTF-8 file names of Linux, whose
    // file systems take at most 255 (Windows counts characters: it fits).
    {"AllBytesAbove0x7FInOneName", {{kHigh}}, {kHigh}, Alert::Failure, {}},
    {"EmptyName",
     {{"", "Cyan"}},
     {"", "Cyan"},
     Alert::Success,
     {{1, "", u"Flyer_0001_.pdf"}, {1, "Cyan", u"Flyer_0001_Cyan.pdf"}}},
    // The file name would be 255 characters: the joined path is longer.
    {"NameOf240Bytes", {{"Cyan"}, {k240}}, {"Cyan", k240}, Alert::Failure, {{1, "Cyan", u"Flyer_0001_Cyan.pdf"}}},
    {"NameOf300Bytes",
     {{"Cyan"}, {"Cyan", k300}},
     {"Cyan", k300},
     Alert::Failure,
     {{1, "Cyan", u"Flyer_0001_Cyan.pdf"}}},
    {"NameOf300BytesNotChosen", {{"Cyan", k300}}, {"Cyan"}, Alert::Failure, {}},
    {"NoPages", {}, {"Cyan"}, Alert::Success, {}},
    {"OutputFolderPathFillsTheBuffer",
     {{"Cyan"}},
     {"Cyan"},
     Alert::Success,
     {{1, "Cyan", u"Flyer_0001_Cyan.pdf"}},
     255 - 1 - 19},
    {"OutputFolderWithSeparatorFillsTheBuffer",
     {{"Cyan"}},
     {"Cyan"},
     Alert::Success,
     {{1, "Cyan", u"Flyer_0001_Cyan.pdf"}},
     255 - 19,
     true},
    {"OutputFolderPathOneTooLong", {{"Cyan"}}, {"Cyan"}, Alert::Failure, {}, 255 - 19},
    {"OutputFolderOf255Characters", {{"Cyan"}}, {"Cyan"}, Alert::Failure, {}, 255},
};

class HostileDocumentTest : public testing::TestWithParam<HostileCase> { };

// Runs the case's document through the command and checks its outcome.
void ExpectOutcome(CommandHost& run, const std::filesystem::path& work, const std::filesystem::path& out, Alert alert,
                   const std::vector<Plate>& files)
{
    const std::filesystem::path image = work / "image";
    const FolderSnapshot before = Snapshot(run.root());

    run.Run();

    EXPECT_TRUE(run.faults().empty()) << run.faults().front().procedure << ": " << run.faults().front().what;
    EXPECT_EQ(run.alertMessages(), std::vector<std::u16string>{alert == Alert::Success ? kSuccess : kFailure});
    EXPECT_EQ(run.core().currentCursor(), run.cursorBefore());
    EXPECT_TRUE(run.core().liveObjects().empty()) << run.core().liveObjects().Describe();
    EXPECT_TRUE(run.core().misuses().empty()) << run.core().misuses().front();

    // Exactly the expected files in the output folder, each the plate it names.
    std::vector<std::string> expectedNames;
    for (const Plate& plate : files)
        expectedNames.push_back(platform::ToUtf8(plate.fileName));
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(testsupport::ListFiles(out), expectedNames);
    for (const Plate& plate : files)
        EXPECT_EQ(testsupport::ReadFile(out / platform::ToUtf8(plate.fileName)),
                  simhost::SimulatedHost::PdfContent(plate.page - 1, plate.ink))
            << platform::ToUtf8(plate.fileName);
    if (alert == Alert::Success) {
        EXPECT_EQ(testsupport::ListFiles(image), std::vector<std::string>{});
    }

    // Nothing else changed: every other file as it was, and no new one
    // outside the output and image folders.
    const std::string outPrefix = std::filesystem::relative(out, run.root()).generic_string() + "/";
    const std::string imagePrefix = std::filesystem::relative(image, run.root()).generic_string() + "/";
    FolderSnapshot after = Snapshot(run.root());
    FolderSnapshot unchanged = before;
    for (FolderSnapshot* snapshot : {&after, &unchanged})
        std::erase_if(*snapshot, [&](const auto& entry) {
            return entry.first.rfind(outPrefix, 0) == 0 || entry.first.rfind(imagePrefix, 0) == 0 ||
                   entry.first == "bridge-log.txt";
        });
    EXPECT_EQ(after, unchanged);
}

TEST_P(HostileDocumentTest, EndsInFilesInsideTheFoldersOrTheFailureAlert)
{
    const HostileCase& c = GetParam();
    CommandHost run;
    const std::filesystem::path work = run.root() / "work";
    std::filesystem::create_directories(work / "image");
    std::ofstream(work / "Flyer.pdf") << "%PDF-1.7 the operator's document";
    std::ofstream(work / "x") << "beside the folders";
    std::filesystem::path out = c.outputFolderLength == 0 ? work / "out" : FolderOfLength(work, c.outputFolderLength);
    std::filesystem::create_directories(out);
    std::string outputFolder = out.string();
    if (c.outputFolderEndsWithSeparator) {
        outputFolder = FolderOfLength(work, c.outputFolderLength - 1).string() + "/";
        out = outputFolder;
    }
    ASSERT_TRUE(c.outputFolderLength == 0 || outputFolder.size() == c.outputFolderLength);

    run.Open(c.pages, testsupport::Wide(work / "Flyer.pdf"));
    run.Confirm(c.chosen, outputFolder, (work / "image").string());
    ExpectOutcome(run, work, out, c.alert, c.files);
}

INSTANTIATE_TEST_SUITE_P(Documents, HostileDocumentTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Two inks whose names differ only in letter case are two plates. Where the
// file system tells them apart, both are written; where it does not (the
// file systems of Windows), the second plate of the page would write over the
// first, and the page fails instead, its files untouched.
TEST(HostileDocumentCaseTest, NamesDifferingOnlyInCaseAreTwoPlatesOrAFailure)
{
    struct Pair {
        std::string first, second;
    };
    for (const Pair& pair : {Pair{"Gold", "gold"}, Pair{"\xC4", "\xE4"}}) {
        SCOPED_TRACE(pair.first + " and " + pair.second);
        CommandHost run;
        const std::filesystem::path work = run.root() / "work";
        std::filesystem::create_directories(work / "image");
        std::filesystem::create_directories(work / "out");
        run.Open({{"Cyan"}, {pair.first, pair.second}}, testsupport::Wide(work / "Flyer.pdf"));
        run.Confirm({"Cyan", pair.first, pair.second}, (work / "out").string(), (work / "image").string());

        const std::vector<Plate> pageOne{{1, "Cyan", u"Flyer_0001_Cyan.pdf"}};
        std::vector<Plate> both = pageOne;
        both.push_back({2, pair.first, u"Flyer_0002_" + Latin1(pair.first) + u".pdf"});
        both.push_back({2, pair.second, u"Flyer_0002_" + Latin1(pair.second) + u".pdf"});
        // Bytes 0xC4 and 0xE4 are one letter in two cases only to a file
        // system that folds U+00C4 and U+00E4; both ways end soundly.
        if (TellsCaseApart(work / "out"))
            ExpectOutcome(run, work, work / "out", Alert::Success, both);
        else
            ExpectOutcome(run, work, work / "out", Alert::Failure, pageOne);
    }
}

// Ten thousand pages, most of them blank: page numbers grow to five digits
// and are never cut.
TEST(HostileDocumentSizeTest, TenThousandPagesAreNumberedInFull)
{
    constexpr int kPageCount = 10000;
    Pages pages(kPageCount);
    std::vector<Plate> files;
    for (int page = 1; page <= kPageCount; ++page) {
        if (page != 1 && page % 1000 != 0 && page != 9999)
            continue;
        pages[page - 1] = {"Cyan", "Black"};
        std::string digits = std::to_string(page);
        digits.insert(0, digits.size() < 4 ? 4 - digits.size() : 0, '0');
        files.push_back({page, "Cyan", u"Flyer_" + Latin1(digits) + u"_Cyan.pdf"});
    }
    CommandHost run;
    const std::filesystem::path work = run.root() / "work";
    std::filesystem::create_directories(work / "image");
    std::filesystem::create_directories(work / "out");
    run.Open(pages, testsupport::Wide(work / "Flyer.pdf"));
    run.Confirm({"Cyan"}, (work / "out").string(), (work / "image").string());

    ExpectOutcome(run, work, work / "out", Alert::Success, files);
    EXPECT_EQ(files.size(), 12u);
    EXPECT_EQ(files.back().fileName, u"Flyer_10000_Cyan.pdf");
}

}  // namespace
}  // namespace reliability
