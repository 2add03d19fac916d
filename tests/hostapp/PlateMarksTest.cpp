// Plates finished for film: the printer's marks in a slug around every
// plate, raster and vector, the artwork placed unchanged inside it and the
// page's boxes kept on it; mirrored plates, the positive plate turned over;
// and the values a run refuses before it writes anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

extern "C" {
#include <mupdf/fitz.h>
}

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ReadFile;
using testsupport::TempFolder;

// The label's time: SOURCE_DATE_EPOCH of 2026-01-01 00:00:00 UTC.
const std::string kRunTime = "SOURCE_DATE_EPOCH=1767225600";
const std::string kLabelTime = "2026-01-01 00:00:00 UTC";
// Width in points of the slug a run adds when marks are asked for and no slug is set. The tests
// that expect plates pass no --slug, so the geometry below rests on the program's own default.
constexpr double kSlug = 36;

// A plate's page in gray as MuPDF renders it.
struct GrayPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    // Counts x from the left and y from the top and checks neither, so x must stay below width and
    // y below height. PDF coordinates count up from the bottom and need their row turned over
    // first.
    int At(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// Draws the first page at `dpi` and copies its pixels out, so the picture outlives the MuPDF
// context. An unreadable file gives an empty picture instead of an exception, and callers have to
// notice that by its size.
GrayPicture Rendered(const std::filesystem::path& pdf, double dpi)
{
    GrayPicture picture;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_document* document = nullptr;
    fz_pixmap* pixmap = nullptr;
    // MuPDF's fz_try is built on setjmp and longjmp. Without fz_var, the pointers set inside the
    // block could lose their values when an error jumps out of it, and the cleanup would then drop
    // the wrong thing or nothing.
    fz_var(document);
    fz_var(pixmap);
    fz_try(ctx)
    {
        document = fz_open_document(ctx, pdf.c_str());
        // A point is 1/72 inch, so 288 dpi scales by 4 and a page of 300 points comes out 1200
        // pixels wide. The last argument leaves out alpha: the page is drawn on white with one
        // sample per pixel.
        pixmap = fz_new_pixmap_from_page_number(ctx, document, 0, fz_scale(dpi / 72, dpi / 72), fz_device_gray(ctx), 0);
        picture.width = fz_pixmap_width(ctx, pixmap);
        picture.height = fz_pixmap_height(ctx, pixmap);
        const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
        const auto stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, pixmap));
        // A row of the pixmap takes `stride` bytes, which can be more than its width. Copying row
        // by row drops the surplus, so At can find a pixel from the width alone.
        for (int y = 0; y < picture.height; ++y)
            picture.pixels.insert(picture.pixels.end(), samples + static_cast<std::size_t>(y) * stride,
                                  samples + static_cast<std::size_t>(y) * stride +
                                      static_cast<std::size_t>(picture.width));
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_document(ctx, document);
    }
    fz_catch(ctx) { picture = {}; }
    fz_drop_context(ctx);
    return picture;
}

using Box = std::vector<double>;  // x0 y0 x1 y1; empty when the page has none

// Finds the first array written as the name, a space and an opening bracket, so it suits what
// PlainPdf gives for a plate of one page. A box that is absent, or written as a reference to
// another object, gives an empty result.
Box BoxOf(const std::string& plainPdf, const std::string& name)
{
    const std::size_t start = plainPdf.find(name + " [");
    if (start == std::string::npos)
        return {};
    const std::size_t first = start + name.size() + 2;
    std::istringstream text(plainPdf.substr(first, plainPdf.find(']', first) - first));
    Box numbers;
    for (double number; text >> number;)
        numbers.push_back(number);
    return numbers;
}

// QDF form undoes the compression of streams, and without object streams no dictionary is packed
// inside one. The string searches for boxes and images depend on both.
std::string PlainPdf(const std::filesystem::path& pdf)
{
    return Said("qpdf --qdf --object-streams=disable " + Quoted(pdf) + " -");
}

std::vector<std::filesystem::path> PlatesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> plates;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pdf")
            plates.push_back(entry.path());
    std::sort(plates.begin(), plates.end());
    return plates;
}

// Pixels darker than `gray` in the square of `half` points around a point
// (points from the page's bottom left) of a picture at `dpi`.
int DarkPixelsAround(const GrayPicture& picture, double dpi, double x, double y, double half, int gray = 200)
{
    const double scale = dpi / 72;
    int dark = 0;
    // Rows are counted up from the page's bottom and turned over for At. Places beyond the
    // picture's edge are skipped, so a square that hangs over it merely covers fewer pixels. With
    // half 8 at 288 dpi the square is 64 by 64 pixels, 4096 in all.
    for (int row = static_cast<int>((y - half) * scale); row < static_cast<int>((y + half) * scale); ++row)
        for (int column = static_cast<int>((x - half) * scale); column < static_cast<int>((x + half) * scale); ++column)
            if (column >= 0 && column < picture.width && row >= 0 && row < picture.height &&
                picture.At(column, picture.height - 1 - row) < gray)
                ++dark;
    return dark;
}

