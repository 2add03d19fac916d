/*
 * Draws the finished proof sheet with MuPDF and returns it as PNG bytes or a failure message.
 * DrawProofSheet has LinesOf place the text, paints the picture pixel by pixel into an RGB pixmap,
 * draws the text over it and encodes the result. OverLimitPixels makes the map of heavily inked
 * pixels that DrawProofSheet takes, on the picture's own pixel grid. MuPDF reports errors by
 * jumping to the nearest handler without running C++ destructors, which is why the text is cut in
 * a scratch buffer made before the drawing starts.
 */
#include "realhost/proof/ProofSheet.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace realhost {
namespace {

constexpr float kCaptionSize = 15;
constexpr float kLabelSize = 11;
constexpr float kLeastLabelSize = 7;
// The marks' numbers and the legend: at least a sixtieth of the sheet's height.
constexpr int kLegendSheetShare = 60;
// At most this many lines of legend: the report lists every finding.
constexpr std::size_t kLegendLines = 12;

// A line whose `least` equals its `size` is cut short at once without shrinking, as the legend and
// the marks' numbers are.
struct Line {
    std::string text;
    ProofRect box;
    float size;
    float least = kLeastLabelSize;  // the size it may shrink to before it is cut short
};

// The size of the marks' numbers and of the legend's lines on a sheet of
// `sheetHeight` pixels.
float LegendSize(int sheetHeight)
{
    // A sheet 900 pixels high gives 15; one 600 high would give 10 and gets the label size, 11.
    return std::max(kLabelSize, std::ceil(static_cast<float>(sheetHeight) / kLegendSheetShare));
}

// The height of the sheet with the legend's lines under the layout.
int SheetHeight(const ProofLayout& layout, const ProofSheetText& text)
{
    if (text.legend.empty())
        return layout.height;
    // The legend's size depends on the height it makes: a sixtieth of the whole.
    const double lines = static_cast<double>(std::min(text.legend.size(), kLegendLines)) + 1;
    // A line takes 1.5 times its text size, and one line more is counted for the space around the
    // legend. Three findings count as 4 lines, a share of 0.1, so a layout 900 high grows to about
    // 1000. The list is capped at 12 lines, so the share stays at or below 0.325 and the divisor
    // well above zero.
    const double share = 1.5 * lines / kLegendSheetShare;
    // The first figure holds where the text stays at its least size, the second where it grows
    // with the sheet; the larger serves both.
    return static_cast<int>(std::ceil(std::max(layout.height + 1.5 * kLabelSize * lines, layout.height / (1 - share))));
}

// The lines of text and where each goes, in the order they are drawn.
std::vector<Line> LinesOf(const ProofLayout& layout, const ProofSheetText& text)
{
    std::vector<Line> lines;
    // The legend's size comes from the final height, so this must be the same figure the pixmap is
    // made with.
    const int sheetHeight = SheetHeight(layout, text);
    const float legend = LegendSize(sheetHeight);
    const int lineHeight = static_cast<int>(std::ceil(legend * 1.5f));
    for (std::size_t i = 0; i < text.legend.size(); ++i) {
        // Of 20 findings, 11 are shown and the twelfth line reads "and 9 more findings"; exactly
        // 12 are all shown.
        const bool more = i + 1 == kLegendLines && text.legend.size() > kLegendLines;
        const std::string shown =
            more ? "and " + std::to_string(text.legend.size() - i) + " more findings: the report lists them"
                 : text.legend[i];
        // Findings past the last line still get an empty entry. DrawProofSheet finds the marks'
        // numbers by skipping text.legend.size() entries, so there must be one for each finding.
        lines.push_back({i < kLegendLines ? shown : std::string(),
                         {layout.caption.x,
                          layout.height + static_cast<int>(std::min(i, kLegendLines)) * lineHeight + lineHeight / 2,
                          layout.width - 2 * layout.caption.x, lineHeight},
                         legend,
                         legend});
    }
    for (const ProofMark& mark : text.marks) {
        const std::string number = std::to_string(mark.number);
        // The box is also the white patch under the number, so its width follows the digits: at
        // size 15, the number 12 gets 0.6 * 15 * 2 + 15 = 33 pixels.
        lines.push_back({number,
                         {layout.composite.x + mark.box.x + 2, layout.composite.y + mark.box.y + 2,
                          static_cast<int>(legend * 0.6f * number.size() + legend), lineHeight},
                         legend,
                         legend});
    }
    lines.push_back({text.caption, layout.caption, kCaptionSize});
    for (std::size_t i = 0; i < layout.labels.size() && i < text.labels.size(); ++i) {
        // The label's room is split into an upper half for the first string and a lower half for
        // the second.
        ProofRect half = layout.labels[i];
        half.height /= 2;
        lines.push_back({text.labels[i][0], half, kLabelSize});
        half.y += half.height;
        lines.push_back({text.labels[i][1], half, kLabelSize});
    }
    return lines;
}

// Pixels outside the sheet are dropped, so callers can pass marks and frames that run over its
// edge. The pixmap needs at least three components, with red, green and blue first.
void PutPixel(fz_pixmap* pixmap, int x, int y, const unsigned char rgb[3])
{
    if (x < 0 || y < 0 || x >= pixmap->w || y >= pixmap->h)
        return;
    unsigned char* pixel = pixmap->samples + static_cast<std::ptrdiff_t>(y) * pixmap->stride + x * pixmap->n;
    std::memcpy(pixel, rgb, 3);
}

// A white patch under a mark's number, so that it reads on any colour.
void Patch(fz_pixmap* pixmap, const ProofRect& box)
{
    static const unsigned char kWhite[3] = {255, 255, 255};
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            PutPixel(pixmap, x, y, kWhite);
}

// The lines run just outside the box, from one pixel before it to one pixel after, so what is
// drawn in the box stays whole.
void Frame(fz_pixmap* pixmap, const ProofRect& box, const unsigned char rgb[3])
{
    for (int x = box.x - 1; x <= box.x + box.width; ++x) {
        PutPixel(pixmap, x, box.y - 1, rgb);
        PutPixel(pixmap, x, box.y + box.height, rgb);
    }
    for (int y = box.y - 1; y <= box.y + box.height; ++y) {
        PutPixel(pixmap, box.x - 1, y, rgb);
        PutPixel(pixmap, box.x + box.width, y, rgb);
    }
}

// The picture's pixels onto the sheet: the composite, its outlines, the
// thumbnails in their inks' colours on paper white.
void PaintPicture(fz_pixmap* sheet, const ProofPicture& picture,
                  const std::vector<std::array<unsigned char, 3>>& inkScreenColours,
                  const std::vector<unsigned char>& overLimit, const std::vector<ProofMark>& marks,
                  const std::vector<Line>& numbers)
{
    static const unsigned char kFrame[3] = {160, 160, 160};
    static const unsigned char kBlack[3] = {0, 0, 0};
    static const unsigned char kWhite[3] = {255, 255, 255};
    const ProofLayout& layout = picture.layout();
    const int width = picture.geometry().width;
    const int height = picture.geometry().height;
    const ProofRect& composite = layout.composite;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            PutPixel(sheet, composite.x + x, composite.y + y,
                     &picture.composite()[(static_cast<std::size_t>(y) * width + x) * 3]);
    Frame(sheet, composite, kFrame);
    // Two pixels inside the edge of each region over the limit.
    if (overLimit.size() == static_cast<std::size_t>(width) * height) {
        // Points off the page count as not over, so a region that touches the page's edge is
        // outlined there as well. A map of another size than the picture, such as an empty one,
        // draws no outline.
        auto over = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < width && y < height && overLimit[static_cast<std::size_t>(y) * width + x];
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!over(x, y))
                    continue;
                bool edge = false;
                // A pixel is on the edge when a neighbour one or two steps away in one of the four
                // directions is not over the limit, which makes the line two pixels thick.
                for (int d = 1; d <= 2 && !edge; ++d)
                    edge = !over(x - d, y) || !over(x + d, y) || !over(x, y - d) || !over(x, y + d);
                // Black and white take turns every four pixels along x + y, so the dashes show on
                // light and dark areas alike.
                if (edge)
                    PutPixel(sheet, composite.x + x, composite.y + y, ((x + y) / 4) % 2 == 0 ? kBlack : kWhite);
            }
    }
    // Each finding's box in red, two pixels wide, its number on white.
    static const unsigned char kMark[3] = {230, 0, 60};
    for (const ProofMark& mark : marks) {
        // A mark's box is measured from the composite's corner and is moved here to the sheet's.
        const ProofRect on = {composite.x + mark.box.x, composite.y + mark.box.y, mark.box.width, mark.box.height};
        Frame(sheet, on, kMark);
        Frame(sheet, {on.x - 1, on.y - 1, on.width + 2, on.height + 2}, kMark);
    }
    // The patches come after all the frames, so no mark's frame crosses another mark's number.
    for (const Line& number : numbers)
        Patch(sheet, number.box);
    for (std::size_t i = 0; i < picture.thumbnails().size() && i < layout.thumbnails.size(); ++i) {
        const ProofPicture::Thumbnail& thumbnail = picture.thumbnails()[i];
        const ProofRect& room = layout.thumbnails[i];
        // Centred, because ProofPicture can make a thumbnail smaller than its room when the page
        // itself is small.
        const int left = room.x + (room.width - thumbnail.width) / 2;
        const int top = room.y + (room.height - thumbnail.height) / 2;
        // A plate without a screen colour is shown in black.
        const std::array<unsigned char, 3> ink =
            i < inkScreenColours.size() ? inkScreenColours[i] : std::array<unsigned char, 3>{0, 0, 0};
        for (int y = 0; y < thumbnail.height; ++y)
            for (int x = 0; x < thumbnail.width; ++x) {
                const unsigned tint = thumbnail.coverage[static_cast<std::size_t>(y) * thumbnail.width + x];
                unsigned char rgb[3];
                // Blends paper white into the ink by tint: 0 leaves 255, 255 gives the ink's own
                // value, and 128 of an ink at 0 gives 127.
                for (int c = 0; c < 3; ++c)
                    rgb[c] = static_cast<unsigned char>((255 * (255 - tint) + ink[c] * tint + 127) / 255);
                PutPixel(sheet, left + x, top + y, rgb);
            }
        Frame(sheet, {left, top, thumbnail.width, thumbnail.height}, kFrame);
    }
}

