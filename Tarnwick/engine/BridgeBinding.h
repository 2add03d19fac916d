// The plug-in's binding of the dialog bridge's three functions.
//
// Nothing is resolved when the plug-in loads: each function is bound at its
// first call, by name, from the bridge library the plug-in loaded by full path
// from its own folder at start-up (KeepBridgeModule). No library search ever
// takes place, so no other library of the bridge's file name can be bound. A
// bridge that was not loaded, or lacks the function, raises BridgeUnavailable
// at that call; the command reports it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/Tarnbridge.h"
#include "platform/Platform.h"

namespace bridge {

// The bridge library's file name and extension, as the plug-in names it.
inline constexpr const char16_t* kBridgeFileName = u"Tarnbridge";
inline constexpr const char16_t* kBridgeExtension = u"dll";

class BridgeUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BridgeFunctions {
    Tarnbridge_LoadLibraryProc loadLibrary = nullptr;
    Tarnbridge_ShowMainFormProc showMainForm = nullptr;
    Tarnbridge_GetImageFolderProc getImageFolder = nullptr;
};

// Keeps the bridge library loaded from the plug-in's folder, for the life of
// the process; its functions are bound from it.
void KeepBridgeModule(platform::ModuleHandle module);

// Replaces the binding with `functions` (a stand-in bridge in tests); a null
// member is bound from the library again at its next call.
void BindBridge(const BridgeFunctions& functions);

// The three functions, bound on first use.
void Tarnbridge_LoadLibrary();
bool Tarnbridge_ShowMainForm(const std::vector<std::string>& plateNameList, std::vector<std::string>& outNameList,
                             std::u16string& szOutDir);
void Tarnbridge_GetImageFolder(std::u16string& szFolder);

}  // namespace bridge
