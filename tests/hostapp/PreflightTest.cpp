// The preflight: `tarnwick check` on a table of small pages, one per kind of
// finding, each beside a page at the edge of the kind's threshold that must
// not give it; how the check's findings decide its exit status and refuse a
// separation before anything is written; and what a separation tells of
// them on standard error and in its report.

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <nlohmann/json.hpp>
#include <optional>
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

// A rectangle in points from the page's top left corner.
struct Area {
    // y grows downwards here but upwards in page content, so a square drawn with `10 10 20 20 re`
    // on these 100 point pages spans y 70 to 90 as an Area.
    double x0, y0, x1, y1;
};

// GoogleTest builds a new fixture object for each test, so documents, settings and plates of one
// test do not reach another. Within a test the folders are shared, so its loops number their files
// and folders wherever an earlier case's would be in the way.
class PreflightTest : public ::testing::Test {
protected:
    // Holds the inputs: documents, host.conf and reports. Keeping them out of `output` lets the
    // tests count the files there as what the program wrote.
    TempFolder home;
    TempFolder output;

    // The stem of `name` shows up again in what the program writes: "Sheets" gives
    // Sheets_0001_proof.png.
    std::filesystem::path Document(const std::string& name, const std::vector<SmallPdfPage>& pages) const
    {
        return home.Write(name + ".pdf", SmallPdf(pages));
    }

    // Has the fixture script make the document in `home`. The script must name its file after
    // `name`, since the path is put together here and not read back from it.
    std::filesystem::path Fixture(const std::string& name) const
    {
        // A fatal ASSERT needs a function that returns void, so this can only be an EXPECT: after
        // a failed script the path is still returned, and the checks on the document fail as well.
        EXPECT_EQ(std::system(("python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(home.path()) + " " + name +
                               " >/dev/null")
                                  .c_str()),
                  0);
        return home.path() / (name + ".pdf");
    }

    // `tarnwick check --json` under the host settings `settings`.
    Outcome Check(const std::filesystem::path& document, const std::string& settings = {},
                  const std::string& options = "--json") const
    {
        // Written even when `settings` is empty, so that a case without settings runs on an empty
        // file instead of the one the case before it left under the same name.
        const std::filesystem::path file = home.Write("host.conf", settings);
        return Tarnwick("check " + Quoted(document) + " " + options, home, "TARNWICK_HOST_SETTINGS=" + Quoted(file));
    }

    // The findings of `kind` that `check --json` gives the document.
    std::vector<nlohmann::json> FindingsOf(const std::filesystem::path& document, const std::string& kind,
                                           const std::string& settings = {}) const
    {
        // Findings alone leave the status at 0, warnings included, so this holds for any
        // `settings` without a fail-on that matches. Tests of fail-on call Check themselves.
        const Outcome outcome = Check(document, settings);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::vector<nlohmann::json> found;
        // The last argument turns exceptions off: output that is not JSON comes back as a
        // discarded value, which the next lines turn into a test failure that shows the output.
        const nlohmann::json listing = nlohmann::json::parse(outcome.out, nullptr, false);
        EXPECT_FALSE(listing.is_discarded()) << outcome.out;
        if (listing.is_discarded())
            return found;
        EXPECT_EQ(listing["document"], std::filesystem::absolute(document).string());
        // Keeps the order of the listing, which the tests rely on when they look at found[0] or
        // aliases[1].
        for (const nlohmann::json& finding : listing["findings"])
            if (finding["kind"] == kind)
                found.push_back(finding);
        return found;
    }
};

// OP and op switch overprint on for strokes and fills. With OPM 1 a DeviceCMYK component of 0
// leaves the ink below it alone, so a white of four zeros marks nothing. A page must still select
// it with `/G1 gs`.
const char* const kOverprint = "/ExtGState << /G1 << /OP true /op true /OPM 1 >> >>";

// `resources` is raw PDF text, one or more entries of a resource dictionary such as kOverprint.
// Fields not set here keep the defaults of SmallPdfPage; content that shows text counts on the
// default font being /F1.
SmallPdfPage Page(const std::string& content, const std::string& resources = {})
{
    SmallPdfPage page;
    page.content = content;
    page.resources = resources;
    return page;
}