// The text's width at `size`, in pixels.
float Measure(fz_context* ctx, fz_font* font, const char* text, float size)
{
    // The measuring starts at the origin, so the horizontal offset of the returned matrix is the
    // width.
    return fz_measure_string(ctx, font, fz_scale(size, size), text, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET).e;
}

// One line in its box: smaller where it is too long, then cut short with
// an ellipsis. `text` is scratch of the caller's, at least as long as the
// line and four bytes more.
void DrawLine(fz_context* ctx, fz_device* device, fz_font* font, const Line& line, char* text)
{
    std::strcpy(text, line.text.c_str());
    float size = line.size;
    // Shrinks by half a pixel at a time, stopping at the first size that fits or when `least` is
    // reached.
    while (size > line.least && Measure(ctx, font, text, size) > line.box.width)
        size -= 0.5f;
    std::size_t length = std::strlen(text);
    while (length > 0 && Measure(ctx, font, text, size) > line.box.width) {
        // The bytes are read from line.text, since the ellipsis has already overwritten part of
        // the scratch copy. Stepping over continuation bytes keeps a multi-byte character from
        // being split.
        do
            --length;  // back to the start of a UTF-8 character
        while (length > 0 && (static_cast<unsigned char>(line.text[length]) & 0xC0) == 0x80);
        // Three bytes of ellipsis and the closing zero can run past the line's own end, hence the
        // spare bytes the caller must provide.
        std::strcpy(text + length, "\xE2\x80\xA6");
    }
    // Glyphs are drawn with y upwards and the sheet has y downwards, so the vertical scale is
    // negative.
    fz_matrix placement = fz_scale(size, -size);
    placement.e = static_cast<float>(line.box.x);
    // Puts the baseline where letters 0.7 of the size high stand in the middle of the box: size 15
    // in a box at 8 and 28 high gives 27.25.
    placement.f = static_cast<float>(line.box.y) + (line.box.height + size * 0.7f) / 2;
    fz_text* shown = fz_new_text(ctx);
    fz_try(ctx)
    {
        fz_show_string(ctx, shown, font, placement, text, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        const float black[3] = {0, 0, 0};
        fz_fill_text(ctx, device, shown, fz_identity, fz_device_rgb(ctx), black, 1, fz_default_color_params);
    }
    fz_always(ctx) { fz_drop_text(ctx, shown); }
    // Passes the error on to the handler in DrawProofSheet once the text object has been dropped.
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

// Gives one byte for each picture pixel, row by row, nonzero where the grid cell under it is over
// the limit. Without a positive limit or usable resolutions the result is all zero.
std::vector<unsigned char> OverLimitPixels(const TotalInkGrid& grid, double limitPercent, const PlateGeometry& picture)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(std::max(picture.width, 0)) *
                                          static_cast<std::size_t>(std::max(picture.height, 0)),
                                      0);
    if (picture.resolution <= 0 || grid.geometry().resolution <= 0 || limitPercent <= 0)
        return pixels;
    // Picture pixels to grid cells, through the page's points.
    const double scale = static_cast<double>(grid.geometry().resolution) / picture.resolution / grid.cellPixels();
    // Each cell is judged once here, as many picture pixels may look up the same one.
    std::vector<unsigned char> over(static_cast<std::size_t>(grid.columns()) * grid.rows(), 0);
    for (int row = 0; row < grid.rows(); ++row)
        for (int column = 0; column < grid.columns(); ++column)
            over[static_cast<std::size_t>(row) * grid.columns() + column] =
                std::round(grid.CellPercent(column, row)) > limitPercent;
    for (int y = 0; y < picture.height; ++y) {
        // Looks up the pixel's centre: at a scale of 0.2, y = 7 gives 1.5 and so row 1. The
        // minimum holds the last pixels inside the grid, and for a grid without rows it gives -1,
        // which the test below skips.
        const int row = std::min(grid.rows() - 1, static_cast<int>((y + 0.5) * scale));
        for (int x = 0; x < picture.width; ++x) {
            const int column = std::min(grid.columns() - 1, static_cast<int>((x + 0.5) * scale));
            if (row >= 0 && column >= 0)
                pixels[static_cast<std::size_t>(y) * picture.width + x] =
                    over[static_cast<std::size_t>(row) * grid.columns() + column];
        }
    }
    return pixels;
}

