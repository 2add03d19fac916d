// The printer's marks of a finished plate, as content stream operators on
// the page grown by the slug: crop and bleed marks and registration
// targets (in the registration colour, so on every plate), the plate's
// label and its colour bar (the plate's own ink). A plate is a gray
// document, black for full ink.
#pragma once

#include <optional>
#include <string>

#include "realhost/finish/PlateFinishing.h"
#include "realhost/finish/PlateLabel.h"
#include "realhost/platefile/PlateBands.h"

namespace realhost {

// What finishing reads of the plate's page before it draws.
struct PlatePageBoxes {
    PlateBox media;
    std::optional<PlateBox> trim;
    std::optional<PlateBox> bleed;
    std::optional<PlateBox> art;
};

// The page's content on the sheet grown by `slug`: the artwork's form
// (/Artwork) moved onto the sheet, then the marks `finishing` asks for.
std::string FinishedPageContent(const PlatePageBoxes& page, double slug, const PlateFinishing& finishing,
                                const PlateLabel& label, const LabelLayout& labelLayout);

}  // namespace realhost
