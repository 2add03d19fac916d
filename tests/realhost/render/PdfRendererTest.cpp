// The renderer alone, on fixtures of scripts/make-fixtures.py: plates do not
// depend on how a page is cut into bands and passes, a band holds no more
// than its budget, a page that cannot be drawn says why, and a page that asks
// for more than the host allows ends within its time and memory.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "realhost/HostSettings.h"
#include "realhost/page/InkInventory.h"
#include "realhost/render/PdfRenderer.h"
#include "tests/support/SmallPdf.h"
#include "tests/support/TempFolder.h"

namespace {

using realhost::ColourConversion;
using realhost::HostSettings;
using realhost::PdfFile;
using realhost::PdfRenderer;
using realhost::PlateBand;
using realhost::PlateGeometry;
using realhost::SeparationOutcome;
using Status = SeparationOutcome::Status;

const std::filesystem::path kFixtureScript = TARNWICK_FIXTURE_SCRIPT;

std::vector<unsigned char> Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every plate of a page, whole, and the bands it came in.
class PlateCollector final : public realhost::PlateBandSink {
public:
    void Begin(const PlateGeometry& geometry) override { geometry_ = geometry; }
    void Band(const PlateBand& band) override
    {
        EXPECT_EQ(band.top, nextRow_) << "bands come in order, without gaps";
        nextRow_ = band.top + band.rows;
        bandRows_.push_back(band.rows);
        plates_.resize(band.planes.size());
        for (std::size_t i = 0; i < band.planes.size(); ++i)
            plates_[i].insert(plates_[i].end(), band.planes[i],
                              band.planes[i] + static_cast<std::size_t>(band.rows) * geometry_.width);
    }
    void End() override { ended_ = true; }

    const PlateGeometry& geometry() const { return geometry_; }
    const std::vector<std::vector<unsigned char>>& plates() const { return plates_; }
    const std::vector<int>& bandRows() const { return bandRows_; }
    bool ended() const { return ended_; }

private:
    PlateGeometry geometry_;
    int nextRow_ = 0;
    std::vector<int> bandRows_;
    std::vector<std::vector<unsigned char>> plates_;
    bool ended_ = false;
};

int LargestDifference(const std::vector<unsigned char>& one, const std::vector<unsigned char>& other)
{
    if (one.size() != other.size())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < one.size(); ++i)
        largest = std::max(largest, std::abs(one[i] - other[i]));
    return largest;
}

class PdfRendererTest : public ::testing::Test {
protected:
    PdfRendererTest()
    {
        auto colours = ColourConversion::Create(Bytes(HostSettings::DefaultWorkingProfile()),
                                                Bytes(HostSettings::DefaultRgbProfile()));
        renderer.SetColourConversion(*colours);
    }

    std::unique_ptr<PdfFile> Fixture(const std::string& name)
    {
        const std::string command =
            "python3 '" + kFixtureScript.string() + "' '" + folder.path().string() + "' " + name + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::unique_ptr<PdfFile> file;
        EXPECT_EQ(renderer.Open((folder.path() / (name + ".pdf")).string(), file), PdfRenderer::OpenStatus::Opened);
        return file;
    }

    // Every ink of the page, process inks first, as the host offers them.
    std::vector<std::string> AllInks(PdfFile& file, int page)
    {
        std::vector<std::string> inks = realhost::ProcessInkNames();
        const auto spots = renderer.SpotInks(file, page);
        EXPECT_TRUE(spots.has_value());
        inks.insert(inks.end(), spots->begin(), spots->end());
        return inks;
    }

    testsupport::TempFolder folder;
    PdfRenderer renderer;
};

