// The host's working colour profile, whose name the page separation passes to
// the host with every page.
#pragma once

#include <string>

#include "Tarnwick/host/HostTypes.h"

namespace shell {

// Stores the description of the host's working profile of `kind`
// (kACWorkingCMYK for the CMYK working space) in `name`, as ASCII, at most
// 255 characters. False, with `name` unchanged, when the host does not name
// it. Releases the colour string and the profile it obtains.
bool GetWorkingProfileName(ASInt32 kind, std::string& name);

}  // namespace shell
