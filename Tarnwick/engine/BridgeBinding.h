// The plug-in's binding of the dialog bridge's three functions.
//
// Nothing is resolved when the plug-in loads: each function is bound at its
// first call, from the module of the bridge's file name that the plug-in
// loaded from its own folder at start-up, by looking the function up by name.
// A bridge that is not loaded, or lacks the function, raises
// BridgeUnavailable at that call; the command reports it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/Tarnbridge.h"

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

// Replaces the binding with `functions` (a stand-in bridge in tests); a null
// member is bound from the library again at its next call.
void BindBridge(const BridgeFunctions& functions);

// The three functions, bound on first use.
void Tarnbridge_LoadLibrary();
bool Tarnbridge_ShowMainForm(const std::vector<std::string>& plateNameList, std::vector<std::string>& outNameList,
                             std::u16string& szOutDir);
void Tarnbridge_GetImageFolder(std::u16string& szFolder);

}  // namespace bridge
