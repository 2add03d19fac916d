// The real host on the sample flyer, through the host tables: the inks of
// each page, the separations as EPS plates, their conversion to linearized
// PDF files, and that each plate carries its own ink's artwork and nothing
// of the others.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"
#include "realhost/RealHost.h"
#include "tests/realhost/HostTableDriver.h"
#include "tests/realhost/ToolOutput.h"
#include "tests/support/TempFolder.h"

namespace {

using realhost::HostSettings;
using realhost::RealHost;
using realhosttest::OutputOf;
using realhosttest::Plate;
using realhosttest::Quoted;
using testsupport::ReadFile;
using testsupport::TempFolder;

const std::filesystem::path kSample = TARNWICK_SAMPLE;
const std::filesystem::path kSampleScript = TARNWICK_SAMPLE_SCRIPT;
// The sample's page size in points; the height also turns positions measured from the bottom into
// rows counted from the top.
constexpr double kPageWidth = 420;
constexpr double kPageHeight = 595;

// Where the sample paints which inks alone (points from the bottom left), as
// scripts/make-sample.py lists them.
struct InkRegion {
    // Counts from 1, while the host's calls count from 0.
    int page;
    double x, y, width, height;
    // The inks that must show here; the plates of the page's other inks must be blank in the same
    // place.
    std::vector<std::string> inks;
};
// A region with two inks, such as Yellow with Tarn Orange, must show on both plates: neither ink
// may knock the other out.
const std::vector<InkRegion> kRegions = {
    {1, 30, 470, 110, 90, {"Cyan"}},        {1, 155, 470, 110, 90, {"Magenta"}},
    {1, 280, 470, 110, 90, {"Yellow"}},     {1, 230, 260, 160, 100, {"Tarn Orange"}},
    {1, 240, 130, 60, 80, {"Yellow"}},      {1, 320, 150, 50, 40, {"Yellow", "Tarn Orange"}},
    {2, 30, 400, 170, 150, {"Wick Green"}}, {2, 220, 400, 170, 150, {"Wick Green", "Black"}},
    {2, 30, 60, 360, 30, {"Cyan"}},
};

// Discards the command's output and returns the raw status of std::system, which callers compare
// with 0 and nothing else.
int RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A gray rendering of a PDF page by poppler, which shares no code with the host.
struct GrayImage {
    int width = 0;
    int height = 0;
    // One byte per pixel, row by row from the top left; 0 is black and 255 is white.
    std::vector<unsigned char> pixels;

    // Takes points from the bottom left, as the regions do. At 36 dots per inch the point (85,
    // 515) is column 42 and row (595 - 515) / 2 = 40. A position outside the image throws from
    // at().
    unsigned char AtPoint(double x, double y, double dotsPerInch) const
    {
        const int column = static_cast<int>(x * dotsPerInch / 72.0);
        const int row = static_cast<int>((kPageHeight - y) * dotsPerInch / 72.0);
        return pixels.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(column));
    }
};

GrayImage RenderGray(const std::filesystem::path& pdf, int dotsPerInch, const TempFolder& folder)
{
    const std::filesystem::path prefix = folder.path() / "render";
    const std::filesystem::path pgm = folder.path() / "render.pgm";
    // An earlier picture of the same name must go first, or a run that wrote nothing could be
    // judged by the plate before it.
    std::filesystem::remove(pgm);
    // pdftoppm adds the .pgm ending to the prefix itself. On failure the result is an image of
    // width 0, which callers catch by asserting on the size or the pixels.
    if (RunQuietly("pdftoppm -gray -singlefile -r " + std::to_string(dotsPerInch) + " " + Quoted(pdf) + " " +
                   Quoted(prefix)) != 0)
        return {};
    std::istringstream in(ReadFile(pgm));
    std::string magic;
    int maximum = 0;
    GrayImage image;
    in >> magic >> image.width >> image.height >> maximum;
    // Exactly one whitespace character separates the header from the pixels. Skipping more could
    // swallow pixels whose value happens to be that of a space.
    in.get();
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    return image;
}