TEST_F(PdfRendererTest, PlatesAreTheSameWhateverTheBandsAndPasses)
{
    // Knockouts and overprints across spots, transparency, shadings, images
    // and colours that are converted: everything a pass boundary could break.
    struct BandCase {
        const char* fixture;
        int tolerance;  // in 8-bit levels
    };
    const BandCase cases[] = {
        {"sixty_spot_inks", 0},
        {"separation_and_devicen", 0},
        {"overprint_and_knockout", 0},
        {"transparency_with_spots", 0},
        {"images", 0},
        {"rgb_image", 0},
        {"none_colorant", 0},
        {"gradient_meshes", 0},
        // A band draws only the glyphs that reach it: filled, stroked and Type 3.
        {"text", 0},
        {"stroke_edges", 0},
        {"spot_in_type3_glyph", 0},
        // MuPDF divides a shading within the area it draws, so the steps of
        // a gradient fall a level apart from one band to the next.
        {"spot_in_shading", 3},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto file = Fixture(c.fixture);
        ASSERT_TRUE(file);
        const std::vector<std::string> inks = AllInks(*file, 0);

        PlateCollector whole;
        renderer.SetBandBytes(PdfRenderer::kDefaultBandBytes);
        renderer.SetSpotsPerPass(PdfRenderer::kSpotsPerPass);
        ASSERT_EQ(renderer.DrawPlates(*file, 0, 72, inks, whole).status, Status::Separated);
        ASSERT_TRUE(whole.ended());
        EXPECT_EQ(whole.bandRows().size(), 1u) << "a small page is one band";

        PlateCollector cut;
        renderer.SetBandBytes(1000);
        renderer.SetSpotsPerPass(1);
        ASSERT_EQ(renderer.DrawPlates(*file, 0, 72, inks, cut).status, Status::Separated);
        EXPECT_GT(cut.bandRows().size(), 1u);
        ASSERT_EQ(cut.plates().size(), inks.size());
        for (std::size_t i = 0; i < inks.size(); ++i)
            EXPECT_LE(LargestDifference(cut.plates()[i], whole.plates()[i]), c.tolerance) << inks[i];
    }
}