// `font` is the PDF text of the font dictionary that /F1 then stands for. The page is taken by
// value, so the caller's own page stays as it was.
SmallPdfPage WithFont(SmallPdfPage page, const std::string& font)
{
    page.font = font;
    return page;
}

// The inks become the colour spaces /S0, /S1 and so on in the order given. The names are in PDF
// name syntax, where #20 is a space: "Tarn#20Red" is reported as 'Tarn Red'.
SmallPdfPage WithSpots(SmallPdfPage page, std::vector<std::string> spots)
{
    page.spotInks = std::move(spots);
    return page;
}

// A gray image of 15 by 15 samples, `size` points a side, its lower left corner at (10, 20).
std::string Image(const char* size)
{
    // 15 samples over 7.2 points are 15 * 72 / 7.2 = 150 ppi; over 7.25 points they are about 149.
    // The hex data has to give 15 * 15 = 225 bytes and ends at the `>`, so a change of /W or /H
    // needs other data too.
    return std::string("q ") + size + " 0 0 " + size +
           " 10 20 cm BI /W 15 /H 15 /CS /G /BPC 8 /F /AHx ID "
           "80808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808"
           "08080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080"
           "80808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808"
           "08080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080"
           "8080808080808080808080> EI Q";
}

// Each row runs the check on two one-page documents: the first must give exactly one finding of
// the kind, the second none, or one of a milder severity. Findings of other kinds are ignored, as
// FindingsOf filters them out.
TEST_F(PreflightTest, EachKindIsFoundWhereItIsAndNotAtTheEdgeOfItsThreshold)
{
    struct Case {
        const char* kind;
        SmallPdfPage found;  // has the finding
        SmallPdfPage edge;   // at the threshold's edge: no warning of the kind
        const char* severity;
        // Without a value the finding must have a null box, as with spot aliases, which concern a
        // pair of inks and not a place on the page.
        std::optional<Area> within;          // the finding's box lies inside, and holds its centre
        const char* edgeSeverity = nullptr;  // the edge's finding of the kind, when it has one
        // Applies to both pages of the row, so a row can move a threshold and test its new edge.
        const char* settings = "";
    };
    // The baseline is 80 points up, so 20 points below the top; the box of the 10 point text is
    // looked for between y 5 and 25.
    const std::string text = "BT /F1 10 Tf 10 80 Td (Hello) Tj ET";
    // The numbers sit on both sides of each limit. A 0.4 line scaled by 0.5 is 0.2 pt wide, under
    // 0.25, while 0.5 scaled gives 0.25 and passes. Four inks at 0.8 make 320 %, over the 300 %
    // limit; at 0.75 they make 300 % and pass. With the limit set to 320, 340 % is found and 320 %
    // passes. Rich black text is found at 11.9 pt and passes at 12. The edge of a spot alias
    // differs in a letter or digit, not merely in case or suffix.
    const std::vector<Case> cases = {
        {"font-not-embedded",
         WithFont(Page(text), "<< /Type /Font /Subtype /TrueType /BaseFont /Garamond /Encoding /WinAnsiEncoding >>"),
         Page(text),  // Helvetica: a standard font, drawn by its metric twin
         "warning", Area{9, 5, 50, 25}, "info"},
        {"image-resolution", Page(Image("7.25")), Page(Image("7.2")), "warning", Area{9.9, 72.7, 17.3, 80.1}},
        {"hairline", Page("q 0.5 0 0 0.5 0 0 cm 0.4 w 20 100 m 180 100 l S Q"),
         Page("q 0.5 0 0 0.5 0 0 cm 0.5 w 20 100 m 180 100 l S Q"), "warning", Area{9, 49, 91, 51}},
        {"hairline", Page("0 w 10 50 m 90 50 l S"), Page("0.25 w 10 50 m 90 50 l S"), "warning", Area{9, 49, 91, 51}},
        {"white-overprint", Page("/G1 gs 0 0 0 0 k 20 20 30 30 re f", kOverprint),
         Page("/G1 gs 0 0 0 0.01 k 20 20 30 30 re f", kOverprint), "warning", Area{19.9, 49.9, 50.1, 80.1}},
        {"white-overprint", Page("/G1 gs 1 g 20 20 30 30 re f", kOverprint), Page("1 g 20 20 30 30 re f"), "warning",
         Area{19.9, 49.9, 50.1, 80.1}},
        {"rich-black-text", Page("BT /F1 11.9 Tf 0.6 0.4 0.4 1 k 10 50 Td (Hi) Tj ET"),
         Page("BT /F1 12 Tf 0.6 0.4 0.4 1 k 10 50 Td (Hi) Tj ET"), "warning", Area{9, 30, 40, 55}},
        {"rich-black-text", Page("BT /F1 8 Tf 0 0 0 rg 10 50 Td (Hi) Tj ET"),
         Page("BT /F1 8 Tf 0 0 0 1 k 10 50 Td (Hi) Tj ET"), "warning", Area{9, 30, 40, 55}},
        {"colour-converted", Page("1 0 0 rg 10 10 20 20 re f"), Page("0 1 1 0 k 10 10 20 20 re f"), "info",
         Area{9.9, 69.9, 30.1, 90.1}},
        {"total-ink", Page("0.8 0.8 0.8 0.8 k 0 0 30 30 re f"), Page("0.75 0.75 0.75 0.75 k 0 0 30 30 re f"), "warning",
         Area{0, 70, 30, 100}},
        {"total-ink", Page("0.85 0.85 0.85 0.85 k 0 0 30 30 re f"), Page("0.8 0.8 0.8 0.8 k 0 0 30 30 re f"), "warning",
         Area{0, 70, 30, 100}, nullptr, "total-ink-limit = 320\n"},
        {"spot-alias",
         WithSpots(Page("/S0 cs 1 scn 10 10 20 20 re f /S1 cs 1 scn 40 10 20 20 re f"), {"TARN#20RED", "Tarn#20Red"}),
         WithSpots(Page("/S0 cs 1 scn 10 10 20 20 re f /S1 cs 1 scn 40 10 20 20 re f"), {"Tarn#20Red", "Tarn#20Reds"}),
         "warning", std::nullopt},
        {"spot-alias",
         WithSpots(Page("/S0 cs 1 scn 10 10 20 20 re f /S1 cs 1 scn 40 10 20 20 re f"),
                   {"PANTONE#20485#20C", "PANTONE#20485#20CVC"}),
         WithSpots(Page("/S0 cs 1 scn 10 10 20 20 re f /S1 cs 1 scn 40 10 20 20 re f"),
                   {"PANTONE#20485#20C", "PANTONE#20486#20C"}),
         "warning", std::nullopt},
        {"transparency", Page("/G1 gs 0 0 0 1 k 10 10 20 20 re f", "/ExtGState << /G1 << /ca 0.5 >> >>"),
         Page("/G1 gs 0 0 0 1 k 10 10 20 20 re f", "/ExtGState << /G1 << /ca 1 >> >>"), "info",
         Area{9.9, 69.9, 30.1, 90.1}},
        // An object drawn as an image inside the vector plates.
        {"raster-plates", Page("/G1 gs 1 0 0 0 k 10 10 20 20 re f", "/ExtGState << /G1 << /BM /Hue >> >>"),
         Page("/G1 gs 1 0 0 0 k 10 10 20 20 re f", "/ExtGState << /G1 << /BM /Multiply >> >>"), "info",
         Area{9.9, 69.9, 30.1, 90.1}},
    };
    int number = 0;
    for (const Case& c : cases) {
        // The increment here also names the documents below, so found1 and edge1 belong to the
        // first row. A trace of the kind alone would not tell rows of one kind apart.
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(++number));
        const auto found = FindingsOf(Document("found" + std::to_string(number), {c.found}), c.kind, c.settings);
        // Fatal, because found[0] is read next; the rows after a failed one are then not run.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]["page"], 1);
        EXPECT_EQ(found[0]["severity"], c.severity);
        EXPECT_FALSE(found[0]["message"].get<std::string>().empty());
        if (!c.within) {
            EXPECT_TRUE(found[0]["box"].is_null()) << found[0];
        } else {
            ASSERT_TRUE(found[0]["box"].is_array()) << found[0];
            const std::vector<double> box = found[0]["box"].get<std::vector<double>>();
            ASSERT_EQ(box.size(), 4u);
            // The box must lie inside the area, which has a small margin around the drawn shape.
            // Being smaller would pass too, so the checks below at least rule out an empty or
            // inverted box.
            EXPECT_GE(box[0], c.within->x0) << found[0];
            EXPECT_GE(box[1], c.within->y0) << found[0];
            EXPECT_LE(box[2], c.within->x1) << found[0];
            EXPECT_LE(box[3], c.within->y1) << found[0];
            EXPECT_LT(box[0], box[2]);
            EXPECT_LT(box[1], box[3]);
        }
        const auto edge = FindingsOf(Document("edge" + std::to_string(number), {c.edge}), c.kind, c.settings);
        if (c.edgeSeverity == nullptr) {
            // The streamed edge[0] is evaluated only when the expectation fails, and then the
            // vector has an element.
            EXPECT_TRUE(edge.empty()) << edge[0];
        } else {
            // The standard font of the first row is still reported as not embedded, but as "info"
            // instead of "warning".
            ASSERT_EQ(edge.size(), 1u);
            EXPECT_EQ(edge[0]["severity"], c.edgeSeverity);
        }
    }
}

