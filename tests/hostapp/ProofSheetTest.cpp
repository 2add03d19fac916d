// What tarnwick shows a person: the total ink of each page and its notice
// above the limit, the proof sheet of each page against the
// composite of Ghostscript's tiffsep device, its thumbnails and labels, and
// the inks in detail against a table of the colour spaces that name them.

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

#include "realhost/HostSettings.h"
#include "realhost/colour/ColourConversion.h"
#include "realhost/proof/ProofLayout.h"
#include "tests/hostapp/ProgramRun.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempFolder;

// An image as MuPDF reads it, its samples without alpha.
struct Image {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<unsigned char> samples;
    const unsigned char* At(int x, int y) const
    {
        // Rows lie one after another without padding, so in an RGB image 300 pixels wide the pixel
        // (2, 1) starts at (1 * 300 + 2) * 3 = 906. The coordinates are not checked.
        return &samples[(static_cast<std::size_t>(y) * width + x) * components];
    }
};

Image LoadImage(const std::filesystem::path& path)
{
    Image loaded;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_image* image = nullptr;
    fz_pixmap* pixmap = nullptr;
    // fz_try is built on setjmp: without fz_var, pointers set inside the block could have lost
    // their values by the time fz_always drops them.
    fz_var(image);
    fz_var(pixmap);
    fz_try(ctx)
    {
        image = fz_new_image_from_file(ctx, path.c_str());
        pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        loaded.width = pixmap->w;
        loaded.height = pixmap->h;
        // MuPDF counts alpha in n, so an RGBA pixmap has n = 4 and gives 3 components here. The
        // copy below still steps by n and by the stride, which passes over the alpha and any
        // padding at the end of a row.
        loaded.components = pixmap->n - pixmap->alpha;
        for (int y = 0; y < pixmap->h; ++y)
            for (int x = 0; x < pixmap->w; ++x)
                for (int c = 0; c < loaded.components; ++c)
                    loaded.samples.push_back(pixmap->samples[y * pixmap->stride + x * pixmap->n + c]);
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_image(ctx, image);
    }
    // A file that cannot be read gives an image of zero size with no samples, so a caller sees the
    // failure in the sizes or the components.
    fz_catch(ctx) { loaded = {}; }
    fz_drop_context(ctx);
    return loaded;
}

std::vector<unsigned char> Bytes(const std::filesystem::path& path)
{
    const std::string text = ReadFile(path);
    return {text.begin(), text.end()};
}

// The host's colour management with its default profiles.
realhost::ColourConversion DefaultColours()
{
    // The settings written by these tests name no profiles, so colours expected through this
    // conversion use the same profiles as the program's run.
    return *realhost::ColourConversion::Create(Bytes(realhost::HostSettings::DefaultWorkingProfile()),
                                               Bytes(realhost::HostSettings::DefaultRgbProfile()));
}

// googletest makes a new object for each test, so no test sees the folders of another. Fixture
// fills `documents`, while the settings files go into `home`, which is also the program's working
// folder, and the results into `output`.
class ProofSheetTest : public ::testing::Test {
protected:
    std::filesystem::path Fixture(const std::string& name)
    {
        const std::filesystem::path document = FixtureDocument(documents, name);
        // EXPECT rather than ASSERT, since ASSERT can only return from a function without a
        // result. An empty path goes on to the caller, whose own check of the run then stops the
        // test.
        EXPECT_FALSE(document.empty()) << name;
        return document;
    }

    // Ghostscript's composite of the page, a CMYK TIFF at 150 dpi.
    Image TiffsepComposite(const std::filesystem::path& document, int page)
    {
        // Each call draws the whole document again and then reads one page. tiffsep also writes a
        // file for each separation beside the composite, so it has a folder apart from the sheets.
        const std::filesystem::path folder = output.path() / "tiffsep";
        std::filesystem::create_directories(folder);
        EXPECT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r150 -dPrinted -dMaxSpots=60 "
                               "-sCompression=none -o " +
                               Quoted(folder / "page%d.tif") + " " + Quoted(document) + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        // Ghostscript puts the page number, counted from 1, in place of %d, so page 2 is read from
        // page2.tif.
        return LoadImage(folder / ("page" + std::to_string(page) + ".tif"));
    }

