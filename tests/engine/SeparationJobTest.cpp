// The separation job against the simulated host: the ink inventory, the
// plate names, the names of the run's files and the emptying of the image
// folder.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "Tarnwick/engine/SeparationJob.h"
#include "Tarnwick/host/HostException.h"
#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/Releases.h"
#include "tests/support/TempFolder.h"

namespace {

using simhost::SimulatedDocumentSpec;
using simhost::SimulatedPage;
using Names = std::vector<std::string>;

// Turns the atoms of a page back into text, in the order of the records, so that expectations can
// be written as names. The strings are copies and do not depend on the host's own storage.
std::vector<std::string> InkNames(const PageInks& page)
{
    std::vector<std::string> names;
    for (const PDInkRec& ink : page.inks)
        names.emplace_back(host::Core().ASAtomGetString(ink.inkName));
    return names;
}

// Common ground of the job tests. The host is declared before the job, so it is there before the
// job is made and until after the job is gone. Nothing here binds a bridge: inventory, names,
// paths and ClearFolder are called directly, without a run.
class SeparationJobTest : public testing::Test {
protected:
    // Only registers the document with the host. Tests that need an inventory pass the result to
    // SetDocument; those of the base name hand it straight to the static method. The default path
    // gives the base name "Flyer".
    PDDoc Open(std::vector<SimulatedPage> pages, std::u16string path = u"C:\\Jobs\\Flyer.pdf")
    {
        return host.AddDocument(SimulatedDocumentSpec{std::move(path), std::move(pages)});
    }

    void ExpectEverythingReleased()
    {
        EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
        EXPECT_TRUE(host.core().misuses().empty()) << host.core().misuses().front();
    }