TEST_F(PreflightTest, AnImageIsFoundOnceAPageAtItsCoarsestDrawing)
{
    // One image of 15 by 15 samples drawn 7 points wide (154 ppi) and 14
    // points wide (77 ppi) on each of two pages.
    const std::string draws = "q 7 0 0 7 10 20 cm /Im1 Do Q q 14 0 0 14 50 20 cm /Im1 Do Q";
    // Both pages are this same text, so they share content stream 4 and image 5. One image object
    // on two pages is what shows that the finding is made per page and not per document.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im1 "
                             "5 0 R >> >> /Contents 4 0 R >>";
    // Objects are numbered by their place in the list: 1 catalog, 2 page tree, 3 first page, 4
    // content, 5 image, 6 second page. The references inside the strings depend on this order.
    const auto document = home.Write(
        "image.pdf", testsupport::PdfOfObjects(
                         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>", page,
                          "<< /Length " + std::to_string(draws.size()) + " >>\nstream\n" + draws + "\nendstream",
                          "<< /Type /XObject /Subtype /Image /Width 15 /Height 15 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8 /Length 225 >>\nstream\n" +
                              std::string(225, '\x80') + "\nendstream",
                          page}));
    const auto images = FindingsOf(document, "image-resolution");
    ASSERT_EQ(images.size(), 2u);
    // Only the 14 point drawing is reported: 15 * 72 / 14 is about 77 ppi. It covers x 50 to 64
    // and y 20 to 34 from the bottom, hence 66 to 80 from the top. The drawing at 154 ppi would
    // pass by itself.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(images[i]["page"], i + 1);
        EXPECT_EQ(images[i]["message"], "image 1 at 77 ppi, below 150 ppi (15 x 15 pixels over 14.0 x 14.0 pt)");
        EXPECT_EQ(images[i]["box"], nlohmann::json::parse("[50, 66, 64, 80]"));
    }
}

