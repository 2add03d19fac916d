// Vector plates as the user gets them from `tarnwick separate --render
// vector`: artwork stays paths and text, far smaller than a picture of it;
// a page that PostScript cannot hold for one ink, or whose vector plates
// cannot be written, gets raster plates, and the run says so on its output
// and in its report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/hostapp/ProgramRun.h"
#include "tests/support/SmallPdf.h"

namespace {

using namespace hostapptest;
using testsupport::ReadFile;
using testsupport::SmallPdfPage;
using testsupport::TempFolder;

// What a command prints on its standard output.
std::string CommandOutput(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, read);
        pclose(pipe);
    }
    return text;
}

// The lines after the two header lines of pdfimages -list and pdffonts.
int ListedRows(const std::string& listing)
{
    int lines = 0;
    for (char character : listing)
        lines += character == '\n';
    return lines - 2;
}

// An A4 page of vector artwork: a page of small text over a rosette of
// stroked circles, in black and cyan.
SmallPdfPage Artwork()
{
    SmallPdfPage page;
    page.width = 595;
    page.height = 842;
    std::string content = "0 0 0 1 k BT /F1 9 Tf 11 TL 40 800 Td\n";
    for (int line = 0; line < 68; ++line)
        content += "(Line " + std::to_string(line) +
                   ": the quick brown fox jumps over the lazy dog, then back again across the valley) '\n";
    content += "ET 1 0 0 0 K 0.5 w\n";
    for (int circle = 0; circle < 36; ++circle) {
        content += "q 1 0 0 1 297 421 cm " + std::to_string(circle * 10) + " 0 0 1 0 0 cm\n";
        content += "q 0.98 0.17 -0.17 0.98 0 0 cm Q 200 0 m 200 110 110 200 0 200 c -110 200 -200 110 -200 0 c "
                   "-200 -110 -110 -200 0 -200 c 110 -200 200 -110 200 0 c h S Q\n";
    }
    page.content = content;
    return page;
}

// A plate's PDF without what tells one run from another: its dates and its ID.
std::string Undated(const std::string& pdf)
{
    static const std::regex kRunOwn(R"(\(D:[0-9Z+'-]*\)|/ID \[<[0-9a-f]*><[0-9a-f]*>\])");
    return std::regex_replace(pdf, kRunOwn, "");
}

// A plate PDF's page as Ghostscript draws it in gray at 150 dpi: which
// pixels are inked, row by row.
struct InkedPixels {
    int width = 0;
    int height = 0;
    std::vector<bool> inked;
};

InkedPixels PlateInk(const std::filesystem::path& pdf)
{
    const std::string pgm =
        CommandOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -r150 -sDEVICE=pgmraw -sOutputFile=- " + Quoted(pdf));
    std::istringstream lines(pgm);
    std::vector<int> fields;
    std::size_t header = 0;
    for (std::string line; fields.size() < 3 && std::getline(lines, line);) {
        header += line.size() + 1;
        std::istringstream words(line);
        for (std::string word; line.rfind('#', 0) != 0 && words >> word;)
            if (word != "P5")
                fields.push_back(std::atoi(word.c_str()));
    }
    InkedPixels picture;
    if (fields.size() < 3 || pgm.size() < header + static_cast<std::size_t>(fields[0]) * fields[1])
        return picture;
    picture.width = fields[0];
    picture.height = fields[1];
    for (std::size_t i = 0; i < static_cast<std::size_t>(picture.width) * picture.height; ++i)
        picture.inked.push_back(static_cast<unsigned char>(pgm[header + i]) < 128);
    return picture;
}

// How many inked pixels of `one` have no inked pixel of `other` within two
// pixels: an edge drawn a pixel or two apart counts none, a glyph that is
// missing or another shape all of its own; -1 when the sizes differ.
long InkApart(const InkedPixels& one, const InkedPixels& other)
{
    if (one.width != other.width || one.height != other.height || one.inked.empty())
        return -1;
    long apart = 0;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            if (!one.inked[static_cast<std::size_t>(y) * one.width + x])
                continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < one.width && ny < one.height &&
                           other.inked[static_cast<std::size_t>(ny) * one.width + nx];
                }
            apart += !near;
        }
    return apart;
}