class PlateMarksTest : public ::testing::Test {
protected:
    TempFolder home;
    TempFolder output;

    // A page of 300 by 200 points with bleed, trim and art boxes, in Black
    // and Cyan, with `text` in a font the document does not embed, and
    // `more` of the page's dictionary.
    std::filesystem::path BoxedDocument(bool text = true, const std::string& more = {})
    {
        testsupport::SmallPdfPage page;
        page.width = 300;
        page.height = 200;
        // The boxes differ from each other and from the page on every side, and the art box lies
        // off centre, so a box mixed up with another, left behind or not turned over shows as a
        // wrong number. `more` can add an entry such as /Rotate 90.
        page.pageEntries = "/BleedBox [10 10 290 190] /TrimBox [19 19 281 181] /ArtBox [50 50 150 100] " + more;
        page.content = "0 0 0 1 k 50 50 100 50 re f 1 0 0 0 k 150 100 100 50 re f 0.3 0 0 0.6 k 20 20 80 20 re f";
        // Without the text the page holds rectangles alone. The mirror test relies on that for its
        // exact comparison of the artwork, as a glyph's smoothed edge and its mirror image need
        // not match level for level.
        if (text)
            page.content += " 0 0 0 1 k BT /F1 30 Tf 40 140 Td (Tarn) Tj ET";
        const std::filesystem::path document = home.path() / "Boxed.pdf";
        // The stream is a temporary that ends with this statement, so the bytes are flushed and
        // the file is closed before the program is given its path.
        std::ofstream(document, std::ios::binary) << testsupport::SmallPdf({page});
        return document;
    }

    // Separates `document` with `options` into a folder of its own.
    std::filesystem::path Separated(const std::filesystem::path& document, const std::string& options,
                                    const std::string& folderName, const std::string& settings = {})
    {
        // A test has to give each run a new folder name: it names both the plates' folder and the
        // settings file, and plates left from an earlier run would be counted by PlatesIn.
        const std::filesystem::path folder = output.path() / folderName;
        std::filesystem::create_directories(folder);
        const std::filesystem::path settingsFile = home.path() / (folderName + ".conf");
        std::ofstream(settingsFile) << settings;
        const Outcome run = Tarnwick("separate " + Quoted(document) + " -q -o " + Quoted(folder) + " " + options, home,
                                     kRunTime + " TARNWICK_HOST_SETTINGS=" + Quoted(settingsFile));
        // A function that returns a value cannot use ASSERT, so a failed run is recorded here and
        // the test goes on with whatever the folder holds.
        EXPECT_EQ(run.status, 0) << run.err;
        return folder;
    }
};