TEST_F(PreflightTest, ASpotAliasIsFoundOnceOnThePageWhereItFirstShows)
{
    // "TARN RED" beside "Tarn Red" of page 1, and "Gold" in another
    // alternate than page 1's, both on page 2, again on page 3.
    const std::string gold = "/X0 [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                             "/C1 [0 0.2 0.9 0.1] /N 1 >>]";
    // 'Gold' cannot come from WithSpots here, which would give it the same alternate as on the
    // later pages. It is defined by hand as /X0 and added through colourSpaces.
    SmallPdfPage first = WithSpots(Page("/S0 cs 1 scn 10 10 20 20 re f /X0 cs 1 scn 50 10 20 20 re f"), {"Tarn#20Red"});
    first.colourSpaces = gold;
    const SmallPdfPage again =
        WithSpots(Page("/S0 cs 1 scn 10 10 5 5 re f /S1 cs 1 scn 30 30 5 5 re f"), {"TARN#20RED", "Gold"});
    const auto aliases = FindingsOf(Document("spots", {first, again, again}), "spot-alias");
    // Page 3 repeats page 2 exactly, so a check that did not remember the pairs it had told would
    // give four findings.
    ASSERT_EQ(aliases.size(), 2u);
    for (const nlohmann::json& alias : aliases)
        EXPECT_EQ(alias["page"], 2) << alias;
    EXPECT_EQ(aliases[0]["message"],
              "spot inks 'Tarn Red' and 'TARN RED' differ only in case, spaces or a suffix: one ink on two plates");
    // The first alternate is the C1 array of /X0 in per cent: 0, 0.2, 0.9 and 0.1. The second is
    // the one SmallPdf gives the inks of WithSpots.
    EXPECT_EQ(aliases[1]["message"], "spot ink 'Gold' has two alternates: C0 M20 Y90 K10 and here C0 M30 Y100 K0");
}