class VectorPlatesTest : public ::testing::Test {
protected:
    std::filesystem::path Document(const std::string& name, const std::vector<SmallPdfPage>& pages)
    {
        const std::filesystem::path path = documents.path() / (name + ".pdf");
        std::ofstream(path, std::ios::binary) << testsupport::SmallPdf(pages);
        return path;
    }

    std::filesystem::path Fixture(const std::string& name)
    {
        const std::filesystem::path document = FixtureDocument(documents, name);
        EXPECT_FALSE(document.empty()) << name;
        return document;
    }

    Outcome Separate(const std::filesystem::path& document, const std::filesystem::path& folder,
                     const std::string& options)
    {
        std::filesystem::create_directories(folder);
        return Tarnwick("separate " + Quoted(document) + " -o " + Quoted(folder) + " " + options, home);
    }

    TempFolder home;
    TempFolder documents;
    TempFolder output;
};

TEST_F(VectorPlatesTest, ArtworkStaysPathsAndTextAndIsATenthOfThePicture)
{
    const std::filesystem::path document = Document("Artwork", {Artwork()});
    ASSERT_EQ(Separate(document, output.path() / "vector", "--render vector -q --plates Black --plates Cyan").status,
              0);
    ASSERT_EQ(Separate(document, output.path() / "raster", "--render raster -q --resolution 300 --plates Black").status,
              0);
    for (const char* plate : {"Artwork_0001_Black.pdf", "Artwork_0001_Cyan.pdf"}) {
        SCOPED_TRACE(plate);
        const std::string file = Quoted(output.path() / "vector" / plate);
        EXPECT_EQ(ListedRows(CommandOutput("pdfimages -list " + file)), 0) << "a plate of artwork holds no image";
    }
    // The text is a font's glyphs on the text's plate, not marks of a picture:
    // the page's Helvetica as itself.
    const std::string fonts = CommandOutput("pdffonts " + Quoted(output.path() / "vector" / "Artwork_0001_Black.pdf"));
    EXPECT_EQ(ListedRows(fonts), 1) << fonts;
    EXPECT_NE(fonts.find("NimbusSans-Regular"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Type 1C"), std::string::npos) << fonts;

    const auto vectorSize = std::filesystem::file_size(output.path() / "vector" / "Artwork_0001_Black.pdf");
    const auto rasterSize = std::filesystem::file_size(output.path() / "raster" / "Artwork_0001_Black.pdf");
    EXPECT_LE(vectorSize * 10, rasterSize) << vectorSize << " bytes against " << rasterSize << " for the picture";
}

TEST_F(VectorPlatesTest, TextInAStretchedSubstituteIsTheSubstitutesProgramStretchedAsTheRasterPlateHasIt)
{
    // A font the document does not embed and the standard 14 do not hold:
    // its stand-in is stretched to the document's widths, so its glyphs are
    // the substitute's program, each glyph stretched to the page's width,
    // as the raster plate draws them.
    SmallPdfPage page;
    page.font = "<< /Type /Font /Subtype /TrueType /BaseFont /Verdana /FirstChar 65 /LastChar 67 "
                "/Widths [800 800 800] /FontDescriptor << /Type /FontDescriptor /FontName /Verdana /Flags 32 "
                "/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>";
    page.content = "BT /F1 24 Tf 10 40 Td (ABC) Tj ET";
    const std::filesystem::path document = Document("Stretched", {page});
    ASSERT_EQ(Separate(document, output.path(), "--render vector -q --plates Black").status, 0);
    const std::filesystem::path plate = output.path() / "Stretched_0001_Black.pdf";
    const std::string fonts = CommandOutput("pdffonts " + Quoted(plate));
    EXPECT_EQ(ListedRows(fonts), 1) << fonts;
    EXPECT_NE(fonts.find("Type 1C"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("Type 3"), std::string::npos) << fonts;
    EXPECT_EQ(ListedRows(CommandOutput("pdfimages -list " + Quoted(plate))), 0);
    // Its text is still the page's.
    EXPECT_EQ(CommandOutput("pdftotext " + Quoted(plate) + " - | tr -d ' \\n\\f'"), "ABC");
    // Three glyphs, each filled where the page puts it, as wide as the page's widths make them.
    const std::filesystem::path raster = output.path() / "raster";
    std::filesystem::create_directories(raster);
    ASSERT_EQ(Separate(document, raster, "--render raster -q --resolution 600 --plates Black").status, 0);
    // The box of the plate's ink as Ghostscript draws it at 150 dpi, in pixels.
    const auto boxOf = [](const std::filesystem::path& pdf) {
        const InkedPixels picture = PlateInk(pdf);
        std::vector<int> box = {picture.width, picture.height, -1, -1};
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (picture.inked[static_cast<std::size_t>(y) * picture.width + x])
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        return box;
    };
    const std::vector<int> vectorBox = boxOf(plate);
    const std::vector<int> rasterBox = boxOf(raster / "Stretched_0001_Black.pdf");
    ASSERT_GT(rasterBox[2], rasterBox[0]) << "the raster plate shows the text";
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(vectorBox[i], rasterBox[i], 2) << "side " << i;
}

TEST_F(VectorPlatesTest, APageThatCannotBeVectorGetsRasterPlatesAndSaysWhy)
{
    struct Case {
        const char* fixture;
        const char* reason;
    };
    const Case cases[] = {
        // under a soft mask, where an image of the object alone would be masked twice
        {"hue_blend_under_a_soft_mask", "a non-separable blend mode"},
        {"objects_without_a_vector_form_beyond_the_bound", "more than 64 objects without a vector form"},
        // found by the vector writer, not by the look through the page
        {"clip_beyond_postscript_numbers", "a number PostScript cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(documents.path()) + " " +
                               c.fixture + " >/dev/null")
                                  .c_str()),
                  0);
        const std::filesystem::path document = documents.path() / (std::string(c.fixture) + ".pdf");
        const std::string told =
            std::string("raster plates at 72 dpi: the page holds ") + c.reason + "; --resolution 2400 for finer plates";
        const std::string notice = "page 1: " + told;
        for (const char* mode : {"vector", "auto", "raster"}) {
            SCOPED_TRACE(mode);
            const std::filesystem::path folder = output.path() / c.fixture / mode;
            const std::filesystem::path report = folder / "report.json";
            const Outcome outcome = Separate(
                document, folder, std::string("--render ") + mode + " --resolution 72" + " --report " + Quoted(report));
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            const std::string json = ReadFile(report);
            const bool raster = std::string(mode) == "raster";
            EXPECT_EQ(outcome.err.find("tarnwick: " + notice + "\n") != std::string::npos, !raster) << outcome.err;
            EXPECT_EQ(json.find("\"notice\": \"" + told + "\"") != std::string::npos, !raster) << json;
            EXPECT_EQ(json.find("\"kind\": \"vector\""), std::string::npos) << json;
            EXPECT_NE(json.find("\"kind\": \"raster\""), std::string::npos) << json;
        }
        // As if the page had had raster plates from the start.
        for (const char* mode : {"vector", "auto"}) {
            SCOPED_TRACE(mode);
            const std::filesystem::path folder = output.path() / c.fixture / mode;
            const std::filesystem::path raster = output.path() / c.fixture / "raster";
            EXPECT_EQ(testsupport::ListFiles(folder), testsupport::ListFiles(raster));
            for (const std::string& name : testsupport::ListFiles(raster)) {
                if (name == "report.json")
                    continue;
                EXPECT_EQ(Undated(ReadFile(folder / name)), Undated(ReadFile(raster / name))) << name;
            }
        }
        // Quiet runs keep the notice for the report alone.
        const std::filesystem::path quiet = output.path() / c.fixture / "quiet";
        const Outcome outcome =
            Separate(document, quiet, "--render vector -q --resolution 72 --report " + Quoted(quiet / "report.json"));
        EXPECT_EQ(outcome.err, "");
        EXPECT_NE(ReadFile(quiet / "report.json").find(c.reason), std::string::npos);
    }
}

// An object without an exact vector form is drawn alone as an image of its
// own area at the resolution, inside the vector plates; the run says which
// object and at what resolution, and the text beside it and over it stays
// text.
TEST_F(VectorPlatesTest, AnObjectWithoutAVectorFormIsAnImageOfItsAreaInsideTheVectorPlate)
{
    struct Case {
        const char* fixture;
        const char* object;   // where it lies and what it holds
        const char* samples;  // the image's width and height in samples, as pdfimages lists them
    };
    const Case cases[] = {
        {"object_drawn_as_an_image", "48,72 to 108,120 pt, which holds a non-separable blend mode", "  60    48 "},
        {"hue_blend", "48,36 to 132,108 pt, which holds a non-separable blend mode", "  84    72 "},
        {"overprint_inside_transparency", "48,36 to 132,108 pt, which holds overprint inside transparency",
         "  84    72 "},
        {"knockout_group_with_spots", "12,24 to 120,132 pt, which holds overprint inside transparency", " 108   108 "},
        {"tiling_pattern_too_fine",
         "0,0 to 144,144 pt, which holds a tiling pattern repeated more than a million times", " 144   144 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(documents.path()) + " " +
                               c.fixture + " >/dev/null")
                                  .c_str()),
                  0);
        const std::filesystem::path folder = output.path() / c.fixture;
        const std::filesystem::path report = folder / "report.json";
        const Outcome outcome = Separate(documents.path() / (std::string(c.fixture) + ".pdf"), folder,
                                         "--resolution 72 --plates Black --plates Magenta --report " + Quoted(report));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string notice =
            std::string("vector plates: the object at ") + c.object + ", drawn as an image at 72 dpi";
        EXPECT_NE(outcome.err.find("tarnwick: page 1: " + notice + "\n"), std::string::npos) << outcome.err;
        const std::string json = ReadFile(report);
        EXPECT_NE(json.find("\"notice\": \"" + notice + "\""), std::string::npos) << json;
        EXPECT_EQ(json.find("raster plates"), std::string::npos) << json;
        EXPECT_EQ(json.find("\"kind\": \"raster\""), std::string::npos) << json;
        for (const char* plate : {"Black", "Magenta"}) {
            const std::string images = CommandOutput(
                "pdfimages -list " + Quoted(folder / (std::string(c.fixture) + "_0001_" + plate + ".pdf")));
            EXPECT_EQ(ListedRows(images), 1) << plate << ": " << images;
            EXPECT_NE(images.find(c.samples), std::string::npos) << plate << ": " << images;
        }
    }
    // The text stays text, in its font.
    const std::string fonts = CommandOutput(
        "pdffonts " + Quoted(output.path() / "object_drawn_as_an_image" / "object_drawn_as_an_image_0001_Black.pdf"));
    EXPECT_EQ(ListedRows(fonts), 1) << fonts;
    EXPECT_NE(fonts.find("Type 1C"), std::string::npos) << fonts;
    EXPECT_EQ(
        CommandOutput("pdftotext " +
                      Quoted(output.path() / "object_drawn_as_an_image" / "object_drawn_as_an_image_0001_Black.pdf") +
                      " - | tr -d ' \\n\\f'"),
        "BesideOver");
}

