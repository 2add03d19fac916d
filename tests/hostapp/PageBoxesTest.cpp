// The page's boxes on its plates, as imposition reads them: each plate, raster
// or vector, keeps the page's bleed, trim and art boxes where they lie on the
// artwork, cut to the plate, on upright and turned pages; the host setting
// plate-box chooses which of the page's boxes the plate covers. Vector plates
// reach PDF through Ghostscript, raster plates directly.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ReadFile;
using testsupport::TempFolder;

using Box = std::array<double, 4>;  // x0 y0 x1 y1, points from the plate's bottom left

// The box of that name ("/TrimBox") of the file's one page; empty when it has none.
std::vector<double> BoxOf(const std::string& plainPdf, const std::string& name)
{
    const std::size_t start = plainPdf.find(name + " [");
    if (start == std::string::npos)
        return {};
    const std::size_t first = start + name.size() + 2;
    std::istringstream text(plainPdf.substr(first, plainPdf.find(']', first) - first));
    std::vector<double> numbers;
    for (double number; text >> number;)
        numbers.push_back(number);
    return numbers;
}

void ExpectBox(const std::string& plainPdf, const std::string& name, const Box& expected)
{
    const std::vector<double> box = BoxOf(plainPdf, name);
    ASSERT_EQ(box.size(), 4u) << name;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(box[i], expected[i], 0.01) << name << " corner " << i;
}

// The gray of the plate at a point (points from its bottom left), as poppler
// renders it at 72 dpi.
int GrayAt(const std::filesystem::path& pdf, double x, double y, const TempFolder& folder)
{
    const std::filesystem::path prefix = folder.path() / "render";
    Said("pdftoppm -gray -singlefile -r 72 " + Quoted(pdf) + " " + Quoted(prefix));
    std::istringstream in(ReadFile(folder.path() / "render.pgm"));
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    const int column = static_cast<int>(x);
    const int row = height - 1 - static_cast<int>(y);
    if (column < 0 || column >= width || row < 0 || row >= height)
        return -1;
    return static_cast<unsigned char>(
        pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)]);
}

class PageBoxesTest : public ::testing::Test {
protected:
    TempFolder home;
    TempFolder output;
};

