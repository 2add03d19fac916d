// The conversion of plate files to PDF against the simulated host: which
// converter is taken, with which settings, which plates are converted, and
// that cabinets, host paths and converted documents are given back.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Tarnwick/engine/SeparationJob.h"
#include "Tarnwick/host/HostException.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/Releases.h"
#include "tests/support/TempFolder.h"

namespace {

using simhost::SimulatedConverter;
using simhost::SimulatedHost;
using Defaults = SimulatedConverter::Defaults;

// The defaults describe a converter that works, so a case spells out only what makes it differ.
SimulatedConverter Converter(std::string uniqueID, Defaults defaults = Defaults::Cabinet,
                             AVConversionStatus status = kAVConversionSuccess)
{
    SimulatedConverter converter;
    converter.uniqueID = std::move(uniqueID);
    converter.defaults = defaults;
    converter.status = status;
    return converter;
}

class ConversionTest : public testing::Test {
protected:
    // A plate whose intermediate file the host wrote for page 1 and `ink`.
    PlateFile Plate(const std::string& ink, bool selected = true, bool written = true)
    {
        // The plate gets both paths in any case; with `written` false the intermediate file is
        // simply absent. For Cyan the files are Flyer_0001_Cyan.eps and Flyer_0001_Cyan.pdf. The
        // page is 1 in the name but index 0 in the content.
        PlateFile plate;
        plate.selected = selected ? kASTrue : kASFalse;
        plate.epsPath = temp.wide("Flyer_0001_" + ink + ".eps");
        plate.pdfPath = temp.wide("Flyer_0001_" + ink + ".pdf");
        if (written)
            temp.Write("Flyer_0001_" + ink + ".eps", SimulatedHost::IntermediateContent(0, ink));
        return plate;
    }
    void ExpectEverythingReleased()
    {
        // Two separate checks: nothing the host handed out is still alive, and the host recorded
        // no misuse. The streamed text is evaluated only on failure, so front() is not called on
        // an empty list.
        EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
        EXPECT_TRUE(host.core().misuses().empty()) << host.core().misuses().front();
    }

