// The ink manager of the host settings, as a user meets it: ink-alias puts
// the paint of one spelling of a spot on the plate of another, or of a
// process ink, in raster and vector plates alike; `inks`, the report and the
// plate prompt know the merged ink once; a mapping that cannot be taken is
// one line and exit status 2. spot-to-process is held to tiffsep by the
// differential suite (spot_to_process).

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ReadFile;
using testsupport::SmallPdf;
using testsupport::SmallPdfPage;
using testsupport::TempFolder;

class InkManagerTest : public ::testing::Test {
protected:
    TempFolder home;
    TempFolder output;

    // Two spellings of one spot, each a 30 pt square on a 100 pt page
    // (9 % of it), the second at half tint; and a third spot as a 20 pt
    // square (4 %).
    std::filesystem::path TwoSpellings() const
    {
        SmallPdfPage page;
        page.content = "/S0 cs 1 scn 10 10 30 30 re f /S1 cs 0.5 scn 50 50 30 30 re f /S2 cs 1 scn 10 60 20 20 re f";
        page.spotInks = {"TARN#20RED", "Tarn#20Red", "Key#20Black"};
        return home.Write("Spellings.pdf", SmallPdf({page}));
    }

    Outcome Run(const std::string& arguments, const std::string& settings) const
    {
        const std::filesystem::path file = home.Write("host.conf", settings);
        return Tarnwick(arguments, home, "TARNWICK_HOST_SETTINGS=" + Quoted(file));
    }
};

// The report's coverage of each plate of page 1, by plate.
std::map<std::string, double> CoverageByPlate(const std::string& report)
{
    std::map<std::string, double> coverage;
    const nlohmann::json json = nlohmann::json::parse(report, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << report;
    if (json.is_discarded())
        return coverage;
    for (const nlohmann::json& file : json["files"])
        if (file["page"] == 1)
            coverage[file["plate"].get<std::string>()] = file["coverage"].get<double>();
    return coverage;
}

TEST_F(InkManagerTest, AnAliasPutsBothSpellingsOnOnePlateInEveryMode)
{
    const std::filesystem::path document = TwoSpellings();
    const std::string settings = "ink-alias = TARN RED -> Tarn Red\nink-alias = Key Black -> Black\n";
    for (const char* mode : {"raster", "auto"}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path folder = output.path() / mode;
        std::filesystem::create_directories(folder);
        const Outcome outcome = Run("separate " + Quoted(document) + " --out " + Quoted(folder) + " --render " + mode +
                                        " --resolution 72 --report - -q",
                                    settings);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::map<std::string, double> coverage = CoverageByPlate(outcome.out);
        // One plate for the two spellings, holding the full square and the half-tint one.
        EXPECT_EQ(coverage.count("TARN RED"), 0u);
        EXPECT_EQ(coverage.count("Key Black"), 0u);
        ASSERT_EQ(coverage.count("Tarn Red"), 1u);
        EXPECT_NEAR(coverage.at("Tarn Red"), 9 + 4.5, 0.2);
        // The alias to a process ink: its square on the Black plate, nothing else there.
        EXPECT_NEAR(coverage.at("Black"), 4, 0.1);
        EXPECT_NEAR(coverage.at("Cyan"), 0, 0.01);
        EXPECT_EQ(nlohmann::json::parse(outcome.out)["inkMapping"],
                  nlohmann::json::parse(R"({"aliases": [{"ink": "TARN RED", "plate": "Tarn Red"},
                                                        {"ink": "Key Black", "plate": "Black"}]})"));
        EXPECT_FALSE(std::filesystem::exists(folder / "Spellings_0001_TARN RED.pdf"));
        EXPECT_TRUE(std::filesystem::exists(folder / "Spellings_0001_Tarn Red.pdf"));
    }
}

