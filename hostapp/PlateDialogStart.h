// What the program does before the plug-in opens the plate dialog (the
// bridge of plug_ins, a window on the X display): whether a display is there
// to show it on, and what the dialog reads from its environment.
#pragma once

#include <filesystem>
#include <ostream>

#include "realhost/RealHost.h"

namespace hostapp {

// Whether DISPLAY names a display.
bool HasDisplay();

// Whether the X display of DISPLAY opens, asked of the X library the plate
// dialog itself uses; false when that library is missing.
bool CanOpenDisplay();

// Readies the dialog for `document` (the file `documentFile`): warns on
// `errors` of each ink name it cannot offer, and tells it the host's
// language and the document's folder.
void StartPlateDialog(realhost::RealHost& host, PDDoc document, const std::filesystem::path& documentFile,
                      std::ostream& errors);

}  // namespace hostapp
