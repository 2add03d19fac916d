// The converter's two roads for a plate of the host's own: made directly,
// with the EPS's compressed image as the PDF's image stream (or, for a
// vector plate, as the PDF the host made of the same drawing), and through
// Ghostscript. Both give the same page size and the same pixels (a vector
// plate's text within a glyph rasteriser's edge); whatever is not exactly
// the host's plate, or options that change images, takes Ghostscript's road.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"
#include "realhost/RealHost.h"
#include "realhost/conversion/PlatePdf.h"
#include "realhost/conversion/PostScriptConverter.h"
#include "realhost/platefile/PlateEpsReader.h"
#include "realhost/sink/PlateEpsSet.h"
#include "tests/realhost/HostTableDriver.h"
#include "tests/realhost/ToolOutput.h"
#include "tests/support/TempFolder.h"

namespace {

using realhost::PlateOrigin;
using realhost::PostScriptConverter;
using realhosttest::OutputOf;
using realhosttest::Quoted;
using testsupport::ReadFile;
using testsupport::TempFolder;

const std::filesystem::path kSample = TARNWICK_SAMPLE;
const std::filesystem::path kFixtureScript = TARNWICK_FIXTURE_SCRIPT;
constexpr int kResolution = 100;

// The document's objects in plain text.
std::string PlainPdf(const std::filesystem::path& pdf)
{
    return OutputOf("qpdf --qdf --object-streams=disable " + Quoted(pdf) + " -");
}

// The page's box of that name ("/TrimBox"), its numbers as written.
std::string BoxOf(const std::filesystem::path& pdf, const std::string& name)
{
    const std::string plain = PlainPdf(pdf);
    const std::size_t start = plain.find(name + " [");
    if (start == std::string::npos)
        return {};
    const std::size_t first = start + name.size() + 2;
    std::istringstream numbers(plain.substr(first, plain.find(']', start) - first));
    std::string box;
    for (std::string number; numbers >> number;)
        box += number + " ";
    return box;
}

std::string TitleOf(const std::filesystem::path& pdf)
{
    const std::string plain = PlainPdf(pdf);
    const std::size_t start = plain.find("/Title (");
    return start == std::string::npos ? std::string() : plain.substr(start, plain.find(')', start) + 1 - start);
}

// The page as Ghostscript renders it in gray at the plate's resolution:
// a PGM file, size and pixels.
std::string RenderGray(const std::filesystem::path& pdf, const TempFolder& folder)
{
    const std::filesystem::path pgm = folder.path() / "render.pgm";
    std::filesystem::remove(pgm);
    OutputOf("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r" + std::to_string(kResolution) +
             " -sOutputFile=" + Quoted(pgm) + " " + Quoted(pdf));
    return ReadFile(pgm);
}

// The page's boxes as pdfinfo lists them.
std::string BoxesOf(const std::filesystem::path& pdf)
{
    std::istringstream listing(OutputOf("pdfinfo -box " + Quoted(pdf)));
    std::string boxes;
    for (std::string line; std::getline(listing, line);)
        if (line.find("Box:") != std::string::npos)
            boxes += line + "\n";
    return boxes;
}

// The pixels of each file's first page as Ghostscript renders it in gray
// at `resolution`, one run for all.
std::vector<std::string> RenderedPixels(const std::vector<std::filesystem::path>& pdfs, int resolution,
                                        const TempFolder& folder)
{
    std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r" + std::to_string(resolution) +
                          " -sOutputFile=" + Quoted(folder.path() / "page-%d.pgm");
    for (const std::filesystem::path& pdf : pdfs)
        command += " " + Quoted(pdf);
    OutputOf(command);
    std::vector<std::string> pages;
    for (std::size_t i = 1; i <= pdfs.size(); ++i) {
        const std::filesystem::path pgm = folder.path() / ("page-" + std::to_string(i) + ".pgm");
        pages.push_back(ReadFile(pgm));
        std::filesystem::remove(pgm);
    }
    return pages;
}

// The mean difference of two gray pictures of the same size, in levels;
// 256 when their sizes differ.
double MeanDifference(const std::string& one, const std::string& other)
{
    if (one.empty() || one.size() != other.size())
        return 256;
    const std::size_t header = one.find("255\n") + 4;
    if (one.compare(0, header, other, 0, header) != 0)
        return 256;
    double total = 0;
    for (std::size_t i = header; i < one.size(); ++i)
        total += std::abs(static_cast<unsigned char>(one[i]) - static_cast<unsigned char>(other[i]));
    return total / static_cast<double>(one.size() - header);
}

std::string ImageDataOf(const std::filesystem::path& eps)
{
    std::ifstream in(eps, std::ios::binary);
    realhost::PlateEpsReader reader(in);
    std::string data;
    const auto header = reader.ReadHeader();
    if (!header || !reader.ReadImageData(*header, [&](const unsigned char* bytes, std::size_t size) {
            data.append(reinterpret_cast<const char*>(bytes), size);
        }))
        return {};
    return data;
}

class PlatePdfTest : public ::testing::Test {
protected:
    PlatePdfTest() : host(TestSettings()) { host::AcquireHostTables(host.core().coreTable()); }
    ~PlatePdfTest() override { host::Tables() = {}; }

