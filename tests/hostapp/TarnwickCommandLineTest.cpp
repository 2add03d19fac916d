// The tarnwick command line as GNU programs read theirs: long options with
// "=" or a separate value, abbreviations, short options, "--", --version,
// and a usage error as one line and a pointer to --help.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>

#include "realhost/HostSettings.h"
#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempFolder;

// Starts the program with many forms of command line and checks the exit status, the exact text of
// both streams and the names of the plates written. The later tests hold the text of --help
// against the README and the manual page, by collecting paths, keys and options from them with
// regular expressions. Such a collection passes unnoticed when it finds nothing, so these tests
// also ask for known entries or a least count.
class TarnwickCommandLineTest : public ::testing::Test {
protected:
    TempFolder home;
    // Kept apart from `home`, so that a listing shows plates and not the documents or other files
    // of the test.
    TempFolder output;
};

TEST_F(TarnwickCommandLineTest, TakesOptionsTheWayGetoptLongDoes)
{
    // A name that starts with a hyphen would be read as options; the last case puts it after "--",
    // where it is a document.
    std::filesystem::copy_file(kSample, home.path() / "-flyer.pdf");
    const std::string sample = Quoted(kSample);
    const std::string out = Quoted(output.path());
    struct Case {
        std::string arguments;
        std::vector<std::string> files;
    };
    // Between them the cases cover "=" and a separate value, a short option with its value
    // attached, shortened names, options ahead of the command and "--". Wick Green gives one file
    // because the sample has that plate on its second page alone. The shortened --res repeats the
    // --resolution given to each run, which is allowed.
    const std::vector<Case> cases = {
        {"separate " + sample + " --plates=Cyan --out=" + out, {"Flyer_0001_Cyan.pdf", "Flyer_0002_Cyan.pdf"}},
        {"separate " + sample + " --plates 'Wick Green' -o " + out, {"Flyer_0002_Wick Green.pdf"}},
        {"separate " + sample + " --plates Black -o" + out, {"Flyer_0001_Black.pdf", "Flyer_0002_Black.pdf"}},
        {"--pla Yellow --ou " + out + " --res 36 separate " + sample,
         {"Flyer_0001_Yellow.pdf", "Flyer_0002_Yellow.pdf"}},
        {"separate -o " + out + " --plates Magenta -- -flyer.pdf",
         {"-flyer_0001_Magenta.pdf", "-flyer_0002_Magenta.pdf"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.arguments);
        // This removes the folder itself along with the plates in it, so it has to be made again
        // before the run.
        std::filesystem::remove_all(output.path());
        std::filesystem::create_directory(output.path());
        // These two options stand before the command word in each case, so their place there is
        // tested throughout.
        const Outcome outcome = Tarnwick("--resolution=36 -q " + testCase.arguments, home);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, "");  // -q
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(ListFiles(output.path()), testCase.files);
    }
}

TEST_F(TarnwickCommandLineTest, AUsageErrorIsOneLineAndThePointerToHelp)
{
    const std::string sample = Quoted(kSample);
    // Each pair is a command line and the problem it must report, without the program's name. The
    // numbers lie just outside their ranges: 5081 is one above the greatest resolution, 0 one
    // below the least number of jobs. a.pdf and b.pdf do not exist in this test, so the refusal
    // has to come from their count before either is opened.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--colour", "unrecognized option '--colour'"},
        {"separate " + sample + " -x", "invalid option -- 'x'"},
        {"separate " + sample + " --out", "option '--out' requires an argument"},
        {"separate " + sample + " -o", "option requires an argument -- 'o'"},
        {"separate " + sample + " --p Cyan", "option '--p' is ambiguous; possibilities: '--plates' '--pages' "
                                             "'--page-range' '--password-file' '--proof'"},
        {"--quiet -zq separate " + sample, "invalid option -- 'z'"},  // a letter after a long option
        {"separate " + sample + " --gui=yes", "option '--gui' doesn't allow an argument"},
        {"inks " + sample + " --plates Cyan", "--plates is an option of 'separate', not of 'inks'"},
        {"separate " + sample + " --json", "--json is an option of 'inks', not of 'separate'"},
        {"separate " + sample + " --render pictures", "--render takes vector, raster or auto"},
        {"separate " + sample + " --resolution 5081", "--resolution takes whole dots per inch from 36 to 5080"},
        {"separate " + sample + " --jobs 0", "--jobs takes a whole number of pages from 1 to 9999"},
        {"separate", "separate needs a PDF document"},
        {"inks a.pdf b.pdf", "more than one document given ('a.pdf', 'b.pdf'): inks takes one; separate takes several"},
        {"colour " + sample, "unknown command 'colour'"},
        {"", "no command given"},
    };
    for (const auto& [arguments, problem] : cases) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = Tarnwick(arguments, home);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        // Comparing the whole text means that a second message, or a missing pointer to --help,
        // fails the case.
        EXPECT_EQ(outcome.err, "tarnwick: " + problem + "\nTry 'tarnwick --help' for more information.\n");
    }
}

