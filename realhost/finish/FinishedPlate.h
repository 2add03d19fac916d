// A converted plate finished for film and platesetter: the plate's PDF as
// conversion made it (a raster plate's image, a vector plate's content) is
// placed unchanged, as a form, on a page grown by the slug on each side;
// the printer's marks are drawn over it in the slug as vector content;
// then the polarity step turns the whole page, marks and all, negative
// where the settings ask for it; then the page is mirrored, its boxes with
// it. The plate's TrimBox, BleedBox and ArtBox stay on the artwork.
//
// A plate is a gray document, black for full ink: the label and the colour
// bar are the plate's own ink, and the crop marks and registration targets
// are painted on every plate, as the registration colour is.
#pragma once

#include <filesystem>
#include <string>

#include "realhost/finish/PlateFinishing.h"

namespace realhost {

// What a plate's label says of it.
struct PlateLabel {
    std::string document;  // the document's file name, in UTF-8
    int page = 0;          // from 1
    std::string ink;       // the ink's name as shown, in UTF-8
    int resolution = 0;    // dots per inch
    std::string screen;    // the plate's screen when it is screened: "150 lpi at 15°"
    std::string madeAt;    // the run's date and time
};

// The label's text: "Flyer.pdf · page 1 · Cyan · 300 dpi · 2027-01-04 16:42 UTC",
// with the screen after the resolution when the plate is screened.
std::string LabelText(const PlateLabel& label);

// The date and time of now for labels, in local time with its zone; of
// $SOURCE_DATE_EPOCH in UTC when it is set.
std::string LabelTimeOfNow();

// Whether an ink is one of the four process inks, whose colour bars hold
// the overprint patches of their pairs.
bool IsProcessInk(const std::string& ink);

struct PlateFinishResult {
    bool finished = false;
    std::string problem;  // why not, for a message
};

// Writes the plate PDF `plate` finished by `finishing` to `finished`
// (another path). A failure leaves no file at `finished`.
PlateFinishResult FinishPlate(const std::filesystem::path& plate, const std::filesystem::path& finished,
                              const PlateFinishing& finishing, const PlateLabel& label);

}  // namespace realhost
