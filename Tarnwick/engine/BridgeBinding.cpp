/*
 * Forwards the three bridge calls through function pointers that are filled on demand. Each
 * wrapper passes its slot and export name to Resolve, which returns the stored pointer or looks
 * the name up in the kept module. KeepBridgeModule must therefore run before the first call whose
 * slot is still null.
 */
#include "Tarnwick/engine/BridgeBinding.h"

#include "platform/Platform.h"

namespace bridge {
namespace {

BridgeFunctions& Bound()
{
    static BridgeFunctions functions;
    return functions;
}

platform::ModuleHandle& BridgeModule()
{
    static platform::ModuleHandle module = nullptr;
    return module;
}

// Resolves `name` from the bridge library kept at start-up.
template <typename Proc>
Proc Resolve(Proc& slot, const char* name)
{
    // A filled slot is used before the module is checked, so functions given to BindBridge work
    // with no library loaded.
    if (slot != nullptr)
        return slot;
    if (BridgeModule() == nullptr)
        throw BridgeUnavailable("the dialog bridge was not loaded from the plug-in's folder");
    void* address = platform::FindExport(BridgeModule(), name);
    if (address == nullptr)
        throw BridgeUnavailable(std::string("the dialog bridge has no function ") + name);
    // The slot is written only after a successful lookup, so a failed call is tried afresh next
    // time.
    slot = reinterpret_cast<Proc>(address);
    return slot;
}

}  // namespace

void KeepBridgeModule(platform::ModuleHandle module) { BridgeModule() = module; }

void BindBridge(const BridgeFunctions& functions) { Bound() = functions; }

void Tarnbridge_LoadLibrary() { Resolve(Bound().loadLibrary, kTarnbridgeLoadLibraryName)(); }

bool Tarnbridge_ShowMainForm(const std::vector<std::string>& plateNameList, std::vector<std::string>& outNameList,
                             std::u16string& szOutDir)
{
    return Resolve(Bound().showMainForm, kTarnbridgeShowMainFormName)(plateNameList, outNameList, szOutDir);
}

void Tarnbridge_GetImageFolder(std::u16string& szFolder)
{
    Resolve(Bound().getImageFolder, kTarnbridgeGetImageFolderName)(szFolder);
}

}  // namespace bridge
