// Every message of the plug-in to the user: a host alert box with a title,
// an icon, the message and one button "OK". The alert is modal; it has been
// closed when these functions return.
#pragma once

#include "Tarnwick/host/HostTypes.h"

namespace shell {

// The title of every alert of the plug-in.
inline constexpr const char16_t* kAlertTitle = u"Tarnlet";

// Shows `message` under `title` with `iconType` (kAlertIconStop for
// refusals and failures, kAlertIconNote for success). Both strings are
// zero-terminated UTF-16. The host texts made for the alert are destroyed
// before it returns.
void ShowAlert(const char16_t* title, ASInt32 iconType, const char16_t* message);

// Shows the host's own message for the host failure `code`, with the stop
// icon.
void ShowHostErrorAlert(ASErrorCode code);

}  // namespace shell