TEST_F(PreflightTest, Type3FontsAreFoundAndEmbeddedFontsAreNot)
{
    const auto type3 = FindingsOf(Fixture("text_in_type3_font"), "font-type3");
    ASSERT_EQ(type3.size(), 1u);
    EXPECT_EQ(type3[0]["severity"], "info");
    // Text in embedded fonts of three formats must give neither font finding, which guards against
    // a check that reports fonts merely for being there.
    for (const char* embedded : {"text_in_type1_font", "text_in_truetype_font", "text_in_cid_font"}) {
        SCOPED_TRACE(embedded);
        const auto document = Fixture(embedded);
        EXPECT_TRUE(FindingsOf(document, "font-not-embedded").empty());
        EXPECT_TRUE(FindingsOf(document, "font-type3").empty());
    }
}

// A manual as its makers published it, with Arial not embedded.
TEST_F(PreflightTest, AThirdPartyDocumentsFontsThatAreNotEmbeddedAreFound)
{
    const std::filesystem::path manual = "/usr/share/doc/liblcms2-dev/LittleCMS2.14 tutorial.pdf.gz";
    // The manual belongs to a system package, so a machine without it skips the test instead of
    // failing.
    if (!std::filesystem::exists(manual))
        GTEST_SKIP() << manual << " is not installed";
    const std::filesystem::path document = home.path() / "tutorial.pdf";
    ASSERT_EQ(std::system(("zcat " + Quoted(manual) + " > " + Quoted(document)).c_str()), 0);
    // These options replace the default `--json`, so the output is the plain listing searched
    // below. Only the first page is checked.
    const Outcome outcome = Check(document, {}, "--page-range 1");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The search stops before the name of the substitute, so the test does not depend on which
    // font is chosen.
    EXPECT_NE(outcome.out.find("page 1: font-not-embedded: font ArialMT is not embedded: drawn with the substitute "),
              std::string::npos)
        << outcome.out;
}

