#include "Tarnwick/engine/BridgeBinding.h"

#include "platform/Platform.h"

namespace bridge {
namespace {

BridgeFunctions& Bound()
{
    static BridgeFunctions functions;
    return functions;
}

// Resolves `name` from the bridge library, found by its file name.
template <typename Proc>
Proc Resolve(Proc& slot, const char* name)
{
    if (slot != nullptr)
        return slot;
    const platform::LibraryFileName library = platform::PlatformLibraryName(kBridgeFileName, kBridgeExtension);
    const std::u16string fileName = library.fileName + u"." + library.extension;
    // Only the bridge already loaded from the plug-in's own folder is bound:
    // searching the library path for it could load a stranger's library of
    // that name from the current folder.
    platform::ModuleHandle module = platform::FindLoadedModule(fileName);
    if (module == nullptr)
        throw BridgeUnavailable("the dialog bridge " + platform::ToUtf8(fileName) + " is not loaded");
    void* address = platform::FindExport(module, name);
    if (address == nullptr)
        throw BridgeUnavailable("the dialog bridge " + platform::ToUtf8(fileName) + " has no function " + name);
    slot = reinterpret_cast<Proc>(address);
    return slot;
}

}  // namespace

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
