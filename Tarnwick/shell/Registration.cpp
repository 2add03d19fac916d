#include "Tarnwick/shell/Registration.h"

#include "Tarnwick/engine/BridgeBinding.h"
#include "Tarnwick/host/HostTables.h"
#include "Tarnwick/shell/PlugInState.h"
#include "Tarnwick/shell/SeparationCommand.h"
#include "platform/Platform.h"

namespace shell {
namespace {

void LoadBridge()
{
    std::u16string path;
    if (!BuildBridgePath(bridge::kBridgeFileName, bridge::kBridgeExtension, path))
        return;
    // By full path, so that no other library of the same name is taken; the
    // delayed binding binds from this one.
    const platform::ModuleHandle module = platform::LoadLibrary(path);
    if (module == nullptr)
        return;
    // Kept before the first bridge call, because that call is bound from the kept module.
    bridge::KeepBridgeModule(module);
    bridge::Tarnbridge_LoadLibrary();
}

void RegisterMenuItem()
{
    const AcroViewHFT& view = host::AcroView();
    AVMenu menu = view.AVMenubarAcquireMenuByName(view.AVAppGetMenubar(), kCommandMenuName);
    if (menu == nullptr)
        return;
    ASText title = host::ASExtra().ASTextFromUnicode(kCommandTitle, kUTF16HostEndian);
    AVMenuItem item =
        view.AVMenuItemNewWithASText(title, kExtensionName, nullptr, kASFalse, 0, 0, nullptr, State().extension);
    host::ASExtra().ASTextDestroy(title);  // the item keeps its own copy
    if (item != nullptr) {
        view.AVMenuItemSetExecuteProc(item, WrapCallback(&ExecuteSeparationCommand), nullptr);
        view.AVMenuItemSetComputeEnabledProc(item, WrapCallback(&IsSeparationCommandEnabled), nullptr);
        view.AVMenuAddMenuItem(menu, item, kCommandMenuPosition);
    }
    view.AVMenuRelease(menu);
}

void RegisterToolButton()
{
    const AcroViewHFT& view = host::AcroView();
    const CoreHFT& core = host::Core();
    AVToolBar toolBar = view.AVAppGetToolBar();
    AVToolButton neighbour = view.AVToolBarGetButtonByName(toolBar, core.ASAtomFromString(kNeighbourButtonName));
    HostBitmap icon = LoadButtonIcon();
    AVToolButton button = view.AVToolButtonNew(core.ASAtomFromString(kExtensionName), icon, kASTrue, kASFalse);
    if (button == nullptr)
        return;
    // Without its neighbour the host places the button where it likes.
    view.AVToolBarAddButton(toolBar, button, kASTrue, neighbour);
    view.AVToolButtonSetExecuteProc(button, WrapCallback(&ExecuteSeparationCommand), nullptr);
    view.AVToolButtonSetComputeEnabledProc(button, WrapCallback(&IsSeparationCommandEnabled), nullptr);
    ASText helpText = host::ASExtra().ASTextFromUnicode(kCommandTitle, kUTF16HostEndian);
    view.AVToolButtonSetHelpText(button, helpText);
    host::ASExtra().ASTextDestroy(helpText);  // the button keeps its own copy
}

// Runs one step of the start-up; a failure in it, the host's or the
// bridge's, stops only that step.
template <typename Step>
void RunStartupStep(Step step)
{
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

ASBool InitializePlugin()
{
    RunStartupStep(LoadBridge);
    RunStartupStep(RegisterMenuItem);
    RunStartupStep(RegisterToolButton);
    return kASTrue;
}

// Keeps the drive and directory of the module's path and drops its file name: on Windows,
// C:\Plug\Tarnlet.api with "Tarnbridge" and "dll" gives C:\Plug\Tarnbridge.dll.
bool BuildBridgePath(const char16_t* fileName, const char16_t* extension, std::u16string& path)
{
    const std::u16string modulePath = platform::ModuleFileName(State().module);
    if (modulePath.empty())
        return false;
    const std::optional<platform::PathParts> parts = platform::SplitPath(modulePath);
    if (!parts)
        return false;
    const platform::LibraryFileName library = platform::PlatformLibraryName(fileName, extension);
    const std::optional<std::u16string> joined =
        platform::MakePath(parts->drive, parts->directory, library.fileName, library.extension);
    if (!joined)
        return false;
    // Assigned only once the join has succeeded, so the failing returns above leave the caller's
    // string as it was.
    path = *joined;
    return true;
}

HostBitmap LoadButtonIcon()
{
    // The resource comes back as a pointer to const, which the host's bitmap type does not accept,
    // hence the two casts.
    return static_cast<HostBitmap>(
        const_cast<void*>(platform::LoadBitmapResource(State().module, kButtonIconResource)));
}

}  // namespace shell
