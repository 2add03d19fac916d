// The converter's two roads for a plate of the host's own: made directly,
// with the EPS's compressed image as the PDF's image stream, and through
// Ghostscript. Both give the same page size and the same pixels; whatever
// is not exactly the host's plate, or options that change images, takes
// Ghostscript's road.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"
#include "realhost/platefile/PlateEpsReader.h"
#include "realhost/raster/PlateEpsSet.h"
#include "realhost/conversion/PlatePdf.h"
#include "realhost/conversion/PostScriptConverter.h"
#include "realhost/RealHost.h"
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
// The host's settings, the A4 plate's geometry and Ghostscript's rendering share this value, so
// one plate pixel falls on one rendered pixel.
constexpr int kResolution = 100;

// The document's objects in plain text.
std::string PlainPdf(const std::filesystem::path& pdf)
{
    // QDF form without object streams leaves dictionaries uncompressed, so the helpers below can
    // find keys by plain text search.
    return OutputOf("qpdf --qdf --object-streams=disable " + Quoted(pdf) + " -");
}

// The page's box of that name ("/TrimBox"), its numbers as written.
std::string BoxOf(const std::filesystem::path& pdf, const std::string& name)
{
    const std::string plain = PlainPdf(pdf);
    const std::size_t start = plain.find(name + " [");
    if (start == std::string::npos)
        return {};
    // Skips the name, the space and the opening bracket. Reading word by word evens out line
    // breaks and spacing, and each number is followed by one space, so a box reads like "0 0
    // 595.28 841.89 " with a space at the end. A missing box gives an empty string.
    const std::size_t first = start + name.size() + 2;
    std::istringstream numbers(plain.substr(first, plain.find(']', start) - first));
    std::string box;
    for (std::string number; numbers >> number;)
        box += number + " ";
    return box;
}

// The result runs from the key to the first closing parenthesis, or is empty without a title. It
// is meant for comparing two files, not for showing the title itself.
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
    // Both roads render to the same file name, so the earlier picture is removed first and cannot
    // be taken for the new one.
    std::filesystem::remove(pgm);
    OutputOf("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r" + std::to_string(kResolution) +
             " -sOutputFile=" + Quoted(pgm) + " " + Quoted(pdf));
    return ReadFile(pgm);
}