    simhost::SimulatedHost host;
    SeparationJob job;
};

// --- Inventory and plate names ---------------------------------------------

struct InventoryCase {
    const char* name;
    std::vector<SimulatedPage> pages;
    // Pairs the page index with the ink names. The index is stated because a refused page leaves a
    // gap in it.
    std::vector<std::pair<ASInt32, Names>> expectedPages;
    Names expectedPlates;
};

void PrintTo(const InventoryCase& c, std::ostream* out) { *out << c.name; }

class InventoryTest : public SeparationJobTest, public testing::WithParamInterface<InventoryCase> { };

TEST_P(InventoryTest, TakesDistinctInksPerPageAndPlatesInOrderOfFirstAppearance)
{
    const InventoryCase& c = GetParam();
    job.SetDocument(Open(c.pages));

    std::vector<std::pair<ASInt32, Names>> pages;
    for (const PageInks& page : job.GetPages())
        pages.emplace_back(page.pageIndex, InkNames(page));
    EXPECT_EQ(pages, c.expectedPages);

    // Starts with an entry that belongs to no page, so the test fails if GetPlateNames adds to the
    // list instead of replacing it.
    Names plates{"left over from before"};
    job.GetPlateNames(plates);
    EXPECT_EQ(plates, c.expectedPlates);
    ExpectEverythingReleased();
}

// In SharedInksAcrossPages the second page lists Magenta before Cyan and keeps that order in its
// own entry, while the plate list keeps the order of the first page and gains only Gold.
// RefusedPageHasNoEntry expects indexes 0 and 2: the refused page leaves no entry, and the page
// behind it is not renumbered.
INSTANTIATE_TEST_SUITE_P(
    Documents, InventoryTest,
    testing::Values(
        InventoryCase{"NoPages", {}, {}, {}},
        InventoryCase{"PageWithoutInks", {{{}, true}, {{"Black"}, true}}, {{0, {}}, {1, {"Black"}}}, {"Black"}},
        InventoryCase{"InkReportedTwiceOnOnePage",
                      {{{"Cyan", "Magenta", "Cyan", "Cyan"}, true}},
                      {{0, {"Cyan", "Magenta"}}},
                      {"Cyan", "Magenta"}},
        InventoryCase{
            "SharedInksAcrossPages",
            {{{"Cyan", "Magenta", "PANTONE 185 C"}, true}, {{"Magenta", "Cyan", "PANTONE 185 C", "Gold"}, true}},
            {{0, {"Cyan", "Magenta", "PANTONE 185 C"}}, {1, {"Magenta", "Cyan", "PANTONE 185 C", "Gold"}}},
            {"Cyan", "Magenta", "PANTONE 185 C", "Gold"}},
        InventoryCase{
            "NamesDifferingInCaseAreTwoPlates", {{{"Gold", "gold"}, true}}, {{0, {"Gold", "gold"}}}, {"Gold", "gold"}},
        InventoryCase{"RefusedPageHasNoEntry",
                      {{{"Cyan"}, true}, {{"Spot"}, false}, {{"Black"}, true}},
                      {{0, {"Cyan"}}, {2, {"Black"}}},
                      {"Cyan", "Black"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the records byte for byte, not only by name. The second argument of MakeInkRecord is
// the ink's place in the page's list, so the expected Cyan is the one reported at place 0 and not
// the repeat at place 2.
TEST_F(SeparationJobTest, KeepsTheFirstReportedRecordWhole)
{
    job.SetDocument(Open({{{"Cyan", "Black", "Cyan"}, true}}));
    ASSERT_EQ(job.GetPages().size(), 1u);
    const std::vector<PDInkRec>& inks = job.GetPages()[0].inks;
    ASSERT_EQ(inks.size(), 2u);
    const PDInkRec first = host.MakeInkRecord("Cyan", 0);
    const PDInkRec second = host.MakeInkRecord("Black", 1);
    EXPECT_EQ(std::memcmp(&inks[0], &first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&inks[1], &second, sizeof second), 0);
}

// Setting the same document twice must give two pages, not four, and another document leaves
// nothing of the earlier pages behind. A null document is ignored: both the handle and the
// inventory stay as they were.
TEST_F(SeparationJobTest, ASecondInventoryReplacesTheFirstAndNullChangesNothing)
{
    PDDoc document = Open({{{"Cyan"}, true}, {{"Black"}, true}});
    job.SetDocument(document);
    job.SetDocument(document);
    ASSERT_EQ(job.GetPages().size(), 2u);

    job.SetDocument(nullptr);
    EXPECT_EQ(job.GetDocument(), document);
    EXPECT_EQ(job.GetPages().size(), 2u);

    job.SetDocument(Open({{{"Orange"}, true}}));
    ASSERT_EQ(job.GetPages().size(), 1u);
    EXPECT_EQ(InkNames(job.GetPages()[0]), Names{"Orange"});
    ExpectEverythingReleased();
}

TEST_F(SeparationJobTest, PlateNamesOfAnEmptyJobAreEmpty)
{
    Names plates{"stale"};
    job.GetPlateNames(plates);
    EXPECT_TRUE(plates.empty());
}

// The callback answers kASTrue in every case here, even for a missing argument or a repeated ink,
// because another answer would tell the host to stop enumerating and the remaining inks would be
// lost. The repeat is accepted but not added, so one record remains.
TEST_F(SeparationJobTest, EnumerationCallbackIgnoresMissingArgumentsAndAlwaysGoesOn)
{
    std::vector<PDInkRec> inks;
    PDInkRec ink = host.MakeInkRecord("Cyan", 0);
    EXPECT_EQ(AddUniqueInk(nullptr, &inks), kASTrue);
    EXPECT_EQ(AddUniqueInk(&ink, nullptr), kASTrue);
    EXPECT_TRUE(inks.empty());
    EXPECT_EQ(AddUniqueInk(&ink, &inks), kASTrue);
    EXPECT_EQ(AddUniqueInk(&ink, &inks), kASTrue);
    EXPECT_EQ(inks.size(), 1u);
}

// --- Base name --------------------------------------------------------------

struct BaseNameCase {
    const char* name;
    std::u16string path;
    // No value means that the derivation fails. The output string is then expected to be empty,
    // not left with its old content.
    std::optional<std::u16string> expected;
};

void PrintTo(const BaseNameCase& c, std::ostream* out) { *out << c.name; }

class BaseNameTest : public SeparationJobTest, public testing::WithParamInterface<BaseNameCase> { };

TEST_P(BaseNameTest, IsTheFileNameWithoutFolderAndLastExtension)
{
    const BaseNameCase& c = GetParam();
    std::u16string baseName = u"stale";
    const bool derived = SeparationJob::GetDocumentBaseName(Open({}, c.path), baseName);
    EXPECT_EQ(derived, c.expected.has_value());
    EXPECT_EQ(baseName, c.expected.value_or(u""));
    ExpectEverythingReleased();
}

// NoDot has its only dot in the folder name, which must not count as an extension. The limit of
// 255 applies to the directory without the drive: in DirectoryOf255, 254 letters and the closing
// backslash make exactly 255. In FileNameOver255 the name alone has 256 characters before its
// extension.
INSTANTIATE_TEST_SUITE_P(
    Paths, BaseNameTest,
    testing::Values(BaseNameCase{"Plain", u"C:\\Jobs\\Flyer.pdf", u"Flyer"},
                    BaseNameCase{"SeveralDots", u"C:\\Jobs\\Flyer.final.pdf", u"Flyer.final"},
                    BaseNameCase{"NoDot", u"C:\\Jobs.2023\\Flyer", u"Flyer"},
                    BaseNameCase{"ForwardSlashes", u"/home/press/Flyer.pdf", u"Flyer"},
                    BaseNameCase{"NoFolder", u"Flyer.pdf", u"Flyer"},
                    BaseNameCase{"DriveOnly", u"D:Flyer.pdf", u"Flyer"},
                    BaseNameCase{"DirectoryOf255", u"C:" + std::u16string(254, u'd') + u"\\Flyer.pdf", u"Flyer"},
                    BaseNameCase{"DirectoryOver255", u"C:\\" + std::u16string(300, u'd') + u"\\Flyer.pdf",
                                 std::nullopt},
                    BaseNameCase{"FileNameOver255", u"C:\\Jobs\\" + std::u16string(256, u'f') + u".pdf", std::nullopt},
                    BaseNameCase{"NoFile", u"", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeparationJobTest, BaseNameOfNoDocumentIsNone)
{
    std::u16string baseName = u"stale";
    EXPECT_FALSE(SeparationJob::GetDocumentBaseName(nullptr, baseName));
    EXPECT_EQ(baseName, u"");
}

struct BaseNameReleaseCase {
    const char* name;
    std::u16string path;
    const char* failing;  // the host call that raises an error, or none
    // Whether the text object exists when the lookup ends. If not, only the path name's release is
    // expected.
    bool textMade;
};

void PrintTo(const BaseNameReleaseCase& c, std::ostream* out) { *out << c.name; }

class BaseNameReleaseTest : public SeparationJobTest, public testing::WithParamInterface<BaseNameReleaseCase> { };

// The path name is released before the text is destroyed, whether the base
// name came out, could not be split off, or a host error cut the lookup short.
TEST_P(BaseNameReleaseTest, ReleasesThePathNameThenTheText)
{
    const BaseNameReleaseCase& c = GetParam();
    PDDoc document = Open({}, c.path);
    // Leaves out the calls made while opening the document, so the releases compared below are
    // those of the lookup alone.
    host.core().ClearCallLog();
    if (c.failing != nullptr)
        host.core().FailAt(c.failing, 1);

    std::u16string baseName;
    // The frame catches the host errors that some cases raise on purpose. The error code is not
    // looked at, since only the order of the releases matters here.
    host::RunInExceptionFrame([&] { SeparationJob::GetDocumentBaseName(document, baseName); });

    std::vector<testsupport::Release> expected{{"ASFileSysReleasePath", "ASFileAcquirePathName", 1}};
    if (c.textMade)
        expected.push_back({"ASTextDestroy", "ASTextNew", 1});
    EXPECT_EQ(testsupport::Releases(host.core().calls()), expected);
    ExpectEverythingReleased();
}

// The path name is acquired first, so its release is expected in every case. An error in
// ASFileGetFileSys or ASTextNew comes before there is a text to destroy, while one in displaying
// the path or reading the text comes after.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, BaseNameReleaseTest,
    testing::Values(
        BaseNameReleaseCase{"Derived", u"C:\\Jobs\\Flyer.pdf", nullptr, true},
        BaseNameReleaseCase{"SplitFails", u"C:\\" + std::u16string(300, u'd') + u"\\Flyer.pdf", nullptr, true},
        BaseNameReleaseCase{"HostErrorAskingTheFileSystem", u"C:\\Jobs\\Flyer.pdf", "ASFileGetFileSys", false},
        BaseNameReleaseCase{"HostErrorMakingTheText", u"C:\\Jobs\\Flyer.pdf", "ASTextNew", false},
        BaseNameReleaseCase{"HostErrorDisplayingThePath", u"C:\\Jobs\\Flyer.pdf", "ASFileSysDisplayASTextFromPath",
                            true},
        BaseNameReleaseCase{"HostErrorReadingTheText", u"C:\\Jobs\\Flyer.pdf", "ASTextGetUnicode", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Output paths -------------------------------------------------------------

struct OutputPathCase {
    const char* name;
    std::u16string folder;  // below the test's root; "/" is the native separator
    ASInt32 pageIndex;
    std::u16string plateName;
    const char16_t* extension;
    std::optional<std::u16string> expected;  // below the test's root
};

// Lets the cases be written once with "/". Where that is already the platform's separator the path
// comes back unchanged.
std::u16string Native(std::u16string path)
{
    for (char16_t& c : path)
        if (c == u'/')
            c = platform::PathSeparator();
    return path;
}

void PrintTo(const OutputPathCase& c, std::ostream* out) { *out << c.name; }

class OutputPathTest : public SeparationJobTest, public testing::WithParamInterface<OutputPathCase> { };

TEST_P(OutputPathTest, NamesEveryFileAfterDocumentPageAndPlate)
{
    const OutputPathCase& c = GetParam();
    const std::u16string root = u"/jobs";
    job.SetDocument(Open({{{"Cyan"}, true}}));

    // A failed BuildOutputPath must leave the caller's string alone, unlike GetDocumentBaseName,
    // which empties it.
    std::u16string path = u"unchanged";
    const std::u16string folder = Native(root + c.folder);
    const bool built = job.BuildOutputPath(folder.c_str(), c.pageIndex, c.plateName, c.extension, path);
    ASSERT_EQ(built, c.expected.has_value());
    EXPECT_EQ(path, c.expected ? Native(root + *c.expected) : u"unchanged");
    ExpectEverythingReleased();
}

// The page number is the index plus one, padded to four digits but never cut: 6 gives 0007 and
// 9999 gives 10000, although the document has a single page. In NameOver255 the file name alone is
// too long, with 11 characters for "Flyer_0001_", 241 for the plate and 4 for ".pdf", 256 in all.
// In PathOver255 the name is short, but folder and name together come to 266.
INSTANTIATE_TEST_SUITE_P(
    Names, OutputPathTest,
    testing::Values(OutputPathCase{"FirstPage", u"/work", 0, u"Cyan", u"eps", u"/work/Flyer_0001_Cyan.eps"},
                    OutputPathCase{"TrailingSeparator", u"/out/", 0, u"Cyan", u"pdf", u"/out/Flyer_0001_Cyan.pdf"},
                    OutputPathCase{"FourDigits", u"/out", 6, u"Black", u"pdf", u"/out/Flyer_0007_Black.pdf"},
                    OutputPathCase{"NumberNeverCut", u"/out", 9999, u"Black", u"pdf", u"/out/Flyer_10000_Black.pdf"},
                    OutputPathCase{"SpotNameWithSpaces", u"/out", 1, u"PANTONE 185 C", u"pdf",
                                   u"/out/Flyer_0002_PANTONE 185 C.pdf"},
                    OutputPathCase{"WidenedHighBytes", u"/out", 0, u"Gr\u00fcn\u00a9", u"pdf",
                                   u"/out/Flyer_0001_Gr\u00fcn\u00a9.pdf"},
                    OutputPathCase{"DotComponentsResolved", u"/out/./sub/../final", 0, u"Cyan", u"pdf",
                                   u"/out/final/Flyer_0001_Cyan.pdf"},
                    // "/jobs/out/Flyer_0001_" and ".pdf" take 25 of the 255 characters.
                    OutputPathCase{"PathOf255", u"/out", 0, std::u16string(230, u'n'), u"pdf",
                                   u"/out/Flyer_0001_" + std::u16string(230, u'n') + u".pdf"},
                    OutputPathCase{"PathOf256", u"/out", 0, std::u16string(231, u'n'), u"pdf", std::nullopt},
                    OutputPathCase{"NameOver255", u"", 0, std::u16string(241, u'n'), u"pdf", std::nullopt},
                    OutputPathCase{"PathOver255", u"/" + std::u16string(240, u'o'), 0, u"Cyan", u"pdf", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeparationJobTest, NoOutputPathWithoutDocumentOrBaseName)
{
    std::u16string path = u"unchanged";
    EXPECT_FALSE(job.BuildOutputPath(u"/out", 0, u"Cyan", u"pdf", path));

    // A folder part of more than 255 characters makes the base name fail, and the path fails with
    // it. The inventory itself is taken as usual.
    job.SetDocument(Open({{{"Cyan"}, true}}, u"C:\\" + std::u16string(300, u'd') + u"\\Flyer.pdf"));
    EXPECT_FALSE(job.BuildOutputPath(u"/out", 0, u"Cyan", u"pdf", path));
    EXPECT_EQ(path, u"unchanged");
    ExpectEverythingReleased();
}

// Plate names are outside input: whatever they hold, the path stays a file
// directly inside the folder, and different names never share a path.
TEST_F(SeparationJobTest, HostilePlateNamesStayInsideTheFolder)
{
    const std::vector<std::u16string> hostileNames = {
        u"..\\..\\x",
        u"../../x",
        u"a/b",
        u"a\\b",
        u"C:x",
        u"..",
        u".",
        u"a:b",
        u"*?\"<>|",
        u"\u0001\u001f\u007f",
        u"%2F",
        u"/",
        u"\\\\server\\share",
        u"x/../../y",
        u"",
        u"%",
        u"%25",
        u"/etc/passwd",
    };
    job.SetDocument(Open({{{"Cyan"}, true}}));
    const std::u16string folder = Native(u"/jobs/out");

    // Collects every path built, so that a second insertion of the same one shows two names
    // falling together. The list holds both "/" and "%2F", and both "%" and "%25": writing a slash
    // as a percent code without also treating the percent sign would give such a pair one path.
    std::set<std::u16string> paths;
    for (const std::u16string& name : hostileNames) {
        std::u16string path;
        ASSERT_TRUE(job.BuildOutputPath(folder.c_str(), 0, name, u"pdf", path));
        const std::filesystem::path built(platform::ToUtf8(path));
        // A separator or ".." that survived in the name would change the parent folder, so the
        // parent must equal the given folder exactly.
        EXPECT_EQ(testsupport::Wide(built.parent_path()), folder) << platform::ToUtf8(path);
        const std::u16string fileName = testsupport::Wide(built.filename());
        // Checked on its own because a backslash is an ordinary character on some systems; there
        // the parent folder would come out right with the backslash still in the file name.
        EXPECT_EQ(fileName.find_first_of(u"\\/:*?\"<>|"), std::u16string::npos) << platform::ToUtf8(path);
        EXPECT_TRUE(paths.insert(path).second) << "two names share " << platform::ToUtf8(path);
    }
}

// --- Emptying a folder ----------------------------------------------------------

TEST_F(SeparationJobTest, ClearFolderDeletesFilesDirectlyInsideOnly)
{
    // Hidden files go like any others, while subfolders and what they hold stay. The listing shows
    // files only, so the empty subfolder has to be checked separately.
    testsupport::TempFolder temp;
    temp.Write("a.eps");
    temp.Write(".hidden");
    temp.Write("sub/kept.eps");
    temp.MakeFolder("empty-sub");

    SeparationJob::ClearFolder(temp.wide().c_str());

    EXPECT_EQ(testsupport::ListFiles(temp.path()), (Names{"sub/kept.eps"}));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "empty-sub"));
}

// One file that cannot be deleted must not end the work: b.eps is gone, whichever of the two came
// up first.
TEST_F(SeparationJobTest, ClearFolderLeavesAFileItCannotDelete)
{
    testsupport::TempFolder temp;
    const auto readOnly = temp.Write("locked.eps");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    temp.Write("b.eps");

    SeparationJob::ClearFolder(temp.wide().c_str());

    EXPECT_EQ(testsupport::ListFiles(temp.path()), (Names{"locked.eps"}));
}

TEST_F(SeparationJobTest, ClearFolderTouchesNothingItWasNotPlainlyGiven)
{
    testsupport::TempFolder temp;
    temp.Write("keep.eps");
    const auto previous = std::filesystem::current_path();
    // Makes the folder with keep.eps the current one. If an empty name or "." were taken to mean
    // the current folder, the file would be deleted and the listing would show it.
    std::filesystem::current_path(temp.path());

    SeparationJob::ClearFolder(u"");
    SeparationJob::ClearFolder(u".");
    SeparationJob::ClearFolder(u"relative");
    SeparationJob::ClearFolder(nullptr);
    SeparationJob::ClearFolder(temp.wide(u"missing").c_str());

    // Goes back before the temporary folder is removed, as other tests share the process and its
    // current folder.
    std::filesystem::current_path(previous);
    EXPECT_EQ(testsupport::ListFiles(temp.path()), (Names{"keep.eps"}));
}

}  // namespace