TEST_F(PreflightTest, CheckFailsOnlyOnAKindOfFailOn)
{
    // Gives two findings of different severity: a hairline of 0.1 pt, which is a warning, and an
    // RGB square, which is only info.
    const auto document = Document("hairline", {Page("0.1 w 10 50 m 90 50 l S 1 0 0 rg 1 1 5 5 re f")});
    struct Case {
        const char* settings;
        const char* options;
        int status;
        const char* err;
    };
    // fail-on goes by kind and not by severity: `all` counts the info finding too, while a warning
    // whose kind is not listed leaves the status at 0. In the fifth row the option replaces the
    // setting's list and does not add to it, otherwise the hairline would still fail the run.
    const Case cases[] = {
        {"", "", 0, ""},
        {"fail-on = transparency, font-not-embedded\n", "", 0, ""},
        {"fail-on = hairline\n", "", 1, "tarnwick: 1 finding is of a kind of fail-on\n"},
        {"fail-on = all\n", "", 1, "tarnwick: 2 findings are of a kind of fail-on\n"},
        {"fail-on = hairline\n", "--fail-on transparency", 0, ""},  // the option before the setting
        {"", "--fail-on colour-converted,hairline", 1, "tarnwick: 2 findings are of a kind of fail-on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + c.options);
        const Outcome outcome = Check(document, c.settings, c.options);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
        // The listing is the same in every row: fail-on changes the status and standard error, not
        // what is printed of the findings.
        EXPECT_EQ(outcome.out, "page 1: hairline: 1 stroke thinner than 0.25 pt, the thinnest 0.10 pt\n"
                               "page 1: colour-converted: 1 object in DeviceRGB converted to the working CMYK\n");
    }
}

TEST_F(PreflightTest, BadSettingsAndOptionsAreOneLineAndExitTwo)
{
    const auto document = Document("plain", {Page("0 0 0 1 k 1 1 5 5 re f")});
    struct Case {
        const char* settings;
        const char* options;
        const char* err;
    };
    const std::string file = (home.path() / "host.conf").string();
    // `err` is a part of the message, not all of it. Errors in the settings name their line in the
    // file, errors in an option name the option. In the last row the empty item between the commas
    // is not what the message complains of.
    const Case cases[] = {
        {"fail-on = fonts\n", "", "line 1: fail-on: unknown finding kind 'fonts'; the kinds are: font-not-embedded, "},
        {"min-line-width = thin\n", "", "line 1: min-line-width takes points from 0 (no check) to 100, such as 0.25"},
        {"min-image-resolution = 72.5\n", "", "line 1: min-image-resolution takes whole pixels per inch"},
        {"rich-black-text-size = -1\n", "", "line 1: rich-black-text-size takes points"},
        {"", "--fail-on hairline,,fonts", "tarnwick: --fail-on: unknown finding kind 'fonts'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + c.options);
        // Both commands must refuse in the same way, as they read the same settings and options;
        // only `separate` takes an output folder.
        for (const char* command : {"check", "separate"}) {
            SCOPED_TRACE(command);
            const std::filesystem::path settings = home.Write("host.conf", c.settings);
            const Outcome outcome =
                Tarnwick(std::string(command) + " " + Quoted(document) + " " + c.options +
                             (std::string(command) == "separate" ? " -o " + Quoted(output.path()) : ""),
                         home, "TARNWICK_HOST_SETTINGS=" + Quoted(settings));
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'),
                      std::string(c.options).empty() ? 1 : 2)  // a usage error points to --help
                << outcome.err;
            EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
            // A bad setting has to stop `separate` before it writes a plate. For `check` this
            // holds anyway, as it is not given the folder.
            EXPECT_TRUE(testsupport::ListFiles(output.path()).empty());
        }
    }
}

TEST_F(PreflightTest, SeparateTellsItsWarningsAndRefusesAJobOnAKindOfFailOn)
{
    // A hairline (a warning) and an RGB square (for the report only).
    const auto document = Document("Job", {Page("0.1 w 10 50 m 90 50 l S 1 0 0 rg 1 1 5 5 re f")});
    // The same words as in the listing of `check`; `separate` only puts its own prefix before
    // them.
    const std::string hairline = "page 1: hairline: 1 stroke thinner than 0.25 pt, the thinnest 0.10 pt";
    struct Case {
        const char* options;
        int status;
        std::string err;  // its start
        std::size_t files;
    };
    // The info finding appears on standard error only when its kind causes the refusal, as in the
    // last row; otherwise the report alone has it. A refused job leaves no file at all, not even
    // the plates of pages without findings.
    const Case cases[] = {
        {"", 0, "tarnwick: " + hairline + "\n", 4},
        {"-q", 0, "tarnwick: " + hairline + "\n", 4},  // --quiet hides no warning
        {"--fail-on transparency -q", 0, "tarnwick: " + hairline + "\n", 4},
        {"--fail-on hairline,colour-converted -q", 1,
         "tarnwick: refused: " + hairline +
             "\ntarnwick: refused: page 1: colour-converted: 1 object in DeviceRGB converted to the working CMYK\n"
             "tarnwick: the job is refused before any plate is written: 2 findings are of a kind of fail-on\n",
         0},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // A folder for each row, so that the count of files is not raised by the plates of the
        // rows before.
        const std::filesystem::path folder = output.path() / std::to_string(++number);
        std::filesystem::create_directories(folder);
        const std::filesystem::path report = home.path() / ("report" + std::to_string(number) + ".json");
        const Outcome outcome = Tarnwick("separate " + Quoted(document) + " --resolution 72 " + c.options + " -o " +
                                             Quoted(folder) + " --report " + Quoted(report),
                                         home);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        // Only the start is compared, since a run without -q may go on to tell more. A refusal
        // must match to the end, which the next check sees to.
        EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err);
        if (c.status != 0) {
            EXPECT_EQ(outcome.err, c.err);
        }
        EXPECT_EQ(testsupport::ListFiles(folder).size(), c.files);
        // The report is written for the refused job too, with the same two findings and
        // `succeeded` false.
        const nlohmann::json written = nlohmann::json::parse(ReadFile(report));
        EXPECT_EQ(written["succeeded"], c.status == 0);
        ASSERT_EQ(written["findings"].size(), 2u) << written;
        EXPECT_EQ(written["findings"][0]["kind"], "hairline");
        EXPECT_EQ(written["findings"][0]["severity"], "warning");
        EXPECT_EQ(written["findings"][1]["kind"], "colour-converted");
        EXPECT_EQ(written["findings"][1]["severity"], "info");
        EXPECT_EQ(written["findings"][1]["box"], nlohmann::json::parse("[1, 94, 6, 99]"));
    }
}

