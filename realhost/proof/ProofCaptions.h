// The words the host gives of a page's total ink and plates, in English: the
// notice of a page above the total ink limit, and the proof sheet's caption
// and plate labels; and the resolution a proof sheet is drawn at.
#pragma once

#include <string>

#include "realhost/measure/PlateCoverage.h"
#include "realhost/measure/TotalInk.h"
#include "realhost/platefile/PlateBands.h"

namespace realhost {

// "total ink reaches 340 % at (120.5, 64.0) pt, above the limit of 300 %"
std::string TotalInkNotice(const TotalInkPeak& peak, int limit);

// "Flyer.pdf, page 1 of 2; total ink 340 % at (120.5, 64.0) pt; limit 300 %"
// for `caption` "Flyer.pdf, page 1 of 2"; no limit when `limit` is 0.
std::string ProofCaption(const std::string& caption, const TotalInkPeak& peak, int limit);

// The second line of a plate's label: "12.5 %", "0.0 % (blank)".
std::string ProofCoverageLabel(const PlateCoverage& coverage);

// A proof sheet is for the eye: about 1400 pixels along the page's longer
// side, from 36 to 150 dots per inch.
int ProofResolution(const PlateGeometry& page);

}  // namespace realhost
