// The plug-in's start in the host: the loading of the dialog bridge from the
// plug-in's own folder, and the separation command offered as a menu item
// and a tool button.
#pragma once

#include <string>

#include "Tarnwick/host/HostTypes.h"

namespace shell {

// The names the host sees.
inline constexpr const char* kExtensionName = "Qvex:Tarnlet";  // also the menu item's and the button's
inline constexpr const char16_t* kCommandTitle = u"Tarnlet";   // menu item title, button help text
inline constexpr const char* kCommandMenuName = "Extensions";  // language-independent
inline constexpr ASInt32 kCommandMenuPosition = 9999;          // the host takes it as the end
inline constexpr const char* kNeighbourButtonName = "endToolsGroup";
inline constexpr int kButtonIconResource = 104;

// The init callback. Loads the bridge and calls its Tarnbridge_LoadLibrary
// once, then registers the menu item and the tool button wherever the host
// allows them. A bridge that does not load is not reported: the command
// reports it when it runs. Always true.
ASBool InitializePlugin();

// The path of `fileName` with `extension` (without the dot) in the folder of
// the plug-in's own file. The name is mapped to the platform's form first
// (PlatformLibraryName), so that "Tarnbridge" with "dll" names the bridge on
// every platform. False, with `path` unchanged, when the plug-in's path is
// unknown or a part of it does not fit its buffer.
bool BuildBridgePath(const char16_t* fileName, const char16_t* extension, std::u16string& path);

// The tool button's icon, bitmap resource 104 of the plug-in's module; null
// when the module has none.
HostBitmap LoadButtonIcon();

}  // namespace shell