    TempFolder home;
    TempFolder documents;
    TempFolder output;
};

// The composite must agree with tiffsep's, both in sRGB through the working
// profile, within 4 levels of a channel (they differ by 1 at most today):
// each side rounds every ink's tint and its equivalent CMYK to 8 bits and
// adds them up in its own order, and converts RGB and Lab alternates through
// transforms of its own. Where two renderers put an edge in different pixels
// a pixel matches anything within its 3 x 3 neighbourhood; one pixel in a
// thousand may differ outright.
constexpr int kCompositeTolerance = 4;
// On a page of 300 x 300 pixels this allows 90 stray pixels.
constexpr double kStrayPixels = 0.001;

// Each page is drawn twice, by the program and by Ghostscript. The CMYK reference is turned into
// sRGB with the default profiles and compared with the composite's part of the sheet, which the
// layout locates.
TEST_F(ProofSheetTest, TheCompositeIsWhatTiffsepsCompositeShows)
{
    const realhost::ColourConversion colours = DefaultColours();
    struct Case {
        const char* fixture;
        int pages;
        // Holds one count for each of `pages`; entries past them stay zero and are not read. The
        // count decides the layout, so a wrong one shows as a wrong sheet size.
        int plates[3];  // of each page
    };
    const Case cases[] = {
        {"total_ink", 3, {4, 4, 6}},
        {"overprint_and_knockout", 1, {5}},
        {"separation_and_devicen", 1, {6}},
        {"alternate_colour_spaces", 1, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::filesystem::path document = Fixture(c.fixture);
        const std::filesystem::path folder = output.path() / c.fixture;
        // Made before the run, because the program's message differs for a folder that it makes
        // itself: it then says "the new folder".
        std::filesystem::create_directories(folder);
        // No limit: no outline over the composite.
        const std::filesystem::path settings = home.Write("host.conf", "total-ink-limit = 0\n");
        const Outcome outcome = Tarnwick("proof " + Quoted(document) + " -o " + Quoted(folder), home,
                                         "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, "Wrote " + std::to_string(c.pages) + (c.pages == 1 ? " proof sheet" : " proof sheets") +
                                   " into " + folder.string() + ".\n");
        for (int page = 1; page <= c.pages; ++page) {
            SCOPED_TRACE(page);
            char name[64];
            std::snprintf(name, sizeof name, "%s_%04d_proof.png", c.fixture, page);
            const Image sheet = LoadImage(folder / name);
            const Image reference = TiffsepComposite(document, page);
            // The loops below step through four samples a pixel here and three in the sheet, so
            // the test stops if either image has another form or could not be loaded.
            ASSERT_EQ(reference.components, 4);
            ASSERT_EQ(sheet.components, 3);
            // The pages are 2 inches: 300 pixels at the proof's 150 dpi.
            const realhost::ProofLayout layout =
                realhost::LayOutProofSheet(reference.width, reference.height, c.plates[page - 1]);
            // With these sizes equal, the composite's offsets from the layout can be used in the
            // sheet.
            ASSERT_EQ(sheet.width, layout.width);
            ASSERT_EQ(sheet.height, layout.height);
            std::vector<unsigned char> theirs(static_cast<std::size_t>(reference.width) * reference.height * 3);
            // The last argument counts pixels, not bytes, hence the division by the three
            // channels.
            colours.ShowPixels(reference.samples.data(), theirs.data(), theirs.size() / 3);
            auto theirsAt = [&](int x, int y) {
                return &theirs[(static_cast<std::size_t>(y) * reference.width + x) * 3];
            };
            int unlike = 0;
            int worst = 0;
            for (int y = 0; y < reference.height; ++y)
                for (int x = 0; x < reference.width; ++x) {
                    const unsigned char* mine = sheet.At(layout.composite.x + x, layout.composite.y + y);
                    bool matches = true;
                    for (int channel = 0; channel < 3; ++channel) {
                        // The range starts inside out, so the first neighbour sets both ends. At
                        // the page's edges the clamp below repeats the edge pixels instead of
                        // reading outside the image.
                        int low = 255, high = 0;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int nx = std::clamp(x + dx, 0, reference.width - 1);
                                const int ny = std::clamp(y + dy, 0, reference.height - 1);
                                low = std::min<int>(low, theirsAt(nx, ny)[channel]);
                                high = std::max<int>(high, theirsAt(nx, ny)[channel]);
                            }
                        // The distance outside the neighbourhood's range, zero within it. With
                        // neighbours from 100 to 120, a value of 123 is off by 3 and passes, and
                        // 125 is off by 5 and does not.
                        const int off = std::max({0, low - mine[channel], mine[channel] - high});
                        // Taken against the same pixel without its neighbours, so it can be large
                        // along an edge while the test passes. It only serves the message.
                        worst = std::max(worst, std::abs(mine[channel] - theirsAt(x, y)[channel]));
                        // One channel out of tolerance is enough to make the pixel unlike, and it
                        // is counted once however many channels are out.
                        matches = matches && off <= kCompositeTolerance;
                    }
                    unlike += !matches;
                }
            EXPECT_LE(unlike, kStrayPixels * reference.width * reference.height)
                << unlike << " pixels differ beyond " << kCompositeTolerance
                << " levels; the most a pixel differs: " << worst;
        }
    }
}

