// The page separation run against the simulated host: what the host reads
// from the plate records and the separation parameters, which files come out
// and which are removed, how a failed page stops the run, and that every
// host object the run obtains is given back.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>

#include "Tarnwick/engine/BridgeBinding.h"
#include "Tarnwick/engine/SeparationJob.h"
#include "Tarnwick/host/HostException.h"
#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/FailedRelease.h"
#include "tests/support/Releases.h"
#include "tests/support/TempFolder.h"

namespace {

using simhost::SimulatedDocumentSpec;
using simhost::SimulatedPage;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Default profile of Run, used where a test does not care which one is named. Its 33 bytes stay
// below the 255 that the name field of the parameters takes, so it reaches the host uncut.
constexpr const char* kProfile = "Coated FOGRA39 (ISO 12647-2:2004)";

// What the stand-in bridge answers for the image folder.
std::u16string& ImageFolderAnswer()
{
    // A function-local static, because the bridge callback receives only the string it fills and
    // has no argument through which a test could pass its folder. The value outlives a test, so
    // each fixture or run sets it again before it binds the bridge.
    static std::u16string folder;
    return folder;
}

// Reads the answer at the moment of the call, so a test may change the folder after the bridge has
// been bound, as the missing-folder tests do.
void TARNBRIDGE_CALL StandInGetImageFolder(std::u16string& szFolder) { szFolder = ImageFolderAnswer(); }

// Callers name Field explicitly, since its size decides how many bytes are overwritten: a plain
// literal 1 would deduce int and could spill into the field behind a 16-bit one. The copy goes
// through memcpy because the target is a byte buffer, not an object of the record type. Offset
// plus field size must lie within the buffer; nothing here checks it.
template <typename Field>
void PutAt(Bytes& bytes, std::size_t offset, Field value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <typename Field>
Field ReadAt(const Bytes& bytes, std::size_t offset)
{
    Field value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Maps each byte to the code point of the same value. The cast to unsigned char has to come first:
// where char is signed, byte 0xFC would otherwise be sign-extended to 0xFFFC instead of becoming
// U+00FC, and the path built from the name would be that of another plate.
std::u16string Widened(const std::string& bytes)
{
    std::u16string wide;
    for (char byte : bytes)
        wide += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return wide;
}

// Makes one page per ink list, in order, each with the flag that lets the host hand the page out.
// An empty list is a page without inks, not a missing page.
std::vector<SimulatedPage> Pages(std::vector<Names> inksPerPage)
{
    std::vector<SimulatedPage> pages;
    for (Names& inks : inksPerPage)
        pages.push_back({std::move(inks), true});
    return pages;
}

// Common ground of the run tests. A test first calls Load, which takes the ink inventory, then
// arms a host failure if it wants one, then calls Run or RunInFrame, and finally looks at the two
// folders, the host's records and the objects still alive. The document is always called
// Flyer.pdf, which is why the expected files start with "Flyer_".
class PlateRunTest : public testing::Test {
protected:
    PlateRunTest()
    {
        temp.MakeFolder("image");
        temp.MakeFolder("out");
        ImageFolderAnswer() = temp.wide("image");
        // Only the third entry, the image folder, gets a function; the first two stay null.
        bridge::BindBridge({nullptr, nullptr, &StandInGetImageFolder});
    }
    ~PlateRunTest() override { bridge::BindBridge({}); }

    // Makes the document known to the host without giving it to the job, and keeps the handle. A
    // test can thus change the state of a page before the inventory is taken.
    PDDoc Open(std::vector<SimulatedPage> pages)
    {
        document = host.AddDocument(SimulatedDocumentSpec{u"C:\\Jobs\\Flyer.pdf", std::move(pages)});
        return document;
    }
    // SetDocument reads the inks here, before Run clears the call log, so the inventory's host
    // calls never count among those of the run.
    void Load(std::vector<Names> inksPerPage) { job.SetDocument(Open(Pages(std::move(inksPerPage)))); }

    ASBool Run(const Names& chosen, const char* profile = kProfile)
    {
        // From here on the log holds only the calls of this run, which the tests of call order
        // depend on. Failures armed before Run stay armed; only the log is emptied.
        host.core().ClearCallLog();
        return job.MakePlateFiles(chosen, temp.wide("out"), profile);
    }
    // The run inside a host exception frame, as the command makes it: the
    // error code of a host failure that ended it.
    std::optional<ASErrorCode> RunInFrame(const Names& chosen)
    {
        // The run's own result is dropped. A page that fails without a host error therefore comes
        // back as no error code, and a test that needs the difference has to call Run itself.
        return host::RunInExceptionFrame([&] { Run(chosen); });
    }

    // Expected lists are written in name order, not in the order the files were made:
    // Flyer_0001_Black.pdf stands before Flyer_0001_Cyan.pdf even where Cyan is the first plate.
    Names OutputFiles() const { return testsupport::ListFiles(temp.path() / "out"); }
    Names ImageFiles() const { return testsupport::ListFiles(temp.path() / "image"); }
    // Page indexes in the order of the separation calls, counted from zero, while file names count
    // from one: index 0 belongs to the files numbered 0001.
    std::vector<ASInt32> SeparatedPages() const
    {
        std::vector<ASInt32> pages;
        for (const simhost::SeparationCall& call : host.separations())
            pages.push_back(call.pageIndex);
        return pages;
    }

    void ExpectEverythingReleased()
    {
        EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
        // The message may call front() because the assertion macro evaluates what is streamed into
        // it only on failure, and then the list has at least one entry.
        EXPECT_TRUE(host.core().misuses().empty()) << host.core().misuses().front();
    }

    // Declared first and so destroyed last: the job goes before the host it worked with, and the
    // folder is removed only after both are gone.
    testsupport::TempFolder temp;
    simhost::SimulatedHost host;
    SeparationJob job;
    PDDoc document = nullptr;
};

// --- What the host reads ------------------------------------------------------

class RecordLayoutTest : public PlateRunTest, public testing::WithParamInterface<std::string> { };

// Builds the expected records byte by byte and compares them whole, so a stray value in a field
// not named here, or in padding, fails as well. Only Cyan is chosen, yet three records are
// expected: the host separates every ink of the page, and the choice takes effect later, at
// conversion.
TEST_P(RecordLayoutTest, HostReadsEveryByteOfParametersAndPlateRecords)
{
    const std::string& profile = GetParam();
    const Names inks{"Cyan", "PANTONE 185 C", "Black"};
    Load({inks});
    ASSERT_EQ(Run({"Cyan"}, profile.c_str()), kASTrue);
    ASSERT_EQ(host.separations().size(), 1u);
    const simhost::SeparationCall& call = host.separations()[0];

    // Starts from zeros, so every byte not put below is required to be zero in what the host read.
    Bytes params(sizeof(PDSeparationParams), 0);
    PutAt<ASInt32>(params, offsetof(PDSeparationParams, size), sizeof(PDSeparationParams));
    PutAt<ASInt32>(params, offsetof(PDSeparationParams, option4), 3);
    for (const std::size_t offset : {offsetof(PDSeparationParams, option8), offsetof(PDSeparationParams, option12),
                                     offsetof(PDSeparationParams, option14), offsetof(PDSeparationParams, option18),
                                     offsetof(PDSeparationParams, option22)})
        PutAt<ASInt16>(params, offset, 1);
    PutAt<ASInt16>(params, offsetof(PDSeparationParams, option20), 2);
    PutAt<ASInt32>(params, offsetof(PDSeparationParams, option28), 75);
    // The name fills at most 255 bytes of its field; the rest stays zero.
    std::memcpy(params.data() + offsetof(PDSeparationParams, profileName), profile.data(),
                std::min<std::size_t>(profile.size(), 255));
    PutAt<ASInt32>(params, offsetof(PDSeparationParams, plateCount), 3);
    // The array's address is known only once the run has made it, so it is taken from the recorded
    // call. The block size checked below then shows that it is an allocation of the right length.
    PutAt<const void*>(params, offsetof(PDSeparationParams, plates), call.plateArray);
    EXPECT_EQ(call.params, params);
    // Three pointers, not three records: each plate record is a block of its own, which the loop
    // below checks one by one.
    EXPECT_EQ(call.plateArrayBlockSize, 3 * sizeof(PDPlateRec*)) << "the array comes from the host's allocator";

    ASSERT_EQ(call.plates.size(), 3u);
    for (std::size_t j = 0; j < inks.size(); ++j) {
        const Bytes& actual = call.plates[j];
        Bytes plate(sizeof(PDPlateRec), 0);
        PutAt<ASInt32>(plate, offsetof(PDPlateRec, size), sizeof(PDPlateRec));
        PutAt<ASAtom>(plate, offsetof(PDPlateRec, inkName), host.core().AtomFromString(inks[j].c_str()));
        // The handles are the host's own; that they name this plate's file
        // the host checked when it wrote through them.
        for (const std::size_t offset :
             {offsetof(PDPlateRec, stream), offsetof(PDPlateRec, file), offsetof(PDPlateRec, pathName)}) {
            // A handle's value cannot be predicted, so it is first required to be non-null and
            // then copied into the expected record. Without the copy the comparison of the whole
            // record would fail on these three fields.
            EXPECT_NE(ReadAt<const void*>(actual, offset), nullptr);
            PutAt<const void*>(plate, offset, ReadAt<const void*>(actual, offset));
        }
        // Put as a raw 32-bit pattern, so that the field must match to the bit and no numeric
        // comparison comes into it.
        PutAt<std::uint32_t>(plate, offsetof(PDPlateRec, screenFrequency), 0xBF800000u);
        PutAt<std::uint32_t>(plate, offsetof(PDPlateRec, screenAngle), 0xBF800000u);
        EXPECT_EQ(actual, plate) << inks[j];
        EXPECT_EQ(call.plateBlockSizes[j], sizeof(PDPlateRec)) << "each record comes from the host's allocator";
        EXPECT_EQ(call.inks[j], inks[j]);
    }
    ExpectEverythingReleased();
}

// The profile lengths lie around the limit of the name field: 0 leaves it all zero, 33 is the
// usual name, 255 is the longest that fits, and 300 must be cut to its first 255 bytes. The
// generated names, such as Length255, have to be unique and free of spaces and punctuation for the
// test framework.
INSTANTIATE_TEST_SUITE_P(Profiles, RecordLayoutTest,
                         testing::Values(std::string(kProfile), std::string(), std::string(255, 'p'),
                                         std::string(300, 'q')),
                         [](const auto& info) {
                             return info.param.empty() ? std::string("Empty")
                                                       : "Length" + std::to_string(info.param.size());
                         });

// --- Pages and plates -----------------------------------------------------------

struct RunCase {
    // Doubles as the name of the generated test, so it may hold only letters and digits and must
    // differ from case to case.
    const char* name;
    std::vector<Names> pages;
    Names chosen;
    Names expectedOutput;                 // every PDF file of the output folder
    std::vector<ASInt32> separatedPages;  // pages the host was asked to separate
    // When set, the host answers a request for zero bytes with null. A page without inks must then
    // not be taken for one that ran out of memory.
    bool zeroSizeAllocationGivesNull = false;
};

// Called by the test framework when it shows a parameter. Without it a failure message would print
// the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class RunCaseTest : public PlateRunTest, public testing::WithParamInterface<RunCase> { };

TEST_P(RunCaseTest, WritesOnePdfPerPageAndChosenPlateAndLeavesNoIntermediateFile)
{
    const RunCase& c = GetParam();
    host.core().SetZeroSizeAllocationGivesNull(c.zeroSizeAllocationGivesNull);
    // The name matches no plate of this run, so only the emptying of the folder at the start can
    // remove it. The run's own intermediates go by a different step, and the empty listing below
    // covers both.
    temp.Write("image/left over from an earlier run.eps");
    Load(c.pages);

    EXPECT_EQ(Run(c.chosen), kASTrue);
    EXPECT_EQ(OutputFiles(), c.expectedOutput);
    EXPECT_EQ(ImageFiles(), Names{});
    EXPECT_EQ(SeparatedPages(), c.separatedPages);
    // Every file is the converted plate of its own page and ink.
    for (const PageInks& page : job.GetPages()) {
        for (const PDInkRec& ink : page.inks) {
            // Walks the job's own inventory and passes over inks not chosen by exact name. The
            // content check thus ties each file to its page and ink, which a comparison of file
            // names alone would not do.
            const std::string inkName = host.core().AtomString(ink.inkName);
            if (std::find(c.chosen.begin(), c.chosen.end(), inkName) == c.chosen.end())
                continue;
            std::u16string path;
            ASSERT_TRUE(job.BuildOutputPath(temp.wide("out").c_str(), page.pageIndex, Widened(inkName), u"pdf", path));
            EXPECT_EQ(testsupport::ReadFile(std::filesystem::path(path)),
                      simhost::SimulatedHost::PdfContent(page.pageIndex, inkName));
        }
    }
    ExpectEverythingReleased();
}

// A page with inks is separated even if none of them is chosen: NoPlateChosen expects no file but
// page 0 in the list of separated pages. A page without inks is never separated, yet keeps its
// number, so in PagesWithoutInks the file of the second page is 0002. Chosen names are compared
// byte for byte, so "cyan" and "Cyan " with its trailing space select nothing.
INSTANTIATE_TEST_SUITE_P(
    Documents, RunCaseTest,
    testing::Values(
        RunCase{"NoPages", {}, {"Cyan"}, {}, {}},
        RunCase{"FirstPageIsNumberOne", {{"Cyan", "Black"}}, {"Cyan"}, {"Flyer_0001_Cyan.pdf"}, {0}},
        RunCase{"NoPlateChosen", {{"Cyan", "Black"}}, {}, {}, {0}},
        RunCase{"ChosenNameOnNoPage", {{"Cyan"}}, {"Gold"}, {}, {0}},
        RunCase{"ChosenNamesDifferingInCaseSelectNothing", {{"Cyan", "Gold"}}, {"cyan", "GOLD", "Cyan "}, {}, {0}},
        RunCase{"SharedInksOnSeveralPages",
                {{"Cyan", "Magenta"}, {"Magenta", "Gold"}, {"Cyan"}},
                {"Magenta", "Gold"},
                {"Flyer_0001_Magenta.pdf", "Flyer_0002_Gold.pdf", "Flyer_0002_Magenta.pdf"},
                {0, 1, 2}},
        // Bytes 0x80 to 0xFF become U+0080 to U+00FF, here stored as UTF-8.
        RunCase{"HighBytePlateNames",
                {{"Gr\xFCn", "\x80\xA9\xFF"}},
                {"Gr\xFCn", "\x80\xA9\xFF"},
                {"Flyer_0001_Gr\u00fcn.pdf", "Flyer_0001_\u0080\u00a9\u00ff.pdf"},
                {0}},
        RunCase{"PagesWithoutInks", {{}, {"Black"}, {}}, {"Black"}, {"Flyer_0002_Black.pdf"}, {1}},
        RunCase{"PagesWithoutInksWhereZeroBytesGiveNull",
                {{}, {"Black"}, {}},
                {"Black"},
                {"Flyer_0002_Black.pdf"},
                {1},
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixes the order of two steps: the image folder is emptied before the lack of a document ends the
// run, so stale.eps is gone although the result is false.
TEST_F(PlateRunTest, JobWithoutDocumentFailsAfterEmptyingTheImageFolder)
{
    temp.Write("image/stale.eps");
    EXPECT_EQ(Run({"Cyan"}), kASFalse);
    EXPECT_EQ(ImageFiles(), Names{});
    EXPECT_EQ(OutputFiles(), Names{});
    ExpectEverythingReleased();
}

// The middle page gets no entry in the inventory, and the run goes by the entries. Page numbers
// come from the document, not from the position in the inventory, so Gold at index 2 is still
// written as 0003.
TEST_F(PlateRunTest, PageWithoutEntryIsPassedOverAndTheRunGoesOn)
{
    Open(Pages({{"Cyan"}, {"Black"}, {"Gold"}}));
    // The page is refused only while SetDocument takes the inventory and is available again for
    // the run. What leaves it out is therefore the missing entry, not a second refusal.
    host.SetPageAvailable(document, 1, false);
    job.SetDocument(document);
    host.SetPageAvailable(document, 1, true);

    EXPECT_EQ(Run({"Cyan", "Black", "Gold"}), kASTrue);
    EXPECT_EQ(SeparatedPages(), (std::vector<ASInt32>{0, 2}));
    EXPECT_EQ(OutputFiles(), (Names{"Flyer_0001_Cyan.pdf", "Flyer_0003_Gold.pdf"}));
    ExpectEverythingReleased();
}

// The first page has no inks, opens no file and so does not notice the missing folder. The second
// fails before the host is asked to separate it, and the third is not reached, hence the empty
// list of separated pages.
TEST_F(PlateRunTest, MissingImageFolderFailsTheFirstPageWithInksAndWritesNoPdf)
{
    ImageFolderAnswer() = temp.wide("missing");
    Load({{}, {"Cyan", "Black"}, {"Cyan"}});

    EXPECT_EQ(Run({"Cyan", "Black"}), kASFalse);
    EXPECT_EQ(SeparatedPages(), std::vector<ASInt32>{});
    EXPECT_EQ(OutputFiles(), Names{});
    ExpectEverythingReleased();
}

// With two plates a page, conversions 1 and 2 belong to page 1 and conversion 3 to Cyan on page 2.
// Page 1 has its PDFs and has lost its intermediates; page 2 keeps both of its EPS files, Black's
// too, though its conversion was never begun. Page 3 is not separated.
TEST_F(PlateRunTest, ConversionFailureOnPageTwoKeepsPageOneAndItsOwnIntermediatesAndStops)
{
    Load({{"Cyan", "Black"}, {"Cyan", "Black"}, {"Cyan", "Black"}});
    host.FailConversion(3);  // page 2's first plate

    EXPECT_EQ(Run({"Cyan", "Black"}), kASFalse);
    EXPECT_EQ(OutputFiles(), (Names{"Flyer_0001_Black.pdf", "Flyer_0001_Cyan.pdf"}));
    EXPECT_EQ(ImageFiles(), (Names{"Flyer_0002_Black.eps", "Flyer_0002_Cyan.eps"}));
    EXPECT_EQ(SeparatedPages(), (std::vector<ASInt32>{0, 1}));
    EXPECT_EQ(host.conversions().size(), 3u) << "page 2's second plate is not tried";
    ExpectEverythingReleased();
}

// A page with two inks takes three allocations, although only Cyan is chosen, because every ink
// gets a record. The same job is loaded and run again in each round, so the test also shows that a
// failed run does not spoil the next.
TEST_F(PlateRunTest, FailedAllocationFailsThePageAndReleasesWhatItHeld)
{
    for (std::size_t allocation : {1u, 2u, 3u}) {  // the array, the first record, the second record
        SCOPED_TRACE(allocation);
        Load({{"Cyan", "Black"}});
        host.core().FailAllocation(allocation);
        EXPECT_EQ(Run({"Cyan"}), kASFalse);
        EXPECT_EQ(SeparatedPages(), std::vector<ASInt32>{});
        EXPECT_EQ(OutputFiles(), Names{});
        ExpectEverythingReleased();
    }
}

// An intermediate file that is already there when a plate is about to be
// written (ClearFolder could not delete it, or an earlier plate of the page
// has a name the file system takes for the same) is never written over.
TEST_F(PlateRunTest, IntermediateFileAlreadyPresentFailsThePageUntouched)
{
    const auto leftover = temp.Write("image/Flyer_0001_Black.eps", "not ours");
    // Read-only, so that ClearFolder leaves it and it is still there when Black, the second plate,
    // is about to be written.
    std::filesystem::permissions(leftover, std::filesystem::perms::owner_read);
    Load({{"Cyan", "Black"}});

    EXPECT_EQ(Run({"Cyan", "Black"}), kASFalse);
    EXPECT_EQ(testsupport::ReadFile(leftover), "not ours");
    EXPECT_EQ(SeparatedPages(), std::vector<ASInt32>{});
    EXPECT_EQ(OutputFiles(), Names{});
    ExpectEverythingReleased();
}

// Takes the order from the call log: separate, close all streams, free the records, and only then
// look for converters and convert. The page itself is held until the converted document has been
// closed.
TEST_F(PlateRunTest, HostFreesRecordsBeforeConversionAndReleasesThePageAfterIt)
{
    Load({{"Cyan", "Black"}});
    ASSERT_EQ(Run({"Black"}), kASTrue);

    std::vector<std::string> operations;
    for (const hostcore::HostCall& call : host.core().calls())
        operations.push_back(call.operation);
    const auto first = [&](const char* operation) {
        return std::find(operations.begin(), operations.end(), operation) - operations.begin();
    };
    // Turns the reverse position into a forward index: in a log of five calls with the last match
    // at index 3, rend minus the match is 4, and less 1 gives 3.
    const auto last = [&](const char* operation) {
        return operations.rend() - std::find(operations.rbegin(), operations.rend(), operation) - 1;
    };
    EXPECT_LT(last("PDPageMakeSeparations"), first("ASStmClose"));
    EXPECT_LT(last("ASStmClose"), first("ASfree"));
    EXPECT_LT(last("ASfree"), first("AVConversionEnumToPDFConverters"));
    EXPECT_LT(last("PDDocClose"), first("PDPageRelease"));
    // One block for the pointer array and one for each of the two inks, although only Black is
    // converted.
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "ASfree"), 3);
}

// The host's converters are enumerated anew for every page, a page without
// plates included, after its separations and before its conversions.
TEST_F(PlateRunTest, CollectsTheConvertersOncePerPageBetweenItsSeparationsAndConversions)
{
    // The empty page in the middle sets enumeration apart from separation: it is expected to give
    // three calls where a page with plates gives five. The last page has two inks but only one
    // chosen, so one conversion, and its five calls equal those of the first page.
    Load({{"Cyan"}, {}, {"Cyan", "Black"}});
    ASSERT_EQ(Run({"Cyan"}), kASTrue);

    std::vector<std::string> operations;
    for (const hostcore::HostCall& call : host.core().calls())
        if (call.operation == "PDDocAcquirePage" || call.operation == "PDPageMakeSeparations" ||
            call.operation == "AVConversionEnumToPDFConverters" ||
            call.operation == "AVConversionConvertToPDFWithHandler" || call.operation == "PDPageRelease")
            operations.push_back(call.operation);
    const Names pageWithPlates{"PDDocAcquirePage", "PDPageMakeSeparations", "AVConversionEnumToPDFConverters",
                               "AVConversionConvertToPDFWithHandler", "PDPageRelease"};
    Names expected = pageWithPlates;
    for (const char* operation : {"PDDocAcquirePage", "AVConversionEnumToPDFConverters", "PDPageRelease"})
        expected.push_back(operation);
    expected.insert(expected.end(), pageWithPlates.begin(), pageWithPlates.end());
    EXPECT_EQ(operations, expected);
    EXPECT_EQ(job.GetConverters().size(), 3 * simhost::DefaultConverters().size())
        << "every enumeration appends the host's whole list";
    ExpectEverythingReleased();
}

// The defaults describe a run without a failure. A stream's four objects are made in the order
// text, path name, file, stream, so a lastStreamMade of 2 means that the text and the path name
// exist but no file.
struct StreamReleaseCase {
    const char* name;
    const char* failing = nullptr;      // the host call that raises an error at its first call
    std::size_t failingAllocation = 0;  // the ASmalloc that answers null
    bool imageFolderMissing = false;
    std::size_t streams = 0;         // plate streams begun
    std::size_t lastStreamMade = 0;  // of the last one's objects (text, path name, file, stream), how many were made
};

void PrintTo(const StreamReleaseCase& c, std::ostream* out) { *out << c.name; }

class StreamReleaseTest : public PlateRunTest, public testing::WithParamInterface<StreamReleaseCase> { };

// Every plate stream of the page, in order, gives back its stream, its file,
// its path name and then its text, however much of it was made, whether the
// separations were written, the page failed, or a host error ended the run.
TEST_P(StreamReleaseTest, ClosesEachStreamThenItsFileThenReleasesItsPathNameThenItsText)
{
    const StreamReleaseCase& c = GetParam();
    if (c.imageFolderMissing)
        ImageFolderAnswer() = temp.wide("missing");
    Load({{"Cyan", "Black"}});
    // Armed after Load, so that the first matching call is one of the run and not one of the
    // inventory.
    if (c.failing != nullptr)
        host.core().FailAt(c.failing, 1);
    if (c.failingAllocation != 0)
        host.core().FailAllocation(c.failingAllocation);

    RunInFrame({});  // no plate chosen: the only host paths are the streams'

    // The makers of a stream's objects in the order they are given back.
    const std::vector<std::pair<const char*, const char*>> kStreamObjects{
        {"ASStmClose", "ASFileStmWrOpen"},
        {"ASFileClose", "ASFileSysOpenFile"},
        {"ASFileSysReleasePath", "ASFileSysCreatePathName"},
        {"ASTextDestroy", "ASTextFromUnicode"},
    };
    // Streams are expected first to last, the objects of one stream in reverse order of making.
    // With two objects made the inner loop starts at 4 - 2 = 2 and expects the path name's
    // release, then the text's; with all four it starts at 0, the stream's close.
    std::vector<testsupport::Release> expected;
    for (std::size_t stream = 1; stream <= c.streams; ++stream) {
        const std::size_t made = stream < c.streams ? kStreamObjects.size() : c.lastStreamMade;
        for (std::size_t object = kStreamObjects.size() - made; object < kStreamObjects.size(); ++object)
            expected.push_back({kStreamObjects[object].first, kStreamObjects[object].second, stream});
    }
    // Only releases of objects from these four makers are compared. The path name and text used to
    // find the document's base name come from other host calls and so do not disturb the numbering
    // of the streams.
    EXPECT_EQ(testsupport::ReleasesOfWhat(host.core().calls(), {"ASFileStmWrOpen", "ASFileSysOpenFile",
                                                                "ASFileSysCreatePathName", "ASTextFromUnicode"}),
              expected);
    ExpectEverythingReleased();
}

// A file that cannot be opened leaves two objects, an error in opening the stream three. When
// memory runs out for the second record both streams are complete, because a plate's stream is
// made before its record is allocated.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, StreamReleaseTest,
    testing::Values(StreamReleaseCase{"SeparationsWritten", nullptr, 0, false, 2, 4},
                    StreamReleaseCase{"FileCannotBeOpened", nullptr, 0, true, 1, 2},
                    StreamReleaseCase{"NoMemoryForTheSecondRecord", nullptr, 3, false, 2, 4},
                    StreamReleaseCase{"HostErrorOpeningTheFirstFile", "ASFileSysOpenFile", 0, false, 1, 2},
                    StreamReleaseCase{"HostErrorOpeningTheFirstStream", "ASFileStmWrOpen", 0, false, 1, 3},
                    StreamReleaseCase{"HostErrorInTheSeparations", "PDPageMakeSeparations", 0, false, 2, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Folders the run refuses ------------------------------------------------------

struct FolderCase {
    const char* name;
    std::u16string imageFolder;  // "@" stands for the test's root folder
    std::u16string outputFolder;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class FolderCaseTest : public PlateRunTest, public testing::WithParamInterface<FolderCase> { };

TEST_P(FolderCaseTest, FailsBeforeAnythingIsDeletedOrWritten)
{
    const FolderCase& c = GetParam();
    // Only a leading "@" is replaced. An empty or relative folder reaches the job exactly as the
    // case spells it, which is what those cases are about.
    const auto rooted = [&](std::u16string folder) {
        if (folder.rfind(u"@", 0) == 0)
            folder.replace(0, 1, temp.wide());
        return folder;
    };
    // Takes the error code instead of letting the call throw, as some systems do not let every
    // user make links. Only a case whose image folder goes through the link is then skipped; the
    // others still run.
    std::error_code noLink;
    std::filesystem::create_directory_symlink(temp.path() / "out", temp.path() / "link-to-out", noLink);
    if (noLink && c.imageFolder.find(u"link") != std::u16string::npos)
        GTEST_SKIP() << "this system makes no folder links: " << noLink.message();
    temp.Write("image/kept.eps");
    temp.Write("out/Flyer_0001_Cyan.pdf", "earlier output");
    Load({{"Cyan"}});
    ImageFolderAnswer() = rooted(c.imageFolder);
    const auto previous = std::filesystem::current_path();
    // With the test's root as current folder, the relative names "image" and "out" lead to folders
    // that really exist. The run must therefore refuse them for being relative, not for being
    // absent.
    std::filesystem::current_path(temp.path());

    host.core().ClearCallLog();
    const ASBool result = job.MakePlateFiles({"Cyan"}, rooted(c.outputFolder), kProfile);
    // Restored before the checks and before the temporary folder is removed, since the current
    // folder belongs to the whole process and later tests would inherit it.
    std::filesystem::current_path(previous);

    EXPECT_EQ(result, kASFalse);
    // No host call at all: the folders are judged before the run touches the host, and the two
    // files written above must survive untouched.
    EXPECT_EQ(host.core().callCount(), 0u);
    EXPECT_EQ(ImageFiles(), Names{"kept.eps"});
    EXPECT_EQ(OutputFiles(), Names{"Flyer_0001_Cyan.pdf"});
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "out/Flyer_0001_Cyan.pdf"), "earlier output");
}

// Folders are compared by what they name, not by spelling: "@/image/../out/." and a link to the
// output folder both count as the output folder. If the two were allowed to coincide, emptying the
// image folder would delete earlier output.
INSTANTIATE_TEST_SUITE_P(Folders, FolderCaseTest,
                         testing::Values(FolderCase{"EmptyImageFolder", u"", u"@/out"},
                                         FolderCase{"RelativeImageFolder", u"image", u"@/out"},
                                         FolderCase{"DotImageFolder", u".", u"@/out"},
                                         FolderCase{"EmptyOutputFolder", u"@/image", u""},
                                         FolderCase{"RelativeOutputFolder", u"@/image", u"out"},
                                         FolderCase{"ImageFolderIsOutputFolder", u"@/out", u"@/out"},
                                         FolderCase{"WithTrailingSeparator", u"@/out/", u"@/out"},
                                         FolderCase{"WithDotComponents", u"@/image/../out/.", u"@/out"},
                                         FolderCase{"ThroughALink", u"@/link-to-out", u"@/out"}),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(_WIN32)
// Windows names one folder in any letter case and with either separator.
INSTANTIATE_TEST_SUITE_P(WindowsFolders, FolderCaseTest,
                         testing::Values(FolderCase{"OtherLetterCase", u"@/OUT", u"@/out"},
                                         FolderCase{"MixedSeparators", u"@\\image\\..\\out/", u"@/out"}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

// --- Host errors ----------------------------------------------------------------

TEST_F(PlateRunTest, SaveThatCannotWriteEndsTheRunWithTheHostErrorAndReleasesEverything)
{
    Load({{"Cyan", "Black"}});
    // Removed after Load; the folder is still empty, so a plain remove is enough. The run gets as
    // far as saving the first converted document, and that document must be closed although its
    // save raised the error.
    std::filesystem::remove(temp.path() / "out");

    EXPECT_EQ(RunInFrame({"Black"}), std::optional<ASErrorCode>(hostcore::kErrorFileOpen));
    EXPECT_EQ(host.convertedDocumentsClosed(), 1u);
    ExpectEverythingReleased();
}

// The error comes while the records, streams and page are all held, and a second page is waiting.
// The run must end with that error and without a PDF.
TEST_F(PlateRunTest, FailingSeparationCallEndsTheRunAndReleasesEverything)
{
    Load({{"Cyan", "Black"}, {"Cyan"}});
    host.core().FailAt("PDPageMakeSeparations", 1);

    EXPECT_EQ(RunInFrame({"Cyan"}), std::optional<ASErrorCode>(hostcore::kErrorInjected));
    EXPECT_EQ(OutputFiles(), Names{});
    ExpectEverythingReleased();
}

// Whichever host call fails, the error reaches the command's frame and every
// object the run held at that moment is given back.
TEST(PlateRunHostErrorTest, AHostErrorAtAnyCallLeavesNothingHeld)
{
    // One run of two pages in the command's frame, failing at the given call:
    // the error and the operation that failed.
    const auto runFailingAt = [](std::optional<std::size_t> failing) {
        // Every round builds its own folders, host and job, so the calls come in the same order
        // each time and a call number from the clean run means the same call in a failing one.
        testsupport::TempFolder temp;
        temp.MakeFolder("image");
        temp.MakeFolder("out");
        ImageFolderAnswer() = temp.wide("image");
        bridge::BindBridge({nullptr, nullptr, &StandInGetImageFolder});
        simhost::SimulatedHost host;
        SeparationJob job;
        job.SetDocument(host.AddDocument({u"C:\\Jobs\\Flyer.pdf", Pages({{"Cyan", "Black"}, {"Cyan"}})}));
        // Drops the calls of the inventory, so that numbering starts with the run and call 1 is
        // the push of the exception frame.
        host.core().ClearCallLog();
        if (failing)
            host.core().FailAtCall(*failing);

        const std::optional<ASErrorCode> error =
            host::RunInExceptionFrame([&] { job.MakePlateFiles({"Cyan"}, temp.wide("out"), kProfile); });
        // Call numbers count from 1 and the log from 0, so failing call 2 is entry 1.
        const std::string operation = failing ? host.core().calls().at(*failing - 1).operation : "";
        SCOPED_TRACE("host error in " + operation);
        // If the failing call is itself a release, its object cannot be given back and stays
        // alive. The expected leftovers therefore depend on the operation that failed.
        const hostcore::LiveObjects expected = testsupport::LeftByAFailedRelease(operation);
        EXPECT_EQ(host.core().liveObjects(), expected) << host.core().liveObjects().Describe();
        // The only misuse allowed: the file under a stream the host would not close.
        EXPECT_EQ(host.core().misuses().size(), operation == "ASStmClose" ? 1u : 0u);
        // Closing the file under a stream the host would not close is a
        // further error, and the host reports the latest.
        if (failing && operation != "ASStmClose") {
            EXPECT_EQ(error, std::optional<ASErrorCode>(hostcore::kErrorInjected));
        } else if (failing) {
            EXPECT_TRUE(error.has_value());
        }
        bridge::BindBridge({});
        return std::make_pair(error, host.core().callCount());
    };

    // The run without a failure supplies the number of calls to try, so the loop follows when the
    // run gains or loses host calls. The lower bound of 50 catches a run that ended early and
    // would leave the loop little to test.
    const auto [cleanError, callsOfARun] = runFailingAt(std::nullopt);
    ASSERT_FALSE(cleanError);
    ASSERT_GT(callsOfARun, 50u);
    // Call 1 pushes the frame itself: an error there is the host's own.
    for (std::size_t failing = 2; failing <= callsOfARun; ++failing) {
        SCOPED_TRACE("host error at call " + std::to_string(failing));
        runFailingAt(failing);
    }
}

}  // namespace