// Separates each document twice, with and without marks, and takes the plain plate as the measure
// for the marked one: its boxes and pixels are expected at the same place plus the slug. The same
// checks can thus serve the sample, a plate with bleed and a turned page.
TEST_F(PlateMarksTest, EveryPlateHoldsItsMarksInTheSlugAndItsArtworkUnchanged)
{
    // `options` and `settings` go to both runs, `page` reaches the boxed document alone, and
    // `resolution` is just the text expected in the label. A screened case must use process inks,
    // as the table of angles below holds no others.
    struct Case {
        const char* name;
        bool sample;
        const char* options;
        const char* settings;
        const char* page = "";
        const char* resolution = "300 dpi";
        bool screened = false;  // at 60 lpi, whose angle the label gives
    };
    const Case cases[] = {
        {"the sample", true, "", ""},
        {"boxes, raster plates", false, "--render raster", ""},
        {"boxes, vector plates", false, "--render vector", ""},
        {"boxes, plates with bleed", false, "", "plate-box = bleed\n"},
        {"boxes, a quarter turn", false, "--render raster", "", "/Rotate 90"},
        {"boxes, screened", false, "--resolution 600 --screen 60", "", "", "600 dpi", true},
    };
    // At 288 dpi a point is exactly 4 pixels, so the slug of 36 points is 144 whole pixels and
    // both plates share one pixel grid. If the slug ended within a pixel, edges could be smoothed
    // differently and the exact comparison would fail.
    constexpr double kDpi = 288;
    constexpr int kSlugPixels = static_cast<int>(kSlug * kDpi / 72);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::filesystem::path document = testCase.sample ? kSample : BoxedDocument(true, testCase.page);
        const std::string name = testCase.name;
        const std::filesystem::path plain = Separated(document, testCase.options, name + " plain", testCase.settings);
        const std::filesystem::path marked =
            Separated(document, std::string(testCase.options) + " --marks all", name + " marked", testCase.settings);
        const std::vector<std::filesystem::path> plates = PlatesIn(plain);
        ASSERT_FALSE(plates.empty());
        ASSERT_EQ(PlatesIn(marked).size(), plates.size());
        for (const std::filesystem::path& plate : plates) {
            const std::string file = plate.filename().string();
            SCOPED_TRACE(file);
            const std::filesystem::path finished = marked / plate.filename();

            // The plate grows by the slug on each side; its boxes stay on the artwork.
            const std::string before = PlainPdf(plate);
            const std::string after = PlainPdf(finished);
            const Box media = BoxOf(before, "/MediaBox");
            ASSERT_EQ(media.size(), 4u);
            const double width = media[2] - media[0];
            const double height = media[3] - media[1];
            const Box grown = BoxOf(after, "/MediaBox");
            ASSERT_EQ(grown.size(), 4u);
            EXPECT_NEAR(grown[2] - grown[0], width + 2 * kSlug, 0.01);
            EXPECT_NEAR(grown[3] - grown[1], height + 2 * kSlug, 0.01);
            for (const char* boxName : {"/TrimBox", "/BleedBox", "/ArtBox"}) {
                const Box box = BoxOf(before, boxName);
                const Box moved = BoxOf(after, boxName);
                ASSERT_EQ(moved.size(), box.size()) << boxName;
                // Even places hold x and odd ones y, so i % 2 picks the media box's left or bottom
                // edge to measure from. With a media box from 0 0, a trim box starting at 19 moves
                // to 19 - 0 + 36 = 55.
                for (std::size_t i = 0; i < box.size(); ++i)
                    EXPECT_NEAR(moved[i], box[i] - media[i % 2] + kSlug, 0.01) << boxName << " " << i;
            }

            // The artwork is where it was on the plate, pixel for pixel.
            const GrayPicture original = Rendered(plate, kDpi);
            const GrayPicture picture = Rendered(finished, kDpi);
            ASSERT_EQ(picture.width, original.width + 2 * kSlugPixels);
            int differing = 0;
            for (int y = 0; y < original.height; ++y)
                for (int x = 0; x < original.width; ++x)
                    differing += original.At(x, y) != picture.At(x + kSlugPixels, y + kSlugPixels);
            EXPECT_EQ(differing, 0);

            // A registration target on each side, in the middle of it.
            const double middleX = kSlug + width / 2;
            const double middleY = kSlug + height / 2;
            const std::pair<double, double> targets[] = {{middleX, kSlug + height + 14},
                                                         {middleX, kSlug - 14},
                                                         {kSlug - 14, middleY},
                                                         {kSlug + width + 14, middleY}};
            // The square reaches 8 points from the target's centre and so stays clear of the
            // artwork, which is 14 points away. More than 100 dark pixels out of 4096 rule out a
            // stray speck.
            for (const auto& [x, y] : targets)
                EXPECT_GT(DarkPixelsAround(picture, kDpi, x, y, 8), 100) << "no target at " << x << ", " << y;
            // Crop marks at the trim box's corners, outside the artwork.
            const Box trim = BoxOf(after, "/TrimBox");
            // A plate without a trim box has its crop marks at the edge of the artwork itself,
            // which lies at the slug's width.
            const double trimLeft = trim.empty() ? kSlug : trim[0];
            EXPECT_GT(DarkPixelsAround(picture, kDpi, trimLeft, kSlug + height + 10, 2), 10) << "no crop mark";

            // The label names the plate's own document, page and ink.
            const std::string stem = plate.stem().string();
            // The ink starts after the second underscore, so an ink with spaces in its name comes
            // out whole, but a document name with an underscore would break this. In
            // Boxed_0001_Black the underscores are at 5 and 10 and the ink begins at 11.
            const std::size_t inkAt = stem.find('_', stem.find('_') + 1) + 1;
            const std::string ink = stem.substr(inkAt);
            const int page = std::stoi(stem.substr(stem.find('_') + 1, 4));
            const std::map<std::string, std::string> angles = {
                {"Cyan", "15"}, {"Magenta", "75"}, {"Yellow", "0"}, {"Black", "45"}};
            const std::string screen = testCase.screened ? " \u00b7 60 lpi at " + angles.at(ink) + "\u00b0" : "";
            const std::string label = document.filename().string() + " \u00b7 page " + std::to_string(page) +
                                      " \u00b7 " + ink + " \u00b7 " + testCase.resolution + screen + " \u00b7 " +
                                      kLabelTime;
            const std::string text = Said("pdftotext " + Quoted(finished) + " -");
            EXPECT_NE(text.find(label), std::string::npos) << text;
            // Equal first and last positions mean one occurrence. They would also be equal if the
            // text were missing, which the check before this one rules out.
            EXPECT_EQ(text.find(" \u00b7 page "), text.rfind(" \u00b7 page ")) << "one label a plate";
            // The label's font is cut to its glyphs: the marks add a few
            // kilobytes to a plate, not a whole font program.
            EXPECT_LT(std::filesystem::file_size(finished), std::filesystem::file_size(plate) + 12 * 1024);
            // Every font of the plate embedded, the label's too.
            std::istringstream fonts(Said("pdffonts " + Quoted(finished)));
            std::string line;
            // pdffonts prints two heading rows first. Columns are counted from the right because a
            // font's type can contain spaces: the last two words are the object's number and
            // generation, before them come uni, sub and emb, so the embedded flag is fifth from
            // the end.
            for (int row = 0; std::getline(fonts, line); ++row) {
                std::istringstream words(line);
                std::vector<std::string> columns{std::istream_iterator<std::string>(words), {}};
                if (row >= 2 && columns.size() >= 5) {
                    EXPECT_EQ(columns[columns.size() - 5], "yes") << line;
                }
            }

            // The colour bar: the plate's own ink in steps of a quarter, then
            // on a process plate the pairs of process inks it is in.
            const double barY = kSlug - 25 - 4.5;
            // Patches are 9 points wide and read at their centre, away from their edges. Patch 2
            // is read at 36 + 18 + 4.5 = 58.5 points, which is pixel 234, in a row 6.5 points
            // above the page's bottom.
            const auto patchGray = [&](int patch) {
                const double x = kSlug + 9 * patch + 4.5;
                return picture.At(static_cast<int>(x * kDpi / 72),
                                  picture.height - 1 - static_cast<int>(barY * kDpi / 72));
            };
            EXPECT_GT(patchGray(0), 250);
            EXPECT_NEAR(patchGray(2), 128, 8);
            EXPECT_LT(patchGray(4), 5);
            const char* pairs[][2] = {{"Cyan", "Magenta"},   {"Cyan", "Yellow"},   {"Cyan", "Black"},
                                      {"Magenta", "Yellow"}, {"Magenta", "Black"}, {"Yellow", "Black"}};
            const bool process = ink == "Cyan" || ink == "Magenta" || ink == "Yellow" || ink == "Black";
            for (int pair = 0; pair < 6; ++pair) {
                // A plate prints solid where its ink is one of the pair. Magenta is dark in
                // patches 5, 8 and 9 and not in 6, 7 and 10, while the plate of a spot ink has
                // none of the six solid.
                const bool inPair = ink == pairs[pair][0] || ink == pairs[pair][1];
                EXPECT_EQ(patchGray(5 + pair) < 5, process && inPair) << pairs[pair][0] << " " << pairs[pair][1];
            }
        }
    }
}

