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
#include "realhost/finish/PlateLabel.h"

namespace realhost {

struct PlateFinishResult {
    bool finished = false;
    std::string problem;  // why not, for a message
};

// Writes the plate PDF `plate` finished by `finishing` to `finished`
// (another path). A failure leaves no file at `finished`.
PlateFinishResult FinishPlate(const std::filesystem::path& plate, const std::filesystem::path& finished,
                              const PlateFinishing& finishing, const PlateLabel& label);

}  // namespace realhost