// A stream object of `entries` and `content`.
std::string StreamObject(const std::string& entries, const std::string& content)
{
    return "<< " + entries + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// Half-transparent paint of Black where the draw device composites it with a
// plane of alpha alone: the opacity must reach the plates whole, neither
// doubled nor lost.
TEST_F(PdfRendererTest, HalfTransparentPaintInGroupsAndSoftMasksKeepsItsOpacity)
{
    struct OpacityCase {
        const char* what;
        const char* page;   // the page's content: /Fm the form, /FmIsolated an isolated group that shows
                            // it, /GSMask the soft mask
        const char* group;  // the form's transparency group
        const char* form;   // /P a pattern whose tile is half-transparent Black
        const char* mask;   // the drawing of the alpha soft mask
        int cyan;           // coverage at the page's centre
        int black;
    };
    const char* const kCyanUnder = "1 0 0 0 k 0 0 100 100 re f ";
    const char* const kHalfFill = "/GSHalf gs 0 0 0 1 k 20 20 60 60 re f";
    const char* const kHalfStroke = "/GSHalf gs 0 0 0 1 K 20 w 10 50 m 90 50 l S";
    const std::string cyanThenHalfFill = std::string(kCyanUnder) + kHalfFill;
    const std::string cyanThenHalfStroke = std::string(kCyanUnder) + kHalfStroke;
    const std::string cyanThenPattern = std::string(kCyanUnder) + "/Pattern cs /P scn 20 20 60 60 re f";
    const std::string cyanUnderIsolated = std::string(kCyanUnder) + "/FmIsolated Do";
    const std::string maskedBlackOverCyan = std::string(kCyanUnder) + "q /GSMask gs 0 0 0 1 k 0 0 100 100 re f Q";
    // /F3 a Type 3 font whose "a" is a square from 20 to 80 at 100 points,
    // /FBold a font whose "I" crosses the centre at 200 points.
    const char* const kHalfText = "/GSHalf gs 0 0 0 1 k BT /F3 100 Tf (a) Tj ET";
    const char* const kHalfStrokedText = "/GSHalf gs 0 0 0 1 K 30 w BT 1 Tr /FBold 200 Tf 20 10 Td (I) Tj ET";
    const std::string cyanThenHalfText = std::string(kCyanUnder) + kHalfText;
    const std::string cyanThenHalfStrokedText = std::string(kCyanUnder) + kHalfStrokedText;
    const std::string overlappingGlyphs =
        std::string(kCyanUnder) + "/GSHalf gs 0 0 0 1 k BT /FBold 200 Tf -50 Tc 20 10 Td (II) Tj ET";
    const OpacityCase cases[] = {
        // A knockout group: the paint composites with the paper below the
        // group, not with the cyan painted before it in the group.
        {"fill in a knockout group", "/Fm Do", "/K true", cyanThenHalfFill.c_str(), "", 0, 128},
        {"stroke in a knockout group", "/Fm Do", "/K true", cyanThenHalfStroke.c_str(), "", 0, 128},
        {"pattern tile in a knockout group", "/Fm Do", "/K true", cyanThenPattern.c_str(), "", 0, 128},
        {"fill over cyan in a group", "/Fm Do", "", cyanThenHalfFill.c_str(), "", 128, 128},
        {"fill in a group in an isolated group over cyan", cyanUnderIsolated.c_str(), "", kHalfFill, "", 128, 128},
        {"fill in a group of half opacity", "/GSHalf gs /Fm Do", "", kHalfFill, "", 0, 64},
        {"fill in an isolated knockout group", "/Fm Do", "/I true /K true", cyanThenHalfFill.c_str(), "", 0, 128},
        {"fill in an isolated group of half opacity", "/GSHalf gs /Fm Do", "/I true", kHalfFill, "", 0, 64},
        // The mask is as opaque as its drawing.
        {"fill in an alpha soft mask", maskedBlackOverCyan.c_str(), "", "", kHalfFill, 128, 128},
        {"stroke in an alpha soft mask", maskedBlackOverCyan.c_str(), "", "", kHalfStroke, 128, 128},
        {"text over cyan in a group", "/Fm Do", "", cyanThenHalfText.c_str(), "", 128, 128},
        {"stroked text over cyan in a group", "/Fm Do", "", cyanThenHalfStrokedText.c_str(), "", 128, 128},
        {"text in a knockout group", "/Fm Do", "/K true", cyanThenHalfText.c_str(), "", 0, 128},
        {"text in an alpha soft mask", maskedBlackOverCyan.c_str(), "", "", kHalfText, 128, 128},
        // The glyphs of a text are one object: where they overlap, as
        // opaque as elsewhere.
        {"overlapping glyphs over cyan in an isolated group", "/Fm Do", "/I true", overlappingGlyphs.c_str(), "", 128,
         128},
        {"overlapping glyphs over cyan on the page", overlappingGlyphs.c_str(), "", "", "", 128, 128},
    };
    const std::string fonts = "/Font << /F3 9 0 R /FBold 11 0 R >>";
    const std::string half = "/GSHalf << /ca 0.5 /CA 0.5 >>";
    const std::string tile = "/GSHalf gs 0 0 0 1 k 0 0 10 10 re f";
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Fm 5 0 R "
            "/FmIsolated 8 0 R >> /ExtGState << " +
                half +
                " /GSMask << /SMask << /Type /Mask /S /Alpha /G 7 0 R >> "
                ">> >> " +
                fonts + " >> >>",
            StreamObject("", c.page),
            StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency " +
                             std::string(c.group) + " >> /Resources << /ExtGState << " + half +
                             " >> /Pattern << /P 6 0 R >> " + fonts + " >>",
                         c.form),
            StreamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                         "/Resources << /ExtGState << " +
                             half + " >> >>",
                         tile),
            StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> "
                         "/Resources << /ExtGState << " +
                             half + " >> " + fonts + " >>",
                         c.mask),
            StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I true >> "
                         "/Resources << /XObject << /Fm 5 0 R >> >>",
                         "/Fm Do"),
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /square 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /square] >> "
            "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>",
            StreamObject("", "1000 0 0 0 1000 1000 d1 200 200 600 600 re f"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
        };
        const std::filesystem::path path = folder.Write("opacity.pdf", testsupport::PdfOfObjects(objects));
        std::unique_ptr<PdfFile> file;
        ASSERT_EQ(renderer.Open(path.string(), file), PdfRenderer::OpenStatus::Opened);
        PlateCollector plates;
        ASSERT_EQ(renderer.DrawPlates(*file, 0, 72, {"Cyan", "Black"}, plates).status, Status::Separated);
        const std::size_t centre = 50 * static_cast<std::size_t>(plates.geometry().width) + 50;
        EXPECT_NEAR(plates.plates()[0][centre], c.cyan, 3) << "Cyan";
        EXPECT_NEAR(plates.plates()[1][centre], c.black, 3) << "Black";
    }
}