// The positive plate is rendered once for each way of drawing and serves as the reference for both
// mirrored runs. Pixels are compared at their reflected place, and the expected boxes are the
// positive plate's own, reflected in its media box.
TEST_F(PlateMarksTest, AMirroredPlateIsThePositivePlateTurnedOverWithItsBoxes)
{
    // At 72 dpi, a raster plate's image is drawn pixel for pixel.
    constexpr double kDpi = 72;
    const std::filesystem::path document = BoxedDocument(false);
    for (const char* render : {"raster", "vector"}) {
        const std::string options = std::string("--plates Black --marks all --resolution 72 --render ") + render;
        const std::filesystem::path positive = Separated(document, options, std::string(render) + " positive");
        const std::filesystem::path plate = positive / "Boxed_0001_Black.pdf";
        const GrayPicture upright = Rendered(plate, kDpi);
        ASSERT_GT(upright.width, 0);
        const Box media = BoxOf(PlainPdf(plate), "/MediaBox");
        for (const char* mirror : {"horizontal", "vertical"}) {
            SCOPED_TRACE(std::string(render) + " plate, mirrored " + mirror);
            const bool horizontal = std::string(mirror) == "horizontal";
            // --mirror alone is horizontal, the emulsion side down on most film.
            const std::filesystem::path folder =
                Separated(document,
                          options + (horizontal ? " --mirror" : " --mirror=vertical") + " --report " +
                              Quoted(output.path() / (std::string(render) + mirror + ".json")),
                          std::string(render) + mirror);
            // The report says how each plate was made.
            EXPECT_NE(ReadFile(output.path() / (std::string(render) + mirror + ".json"))
                          .find(std::string(R"("marks": ["crop", "registration", "label", "colour-bar"], )") +
                                R"("polarity": "positive", "mirror": ")" + mirror + R"(", "screen": null})"),
                      std::string::npos);
            const std::filesystem::path mirrored = folder / "Boxed_0001_Black.pdf";
            const GrayPicture turned = Rendered(mirrored, kDpi);
            ASSERT_EQ(turned.width, upright.width);
            ASSERT_EQ(turned.height, upright.height);
            // The artwork pixel for pixel; the marks within a few levels
            // where they are anti-aliased, which MuPDF does not do quite
            // alike for a curve or a small glyph and their mirror image.
            const int slugPixels = static_cast<int>(kSlug * kDpi / 72);
            int differing = 0;
            int farApart = 0;
            for (int y = 0; y < upright.height; ++y)
                for (int x = 0; x < upright.width; ++x) {
                    // The last column is width - 1, so at 372 pixels column 0 is compared with 371
                    // and column 36 with 335. A horizontal mirror keeps the row, a vertical one
                    // the column.
                    const int difference =
                        std::abs(upright.At(x, y) - (horizontal ? turned.At(upright.width - 1 - x, y)
                                                                : turned.At(x, upright.height - 1 - y)));
                    const bool onArtwork = x >= slugPixels && x < upright.width - slugPixels && y >= slugPixels &&
                                           y < upright.height - slugPixels;
                    differing += onArtwork && difference != 0;
                    farApart += difference > 32;
                }
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(farApart, 0);

            const std::string before = PlainPdf(plate);
            const std::string after = PlainPdf(mirrored);
            for (const char* boxName : {"/TrimBox", "/BleedBox", "/ArtBox"}) {
                const Box box = BoxOf(before, boxName);
                ASSERT_EQ(box.size(), 4u) << boxName;
                // Reflecting swaps two edges, so the new left edge comes from the old right one
                // and the lower left corner still comes first. This counts on a media box that
                // starts at 0 0. On a plate of 372 by 272, an art box of 86 86 186 136 becomes 186
                // 86 286 136 horizontally and 86 136 186 186 vertically.
                const Box expected = horizontal ? Box{media[2] - box[2], box[1], media[2] - box[0], box[3]}
                                                : Box{box[0], media[3] - box[3], box[2], media[3] - box[1]};
                const Box turnedBox = BoxOf(after, boxName);
                ASSERT_EQ(turnedBox.size(), 4u) << boxName;
                for (std::size_t i = 0; i < 4; ++i)
                    EXPECT_NEAR(turnedBox[i], expected[i], 0.01) << boxName << " " << i;
            }
        }
    }
}