    static realhost::HostSettings TestSettings()
    {
        realhost::HostSettings settings;
        settings.render = realhost::RenderMode::Raster;  // the host's own raster plate EPS
        settings.resolution = kResolution;
        settings.language = realhost::MessageLanguage::English;
        return settings;
    }

    // The sample's plates of the page, as the host writes them.
    std::vector<std::filesystem::path> SamplePlates(int pageIndex)
    {
        host.LoadWorkingProfile();
        PDDoc document = host.OpenDocument(platform::FromUtf8(kSample.string()));
        std::vector<realhosttest::Plate> plates;
        for (const std::string& ink : realhosttest::PageInks(document, pageIndex))
            plates.push_back({ink, folder.path() / (ink + ".eps")});
        realhosttest::MakeSeparations(document, pageIndex, plates);
        host::PDModel().PDDocClose(document);
        std::vector<std::filesystem::path> paths;
        for (const auto& plate : plates)
            paths.push_back(plate.path);
        return paths;
    }

    // A plate of an A4 page, whose size in points has decimals, with 3 mm
    // of bleed around a trim box 6 mm inside it; screened, its 1-bit
    // halftone.
    std::filesystem::path A4Plate(bool screened = false)
    {
        const realhost::PlateBoxes boxes{{8.504, 8.504, 586.772, 833.386}, {17.008, 17.008, 578.268, 824.882}, {}};
        const realhost::PlateGeometry geometry{827, 1169, 595.276, 841.89, kResolution, boxes};
        const std::filesystem::path path = folder.path() / (screened ? "A4 screened.eps" : "A4.eps");
        std::ofstream file(path, std::ios::binary);
        std::shared_ptr<const realhost::HalftoneScreen> screen;
        if (screened)
            screen = std::make_shared<const realhost::HalftoneScreen>(
                realhost::ScreenParameters{kResolution, 20, 45, realhost::DotShape::Round});
        realhost::PlateEpsSet set(
            {{{"A4, page 1, Black", "Black"},
              [&](const char* data, std::size_t size) { file.write(data, static_cast<std::streamsize>(size)); },
              screen}});
        set.Begin(geometry);
        std::vector<unsigned char> rows(static_cast<std::size_t>(geometry.width) * 100);
        for (int top = 0; top < geometry.height; top += 100) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i] = static_cast<unsigned char>((i / 13 + static_cast<std::size_t>(top)) % 256);
            set.Band({top, std::min(100, geometry.height - top), {rows.data()}});
        }
        set.End();
        return path;
    }

    realhost::RealHost host;
    TempFolder folder;
};

TEST_F(PlatePdfTest, HostsOwnPlateConvertsDirectlyToWhatGhostscriptMakesOfIt)
{
    std::vector<std::filesystem::path> plates = SamplePlates(1);
    plates.push_back(A4Plate(true));
    plates.push_back(A4Plate());
    for (const std::filesystem::path& eps : plates) {
        SCOPED_TRACE(eps.filename().string());
        const std::filesystem::path direct = folder.path() / "direct.pdf";
        const std::filesystem::path ghostscript = folder.path() / "ghostscript.pdf";
        ASSERT_TRUE(
            PostScriptConverter::Convert(eps, direct, host.ConverterDefaults(), PlateOrigin::HostsOwn).converted);
        ASSERT_TRUE(PostScriptConverter::ConvertWithGhostscript(eps, ghostscript, host.ConverterDefaults()).converted);

        const std::string plain = PlainPdf(direct);
        EXPECT_NE(plain.find("/Producer (Tarnwick host)"), std::string::npos) << "not made directly";
        EXPECT_NE(OutputOf("qpdf --check " + Quoted(direct)).find("No syntax or stream encoding errors"),
                  std::string::npos);
        for (const char* box : {"/MediaBox", "/BleedBox", "/TrimBox", "/ArtBox"})
            EXPECT_EQ(BoxOf(direct, box), BoxOf(ghostscript, box)) << box;
        const std::string pixels = RenderGray(direct, folder);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(pixels == RenderGray(ghostscript, folder)) << "the two roads give other pixels";
        // The image stream is the EPS's compressed data, byte for byte.
        EXPECT_NE(ReadFile(direct).find(ImageDataOf(eps)), std::string::npos);
        EXPECT_EQ(TitleOf(direct), TitleOf(ghostscript));
        const bool screened = eps.filename() == "A4 screened.eps";
        EXPECT_EQ(plain.find("/BitsPerComponent 1") != std::string::npos, screened);
    }
    const std::filesystem::path a4 = folder.path() / "a4.pdf";
    ASSERT_TRUE(
        PostScriptConverter::Convert(plates.back(), a4, host.ConverterDefaults(), PlateOrigin::HostsOwn).converted);
    EXPECT_EQ(BoxOf(a4, "/MediaBox"), "0 0 595.28 841.89 ");
    EXPECT_EQ(BoxOf(a4, "/BleedBox"), "8.504 8.504 586.772 833.386 ");
    EXPECT_EQ(BoxOf(a4, "/TrimBox"), "17.008 17.008 578.268 824.882 ");
    EXPECT_EQ(BoxOf(a4, "/ArtBox"), "0 0 595.276 841.89 ") << "a plate without an art box of its own";
}