// Constant opacity, of paint, of a group and of Type 3 glyphs that run their
// drawing, separable blend modes, alpha soft masks and knockout groups are
// the plates' PDF files' own: their pages stay vector, without a word of
// raster plates.
TEST_F(VectorPlatesTest, TransparencyThatAPlatesPdfHoldsStaysVector)
{
    for (const char* fixture : {"opacity_with_spots", "blend_modes_on_one_ink", "transparency_with_spots",
                                "alpha_soft_mask_with_spots", "knockout_group_with_opacity", "opacity_of_type3_glyphs"})
        ASSERT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(documents.path()) + " " +
                               fixture + " >/dev/null")
                                  .c_str()),
                  0);
    for (const char* mode : {"vector", "auto"}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path document = documents.path() / "opacity_with_spots.pdf";
        const std::filesystem::path folder = output.path() / mode;
        const std::filesystem::path report = folder / "report.json";
        const Outcome outcome =
            Separate(document, folder, std::string("--render ") + mode + " --report " + Quoted(report));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err.find("raster plates"), std::string::npos) << outcome.err;
        const std::string json = ReadFile(report);
        EXPECT_EQ(json.find("raster plates"), std::string::npos) << json;
        EXPECT_EQ(json.find("\"kind\": \"raster\""), std::string::npos) << json;
        for (const char* plate : {"Cyan", "Black", "Tarn Orange", "Wick Green"}) {
            const std::filesystem::path file = folder / ("opacity_with_spots_0001_" + std::string(plate) + ".pdf");
            EXPECT_EQ(ListedRows(CommandOutput("pdfimages -list " + Quoted(file))), 0) << plate << ": a picture";
        }
    }
    for (const char* fixture : {"blend_modes_on_one_ink", "transparency_with_spots", "alpha_soft_mask_with_spots",
                                "knockout_group_with_opacity", "opacity_of_type3_glyphs"}) {
        SCOPED_TRACE(fixture);
        const std::filesystem::path folder = output.path() / fixture;
        const std::filesystem::path report = folder / "report.json";
        const Outcome outcome = Separate(documents.path() / (std::string(fixture) + ".pdf"), folder,
                                         "--resolution 72 --report " + Quoted(report));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string json = ReadFile(report);
        EXPECT_EQ(json.find("raster plates"), std::string::npos) << json;
        EXPECT_EQ(json.find("\"kind\": \"raster\""), std::string::npos) << json;
    }
}