// A refused run has to end with status 2, give its reason in one line on standard error, print
// nothing on standard output and leave the output folder uncreated. Together these show that the
// value was checked before the first plate was made.
TEST_F(PlateMarksTest, ValuesThatCannotBeUsedAreOneLineAndNothingIsWritten)
{
    struct Case {
        std::string options;
        std::string settings;
        std::string said;
    };
    // A value from the settings file that is malformed or out of range is reported with its name
    // or line there. One that clashes with another value, such as marks with a slug of 10, is
    // reported as a conflict between the two. A screen needs two pixels per line: 900 lpi asks for
    // 1800 dpi and 200 lpi for 400.
    const Case cases[] = {
        {"--marks crop,bleed", "",
         "tarnwick: --marks: unknown mark 'bleed' in 'crop,bleed': the marks are crop, "
         "registration, label and colour-bar, or all or none"},
        {"--marks ''", "", "tarnwick: --marks: an empty mark name"},
        {"--slug -5", "", "tarnwick: --slug takes points from 0 to 720"},
        {"--slug 1e9", "", "tarnwick: --slug takes points from 0 to 720"},
        {"--mirror=sideways", "", "tarnwick: --mirror takes horizontal (the default), vertical or none"},
        {"", "marks = registration,slug\n", "marks: unknown mark 'slug'"},
        {"", "slug = 100000\n", "line 1: slug takes points from 0 to 720"},
        {"--marks all --slug 10", "",
         "tarnwick: the marks need a slug of at least 18 points to hold them (the slug is 10)"},
        {"--marks crop", "slug = 0\n", "tarnwick: the marks need a slug of at least 18 points"},
        {"--screen 0", "", "tarnwick: --screen takes lines per inch above 0 and at most 1000, or none"},
        {"--screen 900", "", "tarnwick: --screen 900 needs plates of at least 1800 dpi; they are 300 dpi"},
        {"", "screen = 200\nresolution = 300\n",
         "tarnwick: the setting screen 200 needs plates of at least 400 dpi; they are 300 dpi"},
        {"--screen 150", "screen-angles = Tarn Orange = 22.5, Gold = 30\n",
         "tarnwick: screen-angles names Gold, an ink the document does not use; its inks are: Cyan, Magenta, "
         "Yellow, Black, Tarn Orange, Wick Green"},
        {"--screen 150", "screen-dot = square\n", "line 1: screen-dot takes round, ellipse or line"},
        {"", "screen-angles = Tarn Orange\n", "line 1: screen-angles: 'Tarn Orange' is not INK = DEGREES"},
        {"", "plate-polarity = inverted\n", "line 1: plate-polarity takes positive or negative"},
        {"--negative", "ps2pdf.CompatibilityLevel = 1.3\n",
         "tarnwick: a negative plate needs PDF 1.4 or later; ps2pdf.CompatibilityLevel is 1.3"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.options + " " + testCase.settings);
        const std::filesystem::path settings = home.path() / "host.conf";
        std::ofstream(settings) << testCase.settings;
        // Not created here, unlike in Separated: its absence after the run is the proof that
        // nothing was written.
        const std::filesystem::path folder = output.path() / "plates";
        const Outcome run = Tarnwick("separate " + Quoted(kSample) + " -o " + Quoted(folder) + " " + testCase.options,
                                     home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
        EXPECT_EQ(run.status, 2);
        // Without a line break, find gives npos and the whole text counts as the first line. The
        // rest is then empty and matches neither of the two endings accepted below.
        const std::string firstLine = run.err.substr(0, run.err.find('\n'));
        EXPECT_NE(firstLine.find(testCase.said), std::string::npos) << run.err;
        const std::string rest = run.err.substr(firstLine.size());
        EXPECT_TRUE(rest == "\n" || rest == std::string("\n") + "Try 'tarnwick --help' for more information.\n")
            << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(std::filesystem::exists(folder)) << "something was written";
    }
}

TEST_F(PlateMarksTest, AProofSheetNamesHowThePlatesAreFinished)
{
    // The sheet shows the page as it prints, with one line more below it.
    const auto sheetHeight = [&](const std::string& options, const std::string& name) {
        const std::filesystem::path folder = output.path() / name;
        const Outcome run =
            Tarnwick("proof " + Quoted(kSample) + " --page-range 1 -q -o " + Quoted(folder) + " " + options, home);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string said = Said("file " + Quoted(folder / "Flyer_0001_proof.png"));
        // `file` describes a PNG with its size as width x height, so the number after " x " is the
        // height, and stoi stops at the comma behind it. A sheet that is missing gives 0, which
        // fails the checks below.
        const std::size_t by = said.find(" x ");
        return by == std::string::npos ? 0 : std::stoi(said.substr(by + 3));
    };
    const int plain = sheetHeight("", "plain");
    const int finished = sheetHeight("--marks all --mirror", "finished");
    EXPECT_GT(plain, 0);
    EXPECT_GT(finished, plain + 10);
}

}  // namespace