TEST_F(TarnwickCommandLineTest, TakesPlatesetterResolutions)
{
    // A small page: its plates have the resolution's pixels, few of them.
    testsupport::SmallPdfPage page;
    // In points, 72 to the inch; the pixel counts below follow from this size.
    page.width = 20;
    page.height = 10;
    // Sets a fill of pure black in CMYK and paints the left half of the page, so there is a Black
    // plate to write.
    page.content = "0 0 0 1 k 0 0 10 10 re f";
    const std::filesystem::path document = home.path() / "Small.pdf";
    // The stream is a temporary that closes at the end of this statement, so the document is
    // complete on disk before the program reads it.
    std::ofstream(document, std::ios::binary) << testsupport::SmallPdf({page});
    // The pixels are size times resolution over 72, rounded up. At 2540 dpi 20 points give 705.6,
    // so 706, and 10 give 352.8, so 353; at 5080 they give 1411.1, so 1412, and 705.6, so 706. The
    // three spaces are the column spacing of pdfimages.
    for (const auto& [resolution, pixels] : {std::pair{"2540", "706   353"}, std::pair{"5080", "1412   706"}}) {
        SCOPED_TRACE(resolution);
        // Raster plates are asked for because their image has a pixel size to read. Both
        // resolutions write the same file name, so the listing has to be taken before the next
        // run.
        const Outcome outcome = Tarnwick("separate " + Quoted(document) + " --render raster --plates Black -q -o " +
                                             Quoted(output.path()) + " --resolution " + resolution,
                                         home);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string images = Said("pdfimages -list " + Quoted(output.path() / "Small_0001_Black.pdf"));
        EXPECT_NE(images.find(pixels), std::string::npos) << images;
    }
}

TEST_F(TarnwickCommandLineTest, VersionAndHelpGoToStandardOutput)
{
    const Outcome version = Tarnwick("--version", home);
    EXPECT_EQ(version.status, 0);
    // regex_match must cover the whole output, so anything before or after the one version line
    // fails.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("tarnwick [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    EXPECT_EQ(version.err, "");

    // The last form has no document, which is a usage error for a bare `separate`; asking for help
    // comes before that check.
    for (const char* arguments : {"--help", "-h", "help", "separate --help"}) {
        const Outcome help = Tarnwick(arguments, home);
        EXPECT_EQ(help.status, 0) << arguments;
        EXPECT_TRUE(help.out.starts_with("Usage:\n")) << arguments;
        EXPECT_EQ(help.err, "") << arguments;
    }
}