// Dark pixels in a box of the sheet: drawn text, or a thumbnail's ink.
int DarkPixels(const Image& sheet, const realhost::ProofRect& box, int below)
{
    int dark = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            const unsigned char* pixel = sheet.At(x, y);
            // One low channel is enough, so a pure yellow of 255, 255, 0 counts although it looks
            // bright. Testing the brightness instead would miss light inks.
            dark += pixel[0] < below || pixel[1] < below || pixel[2] < below;
        }
    return dark;
}

TEST_F(ProofSheetTest, EveryPlateHasItsThumbnailAndLabelOnOneSheetHoweverManyThereAre)
{
    // Page 2 of the fixture: 58 spots, each on a cell of a grid.
    const std::filesystem::path document = Fixture("sixty_spot_inks");
    // -q silences the line that tells how many sheets were written, so standard output must stay
    // empty.
    const Outcome outcome = Tarnwick("proof " + Quoted(document) + " -q -o " + Quoted(output.path()), home);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    const Image sheet = LoadImage(output.path() / "sixty_spot_inks_0002_proof.png");
    // 240 by 144 points at 150 dpi.
    const realhost::ProofLayout layout = realhost::LayOutProofSheet(500, 300, 4 + 58);
    // 240 and 144 points times 150 / 72 give 500 and 300 pixels. The equal sizes also keep the
    // boxes read below within the sheet.
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);
    ASSERT_EQ(layout.thumbnails.size(), 62u);
    for (std::size_t i = 0; i < layout.thumbnails.size(); ++i) {
        SCOPED_TRACE(i);
        const realhost::ProofRect& label = layout.labels[i];
        // Two lines of text: the name and the coverage.
        EXPECT_GT(DarkPixels(sheet, {label.x, label.y, label.width, label.height / 2}, 128), 20);
        // The lower half of the label, for the coverage. Each half is counted by itself, so a
        // label with only one of its lines fails.
        EXPECT_GT(DarkPixels(sheet, {label.x, label.y + label.height / 2, label.width, label.height / 2}, 128), 20);
        // A spot's thumbnail holds its cell, a sixtieth of the page, in the
        // spot's colour; the process plates are blank.
        const realhost::ProofRect& thumbnail = layout.thumbnails[i];
        // The limit is 240 here, against 128 for the text, so that a pale spot colour still counts
        // as ink while white paper does not.
        const int inked = DarkPixels(sheet, thumbnail, 240);
        // The process plates come first, as 0 to 3. For a spot half of its cell is enough: in a
        // thumbnail of 6000 pixels the cell covers about 100, and more than 50 must be inked,
        // which leaves room for scaling.
        if (i < 4)
            EXPECT_EQ(inked, 0);
        else
            EXPECT_GT(inked, thumbnail.width * thumbnail.height / 120);
    }
}