TEST_F(PlatePdfTest, TheHostConvertsDirectlyOnlyThePlatesItWroteAsItWroteThem)
{
    const std::vector<std::filesystem::path> plates = SamplePlates(0);
    ASSERT_GE(plates.size(), 2u);
    // Another plate's bytes, well formed and with a matching checksum, in
    // place of the first one's.
    std::filesystem::copy_file(plates[1], plates[0], std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path replaced = folder.path() / "replaced.pdf";
    const std::filesystem::path kept = folder.path() / "kept.pdf";
    ASSERT_TRUE(realhosttest::ConvertAndSave(plates[0], replaced));
    ASSERT_TRUE(realhosttest::ConvertAndSave(plates[1], kept));
    EXPECT_NE(PlainPdf(replaced).find("Ghostscript"), std::string::npos);
    EXPECT_NE(PlainPdf(kept).find("/Producer (Tarnwick host)"), std::string::npos);
}

TEST_F(PlatePdfTest, AVectorPlateIsThePdfTheHostMadeOfItsDrawingAndGhostscriptMakesTheSameOfItsEps)
{
    // Text in each kind of font and in a standard font the page does not
    // embed, strokes, images and shadings; transparency, whose EPS is the
    // raster plate: kept vector, where the direct PDF is the vector drawing,
    // and fallen back to raster plates.
    const char* fixtures[] = {"text_in_type1_font",
                              "text_in_cff_font",
                              "text_in_truetype_font",
                              "text_in_cid_font",
                              "text_in_cid_cff_font",
                              "text_in_type3_font",
                              "text",
                              "strokes",
                              "images",
                              "spot_in_shading",
                              "opacity_with_spots",
                              "blend_modes_on_one_ink",
                              "transparency_with_spots",
                              "alpha_soft_mask_with_spots",
                              "knockout_group_with_opacity",
                              "hue_blend",
                              "overprint_inside_transparency",
                              "knockout_group_with_spots",
                              "overprint_in_isolated_group",
                              "spots_in_forms_and_groups"};
    constexpr int kFine = 600;
    host.SetRenderMode(realhost::RenderMode::Vector);
    host.LoadWorkingProfile();
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        ASSERT_EQ(std::system(("python3 " + Quoted(kFixtureScript) + " " + Quoted(folder.path()) + " " + fixture +
                               " >/dev/null")
                                  .c_str()),
                  0);
        PDDoc document =
            host.OpenDocument(platform::FromUtf8((folder.path() / (std::string(fixture) + ".pdf")).string()));
        // Cyan (the fixtures' panels, and knockouts), Black and the page's last spot.
        std::vector<realhosttest::Plate> plates;
        for (const std::string& ink : realhosttest::PageInks(document, 0))
            if (ink != "Magenta" && ink != "Yellow")
                plates.push_back({ink, folder.path() / (std::string(fixture) + "-" + ink + ".eps")});
        if (plates.size() > 3)
            plates.erase(plates.begin() + 2, plates.end() - 1);
        realhosttest::MakeSeparations(document, 0, plates);
        host::PDModel().PDDocClose(document);

        std::vector<std::filesystem::path> direct;
        std::vector<std::filesystem::path> ghostscript;
        for (const realhosttest::Plate& plate : plates) {
            direct.push_back(plate.path.string() + ".direct.pdf");
            ghostscript.push_back(plate.path.string() + ".gs.pdf");
            ASSERT_TRUE(realhosttest::ConvertAndSave(plate.path, direct.back()));
            ASSERT_TRUE(
                PostScriptConverter::ConvertWithGhostscript(plate.path, ghostscript.back(), host.ConverterDefaults())
                    .converted);
            const std::string plain = PlainPdf(direct.back());
            EXPECT_NE(plain.find("/Producer (Tarnwick host)"), std::string::npos)
                << plate.inkName << ": not made directly";
            EXPECT_NE(ReadFile(direct.back()).find("/Linearized"), std::string::npos)
                << plate.inkName << ": not linearized";
            EXPECT_EQ(TitleOf(direct.back()), TitleOf(ghostscript.back())) << plate.inkName;
            EXPECT_EQ(BoxesOf(direct.back()), BoxesOf(ghostscript.back())) << plate.inkName;
        }
        const std::vector<std::string> directPixels = RenderedPixels(direct, kFine, folder);
        const std::vector<std::string> ghostscriptPixels = RenderedPixels(ghostscript, kFine, folder);
        for (std::size_t i = 0; i < plates.size(); ++i)
            EXPECT_LE(MeanDifference(directPixels[i], ghostscriptPixels[i]), 0.01 * 255)
                << plates[i].inkName << ": the direct PDF and Ghostscript's of the EPS differ";
    }
    // A vector plate EPS changed after it was written takes Ghostscript's road.
    const std::filesystem::path eps = folder.path() / "strokes-Cyan.eps";
    std::string changed = ReadFile(eps);
    changed.replace(changed.find("%%Title: "), 9, "%%Title:_");
    std::ofstream(eps, std::ios::binary | std::ios::trunc) << changed;
    ASSERT_TRUE(realhosttest::ConvertAndSave(eps, folder.path() / "changed.pdf"));
    EXPECT_EQ(PlainPdf(folder.path() / "changed.pdf").find("/Producer (Tarnwick host)"), std::string::npos);
}

