// The dialog bridge's three exports, as the plug-in calls them.
//
// The bridge runs their bodies in the managed runtime and shows the plate
// dialog of the assembly Tarnpanel. The caller owns every container; the
// bridge clears, appends to and assigns them in place, so both sides are
// built against the same standard library and allocator. Plate names are
// narrow strings in the ANSI code page; folders are UTF-16.
//
// A failure leaves an export as a TarnbridgeError (a std::runtime_error),
// never as anything that ends the process.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#define TARNBRIDGE_CALL __cdecl
#else
#define TARNBRIDGE_CALL
#endif

// What leaves the bridge when the managed side fails: the managed
// exception's type and message.
class TarnbridgeError : public std::runtime_error {
public:
    TarnbridgeError(std::string managedType, const std::string& message)
        : std::runtime_error(managedType + ": " + message), managedType_(std::move(managedType))
    {
    }
    const std::string& managedType() const { return managedType_; }

private:
    std::string managedType_;
};

extern "C" {

// Lets the runtime find Tarnpanel beside the bridge. Called once, right
// after the plug-in has loaded the bridge; each call registers the resolver
// again.
using Tarnbridge_LoadLibraryProc = void(TARNBRIDGE_CALL*)();

// Shows the plate dialog offering `plateNameList`. On OK replaces
// `outNameList` with the chosen names and `szOutDir` with the chosen folder
// and returns true; on any other close leaves both as they were and returns
// false.
using Tarnbridge_ShowMainFormProc = bool(TARNBRIDGE_CALL*)(const std::vector<std::string>& plateNameList,
                                                           std::vector<std::string>& outNameList,
                                                           std::u16string& szOutDir);

// Assigns the image folder, the working folder for intermediate plate files.
using Tarnbridge_GetImageFolderProc = void(TARNBRIDGE_CALL*)(std::u16string& szFolder);

}  // extern "C"

// The exported names, looked up by the plug-in's delayed binding.
inline constexpr const char* kTarnbridgeLoadLibraryName = "Tarnbridge_LoadLibrary";
inline constexpr const char* kTarnbridgeShowMainFormName = "Tarnbridge_ShowMainForm";
inline constexpr const char* kTarnbridgeGetImageFolderName = "Tarnbridge_GetImageFolder";
