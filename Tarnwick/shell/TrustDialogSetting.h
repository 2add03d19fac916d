// The host preference that shows a dialog about a file's trustworthiness
// before every PostScript conversion. While it is on, every conversion of the
// run would stop at that dialog, so the command refuses to start.
#pragma once

#include "Tarnwick/host/HostTypes.h"

namespace shell {

// Where the host keeps the preference, under the current user's registry.
inline constexpr const char16_t* kTrustDialogKey = u"SOFTWARE\\Adobe\\Adobe Acrobat\\DC\\AVGeneral";
inline constexpr const char16_t* kTrustDialogValue = u"bDistillerAlwaysShowTrustDialog";

// The preference as stored now, read anew at every call: non-zero means on.
// A missing key or value, a value without data, or data longer than 4 bytes
// counts as on (1).
ASUns32 ReadTrustDialogSetting();

}  // namespace shell