TEST_F(PreflightTest, QuietKeepsTheTotalInkWarning)
{
    // Four inks at 100 % make 400 %. Although only the Black plate is asked for below, the warning
    // must count all four inks: black alone would reach just 100 %.
    const auto document = Document("Ink", {Page("1 1 1 1 k 0 0 30 30 re f")});
    const Outcome outcome = Tarnwick(
        "separate " + Quoted(document) + " --plates Black -q --resolution 72 -o " + Quoted(output.path()), home);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Compared in full, so with -q this warning must be the one line on standard error.
    EXPECT_EQ(outcome.err, "tarnwick: page 1: total ink reaches 400 % at (1.5, 73.5) pt, above the limit of 300 %\n");
}

// A proof sheet's height, and how many of its pixels are the marks' red.
struct SheetLook {
    int height = 0;
    // Counts exact matches of the colour; pixels where the red is blended with something else are
    // left out.
    int markPixels = 0;
};

// Decodes the sheet with MuPDF. A file that cannot be read fails the test without ending it.
SheetLook LookAt(const std::filesystem::path& png)
{
    SheetLook look;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_image* image = nullptr;
    fz_pixmap* pixmap = nullptr;
    // MuPDF reports errors by a long jump. fz_var keeps the values of these pointers valid after
    // such a jump, so that fz_always can drop them; they start as null, which the drop functions
    // accept.
    fz_var(image);
    fz_var(pixmap);
    fz_try(ctx)
    {
        image = fz_new_image_from_file(ctx, png.c_str());
        pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        look.height = pixmap->h;
        for (int y = 0; y < pixmap->h; ++y)
            for (int x = 0; x < pixmap->w; ++x) {
                // Rows are `stride` bytes apart, which can be more than w * n, and a pixel has n
                // components. Reading three of them takes for granted that the sheet is an RGB
                // image.
                const unsigned char* pixel = pixmap->samples + y * pixmap->stride + x * pixmap->n;
                look.markPixels += pixel[0] == 230 && pixel[1] == 0 && pixel[2] == 60;
            }
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_image(ctx, image);
    }
    fz_catch(ctx) { ADD_FAILURE() << fz_caught_message(ctx); }
    // Has to come last: the drops above and the message of the caught error all need the context.
    fz_drop_context(ctx);
    return look;
}

TEST_F(PreflightTest, TheProofSheetOutlinesAndNumbersTheFindingsWithTheirLegend)
{
    // The same page with a hairline (a box), with a hairline and a spot
    // alias (a legend line more, no box), and with neither: its findings
    // of no harm (colour-converted) are the report's alone.
    SmallPdfPage hairline = WithSpots(Page("0.1 w 10 50 m 90 50 l S /S0 cs 1 scn 1 1 5 5 re f"), {"Gold"});
    // "Gold" is on the first page already, so the alias is found on this second page, where "GOLD"
    // first shows. The third page uses "Gold" alone and gets no alias finding.
    SmallPdfPage aliased = WithSpots(
        Page("0.1 w 10 50 m 90 50 l S /S0 cs 1 scn 1 1 5 5 re f /S1 cs 1 scn 20 1 5 5 re f"), {"Gold", "GOLD"});
    // The line is 0.5 pt wide, so it is no hairline; the red square gives the colour-converted
    // finding that must leave the sheet unmarked.
    SmallPdfPage plain =
        WithSpots(Page("0.5 w 10 50 m 90 50 l S /S0 cs 1 scn 1 1 5 5 re f 1 0 0 rg 30 30 5 5 re f"), {"Gold"});
    const auto document = Document("Sheets", {hairline, aliased, plain});
    const Outcome outcome = Tarnwick("proof " + Quoted(document) + " -q -o " + Quoted(output.path()), home);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const SheetLook withBox = LookAt(output.path() / "Sheets_0001_proof.png");
    const SheetLook withTwo = LookAt(output.path() / "Sheets_0002_proof.png");
    const SheetLook without = LookAt(output.path() / "Sheets_0003_proof.png");
    EXPECT_EQ(without.markPixels, 0);
    EXPECT_GT(withBox.markPixels, 100);  // two pixels around the line's box
    // The alias has no box, so it adds no mark. Equal counts also mean that its line in the legend
    // holds no pixel of exactly this red.
    EXPECT_EQ(withTwo.markPixels, withBox.markPixels);
    // The pages have the same size, so any extra height comes from the legend: none on the third
    // sheet, one finding on the first, two on the second.
    EXPECT_GT(withBox.height, without.height);
    EXPECT_GT(withTwo.height, withBox.height);
    // The legend's type is at least a sixtieth of the sheet: a line of it
    // takes more than that.
    EXPECT_GE(withTwo.height - withBox.height, withTwo.height / 60);
}

}  // namespace

