#include "realhost/finish/PlatePolarity.h"

namespace realhost {

void ApplyPolarity(fz_context*, pdf_document*, pdf_obj*, const PlateFinishing&) { }

}  // namespace realhost