// A page of flat tints across it, 10 % Cyan, 50 % Magenta and 90 % Black,
// and under them Yellow from none at the left to full ink at the right.
std::filesystem::path TintsDocument(const TempFolder& folder)
{
    // The page is 3 by 2 inches, cut into four bands 36 points high. At 1200 dpi that is 3600 by
    // 2400 pixels with bands of 600. Each process ink has one band, so all four plates carry a
    // tone to compare.
    testsupport::SmallPdfPage page;
    page.width = 216;
    page.height = 144;
    page.resources = "/Shading << /Ramp << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 216 0] "
                     "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >> >> >>";
    // The clip set by W n holds the shading in the lowest band; without it the ramp would paint
    // over the flat tints above. q and Q end the clip together with the shading.
    page.content = "0.1 0 0 0 k 0 108 216 36 re f 0 0.5 0 0 k 0 72 216 36 re f 0 0 0 0.9 k 0 36 216 36 re f "
                   "q 0 0 216 36 re W n /Ramp sh Q";
    const std::filesystem::path document = folder.path() / "Tints.pdf";
    std::ofstream(document, std::ios::binary) << testsupport::SmallPdf({page});
    return document;
}

// The mean ink (0 none, 1 full) of a square of a picture.
double MeanInk(const GrayPicture& picture, int x0, int y0, int side)
{
    // Gray 255 counts as 0 and gray 0 as 1, so a square half covered with dots and an even middle
    // gray give nearly the same mean. The square must lie wholly within the picture, as At does
    // not check.
    double ink = 0;
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x)
            ink += 1 - picture.At(x, y) / 255.0;
    return ink / (side * side);
}

