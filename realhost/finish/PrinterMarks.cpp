/*
 * Builds the finished page's content stream as text. FinishedPageContent places the artwork's form
 * first, then appends what MarksContent returns, so the marks paint over the artwork. MarksContent
 * moves the page's boxes by the same shift as the form, takes its distances from MarkSizes and
 * gathers operators in one MarksDrawing, whose text it wraps in a graphics state of its own. The
 * stream refers to /Artwork and /Label by name only, so the page's resources have to define both.
 */
#include "realhost/finish/PrinterMarks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "realhost/colour/InkMapping.h"

namespace realhost {
namespace {

// The shortest form with up to three decimals: 12.500 gives 12.5 and 3.000 gives 3.
std::string Number(double value)
{
    char text[32];
    // A value that would round to zero is written as plain 0, so a tiny negative one never comes
    // out as "-0".
    std::snprintf(text, sizeof text, "%.3f", std::abs(value) < 0.0005 ? 0.0 : value);
    std::string number = text;
    // The three decimals put a point before the last digits, so the trimming stops there: 100.000
    // becomes 100, not 1.
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    return number;
}

// A PDF literal string of bytes.
std::string PdfLiteral(const std::string& bytes)
{
    std::string literal = "(";
    for (char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // An unescaped bracket could end the string early or leave it open, and a bare backslash
        // would swallow the next byte.
        if (byte == '(' || byte == ')' || byte == '\\')
            literal += '\\';
        // High bytes go out as a backslash and three octal digits, 0xE9 as \351. The fixed three
        // digits keep a digit that follows in the text from being read as part of the code.
        if (value >= 0x80) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", value);
            literal += octal;
        } else {
            literal += byte;
        }
    }
    return literal + ")";
}

// The marks in content stream operators, on the grown page.
class MarksDrawing {
public:
    void Line(double x0, double y0, double x1, double y1)
    {
        text_ += Number(x0) + " " + Number(y0) + " m " + Number(x1) + " " + Number(y1) + " l S\n";
    }
    // Starts at the rightmost point and runs counterclockwise. A handle of 0.5523 of the radius
    // keeps a cubic Bezier very close to a quarter circle; with r = 5 it is 2.7615 long. The final
    // h joins the ends before the stroke.
    void Circle(double cx, double cy, double r)
    {
        // Four quarter arcs of cubic Beziers.
        const double k = 0.5523 * r;
        text_ += Number(cx + r) + " " + Number(cy) + " m ";
        text_ += Number(cx + r) + " " + Number(cy + k) + " " + Number(cx + k) + " " + Number(cy + r) + " " +
                 Number(cx) + " " + Number(cy + r) + " c ";
        text_ += Number(cx - k) + " " + Number(cy + r) + " " + Number(cx - r) + " " + Number(cy + k) + " " +
                 Number(cx - r) + " " + Number(cy) + " c ";
        text_ += Number(cx - r) + " " + Number(cy - k) + " " + Number(cx - k) + " " + Number(cy - r) + " " +
                 Number(cx) + " " + Number(cy - r) + " c ";
        text_ += Number(cx + k) + " " + Number(cy - r) + " " + Number(cx + r) + " " + Number(cy - k) + " " +
                 Number(cx + r) + " " + Number(cy) + " c h S\n";
    }
    // A patch of `ink` (0 to 1) of the plate's ink: gray is 1 - ink.
    void Patch(double x, double y, double width, double height, double ink)
    {
        // Leaves its gray as the fill colour, so whatever fills after a patch has to set its own.
        // An ink of 0.25 is written as 0.75 g.
        text_ += Number(1 - ink) + " g " + Number(x) + " " + Number(y) + " " + Number(width) + " " + Number(height) +
                 " re f\n";
    }
    void Text(double x, double y, double size, const std::string& bytes)
    {
        text_ += "0 g BT /Label " + Number(size) + " Tf " + Number(x) + " " + Number(y) + " Td " + PdfLiteral(bytes) +
                 " Tj ET\n";
    }
    // Nothing is put between this and the next operators, so the caller ends its text with white
    // space.
    void Raw(const std::string& operators) { text_ += operators; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Where the marks go, measured from the artwork's edge: fixed sizes in a
// slug of kDefaultSlug points or wider, scaled down with a narrower one.
struct MarkSizes {
    // Everything shrinks by one factor, which keeps the marks apart at any scale. At full scale,
    // measured from the artwork, crop marks span 3 to 18 points, targets reach 21.5, and the
    // colour bar spans 25 to 34. At half the default slug each of these is halved.
    explicit MarkSizes(double slug) : scale(std::min(1.0, slug / PlateFinishing::kDefaultSlug)) { }
    double scale;
    double Gap() const { return 3 * scale; }  // between the artwork and a crop mark
    double CropLength() const { return 15 * scale; }
    double TargetCentre() const { return 14 * scale; }
    double TargetRadius() const { return 5 * scale; }
    double OuterBand() const { return 25 * scale; }  // where the label and the colour bar begin
    double LabelSize() const { return 6 * scale; }
    double PatchSize() const { return 9 * scale; }
};

// The lines point at the edges of `corners` but start from the edge of `artwork`, so marks for a
// trim box well inside the page still stay off the artwork.
void DrawCropMarks(MarksDrawing& drawing, const PlateBox& artwork, const PlateBox& corners, double length, double gap)
{
    for (double x : {corners.x0, corners.x1}) {
        drawing.Line(x, artwork.y1 + gap, x, artwork.y1 + gap + length);
        drawing.Line(x, artwork.y0 - gap, x, artwork.y0 - gap - length);
    }
    for (double y : {corners.y0, corners.y1}) {
        drawing.Line(artwork.x0 - gap, y, artwork.x0 - gap - length, y);
        drawing.Line(artwork.x1 + gap, y, artwork.x1 + gap + length, y);
    }
}

// The cross reaches half a radius beyond the outer circle: with r = 5 and the centre 14 points
// out, it covers 6.5 to 21.5 points from the artwork.
void DrawTarget(MarksDrawing& drawing, double cx, double cy, double r)
{
    drawing.Circle(cx, cy, r);
    drawing.Circle(cx, cy, r / 2);
    drawing.Line(cx - 1.5 * r, cy, cx + 1.5 * r, cy);
    drawing.Line(cx, cy - 1.5 * r, cx, cy + 1.5 * r);
}

// The pairs of process inks whose overprints the colour bar shows, in the
// order of its patches.
constexpr const char* kProcessPairs[][2] = {{"Cyan", "Magenta"},   {"Cyan", "Yellow"},   {"Cyan", "Black"},
                                            {"Magenta", "Yellow"}, {"Magenta", "Black"}, {"Yellow", "Black"}};

std::string MarksContent(const PlatePageBoxes& page, double slug, const PlateFinishing& finishing,
                         const PlateLabel& label, const LabelLayout& labelLayout)
{
    const MarkSizes sizes(slug);
    // The media box need not start at the origin. With x0 = -10 and a slug of 36 the shift is 46,
    // which puts the artwork's left edge at 36.
    const PlateBox artwork = page.media.Moved(slug - page.media.x0, slug - page.media.y0);
    const auto onSheet = [&](const std::optional<PlateBox>& box) {
        return box ? std::optional<PlateBox>(box->Moved(slug - page.media.x0, slug - page.media.y0)) : std::nullopt;
    };
    // Without a trim box the crop marks fall back to the artwork's own edges.
    const PlateBox trim = onSheet(page.trim).value_or(artwork);
    const std::optional<PlateBox> bleed = onSheet(page.bleed);
    MarksDrawing drawing;
    if (finishing.marks.contains(PrinterMark::Crop)) {
        DrawCropMarks(drawing, artwork, trim, sizes.CropLength(), sizes.Gap());
        // Half as long as the trim's marks, which tells the two apart. A bleed equal to the trim
        // would only draw over the same lines.
        if (bleed && *bleed != trim)
            DrawCropMarks(drawing, artwork, *bleed, sizes.CropLength() / 2, sizes.Gap());
    }
    if (finishing.marks.contains(PrinterMark::Registration)) {
        const double middleX = (artwork.x0 + artwork.x1) / 2;
        const double middleY = (artwork.y0 + artwork.y1) / 2;
        const double centre = sizes.TargetCentre();
        const double r = sizes.TargetRadius();
        DrawTarget(drawing, middleX, artwork.y1 + centre, r);
        DrawTarget(drawing, middleX, artwork.y0 - centre, r);
        DrawTarget(drawing, artwork.x0 - centre, middleY, r);
        DrawTarget(drawing, artwork.x1 + centre, middleY, r);
    }
    // The width in ems divides the artwork's width below, so a label of no width is left out. An
    // artwork 120 points wide with a label of 40 ems gets a size of 3 points.
    if (finishing.marks.contains(PrinterMark::Label) && labelLayout.ems > 0) {
        // Along the top, above the crop marks and the target, as wide as the
        // artwork: a label too long for it is set smaller. Where glyphs are
        // outlines, the label's text goes with it for a reader to find.
        const double size = std::min(sizes.LabelSize(), artwork.Width() / labelLayout.ems);
        double x = artwork.x0;
        const double y = artwork.y1 + sizes.OuterBand() + sizes.scale;
        if (labelLayout.outlined)
            drawing.Raw("/Span << /ActualText " + Utf16Hex(labelLayout.codePoints) + " >> BDC\n");
        for (const LabelPiece& piece : labelLayout.pieces) {
            // Encoded pieces are shown with the label font. The others are outlines in units of
            // one em, which the matrix scales to the size and moves to x, y; q and Q keep that
            // matrix from the next piece.
            if (!piece.winAnsi.empty())
                drawing.Text(x, y, size, piece.winAnsi);
            else
                drawing.Raw("q 0 g " + Number(size) + " 0 0 " + Number(size) + " " + Number(x) + " " + Number(y) +
                            " cm\n" + piece.outline + "f Q\n");
            // Both kinds of piece advance by their width in ems, so mixed pieces join up on one
            // baseline.
            x += piece.ems * size;
        }
        // Closes the BDC above under the same condition, so that marked content stays balanced.
        if (labelLayout.outlined)
            drawing.Raw("EMC\n");
    }
    if (finishing.marks.contains(PrinterMark::ColourBar)) {
        std::vector<double> patches = {0, 0.25, 0.5, 0.75, 1};
        // On a process plate six more patches follow, full where its ink belongs to the pair: Cyan
        // gets 1 1 1 0 0 0. Each process plate has the same eleven patches in the same places, so
        // the pairs fall on top of each other in print.
        if (IsProcessInk(label.ink))
            for (const auto& pair : kProcessPairs)
                patches.push_back(label.ink == pair[0] || label.ink == pair[1] ? 1 : 0);
        // Eleven patches of 9 points need 99 points; on an artwork 55 points wide they shrink to 5
        // each.
        const double side = std::min(sizes.PatchSize(), artwork.Width() / static_cast<double>(patches.size()));
        const double y = artwork.y0 - sizes.OuterBand() - side;
        for (std::size_t i = 0; i < patches.size(); ++i)
            drawing.Patch(artwork.x0 + side * static_cast<double>(i), y, side, side, patches[i]);
    }
    if (drawing.text().empty())
        return {};
    // Sets every line parameter the marks depend on, with black for full ink, and Q restores the
    // state afterwards.
    return "q 0 G 0 g 0.25 w 0 J 0 j [] 0 d\n" + drawing.text() + "Q\n";
}

}  // namespace

std::string FinishedPageContent(const PlatePageBoxes& page, double slug, const PlateFinishing& finishing,
                                const PlateLabel& label, const LabelLayout& labelLayout)
{
    return "q 1 0 0 1 " + Number(slug - page.media.x0) + " " + Number(slug - page.media.y0) + " cm /Artwork Do Q\n" +
           MarksContent(page, slug, finishing, label, labelLayout);
}

}  // namespace realhost