TEST_F(PdfRendererTest, PaintInASpotOfAnotherPassKnocksOutOrOverprintsAsInOne)
{
    // Spot 59 knocks out the cells it crosses, Spot 15 among them; Spot 60
    // overprints them.
    const auto file = Fixture("sixty_spot_inks");
    ASSERT_TRUE(file);
    const std::vector<std::string> inks = {"Spot 15", "Spot 59", "Spot 60", "Cyan"};
    PlateCollector together;
    ASSERT_EQ(renderer.DrawPlates(*file, 0, 72, inks, together).status, Status::Separated);
    PlateCollector apart;
    renderer.SetSpotsPerPass(1);
    ASSERT_EQ(renderer.DrawPlates(*file, 0, 72, inks, apart).status, Status::Separated);
    for (std::size_t i = 0; i < inks.size(); ++i)
        EXPECT_EQ(LargestDifference(apart.plates()[i], together.plates()[i]), 0) << inks[i];
}

TEST_F(PdfRendererTest, APlateIsTheSameWhicheverOtherPlatesAreAsked)
{
    // A spot not asked for is in no pass: its paint must still knock out, or
    // overprint, as it does when its plate is made too; in a knockout group
    // even paint that overprints knocks out what the group painted before.
    for (const char* name :
         {"knockout_group_with_spots", "overprint_and_knockout", "spot_in_shading", "gradient_meshes", "images"}) {
        SCOPED_TRACE(name);
        const auto file = Fixture(name);
        ASSERT_TRUE(file);
        const std::vector<std::string> inks = AllInks(*file, 0);
        PlateCollector all;
        ASSERT_EQ(renderer.DrawPlates(*file, 0, 72, inks, all).status, Status::Separated);
        for (std::size_t i = 0; i < inks.size(); ++i) {
            PlateCollector alone;
            ASSERT_EQ(renderer.DrawPlates(*file, 0, 72, {inks[i]}, alone).status, Status::Separated);
            EXPECT_EQ(LargestDifference(alone.plates()[0], all.plates()[i]), 0) << inks[i];
        }
    }
}

TEST_F(PdfRendererTest, ABandHoldsNoMoreThanItsBudget)
{
    const auto file = Fixture("sixty_spot_inks");
    ASSERT_TRUE(file);
    const std::vector<std::string> inks = AllInks(*file, 0);
    constexpr std::size_t kBudget = 64 * 1024;
    renderer.SetBandBytes(kBudget);
    PlateCollector plates;
    ASSERT_EQ(renderer.DrawPlates(*file, 0, 300, inks, plates).status, Status::Separated);
    // Sixty spots make three passes of up to 28 spots beside the process inks.
    const std::size_t bytesPerRow = static_cast<std::size_t>(plates.geometry().width) * (4 + 28);
    int rows = 0;
    for (int band : plates.bandRows()) {
        EXPECT_LE(static_cast<std::size_t>(band) * bytesPerRow, kBudget);
        rows += band;
    }
    EXPECT_EQ(rows, plates.geometry().height);
}

TEST_F(PdfRendererTest, InksThePageDoesNotUseGiveBlankPlates)
{
    const auto file = Fixture("separation_and_devicen");
    ASSERT_TRUE(file);
    PlateCollector plates;
    ASSERT_EQ(renderer.DrawPlates(*file, 0, 72, {"Gold", "Cyan"}, plates).status, Status::Separated);
    ASSERT_EQ(plates.plates().size(), 2u);
    EXPECT_EQ(std::count(plates.plates()[0].begin(), plates.plates()[0].end(), 0),
              static_cast<std::ptrdiff_t>(plates.plates()[0].size()));
}