TEST_F(PlateMarksTest, AScreenedPlateIsA1BitImageWithTheToneOfItsContonePlate)
{
    // 100 lpi at 1200 dpi: 12 pixels a dot, 145 gray levels. Vector plates
    // asked for (the default) are screened as raster plates.
    constexpr double kDpi = 1200;
    constexpr int kSquare = 120;  // 10 dots a side; the tints' bands are 5 squares high
    const std::filesystem::path document = TintsDocument(home);
    const std::filesystem::path contone = Separated(document, "--render raster --resolution 1200", "contone");
    const std::filesystem::path report = home.path() / "screened.json";
    const std::filesystem::path screened =
        Separated(document, "--resolution 1200 --screen 100 --report " + Quoted(report), "screened");
    const std::vector<std::filesystem::path> plates = PlatesIn(contone);
    ASSERT_EQ(plates.size(), 4u);
    for (const std::filesystem::path& plate : plates) {
        SCOPED_TRACE(plate.filename().string());
        const std::filesystem::path halftone = screened / plate.filename();
        // Its streams as they are stored: the image deflated, no loss.
        const std::string stored =
            Said("qpdf --qdf --object-streams=disable --decode-level=none " + Quoted(halftone) + " -");
        EXPECT_NE(stored.find("/BitsPerComponent 1"), std::string::npos);
        EXPECT_EQ(stored.find("/BitsPerComponent 8"), std::string::npos);
        EXPECT_NE(stored.find("/FlateDecode"), std::string::npos);

        // Rendered at the plates' own resolution, so an image pixel falls on one pixel of the
        // picture. At a lower one the dots would be averaged into grays and the check for pure 0
        // and 255 below would fail.
        const GrayPicture tone = Rendered(plate, kDpi);
        const GrayPicture dots = Rendered(halftone, kDpi);
        ASSERT_EQ(dots.width, tone.width);
        ASSERT_EQ(dots.height, tone.height);
        EXPECT_TRUE(std::all_of(dots.pixels.begin(), dots.pixels.end(), [](unsigned char gray) {
            return gray == 0 || gray == 255;
        })) << "a pixel neither inked nor paper";
        int squares = 0;
        for (int y = 0; y + kSquare <= tone.height; y += kSquare)
            for (int x = 0; x + kSquare <= tone.width; x += kSquare) {
                // The tolerance is 2 % of the area. In a square of 14400 pixels a tint of 10 % is
                // 1440 inked pixels, and 1152 to 1728 pass.
                EXPECT_NEAR(MeanInk(dots, x, y, kSquare), MeanInk(tone, x, y, kSquare), 0.02)
                    << "the square at " << x << ", " << y;
                ++squares;
            }
        // 3600 / 120 = 30 squares across times 2400 / 120 = 20 down. The count shows that the
        // loops covered the whole page.
        EXPECT_EQ(squares, 600);
    }
    const std::string json = ReadFile(report);
    for (const auto& [ink, angle] : std::vector<std::pair<std::string, std::string>>{
             {"Cyan", "15"}, {"Magenta", "75"}, {"Yellow", "0"}, {"Black", "45"}})
        EXPECT_NE(json.find("\"plate\": \"" + ink + "\", \"coverage\""), std::string::npos) << json;
    for (const char* angle : {"15", "75", "0", "45"})
        EXPECT_NE(json.find(std::string("\"screen\": {\"lpi\": 100, \"angle\": ") + angle + ", \"dot\": \"round\"}"),
                  std::string::npos)
            << json;
    EXPECT_EQ(json.find("\"kind\": \"vector\""), std::string::npos) << json;
}

