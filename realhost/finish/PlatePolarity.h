// The polarity step of finishing (FinishedPlate.h): after the marks are
// drawn and before the page is mirrored, so that a negative plate is
// negative over its whole page, marks and all.
#pragma once

extern "C" {
#include <mupdf/pdf.h>
}

#include "realhost/finish/PlateFinishing.h"

namespace realhost {

// Turns the plate's page (its content and resources) negative where
// `finishing` asks for it. Throws through MuPDF.
void ApplyPolarity(fz_context* ctx, pdf_document* document, pdf_obj* page, const PlateFinishing& finishing);

}  // namespace realhost