TEST_F(PdfRendererTest, APageThatCannotBeDrawnSaysWhy)
{
    struct FailureCase {
        const char* fixture;
        int page;
        std::chrono::seconds timeLimit;
        Status status;
        const char* detail;
    };
    const FailureCase cases[] = {
        {"broken_content_stream", 1, PdfRenderer::kDefaultPageTimeLimit, Status::Incomplete, "zlib"},
        {"tiny_tiling_step", 0, PdfRenderer::kDefaultPageTimeLimit, Status::WorkLimit, "tiling pattern"},
        {"overprint_and_knockout", 0, std::chrono::seconds(0), Status::WorkLimit, "longer than the time allowed"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto file = Fixture(c.fixture);
        ASSERT_TRUE(file);
        const std::vector<std::string> inks = AllInks(*file, c.page);
        renderer.SetPageTimeLimit(c.timeLimit);
        PlateCollector plates;
        const SeparationOutcome outcome = renderer.DrawPlates(*file, c.page, 72, inks, plates);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << outcome.detail;
        EXPECT_FALSE(plates.ended()) << "a failed page must not look finished";
    }
}

// A one-page PDF whose page shows /R0, whose resources show /R1, and so on
// `depth` deep: forms inside forms, or Type 3 fonts whose glyphs show the
// next font.
std::string NestedResourcesPdf(int depth, bool fonts)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << ") +
            (fonts ? "/Font" : "/XObject") + " << /R 6 0 R >> >> >>",
        "<< /Length 24 >>\nstream\n0 0 0 1 k 10 10 50 50 re f\nendstream",
        "<< /Length 19 >>\nstream\n1000 0 d0 0 0 1 1 re f\nendstream",  // a glyph that draws
    };
    for (int level = 0; level < depth; ++level) {
        const int inner = static_cast<int>(objects.size()) + 2;
        const std::string resources = level + 1 < depth ? std::string("<< ") + (fonts ? "/Font" : "/XObject") +
                                                              " << /R " + std::to_string(inner) + " 0 R >> >>"
                                                        : "<< >>";
        objects.push_back(fonts ? "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                                  "/CharProcs << /a 5 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
                                  "/LastChar 97 /Widths [1] /Resources " +
                                      resources + " >>"
                                : "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources " + resources +
                                      " /Length 0 >>\nstream\n\nendstream");
    }
    return testsupport::PdfOfObjects(objects);
}

TEST_F(PdfRendererTest, ResourcesNestedWithoutBoundFailTheirPageInsteadOfTheStack)
{
    for (const bool fonts : {false, true}) {
        SCOPED_TRACE(fonts ? "Type 3 fonts" : "forms");
        const std::filesystem::path path = folder.Write("nested.pdf", NestedResourcesPdf(100000, fonts));
        std::unique_ptr<PdfFile> file;
        ASSERT_EQ(renderer.Open(path.string(), file), PdfRenderer::OpenStatus::Opened);
        PlateCollector plates;
        const SeparationOutcome outcome = renderer.DrawPlates(*file, 0, 72, realhost::ProcessInkNames(), plates);
        EXPECT_EQ(outcome.status, Status::Unreadable);
        EXPECT_NE(outcome.detail.find("nest more than 256 deep"), std::string::npos) << outcome.detail;
        EXPECT_FALSE(plates.ended());
    }
}

// Forms 30 deep, each naming the next three times in resources of its own
// without an object number: 3^30 paths through a file of a few kilobytes.
TEST_F(PdfRendererTest, FormsThatNameTheNextManyTimesAreLookedThroughOnceForTheirFonts)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /R 5 0 R >> >> "
        ">>",
        "<< /Length 24 >>\nstream\n0 0 0 1 k 10 10 50 50 re f\nendstream",
    };
    constexpr int kDepth = 30;
    for (int level = 0; level < kDepth; ++level) {
        const std::string next = std::to_string(static_cast<int>(objects.size()) + 2);
        const std::string resources =
            level + 1 < kDepth ? "<< /XObject << /A " + next + " 0 R /B " + next + " 0 R /C " + next + " 0 R >> >>"
                               : "<< >>";
        objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources " + resources +
                          " /Length 0 >>\nstream\n\nendstream");
    }
    const std::filesystem::path path = folder.Write("forms.pdf", testsupport::PdfOfObjects(objects));
    std::unique_ptr<PdfFile> file;
    ASSERT_EQ(renderer.Open(path.string(), file), PdfRenderer::OpenStatus::Opened);
    const std::vector<std::string> inks = realhost::ProcessInkNames();
    std::size_t platesDrawn = 0;
    const realhost::VectorSeparation separation = renderer.DrawVectorPlates(
        *file, 0, 72, inks,
        [&](std::size_t, const PlateGeometry&, const realhost::VectorPlateContent&) { ++platesDrawn; });
    EXPECT_EQ(separation.outcome.status, Status::Separated) << separation.outcome.detail;
    EXPECT_EQ(platesDrawn, inks.size());
}