TEST_F(PlateMarksTest, ANegativePlateIsThePositivePlateInvertedPixelForPixel)
{
    // The whole plate, its marks and slug too; a vector plate stays vector.
    struct Case {
        const char* name;
        const char* options;
        double dpi;  // the plates' resolution, at which they are compared
        bool vector;
    };
    const Case cases[] = {
        {"raster", "--render raster --resolution 72", 72, false},
        {"vector", "--render vector --resolution 72", 72, true},
        {"screened", "--resolution 288 --screen 48", 288, false},
    };
    const std::filesystem::path document = BoxedDocument();
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string options = std::string(testCase.options) + " --marks all --plates Black --plates Cyan";
        const std::string name = testCase.name;
        const std::filesystem::path positive = Separated(document, options, name + " positive");
        const std::filesystem::path negative = Separated(document, options + " --negative", name + " negative");
        const std::vector<std::filesystem::path> plates = PlatesIn(positive);
        ASSERT_EQ(plates.size(), 2u);
        for (const std::filesystem::path& plate : plates) {
            SCOPED_TRACE(plate.filename().string());
            const std::filesystem::path inverted = negative / plate.filename();
            const GrayPicture before = Rendered(plate, testCase.dpi);
            const GrayPicture after = Rendered(inverted, testCase.dpi);
            ASSERT_GT(before.width, 0);
            ASSERT_EQ(after.width, before.width);
            ASSERT_EQ(after.height, before.height);
            int differing = 0;
            // Paper at 255 has to become 0, and a smoothed edge at 100 has to become 155. There is
            // no tolerance, as the shapes keep their places here, unlike on a mirrored plate.
            for (std::size_t i = 0; i < before.pixels.size(); ++i)
                differing += after.pixels[i] != 255 - before.pixels[i];
            EXPECT_EQ(differing, 0);
            const std::string plain = PlainPdf(inverted);
            // Compares two truth values: a vector plate must hold no image and the others must
            // hold one. A negative made by turning a vector plate into pixels would fail here.
            EXPECT_EQ(plain.find("/Subtype /Image") == std::string::npos, testCase.vector);
        }
    }
}

TEST_F(PlateMarksTest, ALabelNamesAnInkWhoseNameItsFontLacks)
{
    // A spot ink named in Japanese: its glyphs are outlines of MuPDF's
    // fallback font, and the label's text goes with them for a reader.
    testsupport::SmallPdfPage page;
    // In a PDF name # and two hexadecimal digits stand for a byte. The bytes are UTF-8: #C3#A9 is
    // U+00E9, the last letter of the second name, and #E7#89#B9 is U+7279, the first character of
    // the other.
    page.spotInks = {"#E7#89#B9#E8#89#B2", "Caf#C3#A9"};
    page.content = "/S0 cs 1 scn 10 10 40 40 re f /S1 cs 1 scn 50 50 40 40 re f";
    const std::filesystem::path document = home.path() / "Spots.pdf";
    std::ofstream(document, std::ios::binary) << testsupport::SmallPdf({page});
    const std::filesystem::path folder = output.path() / "spots";
    const Outcome run = Tarnwick("separate " + Quoted(document) + " -q --marks label -o " + Quoted(folder), home,
                                 kRunTime + " LANG=C.UTF-8");
    ASSERT_EQ(run.status, 0) << run.err;
    // Collects an ink once its name stands in a label just before the resolution. Other plates add
    // nothing, so the test does not depend on how many the run writes.
    std::set<std::string> named;
    for (const std::filesystem::path& plate : PlatesIn(folder)) {
        const std::string text = Said("pdftotext " + Quoted(plate) + " -");
        for (const char* ink : {"\u7279\u8272", "Caf\u00e9"})
            if (text.find(std::string(" \u00b7 ") + ink + " \u00b7 300 dpi") != std::string::npos)
                named.insert(ink);
        // Skips the two heading rows of pdffonts and counts the rest. The page has no text of its
        // own, so the single font must be the label's, and the Japanese glyphs must not bring in a
        // second.
        EXPECT_EQ(Said("pdffonts " + Quoted(plate) + " | tail -n +3 | wc -l"), "1\n") << "the label font alone";
    }
    EXPECT_EQ(named, (std::set<std::string>{"\u7279\u8272", "Caf\u00e9"}));
}

TEST_F(PlateMarksTest, AScreenOfFewerThanAHundredGrayLevelsIsNoticedOnce)
{
    const std::filesystem::path report = home.path() / "coarse.json";
    const std::filesystem::path folder = output.path() / "coarse";
    const Outcome run = Tarnwick("separate " + Quoted(kSample) + " -o " + Quoted(folder) +
                                     " --resolution 600 --screen 65 --report " + Quoted(report),
                                 home);
    EXPECT_EQ(run.status, 0) << run.err;
    // A dot spans 600 / 65 = 9.23 pixels, about 85.2 in area, and bare paper adds one level, which
    // makes 86. For 100 levels a dot needs 99 pixels, a side of 9.95, and 600 / 9.95 gives 60.3
    // lpi.
    const std::string notice =
        "screen: 65 lpi at 600 dpi shows 86 gray levels; 100 or more need at most 60.3 lpi at this resolution";
    // The whole of standard error is compared, so a repetition for another plate or page would
    // fail the test.
    EXPECT_EQ(run.err, "tarnwick: page 1: " + notice + "\n");
    EXPECT_NE(ReadFile(report).find("{\"page\": 1, \"notice\": \"" + notice + "\"}"), std::string::npos);
}