// Returns the first line that begins with `key`, or an empty string. Because the match is at the
// line's start, "%%BoundingBox:" does not find the "%%HiResBoundingBox:" line.
std::string HeaderLine(const std::string& eps, const std::string& key)
{
    std::istringstream lines(eps);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key, 0) == 0)
            return line;
    return {};
}

class RealHostTest : public ::testing::Test {
protected:
    RealHostTest() : host(TestSettings())
    {
        // The helpers in realhosttest work through the process-wide tables, so these must be
        // filled before a test uses one.
        host::AcquireHostTables(host.core().coreTable());
        host.LoadWorkingProfile();
    }
    // Emptied while `host` still exists, because members are destroyed after this body has run.
    ~RealHostTest() override { host::Tables() = {}; }

    static HostSettings TestSettings()
    {
        HostSettings settings;
        // The plate sizes checked below follow from this: 420 x 100 / 72 = 583.3 and 595 x 100 /
        // 72 = 826.4, rounded up to 584 x 827 pixels.
        settings.resolution = 100;
        settings.language = realhost::MessageLanguage::English;
        return settings;
    }

    // One plate per ink in the given order, named like "page2_Wick Green.eps". The space from the
    // ink's name is why paths are quoted in commands.
    std::vector<Plate> PlatesOf(int pageNumber, const std::vector<std::string>& inks) const
    {
        std::vector<Plate> plates;
        for (const std::string& ink : inks)
            plates.push_back({ink, folder.path() / ("page" + std::to_string(pageNumber) + "_" + ink + ".eps")});
        return plates;
    }

    PDDoc OpenSample() { return host.OpenDocument(platform::FromUtf8(kSample.string())); }

    RealHost host;
    TempFolder folder;
};