// The limit comes from the program's default, since no settings are given. Page 1 has one patch
// above it and one below, so one sheet shows both that the outline is drawn and that it is not
// drawn everywhere.
TEST_F(ProofSheetTest, SeparateWithProofWritesTheSheetsBesideThePlatesAndOutlinesTheInkAboveTheLimit)
{
    const std::filesystem::path document = Fixture("total_ink");
    // Only the Cyan plate is asked for, yet the sheet is still laid out for all four plates of the
    // page, as the layout below expects.
    const Outcome outcome =
        Tarnwick("separate " + Quoted(document) + " --plates Cyan --proof -q -o " + Quoted(output.path()), home);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* file : {"total_ink_0001_Cyan.pdf", "total_ink_0001_proof.png", "total_ink_0003_proof.png"})
        EXPECT_TRUE(std::filesystem::exists(output.path() / file)) << file;
    // The 400 % patch of page 1 (12, 84, 48 x 48 pt from the bottom left) is
    // outlined in black and white dashes; the 280 % one is not.
    const Image sheet = LoadImage(output.path() / "total_ink_0001_proof.png");
    const realhost::ProofLayout layout = realhost::LayOutProofSheet(300, 300, 4);
    // Takes points from the bottom left, as in PDF, and turns y over because the image's rows run
    // from the top. The point (14, 131.8) becomes column 29 and row 25 of the composite, just
    // inside the patch's top edge at 132.
    auto onTheComposite = [&](double x, double y) {
        return sheet.At(layout.composite.x + static_cast<int>(x * 150 / 72),
                        layout.composite.y + static_cast<int>((144 - y) * 150 / 72));
    };
    // The line is sampled at 88 places, about a pixel apart. Ink of 400 % is dark, so light
    // samples can only be the white dashes; more than 20 are asked for because the black dashes
    // take the rest.
    int white = 0;
    for (double x = 14; x < 58; x += 0.5)
        white += onTheComposite(x, 131.8)[0] > 200;  // along the patch's top edge, inside it
    EXPECT_GT(white, 20);
    // The same walk along the top of the 280 % patch, where a single light sample would mean a
    // dash.
    int lighter = 0;
    for (double x = 74; x < 130; x += 0.5)
        lighter += onTheComposite(x, 71.8)[0] > 200;
    EXPECT_EQ(lighter, 0);
}

