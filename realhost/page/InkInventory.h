// A page's ink inventory: the spot inks that a print-usage run of the page
// actually paints with, wherever they are painted (page content, forms,
// tiling and shading patterns, annotation appearances, Type 3 glyphs).
//
// The list leaves out the process inks, "All" (which marks every plate) and
// "None" (which marks none), and what is painted only inside a soft mask,
// which shapes other paint but prints nothing itself. Each ink comes once,
// in the order the page first paints with it. The inks offered for a page
// and the plates rendered for it both come from here, so they can never
// disagree.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "realhost/colour/InkMapping.h"

extern "C" {
#include <mupdf/fitz/device.h>
}

namespace realhost {

class ColourConversion;

// A spot ink and the colour it stands for at full tint where the page first
// paints with it: its colour space's alternate, in the working CMYK (RGB
// and Lab alternates through the colour management, gray as Black). Where
// the ink mapping (InkMapping.h) moves a document's ink, the ink is listed
// too, after the plates, with where it goes.
struct SpotInkColour {
    enum class Mapped {
        Plate,      // a plate of the page
        Alias,      // the document's ink `name`, painted on the plate of `plate`
        InProcess,  // the document's spot `name`, printed on the process plates
    };
    SpotInkColour(std::string name, std::array<float, 4> cmyk = {}, bool known = false, Mapped mapped = Mapped::Plate,
                  std::string plate = {})
        : name(std::move(name)), cmyk(cmyk), known(known), mapped(mapped), plate(std::move(plate))
    {
    }
    std::string name;
    std::array<float, 4> cmyk{};  // 0 to 1
    bool known = false;           // the alternate could be evaluated
    Mapped mapped = Mapped::Plate;
    std::string plate;  // of an Alias
};

// Appends the page's spot inks to `inks`; false when some of the page could
// not be looked at. The look runs with the page's `cookie` and ends at its
// abort. Runs inside the caller's MuPDF error frame and may throw through
// it; `inks` lives in the caller's frame, outside that error frame.
bool CollectSpotInks(fz_context* ctx, fz_display_list* page, std::vector<std::string>* inks, fz_cookie* cookie);

// The same inks as CollectSpotInks, in the same order, each with its
// alternate colour, then the inks the mapping moved; runs as it does. A
// plate that only inks moved to it paint takes the first one's colour.
bool CollectSpotInkColours(fz_context* ctx, fz_display_list* page, const ColourConversion& colours,
                           std::vector<SpotInkColour>* inks, fz_cookie* cookie);

}  // namespace realhost