TEST_F(RealHostTest, ReportsProcessInksThenEachPagesSpotColorants)
{
    PDDoc document = OpenSample();
    ASSERT_EQ(host::PDModel().PDDocGetNumPages(document), 2);
    // The four process inks come first in a fixed order, and the page's spot inks follow. The
    // index 0 is the sample's page 1.
    EXPECT_EQ(realhosttest::PageInks(document, 0),
              (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Tarn Orange"}));
    // DeviceN colorants count once; "All" of the registration marks never.
    EXPECT_EQ(realhosttest::PageInks(document, 1),
              (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Wick Green", "Tarn Orange"}));
    // Asking twice must give the same list, so one listing may leave nothing behind that changes
    // the next.
    EXPECT_EQ(realhosttest::PageInks(document, 1), realhosttest::PageInks(document, 1));
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

TEST_F(RealHostTest, PagesOutsideTheSelectionListNoInks)
{
    PDDoc document = OpenSample();
    // The selection holds indexes from 0, so this picks the sample's second page and leaves out
    // the first.
    host.SelectPages(document, {1});
    EXPECT_EQ(host::PDModel().PDDocGetNumPages(document), 2);  // the document's own pages, still
    EXPECT_EQ(realhosttest::PageInks(document, 0), std::vector<std::string>{});
    EXPECT_EQ(realhosttest::PageInks(document, 1),
              (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Wick Green", "Tarn Orange"}));
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

TEST_F(RealHostTest, WritesEachPlateAsEpsBoundedByThePage)
{
    // The checks on pixel size and 7-bit text below are about raster plates, so the mode is set
    // explicitly.
    host.SetRenderMode(realhost::RenderMode::Raster);
    PDDoc document = OpenSample();
    const std::vector<Plate> plates = PlatesOf(1, realhosttest::PageInks(document, 0));
    realhosttest::MakeSeparations(document, 0, plates);

    for (const Plate& plate : plates) {
        SCOPED_TRACE(plate.inkName);
        const std::string eps = ReadFile(plate.path);
        EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
        EXPECT_EQ(HeaderLine(eps, "%%BoundingBox:"), "%%BoundingBox: 0 0 420 595");
        EXPECT_EQ(HeaderLine(eps, "%%HiResBoundingBox:"), "%%HiResBoundingBox: 0 0 420.000 595.000");
        EXPECT_EQ(HeaderLine(eps, "%%PlateColor:"), "%%PlateColor: " + plate.inkName);
        EXPECT_EQ(HeaderLine(eps, "%%Title:"), "%%Title: Flyer, page 1, " + plate.inkName);
        EXPECT_EQ(HeaderLine(eps, "%%Creator:"), "%%Creator: Tarnwick host");
        EXPECT_NE(HeaderLine(eps, "%%EndComments"), "");
        // 420 x 595 points at the host's 100 dots per inch.
        EXPECT_NE(eps.find("/Width 584 /Height 827"), std::string::npos);
        EXPECT_TRUE(eps.ends_with("%%Trailer\n%%EOF\n"));
        // Accepts line feeds and the printable characters 0x20 to 0x7E, so tabs and carriage
        // returns fail too. The unsigned type keeps bytes from 0x80 up from turning negative, and
        // the assertion stops at the first bad byte.
        for (unsigned char byte : eps)
            ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "not 7-bit text: " << int{byte};
    }
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

TEST_F(RealHostTest, ConverterDefaultsAreLosslessPrepressSettings)
{
    const auto defaults = realhosttest::ConverterDefaults();
    // Turned into a map to look entries up by name; at() throws for a missing one, which fails the
    // test.
    const std::map<std::string, std::string> entries(defaults.begin(), defaults.end());
    EXPECT_EQ(entries.at("PDFSETTINGS"), "/prepress");
    EXPECT_EQ(entries.at("GrayImageFilter"), "/FlateEncode");
    EXPECT_EQ(entries.at("DownsampleGrayImages"), "false");
}

TEST_F(RealHostTest, ConverterDefaultsTakeTheUsersOverrides)
{
    HostSettings settings = TestSettings();
    settings.converterOverrides["CompatibilityLevel"] = "1.4";
    RealHost overridden(settings);
    // The tables must point at the second host before the defaults are asked for, or the fixture's
    // host would answer without the override.
    host::AcquireHostTables(overridden.core().coreTable());
    const auto defaults = realhosttest::ConverterDefaults();
    const std::map<std::string, std::string> entries(defaults.begin(), defaults.end());
    EXPECT_EQ(entries.at("CompatibilityLevel"), "1.4");
    // An override replaces its own entry and leaves the other defaults in place.
    EXPECT_EQ(entries.at("PDFSETTINGS"), "/prepress");
}

// The whole road of the sample: every page, every ink, separated, converted
// and saved; each plate file is a valid linearized PDF of the page's size
// that shows its ink's artwork and no other ink's.
TEST_F(RealHostTest, EveryPlateShowsOnlyItsOwnInk)
{
    PDDoc document = OpenSample();
    constexpr int kRenderDpi = 36;
    for (int pageNumber = 1; pageNumber <= 2; ++pageNumber) {
        const std::vector<Plate> plates = PlatesOf(pageNumber, realhosttest::PageInks(document, pageNumber - 1));
        realhosttest::MakeSeparations(document, pageNumber - 1, plates);
        for (const Plate& plate : plates) {
            SCOPED_TRACE("page " + std::to_string(pageNumber) + ", " + plate.inkName);
            std::filesystem::path pdf = plate.path;
            pdf.replace_extension(".pdf");
            ASSERT_TRUE(realhosttest::ConvertAndSave(plate.path, pdf));
            EXPECT_EQ(RunQuietly("qpdf --check " + Quoted(pdf)), 0);
            EXPECT_NE(OutputOf("qpdf --check " + Quoted(pdf)).find("File is linearized"), std::string::npos);
            // Writes the file out uncompressed, so that the title and creator can be found as
            // plain text.
            const std::string plain = OutputOf("qpdf --qdf --object-streams=disable " + Quoted(pdf) + " -");
            EXPECT_NE(plain.find("/Title (Flyer, page " + std::to_string(pageNumber) + ", " + plate.inkName + ")"),
                      std::string::npos);
            EXPECT_NE(plain.find("/Creator (Tarnwick host)"), std::string::npos);

            const GrayImage image = RenderGray(pdf, kRenderDpi, folder);
            // Half a pixel per point, rounded to the nearest: 210 x 298. A failed rendering has
            // width 0 and stops the test here, before pixels are read.
            ASSERT_EQ(image.width, static_cast<int>(kPageWidth * kRenderDpi / 72.0 + 0.5));
            ASSERT_EQ(image.height, static_cast<int>(kPageHeight * kRenderDpi / 72.0 + 0.5));
            for (const InkRegion& region : kRegions) {
                if (region.page != pageNumber)
                    continue;
                // Decides which of the two checks applies: this plate's ink is either expected in
                // the region or foreign to it.
                const bool painted =
                    std::find(region.inks.begin(), region.inks.end(), plate.inkName) != region.inks.end();
                // The centre and four points a quarter of the way in. Even in the smallest region,
                // 50 x 40 points, these lie 10 points or 5 pixels from the edge, so softened edges
                // do not disturb the result.
                for (const auto& [fx, fy] : std::array<std::pair<double, double>, 5>{
                         {{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}}) {
                    const double x = region.x + fx * region.width;
                    const double y = region.y + fy * region.height;
                    const int gray = image.AtPoint(x, y, kRenderDpi);
                    // The limits lie far apart: ink may be a tint but must be clearly dark, while
                    // foreign places must be practically white.
                    if (painted)
                        EXPECT_LT(gray, 160) << "no ink at (" << x << ", " << y << ")";
                    else
                        EXPECT_GT(gray, 250) << "foreign ink at (" << x << ", " << y << ")";
                }
            }
        }
    }
    host::PDModel().PDDocClose(document);
    EXPECT_TRUE(host.core().liveObjects().empty()) << host.core().liveObjects().Describe();
}

TEST_F(RealHostTest, PlateOfAnInkThePageDoesNotUseIsBlank)
{
    PDDoc document = OpenSample();
    // Wick Green is an ink of page 2 and not of page 1, so the host is asked for a plate that has
    // nothing to show.
    const std::vector<Plate> plates = PlatesOf(1, {"Wick Green"});
    realhosttest::MakeSeparations(document, 0, plates);
    const std::filesystem::path pdf = folder.path() / "blank.pdf";
    ASSERT_TRUE(realhosttest::ConvertAndSave(plates[0].path, pdf));
    const GrayImage image = RenderGray(pdf, 18, folder);
    // Guards the next line, which would otherwise dereference the end of an empty vector after a
    // failed rendering.
    ASSERT_FALSE(image.pixels.empty());
    // If the darkest pixel is nearly white, the whole page is blank.
    EXPECT_GT(*std::min_element(image.pixels.begin(), image.pixels.end()), 250);
}

TEST_F(RealHostTest, WorkingProfileIsDescribedFromTheProfile)
{
    EXPECT_FALSE(host.core().workingProfileDescription().empty());
    EXPECT_NE(host.core().workingProfileDescription(), u"Coated FOGRA39 (ISO 12647-2:2004)");
}

TEST(SampleFlyer, CommittedSampleIsWhatTheScriptMakes)
{
    TempFolder folder;
    const std::filesystem::path made = folder.path() / "Flyer.pdf";
    ASSERT_EQ(RunQuietly("python3 " + Quoted(kSampleScript) + " " + Quoted(made)), 0);
    // Compared byte for byte, so the script must give the same output on every run, and a change
    // to it needs the sample made anew.
    EXPECT_EQ(ReadFile(made), ReadFile(kSample));
    EXPECT_EQ(RunQuietly("qpdf --check " + Quoted(made)), 0);
}

}  // namespace