// The program's JSON is made once and then read for each ink by a small Python script, which shows
// that a standard parser accepts it. The expected values come from the table and from the same
// colour conversion that the host uses.
TEST_F(ProofSheetTest, InksInDetailFollowTheirColourSpaces)
{
    const realhost::ColourConversion colours = DefaultColours();
    const std::filesystem::path document = Fixture("alternate_colour_spaces");
    const Outcome json = Tarnwick("inks --json " + Quoted(document), home);
    ASSERT_EQ(json.status, 0) << json.err;
    // Gives the CMYK expected for an ink whose alternate colour is RGB or Lab. Inks with CMYK or
    // gray alternates have their numbers written out in the table, as no profile takes part in
    // them.
    auto converted = [&](realhost::ColourConversion::Source source, std::array<float, 3> values) {
        std::array<float, 4> cmyk{};
        colours.ConvertColour(source, realhost::ColourConversion::Intent::RelativeColorimetric, values.data(),
                              cmyk.data());
        return cmyk;
    };
    struct Case {
        const char* ink;
        const char* kind;
        std::array<float, 4> cmyk;
    };
    const Case cases[] = {
        {"Cyan", "process", {1, 0, 0, 0}},
        {"Black", "process", {0, 0, 0, 1}},
        {"Tarn Orange", "spot", {0, 0.55f, 1, 0}},  // Separation, CMYK
        {"Rgb Red", "spot", converted(realhost::ColourConversion::Source::Rgb, {0.9f, 0.2f, 0.1f})},  // RGB
        {"Lab Teal", "spot", converted(realhost::ColourConversion::Source::Lab, {50, -40, -10})},     // Lab
        {"Gray Varnish", "spot", {0, 0, 0, 0.75f}},                                                   // gray
        {"Duo Gold", "spot", {0, 0.3f, 1, 0}},                                                        // DeviceN
        {"Duo Silver", "spot", {0, 0, 0, 0.5f}},
    };
    // The script gets the ink's name as an argument and the JSON as a here-document. The quotes
    // around its END keep the shell from expanding anything in the JSON. An ink that is not listed
    // makes the script fail and print nothing, so the comparison fails too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ink);
        // What a script reads: the ink's entry, as Python's json reads it.
        const std::string read =
            Said("python3 -c " +
                 ShellWord("import json, sys\n"
                           "ink = [i for i in json.loads(sys.stdin.read())['inks'] if i['name'] == sys.argv[1]][0]\n"
                           "print(ink['kind'], ' '.join('%.3f' % v for v in ink['cmyk']), ink['srgb'],\n"
                           "      ' '.join('%d:%.1f' % (p['page'], p['coverage']) for p in ink['pages']))\n") +
                 " " + ShellWord(c.ink) + " <<'END'\n" + json.out + "END\n");
        float rgb[3];
        // ShowColour gives channels from 0 to 1, which are scaled to 255 and rounded for the
        // hexadecimal form: 0.5 becomes 128, written 80.
        colours.ShowColour(c.cmyk.data(), rgb);
        char expected[128];
        std::snprintf(expected, sizeof expected, "%s %.3f %.3f %.3f %.3f #%02x%02x%02x", c.kind, c.cmyk[0], c.cmyk[1],
                      c.cmyk[2], c.cmyk[3], static_cast<int>(std::lround(rgb[0] * 255)),
                      static_cast<int>(std::lround(rgb[1] * 255)), static_cast<int>(std::lround(rgb[2] * 255)));
        // The colour is compared first and the pages after it, so a failure tells which is wrong.
        // A patch of 36 x 48 points on 144 x 144 is 8.33 %, printed as 8.3; an ink without pages
        // leaves only the space that print puts before an empty string.
        EXPECT_EQ(read.substr(0, std::strlen(expected)), expected) << read;
        // A spot's patch is 36 by 48 of the 144 by 144 points; the process inks print nothing.
        EXPECT_EQ(read.substr(std::strlen(expected)), std::string(c.kind) == "spot" ? " 1:8.3\n" : " \n") << read;
    }
}