TEST_F(PlatePdfTest, AnythingElseTakesGhostscriptsRoad)
{
    const std::filesystem::path plate = A4Plate();
    const std::string own = ReadFile(plate);
    realhost::ConverterOptions jpeg = host.ConverterDefaults();
    jpeg["GrayImageFilter"] = "/DCTEncode";
    realhost::ConverterOptions downsampled = host.ConverterDefaults();
    downsampled["DownsampleGrayImages"] = "true";
    realhost::ConverterOptions rotated = host.ConverterDefaults();
    rotated["AutoRotatePages"] = "/All";
    std::string retitled = own;
    retitled.replace(retitled.find("A4, page 1"), 10, "A5, page 1");
    const struct {
        const char* what;
        std::string file;
        realhost::ConverterOptions options;
        PlateOrigin origin;
    } cases[] = {
        {"JPEG images", own, jpeg, PlateOrigin::HostsOwn},
        {"downsampled images", own, downsampled, PlateOrigin::HostsOwn},
        {"pages rotated to their text", own, rotated, PlateOrigin::HostsOwn},
        {"a changed header", retitled, host.ConverterDefaults(), PlateOrigin::HostsOwn},
        {"other PostScript", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 10 10 rectfill showpage\n",
         host.ConverterDefaults(), PlateOrigin::HostsOwn},
        // Only the host knows its own files: the same bytes from anyone else
        // could hold any compressed data behind a matching checksum.
        {"a file the host did not write", own, host.ConverterDefaults(), PlateOrigin::Unknown},
    };
    for (const auto& [what, file, options, origin] : cases) {
        SCOPED_TRACE(what);
        const std::filesystem::path eps = folder.Write("case.eps", file);
        const std::filesystem::path pdf = folder.path() / "case.pdf";
        ASSERT_TRUE(PostScriptConverter::Convert(eps, pdf, options, origin).converted);
        EXPECT_NE(PlainPdf(pdf).find("Ghostscript"), std::string::npos);
    }
}

TEST_F(PlatePdfTest, DamagedPlateOfTheHostLeavesNoDirectFile)
{
    std::string cut = ReadFile(A4Plate());
    cut.resize(cut.size() / 2);
    const std::filesystem::path eps = folder.Write("cut.eps", cut);
    const std::filesystem::path pdf = folder.path() / "cut.pdf";
    std::ifstream in(eps, std::ios::binary);
    EXPECT_FALSE(realhost::WritePlatePdf(in, pdf, "1.6"));
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

}  // namespace

namespace {

TEST(PlatePageSizeTest, PageSizesAreWrittenAsGhostscriptWritesThem)
{
    // Ghostscript reads a bounding box in single precision and rounds to
    // hundredths, halves away from zero.
    const struct {
        double points;
        const char* written;
    } cases[] = {
        {595.275, "595.28"}, {841.875, "841.88"}, {50.125, "50.13"}, {595.276, "595.28"}, {420, "420"}, {0.5, "0.5"},
    };
    for (const auto& [points, written] : cases)
        EXPECT_EQ(realhost::PageSizeNumber(points), written) << points;
}

}  // namespace