    // Members are destroyed in reverse order: the job goes before the host, and the host before
    // the folder with the files.
    testsupport::TempFolder temp;
    SimulatedHost host;
    SeparationJob job;
};

// --- Converters -----------------------------------------------------------------

struct ConverterCase {
    const char* name;
    std::vector<SimulatedConverter> converters;
    // How often CollectConverters runs; 0 leaves the job without converters although the host has
    // some.
    int enumerations;
    bool cabinetCreationFails;
    // Set as soon as a conversion is attempted, even if it fails: ConversionFails has index 0 here
    // and `converted` false.
    std::optional<std::size_t> convertingIndex;  // the converter that converts; none: no conversion call
    bool converted;
};

// GoogleTest finds this by its name and argument type and prints the case name in place of the raw
// bytes.
void PrintTo(const ConverterCase& c, std::ostream* out) { *out << c.name; }

class ConverterCaseTest : public ConversionTest, public testing::WithParamInterface<ConverterCase> { };

TEST_P(ConverterCaseTest, ConvertsOnlyWithTheFirstPostScriptConverterAndItsDefaults)
{
    const ConverterCase& c = GetParam();
    host.SetConverters(c.converters);
    host.core().SetCabinetCreationFails(c.cabinetCreationFails);
    for (int i = 0; i < c.enumerations; ++i)
        job.CollectConverters();
    // Each enumeration appends the host's whole list, including converters that are of no use
    // here, and replaces nothing: two enumerations of n converters give 2n entries.
    EXPECT_EQ(job.GetConverters().size(), c.converters.size() * static_cast<std::size_t>(c.enumerations));

    const PlateFile plate = Plate("Cyan");
    EXPECT_EQ(job.ConvertSelected({plate}), c.converted);

    EXPECT_EQ(std::filesystem::exists(std::filesystem::path(plate.pdfPath)), c.converted);
    // Must stop the test on a mismatch, because the block below reads the first conversion. It
    // also shows that a second converter is not tried after the first one fails.
    ASSERT_EQ(host.conversions().size(), c.convertingIndex ? 1u : 0u);
    if (c.convertingIndex) {
        const simhost::ConversionCall& call = host.conversions()[0];
        // The index is a position in the host's list, so it tells apart converters that share one
        // identifier.
        EXPECT_EQ(call.converterIndex, *c.convertingIndex);
        EXPECT_EQ(call.settings, c.converters[*c.convertingIndex].defaultEntries) << "a copy of the defaults";
        EXPECT_EQ(call.flags, 0u);
        EXPECT_EQ(call.path, plate.epsPath);
    }
    if (c.converted) {
        ASSERT_EQ(host.saves().size(), 1u);
        // Compared as a whole, so an extra save flag would fail the test as surely as a missing
        // one.
        EXPECT_EQ(host.saves()[0].flags, PDSaveFull | PDSaveLinearized);
        EXPECT_EQ(host.saves()[0].path, plate.pdfPath);
        EXPECT_EQ(testsupport::ReadFile(std::filesystem::path(plate.pdfPath)), SimulatedHost::PdfContent(0, "Cyan"));
    }
    // A document exists only after a successful conversion, and then it must be closed exactly
    // once.
    EXPECT_EQ(host.convertedDocumentsClosed(), c.converted ? 1u : 0u);
    ExpectEverythingReleased();
}

// Puts a mark in the default settings, so the settings seen in the conversion call show whose
// defaults were taken.
SimulatedConverter Marked(std::string uniqueID, std::string mark)
{
    SimulatedConverter converter = Converter(std::move(uniqueID));
    converter.defaultEntries = {{"Which", std::move(mark)}};
    return converter;
}

// After the name come the converters, the number of enumerations, whether creating a cabinet
// fails, the index of the converter used and the result. Where no usable converter or settings
// exist, the index is empty and no conversion is called. In FirstMatchIsUsed, entry 0 differs in
// case and is passed over, entry 1 is taken and entry 2 is ignored. With the list doubled, index 1
// still comes first, ahead of its repetition.
INSTANTIATE_TEST_SUITE_P(
    Converters, ConverterCaseTest,
    testing::Values(
        ConverterCase{"HostDefaults", simhost::DefaultConverters(), 1, false, 1, true},
        ConverterCase{"NotCollected", simhost::DefaultConverters(), 0, false, std::nullopt, false},
        ConverterCase{"NoConverters", {}, 1, false, std::nullopt, false},
        ConverterCase{"OnlyOtherConverters",
                      {Converter("com.adobe.acrobat.jpeg"), Converter("com.adobe.acrobat.ps2")},
                      1,
                      false,
                      std::nullopt,
                      false},
        ConverterCase{"IdentifierDifferingInCase", {Converter("com.adobe.acrobat.PS")}, 1, false, std::nullopt, false},
        ConverterCase{"NoDefaultSettings",
                      {Converter("com.adobe.acrobat.ps", Defaults::NoProcedure)},
                      1,
                      false,
                      std::nullopt,
                      false},
        ConverterCase{"DefaultSettingsGiveNoCabinet",
                      {Converter("com.adobe.acrobat.ps", Defaults::NoCabinet)},
                      1,
                      false,
                      std::nullopt,
                      false},
        ConverterCase{"HostGivesNoCabinet", {Converter("com.adobe.acrobat.ps")}, 1, true, std::nullopt, false},
        ConverterCase{"ConversionFails",
                      {Converter("com.adobe.acrobat.ps", Defaults::Cabinet, kAVConversionFailed)},
                      1,
                      false,
                      0,
                      false},
        ConverterCase{"ConversionCancelled",
                      {Converter("com.adobe.acrobat.ps", Defaults::Cabinet, kAVConversionCancelled)},
                      1,
                      false,
                      0,
                      false},
        ConverterCase{"FirstMatchIsUsed",
                      {Marked("com.adobe.acrobat.PS", "case"), Marked("com.adobe.acrobat.ps", "first"),
                       Marked("com.adobe.acrobat.ps", "second")},
                      1,
                      false,
                      1,
                      true},
        ConverterCase{"ListDoubledByTwoEnumerations", simhost::DefaultConverters(), 2, false, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Plates -----------------------------------------------------------------------

TEST_F(ConversionTest, ListWithoutSelectedPlatesNeedsNoHostCallAndNoFile)
{
    job.CollectConverters();
    // Cleared after collecting, so that the count below covers the conversion alone.
    host.core().ClearCallLog();
    EXPECT_TRUE(job.ConvertSelected({}));
    // Neither plate has an intermediate file. The result is still true, so the selection has to be
    // looked at before the file.
    EXPECT_TRUE(job.ConvertSelected({Plate("Cyan", false, false), Plate("Black", false, false)}));
    EXPECT_EQ(host.core().callCount(), 0u);
}

TEST_F(ConversionTest, MissingIntermediateFileFailsThePlateWithoutAHostCall)
{
    job.CollectConverters();
    host.core().ClearCallLog();
    // The file is checked before anything is asked of the host, so this way out has nothing to
    // give back.
    EXPECT_FALSE(job.ConvertSelected({Plate("Cyan", true, false)}));
    EXPECT_EQ(host.core().callCount(), 0u);
}

TEST_F(ConversionTest, StopsAtTheFirstSelectedPlateThatFails)
{
    job.CollectConverters();
    // Cyan converts, Gold is not selected and is passed over, Magenta fails for want of its file,
    // and Black is not reached although its file is there.
    const std::vector<PlateFile> plates{Plate("Cyan"), Plate("Gold", false), Plate("Magenta", true, false),
                                        Plate("Black")};
    EXPECT_FALSE(job.ConvertSelected(plates));
    // A later failure does not undo earlier plates: the PDF already saved stays on disk.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(plates[0].pdfPath)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(plates[1].pdfPath)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(plates[3].pdfPath)));
    EXPECT_EQ(host.conversions().size(), 1u) << "the plate after the failure is not tried";
    ExpectEverythingReleased();
}

// The host's order: the path, then the defaults and the settings are given
// back after the conversion; the document is closed after its save.
TEST_F(ConversionTest, ReleasesInTheHostsOrder)
{
    job.CollectConverters();
    host.core().ClearCallLog();
    ASSERT_TRUE(job.ConvertPlateFile(Plate("Cyan")));

    std::vector<std::string> operations;
    // Atom lookups are left out: an atom is not given back, so it has no place in the order of
    // releases.
    for (const hostcore::HostCall& call : host.core().calls())
        if (call.operation != "ASAtomFromString")
            operations.push_back(call.operation);
    // The three calls that make one host path. They occur twice, first for the intermediate file
    // that is converted and then for the PDF that is saved.
    const std::vector<std::string> hostPath{"ASTextFromUnicode", "ASGetDefaultFileSysForPath",
                                            "ASFileSysCreatePathName"};
    // The settings are a new cabinet filled from the defaults, so two cabinets are open during the
    // conversion. Their two ASCabinetDestroy calls look alike in this list; ConversionReleaseTest
    // tells which one goes first.
    std::vector<std::string> expected{"defaultSettings", "ASCabinetNew", "ASCabinetCopy"};
    expected.insert(expected.end(), hostPath.begin(), hostPath.end());
    for (const char* operation : {"AVConversionConvertToPDFWithHandler", "ASTextDestroy", "ASFileSysReleasePath",
                                  "ASCabinetDestroy", "ASCabinetDestroy"})
        expected.push_back(operation);
    expected.insert(expected.end(), hostPath.begin(), hostPath.end());
    for (const char* operation : {"PDDocSave", "ASTextDestroy", "ASFileSysReleasePath", "PDDocClose"})
        expected.push_back(operation);
    EXPECT_EQ(operations, expected);
    ExpectEverythingReleased();
}

struct ConversionReleaseCase {
    const char* name;
    // The error is raised at the first call of this operation; null lets every call through.
    const char* failing;  // the host call that raises an error, or none
    AVConversionStatus status;
    // Each entry names the releasing call, the call that made the object, and which of those calls
    // it was, counted from 1.
    std::vector<testsupport::Release> expected;
};

void PrintTo(const ConversionReleaseCase& c, std::ostream* out) { *out << c.name; }

class ConversionReleaseTest : public ConversionTest, public testing::WithParamInterface<ConversionReleaseCase> { };

// The conversion gives back the host path (its text, then its path name),
// the defaults and then the settings, on every way out; the save gives back
// its own host path, and the document is closed last.
TEST_P(ConversionReleaseTest, GivesBackThePathTheDefaultsThenTheSettings)
{
    const ConversionReleaseCase& c = GetParam();
    host.SetConverters({Converter("com.adobe.acrobat.ps", Defaults::Cabinet, c.status)});
    job.CollectConverters();
    const PlateFile plate = Plate("Cyan");
    host.core().ClearCallLog();
    // Armed only after the converters are collected, so that the error strikes in the conversion
    // and not during the set-up.
    if (c.failing != nullptr)
        host.core().FailAt(c.failing, 1);

    // The frame catches the raised host error, which would otherwise leave the test before its
    // checks. Both results are ignored because the releases are what is compared.
    host::RunInExceptionFrame([&] { job.ConvertPlateFile(plate); });

    EXPECT_EQ(testsupport::Releases(host.core().calls()), c.expected);
    ExpectEverythingReleased();
}

// The full set for a conversion that got as far as the host's conversion call, whether that call
// succeeds, reports failure or raises an error.
const std::vector<testsupport::Release> kConversionReleases{
    {"ASTextDestroy", "ASTextFromUnicode", 1},
    {"ASFileSysReleasePath", "ASFileSysCreatePathName", 1},
    {"ASCabinetDestroy", "defaultSettings", 1},
    {"ASCabinetDestroy", "ASCabinetNew", 1},
};

// Takes the list by value, so the shared constant stays as it is. The number 2 marks the second
// path, made for the save; the document comes from the conversion call and is closed last.
std::vector<testsupport::Release> WithTheSaveAndClose(std::vector<testsupport::Release> releases)
{
    releases.push_back({"ASTextDestroy", "ASTextFromUnicode", 2});
    releases.push_back({"ASFileSysReleasePath", "ASFileSysCreatePathName", 2});
    releases.push_back({"PDDocClose", "AVConversionConvertToPDFWithHandler", 1});
    return releases;
}

// The earlier the error, the shorter the list. If ASCabinetNew fails, only the defaults are held;
// if ASFileSysCreatePathName fails, the text and both cabinets are held but no path name. A failed
// conversion yields no document, so there is no close, while a failed save gives back the same as
// a successful one.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConversionReleaseTest,
    testing::Values(ConversionReleaseCase{"Converted", nullptr, kAVConversionSuccess,
                                          WithTheSaveAndClose(kConversionReleases)},
                    ConversionReleaseCase{"ConversionFails", nullptr, kAVConversionFailed, kConversionReleases},
                    ConversionReleaseCase{"HostErrorInTheConversion", "AVConversionConvertToPDFWithHandler",
                                          kAVConversionSuccess, kConversionReleases},
                    ConversionReleaseCase{"HostErrorMakingThePathName",
                                          "ASFileSysCreatePathName",
                                          kAVConversionSuccess,
                                          {{"ASTextDestroy", "ASTextFromUnicode", 1},
                                           {"ASCabinetDestroy", "defaultSettings", 1},
                                           {"ASCabinetDestroy", "ASCabinetNew", 1}}},
                    ConversionReleaseCase{"HostErrorMakingTheSettings",
                                          "ASCabinetNew",
                                          kAVConversionSuccess,
                                          {{"ASCabinetDestroy", "defaultSettings", 1}}},
                    ConversionReleaseCase{"HostErrorInTheSave", "PDDocSave", kAVConversionSuccess,
                                          WithTheSaveAndClose(kConversionReleases)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConversionTest, SaveEndedByAHostErrorStillClosesTheDocument)
{
    job.CollectConverters();
    host.core().FailAt("PDDocSave", 1, hostcore::kErrorDiskFull);
    const PlateFile plate = Plate("Cyan");

    // The host's error code must come out unchanged after the clean-up: the document is closed on
    // the way, but the error is not swallowed.
    EXPECT_EQ(host::RunInExceptionFrame([&] { job.ConvertPlateFile(plate); }),
              std::optional<ASErrorCode>(hostcore::kErrorDiskFull));
    EXPECT_EQ(host.convertedDocumentsClosed(), 1u);
    // A failed save must not leave a PDF behind that could pass for a finished plate.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(plate.pdfPath)));
    ExpectEverythingReleased();
}

}  // namespace