TEST_F(ProofSheetTest, TotalInkAboveTheLimitIsNoticedOnStandardErrorAndInTheReport)
{
    const std::filesystem::path document = Fixture("total_ink");
    struct Case {
        const char* settings;
        std::vector<std::string> noticed;  // on standard error, in order
    };
    // The pages reach 400, 279.2 and 320 %, so each limit picks other pages: 300, the default,
    // notices pages 1 and 3, and 350 only page 1. A limit of 0 turns the notices off instead of
    // noticing every page.
    const Case cases[] = {
        {"",
         {"tarnwick: page 1: total ink reaches 400 % at (13.5, 13.5) pt, above the limit of 300 %\n",
          "tarnwick: page 3: total ink reaches 320 % at (61.5, 85.5) pt, above the limit of 300 %\n"}},
        {"total-ink-limit = 350\n",
         {"tarnwick: page 1: total ink reaches 400 % at (13.5, 13.5) pt, "
          "above the limit of 350 %\n"}},
        {"total-ink-limit = 400\n", {}},  // reaching the limit is not above it
        {"total-ink-limit = 0\n", {}},
    };
    // Both ways of rendering must give the same figures and the same places, to the digit.
    for (const char* mode : {"raster", "vector"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode) + ", " + c.settings);
            const std::filesystem::path settings = home.Write("host.conf", c.settings);
            // Named by the number of notices, so the last two cases, which have none, share a
            // folder.
            const std::filesystem::path folder = output.path() / mode / std::to_string(c.noticed.size());
            std::filesystem::create_directories(folder);
            const std::filesystem::path report = folder / "report.json";
            const Outcome outcome = Tarnwick("separate " + Quoted(document) + " --plates Cyan --render " + mode +
                                                 " -o " + Quoted(folder) + " --report " + Quoted(report),
                                             home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            std::string expected;
            for (const std::string& notice : c.noticed)
                expected += notice;
            // The whole of standard error is compared, so a notice too many, another order or an
            // unrelated message also fails.
            EXPECT_EQ(outcome.err, expected);
            const std::string json = ReadFile(report);
            // Page 2 stays below every limit in the table, yet its total ink must be in the report
            // each time: the figures do not depend on a notice.
            EXPECT_NE(json.find("{\"page\": 2, \"totalInk\": {\"max\": 279.2, \"at\": [37.5, 37.5]}}"),
                      std::string::npos)
                << json;
            for (const std::string& notice : c.noticed) {
                // The report holds the notice without its prefix and line end. The prefix is 18
                // characters for any page of one digit, and the newline makes 19.
                const std::string text = notice.substr(std::strlen("tarnwick: page 1: "), notice.size() - 19);
                EXPECT_NE(json.find("\"notice\": \"" + text + "\""), std::string::npos) << json;
            }
        }
    }
}

TEST_F(ProofSheetTest, AProofIntoAFolderThatIsNotThereMakesItOrIsRefusedBeforeAnythingIsDrawn)
{
    // Two levels are missing, so the program has to make the parent as well.
    const std::filesystem::path made = output.path() / "new" / "proofs";
    const Outcome outcome = Tarnwick("proof " + Quoted(kSample) + " -o " + Quoted(made), home);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Wrote 2 proof sheets into the new folder " + made.string() + ".\n");
    EXPECT_EQ(ListFiles(made), (std::vector<std::string>{"Flyer_0001_proof.png", "Flyer_0002_proof.png"}));

    // A folder cannot be made below a plain file, whoever runs the test, which makes this a more
    // dependable refusal than one that rests on permissions.
    const std::filesystem::path underAFile = output.Write("a file") / "proofs";
    const Outcome refused = Tarnwick("proof " + Quoted(kSample) + " -o " + Quoted(underAFile), home);
    // 2 is the status of a run refused before it starts; a page that fails while it is drawn gives
    // 1.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tarnwick: the output folder " + underAFile.string() + " cannot be made: Not a directory\n");
}

TEST_F(ProofSheetTest, InksInDetailOfAPageThatCannotBeDrawnSayWhyAndListTheRest)
{
    const std::filesystem::path document = Fixture("broken_content_stream");
    const Outcome json = Tarnwick("inks --json " + Quoted(document), home);
    // The page that cannot be drawn is only a notice here and does not fail the command.
    EXPECT_EQ(json.status, 0);
    // Only the start is compared, which leaves the reason within the parentheses free to change.
    EXPECT_TRUE(json.err.starts_with("tarnwick: page 2: no ink coverage: Page 2 (")) << json.err;
    // The ink keeps its colour and its coverage on page 1, and the closing brackets in the text
    // make sure that page 2 is left out rather than listed with a coverage of zero.
    EXPECT_NE(json.out.find(R"({"name": "Magenta", "kind": "process", "cmyk": [0, 1, 0, 0], "srgb": "#ec008c", )"
                            R"("pages": [{"page": 1, "coverage": 17.361}]})"),
              std::string::npos)
        << json.out;
}

}  // namespace