TEST_F(PdfRendererTest, AVectorPageOverItsTimeSaysSoAndLeavesNoPlates)
{
    const auto file = Fixture("overprint_and_knockout");
    ASSERT_TRUE(file);
    const std::vector<std::string> inks = AllInks(*file, 0);
    renderer.SetPageTimeLimit(std::chrono::seconds(0));
    int platesDrawn = 0;
    const realhost::VectorSeparation separation = renderer.DrawVectorPlates(
        *file, 0, 72, inks,
        [&](std::size_t, const PlateGeometry&, const realhost::VectorPlateContent&) { ++platesDrawn; });
    EXPECT_EQ(separation.outcome.status, Status::WorkLimit);
    EXPECT_NE(separation.outcome.detail.find("longer than the time allowed"), std::string::npos)
        << separation.outcome.detail;
    EXPECT_TRUE(separation.obstacle.empty()) << "the time limit is no reason for raster plates";
    EXPECT_EQ(platesDrawn, 0);
}

TEST_F(PdfRendererTest, DataLostOnceIsLostOnEveryPageThatUsesIt)
{
    // One damaged image on two pages, separated in any order, as often as asked.
    const auto file = Fixture("broken_image_on_two_pages");
    ASSERT_TRUE(file);
    for (int page : {1, 0, 1}) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        PlateCollector plates;
        const SeparationOutcome outcome = renderer.DrawPlates(*file, page, 72, AllInks(*file, page), plates);
        EXPECT_EQ(outcome.status, Status::Incomplete) << outcome.detail;
        EXPECT_FALSE(plates.ended());
    }
}

// Under AddressSanitizer or ThreadSanitizer the process's memory is the
// sanitizer's too: the blocks it holds back after they are freed, and its
// shadow of the rest.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNWICK_RESIDENT_MEMORY_IS_THE_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARNWICK_RESIDENT_MEMORY_IS_THE_SANITIZERS 1
#endif
#endif

// The process's peak of resident memory since the last ForgetPeakMemory(),
// in bytes; nothing where the system keeps no such figure.
std::optional<std::size_t> PeakMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return std::nullopt;
}

bool ForgetPeakMemory()
{
#ifdef TARNWICK_RESIDENT_MEMORY_IS_THE_SANITIZERS
    return false;
#else
    return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
#endif
}

// How a hostile page must end.
enum class Ending { Separated, OutOfTime, OutOfMemory, OutOfTimeOrMemory, TooLarge };

// Whether `outcome` is that ending, with its reason.
::testing::AssertionResult EndsAs(const SeparationOutcome& outcome, Ending ending)
{
    const auto says = [&](Status status, const char* reason) {
        return outcome.status == status && outcome.detail.find(reason) != std::string::npos;
    };
    const bool time = says(Status::WorkLimit, "longer than the time allowed for one page, 1 second");
    const bool memory = says(Status::NoMemory, "memory limit of 128 MB");
    bool ends = false;
    switch (ending) {
    case Ending::Separated:
        ends = outcome.status == Status::Separated;
        break;
    case Ending::OutOfTime:
        ends = time;
        break;
    case Ending::OutOfMemory:
        ends = memory;
        break;
    case Ending::OutOfTimeOrMemory:
        ends = time || memory;
        break;
    case Ending::TooLarge:
        ends = says(Status::WorkLimit, "largest plate is 1016000 pixels a side");
        break;
    }
    if (ends)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << static_cast<int>(outcome.status) << ": " << outcome.detail;
}