// The header has to be read first, because the reader needs it to find its way through the image
// data. The data comes in pieces through the callback and is joined here still compressed; a
// failure in either step gives an empty string.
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
    // The host is built before this body runs, so its core table is ready to fill the global
    // tables.
    PlatePdfTest() : host(TestSettings()) { host::AcquireHostTables(host.core().coreTable()); }
    // The body runs before the members are destroyed, so the global tables are emptied while the
    // host they point into still exists.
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
        // One EPS per ink, named after the ink and kept in the host's order, so an index into the
        // result is an index into the page's inks.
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
    // of bleed around a trim box 6 mm inside it.
    std::filesystem::path A4Plate()
    {
        // The bleed box lies 8.504 points (3 mm) inside the page and the trim box 17.008 points:
        // 595.276 - 8.504 = 586.772 and 595.276 - 17.008 = 578.268. The third box stays empty, and
        // the direct conversion then gives the whole page as /ArtBox.
        const realhost::PlateBoxes boxes{
            {8.504, 8.504, 586.772, 833.386}, {17.008, 17.008, 578.268, 824.882}, {}};
        // The pixel size follows from the points: 595.276 / 72 * 100 is 826.8, rounded to 827, and
        // 841.89 / 72 * 100 is 1169.3, rounded to 1169.
        const realhost::PlateGeometry geometry{827, 1169, 595.276, 841.89, kResolution, boxes};
        const std::filesystem::path path = folder.path() / "A4.eps";
        std::ofstream file(path, std::ios::binary);
        // The callback writes through a reference to `file`, which is declared first and so
        // outlives the set. The file is closed when this function returns, before a caller reads
        // it.
        realhost::PlateEpsSet set({{{"A4, page 1, Black", "Black"}, [&](const char* data, std::size_t size) {
                                        file.write(data, static_cast<std::streamsize>(size));
                                    }}});
        set.Begin(geometry);
        // The buffer holds a full band of 100 rows. The last of the twelve bands uses only 69 of
        // them, since 1169 = 11 * 100 + 69.
        std::vector<unsigned char> rows(static_cast<std::size_t>(geometry.width) * 100);
        for (int top = 0; top < geometry.height; top += 100) {
            // Gray runs of 13 pixels, and the row width of 827 is no multiple of 13, so the runs
            // shift from row to row. Adding `top` changes the values from band to band as well. A
            // shifted row or a swapped band would therefore change the picture.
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
    // Index 1 is the sample's second page. The A4 plate is added last, and the checks after the
    // loop rely on finding it at the back.
    std::vector<std::filesystem::path> plates = SamplePlates(1);
    plates.push_back(A4Plate());
    for (const std::filesystem::path& eps : plates) {
        SCOPED_TRACE(eps.filename().string());
        const std::filesystem::path direct = folder.path() / "direct.pdf";
        const std::filesystem::path ghostscript = folder.path() / "ghostscript.pdf";
        ASSERT_TRUE(PostScriptConverter::Convert(eps, direct, host.ConverterDefaults(), PlateOrigin::HostsOwn).converted);
        ASSERT_TRUE(PostScriptConverter::ConvertWithGhostscript(eps, ghostscript, host.ConverterDefaults()).converted);

        const std::string plain = PlainPdf(direct);
        // Convert also succeeds when it takes Ghostscript's road, so the producer is what proves
        // the direct one. Without this check the comparisons below could be Ghostscript against
        // itself.
        EXPECT_NE(plain.find("/Producer (Tarnwick host)"), std::string::npos) << "not made directly";
        EXPECT_NE(OutputOf("qpdf --check " + Quoted(direct)).find("No syntax or stream encoding errors"),
                  std::string::npos);
        // The boxes are compared as text, so both roads must agree on the rounding of the numbers
        // and not just on their size.
        for (const char* box : {"/MediaBox", "/BleedBox", "/TrimBox", "/ArtBox"})
            EXPECT_EQ(BoxOf(direct, box), BoxOf(ghostscript, box)) << box;
        const std::string pixels = RenderGray(direct, folder);
        ASSERT_FALSE(pixels.empty());
        // Comparing inside EXPECT_TRUE makes a mismatch print this short message instead of two
        // whole pictures.
        EXPECT_TRUE(pixels == RenderGray(ghostscript, folder)) << "the two roads give other pixels";
        // The image stream is the EPS's compressed data, byte for byte.
        EXPECT_NE(ReadFile(direct).find(ImageDataOf(eps)), std::string::npos);
        EXPECT_EQ(TitleOf(direct), TitleOf(ghostscript));
    }
    const std::filesystem::path a4 = folder.path() / "a4.pdf";
    ASSERT_TRUE(PostScriptConverter::Convert(plates.back(), a4, host.ConverterDefaults(), PlateOrigin::HostsOwn).converted);
    // The page size is rounded to hundredths, 595.276 to 595.28, while the other boxes keep their
    // three decimals. The art box therefore shows the unrounded page size.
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
    // The first path now holds a valid plate, but not the one the host wrote there, so it must go
    // through Ghostscript. The second file is untouched and must still convert directly.
    const std::filesystem::path replaced = folder.path() / "replaced.pdf";
    const std::filesystem::path kept = folder.path() / "kept.pdf";
    // These calls go through the host's tables, where no origin can be passed in, so the host
    // itself has to tell its own files apart.
    ASSERT_TRUE(realhosttest::ConvertAndSave(plates[0], replaced));
    ASSERT_TRUE(realhosttest::ConvertAndSave(plates[1], kept));
    EXPECT_NE(PlainPdf(replaced).find("Ghostscript"), std::string::npos);
    EXPECT_NE(PlainPdf(kept).find("/Producer (Tarnwick host)"), std::string::npos);
}

TEST_F(PlatePdfTest, AnythingElseTakesGhostscriptsRoad)
{
    const std::filesystem::path plate = A4Plate();
    // With default options and the origin HostsOwn these bytes convert directly, as the first test
    // shows. Each case that starts from them changes one thing, so that one thing is what sends it
    // to Ghostscript.
    const std::string own = ReadFile(plate);
    realhost::ConverterOptions jpeg = host.ConverterDefaults();
    jpeg["GrayImageFilter"] = "/DCTEncode";
    realhost::ConverterOptions downsampled = host.ConverterDefaults();
    downsampled["DownsampleGrayImages"] = "true";
    realhost::ConverterOptions rotated = host.ConverterDefaults();
    rotated["AutoRotatePages"] = "/All";
    std::string retitled = own;
    // Ten characters replace ten, so the file keeps its length and the header text is all that
    // differs.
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
        // The conversion must succeed in each case: leaving the direct road is a fallback, not an
        // error. The cases share one pair of file names, so each run writes over the last.
        ASSERT_TRUE(PostScriptConverter::Convert(eps, pdf, options, origin).converted);
        EXPECT_NE(PlainPdf(pdf).find("Ghostscript"), std::string::npos);
    }
}

TEST_F(PlatePdfTest, DamagedPlateOfTheHostLeavesNoDirectFile)
{
    std::string cut = ReadFile(A4Plate());
    // Half the length breaks the file off before its end, so the plate cannot be read to
    // completion.
    cut.resize(cut.size() / 2);
    const std::filesystem::path eps = folder.Write("cut.eps", cut);
    const std::filesystem::path pdf = folder.path() / "cut.pdf";
    std::ifstream in(eps, std::ios::binary);
    // WritePlatePdf is called without the converter around it, so no fallback hides the result: it
    // must report the failure and leave no partial PDF behind.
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