ProofSheetPng DrawProofSheet(const ProofPicture& picture, const ProofSheetText& text,
                             const std::vector<std::array<unsigned char, 3>>& inkScreenColours,
                             const std::vector<unsigned char>& overLimit)
{
    const ProofLayout& layout = picture.layout();
    const std::vector<Line> lines = LinesOf(layout, text);
    std::size_t longest = 0;
    for (const Line& line : lines)
        longest = std::max(longest, line.text.size());
    // Sized for the longest line plus the ellipsis and closing zero that DrawLine may write after
    // it. It lives outside fz_try, so an error does not lose it.
    std::vector<char> scratch(longest + 8);

    ProofSheetPng sheetPng;
    // A context of its own without locks, so it must stay on this thread.
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx == nullptr) {
        sheetPng.failure = "no memory to draw the proof sheet";
        return sheetPng;
    }
    // The failure comes back to the caller, who tells the user.
    fz_set_error_callback(
        ctx, [](void*, const char*) {}, nullptr);
    fz_set_warning_callback(
        ctx, [](void*, const char*) {}, nullptr);
    fz_pixmap* sheet = nullptr;
    fz_font* font = nullptr;
    fz_device* device = nullptr;
    fz_buffer* png = nullptr;
    // These pointers are set inside fz_try and read after a possible jump. fz_var keeps their
    // current values from being lost in registers.
    fz_var(sheet);
    fz_var(font);
    fz_var(device);
    fz_var(png);
    fz_try(ctx)
    {
        // No alpha channel, so each pixel is the three bytes that PutPixel writes.
        sheet = fz_new_pixmap(ctx, fz_device_rgb(ctx), layout.width, SheetHeight(layout, text), nullptr, 0);
        fz_clear_pixmap_with_value(ctx, sheet, 255);
        // Relies on the order LinesOf keeps: the legend first, then one number for each mark.
        const std::vector<Line> numbers(lines.begin() + static_cast<std::ptrdiff_t>(text.legend.size()),
                                        lines.begin() +
                                            static_cast<std::ptrdiff_t>(text.legend.size() + text.marks.size()));
        // Painted before the text, or the patches would cover the marks' numbers.
        PaintPicture(sheet, picture, inkScreenColours, overLimit, text.marks, numbers);
        font = fz_new_base14_font(ctx, "Helvetica");
        device = fz_new_draw_device(ctx, fz_identity, sheet);
        for (const Line& line : lines)
            DrawLine(ctx, device, font, line, scratch.data());
        // The device must be closed before the pixmap is read, so that drawing is finished.
        fz_close_device(ctx, device);
        png = fz_new_buffer_from_pixmap_as_png(ctx, sheet, fz_default_color_params);
    }
    fz_always(ctx)
    {
        // Runs after success and failure alike. Whatever was not made yet is still null, and
        // MuPDF's drop functions accept that.
        fz_drop_device(ctx, device);
        fz_drop_font(ctx, font);
        fz_drop_pixmap(ctx, sheet);
    }
    fz_catch(ctx) { sheetPng.failure = fz_caught_message(ctx); }
    // The buffer is the last thing made in fz_try, so it is set only when all the steps before it
    // succeeded.
    if (png != nullptr) {
        unsigned char* data = nullptr;
        const std::size_t size = fz_buffer_storage(ctx, png, &data);
        // The data belongs to the buffer and has to be copied before the drop. Catching the failed
        // allocation here lets the buffer and the context still be released.
        try {
            sheetPng.png.assign(reinterpret_cast<const char*>(data), size);
            sheetPng.drawn = true;
        } catch (const std::bad_alloc&) {
            sheetPng.failure = "no memory to draw the proof sheet";
        }
        fz_drop_buffer(ctx, png);
    }
    // Goes last, since dropping the buffer still needs the context.
    fz_drop_context(ctx);
    return sheetPng;
}

}  // namespace realhost