TEST_F(PdfRendererTest, APageThatAsksForMoreThanTheHostAllowsEndsWithinItsLimits)
{
    // Small limits keep the table short. Each step is held to them with
    // slack for a busy machine: what is wrong is minutes and gigabytes.
    constexpr std::chrono::seconds kTimeLimit{1};
    constexpr std::chrono::seconds kSlack{4};
    constexpr std::size_t kMemoryLimit = std::size_t{128} << 20;
    constexpr std::size_t kMemorySlack = std::size_t{64} << 20;
    constexpr int kResolution = 150;
    struct HostileCase {
        const char* fixture;
        Ending raster;
        Ending vector;                // where the page can have vector plates
        bool vectorObstacle = false;  // the page must have raster plates
    };
    const HostileCase cases[] = {
        {"nested_form_tree", Ending::OutOfTime, Ending::OutOfTime},
        {"content_bomb", Ending::OutOfTimeOrMemory, Ending::OutOfTimeOrMemory},
        {"huge_image", Ending::Separated, Ending::Separated},
        {"huge_rgb_image", Ending::Separated, Ending::Separated},
        {"huge_media_box", Ending::TooLarge, Ending::TooLarge},
        {"many_clips", Ending::OutOfTimeOrMemory, Ending::OutOfTimeOrMemory},
        // The pattern is drawn as an image of its area inside the vector
        // plates, which takes as long as its raster plate.
        {"tiling_under_the_bound", Ending::OutOfTime, Ending::OutOfTime},
    };
    // Pages that separate both ways are held to the memory limit; their time
    // is no part of the case, and a loaded machine must not make it one.
    constexpr std::chrono::seconds kTimeLimitOfPagesThatSeparate{30};
    renderer.SetMemoryLimit(kMemoryLimit);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const bool separates = c.raster == Ending::Separated && c.vector == Ending::Separated;
        const std::chrono::seconds timeLimit = separates ? kTimeLimitOfPagesThatSeparate : kTimeLimit;
        renderer.SetPageTimeLimit(timeLimit);
        const auto file = Fixture(c.fixture);
        ASSERT_TRUE(file);
        const bool peakKnown = ForgetPeakMemory();
        const std::size_t before = PeakMemory().value_or(0);
        auto started = std::chrono::steady_clock::now();
        const auto within = [&](const char* step) {
            const auto now = std::chrono::steady_clock::now();
            EXPECT_LE(now - started, timeLimit + kSlack) << step;
            if (peakKnown) {
                EXPECT_LE(PeakMemory().value_or(0), before + kMemoryLimit + kMemorySlack) << step;
            }
            started = now;
        };

        // Reading a page for its inks is bounded too, and says why it ended.
        SeparationOutcome inkFailure;
        if (!renderer.SpotInks(*file, 0, &inkFailure)) {
            EXPECT_TRUE(EndsAs(inkFailure, Ending::OutOfTimeOrMemory));
        }
        within("the inks");
        const std::vector<std::string> inks = realhost::ProcessInkNames();

        PlateCollector raster;
        EXPECT_TRUE(EndsAs(renderer.DrawPlates(*file, 0, kResolution, inks, raster), c.raster));
        within("raster plates");
        EXPECT_EQ(raster.ended(), c.raster == Ending::Separated);

        const realhost::VectorSeparation vector = renderer.DrawVectorPlates(
            *file, 0, kResolution, inks, [](std::size_t, const PlateGeometry&, const realhost::VectorPlateContent&) {});
        within("vector plates");
        EXPECT_EQ(!vector.obstacle.empty(), c.vectorObstacle) << vector.obstacle;
        EXPECT_TRUE(EndsAs(vector.outcome, c.vector));
    }
}

TEST_F(PdfRendererTest, AnImageFinerThanTheVectorPlateNeedsIsWrittenAtItsResolution)
{
    const auto file = Fixture("huge_image");
    ASSERT_TRUE(file);
    std::string black;
    const realhost::VectorSeparation vector = renderer.DrawVectorPlates(
        *file, 0, 150, {"Black"},
        [&](std::size_t, const PlateGeometry&, const realhost::VectorPlateContent& plate) { black = plate.body; });
    ASSERT_EQ(vector.outcome.status, Status::Separated) << vector.outcome.detail;
    EXPECT_EQ(renderer.pageNotices(),
              std::vector<std::string>{"vector plates: 1 image finer than 300 dpi written at 150 dpi"});
    // 120 points at 150 dpi: 250 samples a side.
    EXPECT_NE(black.find("/Width 250 /Height 250 "), std::string::npos) << black.substr(0, 400);
}

}  // namespace