// The pages of a separation are checked on the host's threads at once; what
// they find, their total ink among it, is what one thread finds, in page
// order, and spot aliases across the pages are still found once.
TEST_F(PreflightTest, PagesCheckedOnManyThreadsFindWhatOneThreadFinds)
{
    std::vector<SmallPdfPage> pages;
    // Three patterns overlap: a hairline where i is a multiple of 3 (i = 0, 3, 6, 9), a total ink
    // that cycles with i % 4, and the odd spelling of the ink on page 8 alone.
    for (int i = 0; i < 12; ++i) {
        std::string content = i % 3 == 0 ? "0.1 w 10 50 m 90 50 l S " : "";
        // Three inks at 95 % make 285 %, and black adds 0, 10, 20 or 30 %, so i % 4 of 2 and 3
        // give 305 % and 315 %, over the limit of 300 %. std::to_string writes no exponent, which
        // PDF numbers do not allow. The spot square stands apart, so it adds nothing to these
        // totals.
        content +=
            "0.95 0.95 0.95 " + std::to_string(0.1 * (i % 4)) + " k 10 10 20 20 re f /S0 cs 1 scn 50 10 20 20 re f";
        pages.push_back(WithSpots(Page(content), {i == 7 ? "TARN#20RED" : "Tarn#20Red"}));
    }
    const auto document = Document("Twelve", pages);
    nlohmann::json reports[2];
    for (int jobs : {1, 4}) {
        const std::filesystem::path folder = output.path() / std::to_string(jobs);
        std::filesystem::create_directories(folder);
        // `--report -` sends the report to standard output, from where it is parsed below.
        const Outcome outcome = Tarnwick("separate " + Quoted(document) + " --resolution 72 -q --jobs " +
                                             std::to_string(jobs) + " -o " + Quoted(folder) + " --report -",
                                         home);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        reports[jobs == 1 ? 0 : 1] = nlohmann::json::parse(outcome.out);
    }
    // Comparing the arrays compares their order as well, so findings put down in the order the
    // threads finish would fail here. Only findings and pages are compared, not the whole reports.
    EXPECT_EQ(reports[1]["findings"], reports[0]["findings"]);
    EXPECT_EQ(reports[1]["pages"], reports[0]["pages"]);
    std::size_t hairlines = 0;
    std::size_t totalInk = 0;
    std::size_t aliases = 0;
    // The two runs could agree and both be wrong, so the findings are also counted against what
    // the pages were built to give.
    for (const nlohmann::json& finding : reports[1]["findings"]) {
        hairlines += finding["kind"] == "hairline";
        totalInk += finding["kind"] == "total-ink";
        aliases += finding["kind"] == "spot-alias";
    }
    EXPECT_EQ(hairlines, 4u);
    EXPECT_EQ(totalInk, 6u);  // 305 % and 315 %: pages 3, 4, 7, 8, 11 and 12
    EXPECT_EQ(aliases, 1u);
    ASSERT_EQ(reports[1]["pages"].size(), 12u);
    // Index 3 is page 4, where i % 4 is 3: 3 * 95 + 30 = 315. The tolerance of 1 leaves room for
    // rounding of the ink values.
    EXPECT_NEAR(reports[1]["pages"][3]["totalInk"]["max"].get<double>(), 315, 1);
}
