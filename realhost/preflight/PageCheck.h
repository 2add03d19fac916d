// The preflight of one page: a device that the page's display list, the
// one its separation draws, runs into, and that notes what a print shop
// checks before it makes plates: fonts drawn by a substitute and Type 3
// fonts, images below the least effective resolution, strokes thinner than
// the least line width, white or no-ink paint that overprints, small text
// in rich black, colours the host converts to CMYK, and live transparency.
// It draws nothing and changes nothing; the findings that need more than
// one page (spot aliases) or a drawing (total ink) are made elsewhere.
#pragma once

#include <map>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz/geometry.h>
}

#include "realhost/colour/ColourConversion.h"
#include "realhost/preflight/Finding.h"
#include "realhost/preflight/PreflightLimits.h"

struct fz_context;
struct fz_device;
struct fz_font;
struct fz_image;

namespace realhost {

class PageFontObjects;

// What the device saw of one page, in the display list's space (points,
// y down). Lives outside MuPDF's error frames.
class PageCheck {
public:
    // `fonts` tells which fonts the page embeds; `colours` converts the
    // colours of text to judge rich black. Both outlive the check.
    PageCheck(const PreflightLimits& limits, const ColourConversion& colours, const PageFontObjects& fonts,
              fz_rect page)
        : limits_(limits), colours_(colours), fonts_(fonts), page_(page)
    {
    }
    PageCheck(const PageCheck&) = delete;
    PageCheck& operator=(const PageCheck&) = delete;

    // The page's findings, in the order of the kinds, each box moved so
    // that (originX, originY) of the display list is its (0, 0).
    std::vector<Finding> Findings(int pageIndex, double originX, double originY) const;

    // What the device notes; `box` in the display list's space.
    void NoteFont(fz_context* ctx, fz_font* font, fz_rect box);
    void NoteImage(fz_image* image, fz_matrix ctm, fz_rect box);
    void NoteStroke(double width, fz_rect box);
    void NoteOverprintedWhite(fz_rect box);
    void NoteText(double size, const float cmyk[4], fz_rect box);
    void NoteConverted(const std::string& space, fz_rect box);
    void NoteTransparency(const char* what, fz_rect box);

    const PreflightLimits& limits() const { return limits_; }
    const ColourConversion& colours() const { return colours_; }

private:
    // One place for the objects of a kind: how many, and where.
    struct Seen {
        int count = 0;
        FindingBox box;
        void Add(const FindingBox& more);
    };
    FindingBox OnPage(fz_rect box) const;

    struct FontSeen {
        std::string name;        // the font's BaseFont
        std::string substitute;  // what draws it when not embedded
        bool type3 = false;
        bool embedded = true;
        Seen where;
    };
    struct ImageSeen {
        int number = 0;  // in the order the page first draws it, from 1
        int width = 0;
        int height = 0;
        double ppi = 0;  // the lowest on the page
        FindingBox box;  // where it is drawn at its lowest
    };

    const PreflightLimits& limits_;
    const ColourConversion& colours_;
    const PageFontObjects& fonts_;
    fz_rect page_;
    std::vector<const fz_font*> fontOrder_;
    std::map<const fz_font*, FontSeen> fontsSeen_;
    std::vector<const fz_image*> imageOrder_;
    std::map<const fz_image*, ImageSeen> images_;
    Seen hairlines_;
    double thinnest_ = 0;
    Seen whiteOverprints_;
    Seen richBlackTexts_;
    double smallestRichBlack_ = 0;
    float richBlack_[4] = {};  // the colour of the smallest
    std::vector<std::string> spaceOrder_;
    std::map<std::string, Seen> converted_;
    Seen transparency_;
    std::string firstTransparency_;
};

// A device that notes the page's drawing in `check`; it draws nothing.
// Throws through MuPDF.
fz_device* NewPageCheckDevice(fz_context* ctx, PageCheck* check);

}  // namespace realhost