TEST_F(VectorPlatesTest, AnImageFinerThanTwiceTheResolutionIsWrittenAtTheResolutionAndSaysSo)
{
    // 12000 samples across 120 points: 7200 dpi on the page.
    ASSERT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(documents.path()) +
                           " huge_image >/dev/null")
                              .c_str()),
              0);
    const std::filesystem::path report = output.path() / "report.json";
    const Outcome outcome = Separate(documents.path() / "huge_image.pdf", output.path(),
                                     "--render vector --resolution 72 --plates Black --report " + Quoted(report));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string notice = "vector plates: 1 image finer than 144 dpi written at 72 dpi";
    EXPECT_NE(outcome.err.find("tarnwick: page 1: " + notice + "\n"), std::string::npos) << outcome.err;
    const std::string json = ReadFile(report);
    EXPECT_NE(json.find("\"notice\": \"" + notice + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"kind\": \"vector\""), std::string::npos) << json;
    const std::string images = CommandOutput("pdfimages -list " + Quoted(output.path() / "huge_image_0001_Black.pdf"));
    EXPECT_NE(images.find(" 120   120 "), std::string::npos) << images;
}

// A page whose plates are made twice, raster plates after vector plates that
// could not be made or beside vector plates of transparency, tells what both
// found: each notice once, in the order it arose, on standard error and in
// the report alike.
TEST_F(VectorPlatesTest, APageMadeTwiceTellsTheNoticesOfBothOnceInTheirOrder)
{
    ASSERT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(documents.path()) +
                           " notices_of_both_passes >/dev/null")
                              .c_str()),
              0);
    const std::string defect = "compressed data without its end marker, drawn as it is whole: the content stream ";
    const std::vector<std::string> expected = {
        "page 1: " + defect,
        "page 1: raster plates at 72 dpi: the page holds a non-separable blend mode",
        "page 2: " + defect,
        "page 2: vector plates: 1 image finer than 144 dpi written at 72 dpi",
    };
    for (const char* mode : {"vector", "auto"}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path folder = output.path() / mode;
        const std::filesystem::path report = folder / "report.json";
        const Outcome outcome =
            Separate(documents.path() / "notices_of_both_passes.pdf", folder,
                     std::string("--render ") + mode + " --resolution 72 --report " + Quoted(report));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        std::vector<std::string> told;
        std::istringstream err(outcome.err);
        for (std::string line; std::getline(err, line);)
            if (line.rfind("tarnwick: page ", 0) == 0)
                told.push_back(line.substr(std::strlen("tarnwick: ")));
        std::vector<std::string> reported;
        const std::string json = ReadFile(report);
        static const std::regex kReported(R"re(\{"page": (\d+), "notice": "([^"]*)"\})re");
        for (auto entry = std::sregex_iterator(json.begin(), json.end(), kReported); entry != std::sregex_iterator();
             ++entry)
            reported.push_back("page " + (*entry)[1].str() + ": " + (*entry)[2].str());
        for (const std::vector<std::string>* notices : {&told, &reported}) {
            ASSERT_EQ(notices->size(), expected.size()) << outcome.err << json;
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(notices->at(i).rfind(expected[i], 0), 0u) << notices->at(i);
        }
    }
}