TEST_F(InkManagerTest, InksShowTheMergedInkOnceWithItsAliases)
{
    const std::filesystem::path document = TwoSpellings();
    const std::string settings = "ink-alias = TARN RED -> Tarn Red\nink-alias = Key Black -> Black\n";
    const Outcome text = Run("inks " + Quoted(document) + " --pages", settings);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Cyan      process  C100 M  0 Y  0 K  0  #00aeef\n"
                        "Magenta   process  C  0 M100 Y  0 K  0  #ec008c\n"
                        "Yellow    process  C  0 M  0 Y100 K  0  #fff200\n"
                        "Black     process  C  0 M  0 Y  0 K100  #231f20\n"
                        "Tarn Red  spot     C  0 M 30 Y100 K  0  #fdb913\n"
                        "ink-alias: Key Black on the plate of Black\n"
                        "ink-alias: TARN RED on the plate of Tarn Red\n"
                        "page 1: Cyan, Magenta, Yellow, Black, Tarn Red\n"
                        "page 1 blank: Cyan, Magenta, Yellow\n");
    const Outcome json = Run("inks " + Quoted(document) + " --json", settings);
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json listing = nlohmann::json::parse(json.out);
    EXPECT_EQ(listing["plates"], nlohmann::json::parse(R"(["Cyan", "Magenta", "Yellow", "Black", "Tarn Red"])"));
    EXPECT_EQ(listing["inks"][4]["aliases"], nlohmann::json::parse(R"(["TARN RED"])"));
    EXPECT_EQ(listing["inks"][3]["aliases"], nlohmann::json::parse(R"(["Key Black"])"));
    EXPECT_FALSE(listing.contains("inProcess"));

    // The plates the plug-in is offered hold the merged ink alone.
    const Outcome chosen =
        Run("separate " + Quoted(document) + " --plates 'TARN RED' --out " + Quoted(output.path()), settings);
    EXPECT_EQ(chosen.status, 2);
    EXPECT_EQ(chosen.err, "tarnwick: the document has no plate named 'TARN RED'; did you mean Tarn Red?\n");
}

TEST_F(InkManagerTest, ANamedSpotGoesOnTheProcessPlatesThroughItsAlternateAndTheOthersKeepTheirs)
{
    const std::filesystem::path document = TwoSpellings();
    const std::string settings = "spot-to-process = Key Black\n";
    for (const char* mode : {"raster", "auto"}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path folder = output.path() / mode;
        std::filesystem::create_directories(folder);
        const Outcome outcome = Run("separate " + Quoted(document) + " --out " + Quoted(folder) + " --render " + mode +
                                        " --resolution 72 --report - -q",
                                    settings);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::map<std::string, double> coverage = CoverageByPlate(outcome.out);
        EXPECT_EQ(coverage.count("Key Black"), 0u);
        // Its alternate, C0 M30 Y100 K0, over 4 % of the page.
        EXPECT_NEAR(coverage.at("Magenta"), 1.2, 0.1);
        EXPECT_NEAR(coverage.at("Yellow"), 4, 0.1);
        EXPECT_NEAR(coverage.at("Tarn Red"), 4.5, 0.1);
        EXPECT_NEAR(coverage.at("TARN RED"), 9, 0.1);
        EXPECT_EQ(nlohmann::json::parse(outcome.out)["inkMapping"],
                  nlohmann::json::parse(R"({"spotToProcess": ["Key Black"]})"));
    }
    const Outcome text = Run("inks " + Quoted(document), settings);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\nspot-to-process: Key Black on the process plates as C  0 M 30 Y100 K  0  #fdb913\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("Key Black  spot"), std::string::npos) << text.out;
    const nlohmann::json listing = nlohmann::json::parse(Run("inks " + Quoted(document) + " --json", settings).out);
    EXPECT_EQ(listing["inProcess"],
              nlohmann::json::parse(R"([{"name": "Key Black", "cmyk": [0, 0.3, 1, 0], "srgb": "#fdb913"}])"));
}

TEST_F(InkManagerTest, AMappingThatCannotBeTakenIsOneLineAndExitStatusTwo)
{
    const std::filesystem::path document = TwoSpellings();
    const std::pair<const char*, const char*> cases[] = {
        {"ink-alias = TARN RED -> Tarn Red\nink-alias = Tarn Red -> TARN RED\n",
         "line 2: ink-alias: Tarn Red -> TARN RED makes a cycle: Tarn Red -> TARN RED -> Tarn Red"},
        {"ink-alias = TARN RED ->\n", "line 1: ink-alias takes NAME -> NAME, such as TARN RED -> Tarn Red"},
        {"ink-alias = Tarn Red -> Tarn Red\n", "line 1: ink-alias: Tarn Red -> Tarn Red names one ink twice"},
        {"spot-to-process = Cyan\n", "line 1: spot-to-process: Cyan is no spot"},
    };
    for (const auto& [settings, problem] : cases) {
        SCOPED_TRACE(settings);
        const Outcome outcome =
            Run("separate " + Quoted(document) + " --out " + Quoted(output.path()) + " --plates Black", settings);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find(problem), std::string::npos) << outcome.err;
        EXPECT_TRUE(std::filesystem::is_empty(output.path()));
    }
}

}  // namespace
