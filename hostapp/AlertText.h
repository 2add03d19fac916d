// The texts of the host's alerts: as the terminal prints them and as the
// alert's window shows them. A message of the plug-in's (which speaks
// Japanese only) comes with its English rendering for a user who reads
// English.
#pragma once

#include <string>

#include "hostcore/HostCore.h"

namespace hostapp {

// An alert as the terminal shows it: "Title: message", the message's further
// lines under its first; then, when the user reads English, the English
// rendering of a message of the plug-in's, in the same column.
std::string AlertText(const hostcore::AlertRecord& alert, bool english);

// The alert's message for its window: the plug-in's words and, for a user
// who does not read Japanese, the English rendering below them.
std::string AlertWindowText(const hostcore::AlertRecord& alert, bool english);

}  // namespace hostapp