// Converter settings that send vector plate EPS files through Ghostscript,
// and a font Ghostscript refuses to define: each such plate is its page's
// raster plate of the ink, made when it is converted, and the run says so.
TEST_F(VectorPlatesTest, AVectorPlateGhostscriptRefusesBecomesItsPagesRasterPlate)
{
    ASSERT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(documents.path()) +
                           " font_postscript_refuses >/dev/null")
                              .c_str()),
              0);
    const std::filesystem::path settings = documents.path() / "host.conf";
    std::ofstream(settings) << "ps2pdf.DownsampleGrayImages = true\n";
    const std::string environment = "TARNWICK_HOST_SETTINGS=" + Quoted(settings);
    const std::filesystem::path document = documents.path() / "font_postscript_refuses.pdf";
    const auto separate = [&](const char* mode) {
        const std::filesystem::path folder = output.path() / mode;
        std::filesystem::create_directories(folder);
        return Tarnwick("separate " + Quoted(document) + " -o " + Quoted(folder) + " --render " + mode +
                            " --resolution 72 --plates Black --plates Cyan --report " + Quoted(folder / "report.json"),
                        home, environment);
    };
    const Outcome vector = separate("vector");
    ASSERT_EQ(vector.status, 0) << vector.err;
    ASSERT_EQ(separate("raster").status, 0);
    const std::string json = ReadFile(output.path() / "vector" / "report.json");
    for (const char* ink : {"Cyan", "Black"}) {
        SCOPED_TRACE(ink);
        const std::string notice =
            std::string("raster plate of ") + ink +
            " at 72 dpi: its vector plate cannot be converted to PDF (Ghostscript: limitcheck in "
            "definefont)";
        EXPECT_NE(vector.err.find("tarnwick: page 1: " + notice + "\n"), std::string::npos) << vector.err;
        EXPECT_NE(json.find("{\"page\": 1, \"notice\": \"" + notice + "\"}"), std::string::npos) << json;
        EXPECT_NE(json.find("\"plate\": \"" + std::string(ink) + "\", \"coverage\""), std::string::npos) << json;
        // The plate is the raster plate, pixel for pixel, with the page's ink.
        const std::string file = std::string("font_postscript_refuses_0001_") + ink + ".pdf";
        const auto render = [&](const char* mode) {
            return CommandOutput("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -sOutputFile=- " +
                                 Quoted(output.path() / mode / file));
        };
        const std::string plate = render("vector");
        EXPECT_EQ(plate, render("raster"));
        EXPECT_NE(plate.find('\0'), std::string::npos) << "no full ink";
    }
    EXPECT_EQ(json.find("\"kind\": \"vector\""), std::string::npos) << json;
    EXPECT_EQ(testsupport::ListFiles(output.path() / "vector"), testsupport::ListFiles(output.path() / "raster"));
}