TEST_F(TarnwickCommandLineTest, HelpNamesTheSettingsPathsAndKeysOfTheReadme)
{
    const std::string help = Tarnwick("--help", home).out;
    const std::string readme = ReadFile(TARNWICK_README);
    ASSERT_FALSE(readme.empty());
    // Finds a variable with any path behind it, or a path under ~/. The second form must end in a
    // letter or underscore, so the full stop of a sentence after ~/.config/tarnwick/host.conf is
    // left out.
    const std::regex pathPattern(R"((\$[A-Z_]+(/[A-Za-z_.]+)*|~/[A-Za-z_./]+[A-Za-z_]))");
    std::set<std::string> paths;
    // The iterator refers to the text and the pattern without copying them, so both must be named
    // objects that outlive the loop. A default-constructed iterator marks the end.
    for (auto match = std::sregex_iterator(help.begin(), help.end(), pathPattern); match != std::sregex_iterator();
         ++match)
        paths.insert(match->str());
    // These three show that the pattern still finds paths; with an empty set the loop below would
    // pass without checking anything.
    EXPECT_TRUE(paths.contains("$TARNWICK_HOST_SETTINGS"));
    EXPECT_TRUE(paths.contains("$XDG_CONFIG_HOME/tarnwick/host.conf"));
    EXPECT_TRUE(paths.contains("~/.config/tarnwick/host.conf"));
    for (const std::string& path : paths)
        EXPECT_NE(readme.find(path), std::string::npos) << path << " is in --help but not in the README";

    // Every key of the README's table of host settings is named in --help.
    const std::regex keyPattern(R"(\n\| `([a-z0-9.<>-]+)` \|)");
    int keys = 0;
    // Group 1 is the key without its backquotes: a row that begins | `memory-limit` | gives
    // memory-limit. A match ends at the second bar, which leaves the newline before the next row
    // to be matched in turn.
    for (auto match = std::sregex_iterator(readme.begin(), readme.end(), keyPattern); match != std::sregex_iterator();
         ++match, ++keys)
        EXPECT_NE(help.find((*match)[1].str()), std::string::npos) << (*match)[1] << " is not in --help";
    // If the table changed its form, the loop would find no rows and pass, so a least number is
    // required.
    EXPECT_GE(keys, 4);
}

// The manual page and --help name the same options, exit statuses and
// resolutions: the one cannot change without the other.
TEST_F(TarnwickCommandLineTest, TheManualPageAndHelpAgree)
{
    const std::string help = Tarnwick("--help", home).out;
    std::string manual = ReadFile(TARNWICK_MANUAL);
    ASSERT_FALSE(manual.empty());
    // roff writes a hyphen of an option as "\-".
    manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
    // The last character must be a letter, so a hyphen after a name is not taken along, and a bare
    // "--" is no option. It relies on the replacement above, without which the manual's options
    // would not match.
    const std::regex optionPattern(R"(--[a-z][a-z-]*[a-z])");
    auto optionsOf = [&](const std::string& text) {
        std::set<std::string> options;
        for (auto match = std::sregex_iterator(text.begin(), text.end(), optionPattern);
             match != std::sregex_iterator(); ++match)
            options.insert(match->str());
        return options;
    };
    // The manual's examples of abbreviations ("--res") aside.
    std::set<std::string> manualOptions = optionsOf(manual);
    const std::set<std::string> helpOptions = optionsOf(help);
    // Drops a name that --help lacks if it begins one that --help has, as --res begins
    // --resolution. A misspelt or outdated option that begins none stays in the set and fails the
    // comparison.
    std::erase_if(manualOptions, [&](const std::string& option) {
        return !helpOptions.contains(option) &&
               std::any_of(helpOptions.begin(), helpOptions.end(),
                           [&](const std::string& full) { return full.starts_with(option); });
    });
    // Equal sets work both ways: an option missing from either text is shown.
    EXPECT_EQ(manualOptions, helpOptions);
    // Two empty sets would be equal too, so a least count proves that options were found.
    EXPECT_GE(optionsOf(help).size(), 12u);
    // The numbers are the exit statuses after a signal, 128 plus its number: 130 for SIGINT, 143
    // for SIGTERM and 129 for SIGHUP.
    for (const char* name :
         {"TARNWICK_HOST_SETTINGS", "TARNWICK_PASSWORD", "TARNWICK_ANSI_CODEPAGE", "130", "143", "129"})
        EXPECT_NE(manual.find(name), std::string::npos) << name;
    // A lone digit would be found almost anywhere, so the search asks for the roff line that sets
    // it in bold by itself.
    for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n"})
        EXPECT_NE(manual.find(status), std::string::npos) << status;
    // Built from the host's own limits, so changing one of them fails this test until both texts
    // follow. The manual writes the range with "to", --help with a hyphen.
    const std::string range = std::to_string(realhost::HostSettings::kMinimumResolution) + " to " +
                              std::to_string(realhost::HostSettings::kMaximumResolution);
    EXPECT_NE(manual.find(range), std::string::npos) << range;
    EXPECT_NE(help.find(std::to_string(realhost::HostSettings::kMinimumResolution) + "-" +
                        std::to_string(realhost::HostSettings::kMaximumResolution)),
              std::string::npos);
}

}  // namespace