TEST_F(PageBoxesTest, EveryPlateKeepsThePagesBoxesOnItsArtwork)
{
    // Pages of 700 by 900 points whose art box is a black panel, so that the
    // plate's art box shows where the artwork went.
    struct Case {
        const char* name;
        std::string pageEntries;
        const char* plateBox;
        Box plate;  // the plate's media box
        Box bleed;
        Box trim;
        Box art;
    };
    const std::string bleedAndTrim = "/BleedBox [41 41 659 859] /TrimBox [50 50 650 850]";
    const std::string turnedTrim = "/BleedBox [41 41 659 859] /TrimBox [50 60 650 800]";
    const Case cases[] = {
        {"bleed and trim",
         bleedAndTrim,
         "crop",
         {0, 0, 700, 900},
         {41, 41, 659, 859},
         {50, 50, 650, 850},
         {100, 100, 300, 200}},
        {"plates with bleed",
         bleedAndTrim,
         "bleed",
         {0, 0, 618, 818},
         {0, 0, 618, 818},
         {9, 9, 609, 809},
         {59, 59, 259, 159}},
        {"trimmed plates",
         bleedAndTrim,
         "trim",
         {0, 0, 600, 800},
         {0, 0, 600, 800},
         {0, 0, 600, 800},
         {50, 50, 250, 150}},
        // Without a bleed box the bleed is the crop box.
        {"crop box",
         "/CropBox [20 30 680 880] /TrimBox [50 50 650 850]",
         "crop",
         {0, 0, 660, 850},
         {0, 0, 660, 850},
         {30, 20, 630, 820},
         {80, 70, 280, 170}},
        // Boxes are cut to the media box; without a trim box the trim is the crop box.
        {"whole media",
         "/CropBox [20 30 680 880] /BleedBox [-10 -10 710 910]",
         "media",
         {0, 0, 700, 900},
         {0, 0, 700, 900},
         {20, 30, 680, 880},
         {100, 100, 300, 200}},
        {"a quarter turn",
         turnedTrim + " /Rotate 90",
         "crop",
         {0, 0, 900, 700},
         {41, 41, 859, 659},
         {60, 50, 800, 650},
         {100, 400, 200, 600}},
        {"three quarter turns, trimmed",
         turnedTrim + " /Rotate 270",
         "trim",
         {0, 0, 740, 600},
         {0, 0, 740, 600},
         {0, 0, 740, 600},
         {600, 50, 700, 250}},
    };
    for (const Case& testCase : cases) {
        testsupport::SmallPdfPage page;
        page.width = 700;
        page.height = 900;
        page.pageEntries = "/ArtBox [100 100 300 200] " + testCase.pageEntries;
        page.content = "0 0 0 1 k 100 100 200 100 re f";
        const std::filesystem::path document = home.path() / "Boxes.pdf";
        std::ofstream(document, std::ios::binary) << testsupport::SmallPdf({page});
        const std::filesystem::path settings = home.path() / "host.conf";
        std::ofstream(settings) << "plate-box = " << testCase.plateBox << "\n";

        for (const char* render : {"raster", "vector"}) {
            SCOPED_TRACE(std::string(testCase.name) + ", " + render + " plates");
            const std::filesystem::path folder = output.path() / render;
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            const Outcome run =
                Tarnwick("separate " + Quoted(document) + " --plates Black --resolution 72 -q -o " + Quoted(folder) +
                             " --render " + render + " --report " + Quoted(folder / "report.json"),
                         home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
            ASSERT_EQ(run.status, 0) << run.err;
            const std::filesystem::path plate = folder / "Boxes_0001_Black.pdf";
            EXPECT_NE(ReadFile(folder / "report.json").find(std::string("\"kind\": \"") + render + "\""),
                      std::string::npos);

            const std::string plain = Said("qpdf --qdf --object-streams=disable " + Quoted(plate) + " -");
            ExpectBox(plain, "/MediaBox", testCase.plate);
            if (!BoxOf(plain, "/CropBox").empty())
                ExpectBox(plain, "/CropBox", testCase.plate);
            ExpectBox(plain, "/BleedBox", testCase.bleed);
            ExpectBox(plain, "/TrimBox", testCase.trim);
            ExpectBox(plain, "/ArtBox", testCase.art);

            const Box& art = testCase.art;
            EXPECT_LT(GrayAt(plate, (art[0] + art[2]) / 2, (art[1] + art[3]) / 2, home), 64)
                << "the artwork is not in the art box";
            EXPECT_GT(GrayAt(plate, testCase.plate[2] / 2, testCase.plate[3] / 2, home), 192)
                << "ink outside the artwork";
        }
    }
}

TEST_F(PageBoxesTest, APlateBeyondTheCropBoxHoldsAllOfATransparentPage)
{
    // MuPDF draws a transparent page in a group as large as the page's crop
    // box: a plate of the whole media is the page for it.
    testsupport::SmallPdfPage page;
    page.width = 700;
    page.height = 900;
    page.pageEntries = "/CropBox [100 100 600 800] /Group << /S /Transparency /CS /DeviceCMYK >>";
    page.content = "0 0 0 1 k 0 0 700 900 re f";
    const std::filesystem::path document = home.path() / "Transparent.pdf";
    std::ofstream(document, std::ios::binary) << testsupport::SmallPdf({page});
    const std::filesystem::path settings = home.path() / "host.conf";
    std::ofstream(settings) << "plate-box = media\n";
    const Outcome run = Tarnwick("separate " + Quoted(document) + " --plates Black --resolution 72 -q -o " +
                                     Quoted(output.path()) + " --render raster",
                                 home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::filesystem::path plate = output.path() / "Transparent_0001_Black.pdf";
    ExpectBox(Said("qpdf --qdf --object-streams=disable " + Quoted(plate) + " -"), "/MediaBox", {0, 0, 700, 900});
    for (const auto& [x, y] : {std::pair{350.0, 450.0}, std::pair{50.0, 50.0}, std::pair{650.0, 850.0}})
        EXPECT_LT(GrayAt(plate, x, y, home), 64) << "no ink at " << x << " " << y;
}

}  // namespace