// Fonts whose glyphs a reader finds wrongly by name, or not at all: each
// made by the plate (the page's font reached deeper than a plate looks for
// fonts), on the plate's own PDF and through Ghostscript, draws on the
// vector plate as on the raster plate; a font FreeType refuses fails its
// page, naming the font, in every mode. A run that does not end is cut by
// the page time limit.
TEST_F(VectorPlatesTest, EachFontsGlyphsAreTheRasterPlatesByNumberWhateverTheirNames)
{
    struct Case {
        const char* fixture;
        const char* refused;  // the message's words for the font, for a font FreeType refuses
    };
    const Case cases[] = {
        {"glyph_names_in_cff_fonts", nullptr},    // two glyphs of one name, a NUL in a name, a long name
        {"accent_composed_of_itself", nullptr},   // Ghostscript runs such a glyph without end
        {"accented_glyph_in_cff_font", nullptr},  // composed of two others of the font
        {"truetype_without_metrics", nullptr},    // FreeType takes it, with widths of its own
        {"cff_cut_inside_charstrings", "the embedded font Cff_Cut_Inside_Charstrings cannot be loaded (FreeType:"},
        {"cff_of_65535_charstrings", "the embedded font Cff_Of_65535_Charstrings cannot be loaded (FreeType:"},
    };
    struct Road {
        const char* name;
        const char* settings;
    };
    const Road roads[] = {
        {"made-font", "page-time-limit = 60\n"},
        {"Ghostscript", "page-time-limit = 60\nps2pdf.DownsampleGrayImages = true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::filesystem::path document = Fixture(c.fixture);
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            const std::filesystem::path settings = documents.path() / (std::string(road.name) + ".conf");
            std::ofstream(settings) << road.settings;
            const auto separate = [&](const char* mode) {
                const std::filesystem::path folder = output.path() / c.fixture / road.name / mode;
                std::filesystem::create_directories(folder);
                return Tarnwick("separate " + Quoted(document) + " -o " + Quoted(folder) + " --render " + mode +
                                    " --resolution 300 --plates Black",
                                home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
            };
            const Outcome vector = separate("vector");
            const Outcome raster = separate("raster");
            if (c.refused != nullptr) {
                for (const Outcome& outcome : {vector, raster}) {
                    EXPECT_EQ(outcome.status, 1);
                    EXPECT_NE(outcome.err.find("Page 1 ("), std::string::npos) << outcome.err;
                    EXPECT_NE(outcome.err.find(c.refused), std::string::npos) << outcome.err;
                }
                EXPECT_TRUE(testsupport::ListFiles(output.path() / c.fixture / road.name / "vector").empty());
                continue;
            }
            ASSERT_EQ(vector.status, 0) << vector.err;
            ASSERT_EQ(raster.status, 0) << raster.err;
            EXPECT_EQ(vector.err.find("raster plate of Black"), std::string::npos) << "the vector plate is kept";
            const std::string file = std::string(c.fixture) + "_0001_Black.pdf";
            const InkedPixels vectorInk = PlateInk(output.path() / c.fixture / road.name / "vector" / file);
            const InkedPixels rasterInk = PlateInk(output.path() / c.fixture / road.name / "raster" / file);
            EXPECT_NE(std::count(rasterInk.inked.begin(), rasterInk.inked.end(), true), 0)
                << "the raster plate shows the text";
            EXPECT_EQ(InkApart(vectorInk, rasterInk), 0) << "ink of the vector plate the raster plate does not have";
            EXPECT_EQ(InkApart(rasterInk, vectorInk), 0) << "ink of the raster plate the vector plate does not have";
        }
    }
}

// The embedded font programs of a PDF: each stream a font descriptor's
// FontFile, FontFile2 or FontFile3 names, once however many name it, decoded.
std::vector<std::string> FontPrograms(const std::filesystem::path& pdf)
{
    const std::string json = CommandOutput("qpdf --json=2 --json-stream-data=none " + Quoted(pdf));
    static const std::regex kFontFile(R"re("/FontFile[23]?": "(\d+) 0 R")re");
    std::vector<std::string> numbers;
    for (auto found = std::sregex_iterator(json.begin(), json.end(), kFontFile); found != std::sregex_iterator();
         ++found)
        if (std::find(numbers.begin(), numbers.end(), (*found)[1].str()) == numbers.end())
            numbers.push_back((*found)[1].str());
    std::vector<std::string> programs;
    for (const std::string& number : numbers)
        programs.push_back(CommandOutput("qpdf --show-object=" + number + " --filtered-stream-data " + Quoted(pdf)));
    return programs;
}

// A font of far more glyphs than one simple font holds, hundreds of them
// shown, made by the plate (reached deeper than a plate looks for fonts):
// the plate holds one font of one program, no larger than the document's,
// and draws as the raster plate does.
TEST_F(VectorPlatesTest, AFontOfTensOfThousandsOfGlyphsIsOneFontOfOneProgramOnThePlate)
{
    const std::string name = "cff_of_65535_glyphs_shown_by_hundreds";
    const std::filesystem::path document = Fixture(name);
    const std::filesystem::path settings = documents.path() / "host.conf";
    std::ofstream(settings) << "page-time-limit = 60\n";
    const auto separate = [&](const char* mode) {
        const std::filesystem::path folder = output.path() / mode;
        std::filesystem::create_directories(folder);
        return Tarnwick("separate " + Quoted(document) + " -o " + Quoted(folder) + " --render " + mode +
                            " --resolution 300 --plates Black",
                        home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
    };
    const Outcome vector = separate("vector");
    ASSERT_EQ(vector.status, 0) << vector.err;
    EXPECT_EQ(vector.err.find("raster plate"), std::string::npos) << vector.err;
    ASSERT_EQ(separate("raster").status, 0);
    const std::filesystem::path plate = output.path() / "vector" / (name + "_0001_Black.pdf");

    const std::string fonts = CommandOutput("pdffonts " + Quoted(plate));
    EXPECT_EQ(ListedRows(fonts), 1) << fonts;
    const std::vector<std::string> programs = FontPrograms(plate);
    const std::vector<std::string> documentPrograms = FontPrograms(document);
    ASSERT_EQ(documentPrograms.size(), 1u);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_FALSE(programs[0].empty());
    EXPECT_LE(programs[0].size(), documentPrograms[0].size());

    const InkedPixels vectorInk = PlateInk(plate);
    const InkedPixels rasterInk = PlateInk(output.path() / "raster" / (name + "_0001_Black.pdf"));
    EXPECT_NE(std::count(rasterInk.inked.begin(), rasterInk.inked.end(), true), 0) << "the raster plate shows the text";
    EXPECT_EQ(InkApart(vectorInk, rasterInk), 0) << "ink of the vector plate the raster plate does not have";
    EXPECT_EQ(InkApart(rasterInk, vectorInk), 0) << "ink of the raster plate the vector plate does not have";
}

// Black paint clipped away entirely, and cyan that shows: the report says
// the same of each plate in both modes.
TEST_F(VectorPlatesTest, PaintClippedAwayLeavesABlankPlateAsOnARasterOne)
{
    SmallPdfPage page;
    page.content = "q 0 0 0 0 re W n 0 0 0 1 k 10 10 50 50 re f Q 1 0 0 0 k 0 0 50 100 re f";
    const std::filesystem::path document = Document("Clipped", {page});
    for (const char* mode : {"vector", "raster"}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path folder = output.path() / mode;
        const std::filesystem::path report = folder / "report.json";
        const Outcome outcome =
            Separate(document, folder,
                     std::string("--render ") + mode + " --plates Black --plates Cyan --report " + Quoted(report));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string json = ReadFile(report);
        EXPECT_NE(json.find(R"("plate": "Black", "coverage": 0, "blank": true)"), std::string::npos) << json;
        const std::size_t cyan = json.find(R"("plate": "Cyan", "coverage": 5)");
        ASSERT_NE(cyan, std::string::npos) << json;
        EXPECT_EQ(json.find(R"("blank": false)", cyan), json.find(R"("blank")", cyan)) << json;
    }
}

}  // namespace
