/*
 * Sets up a private copy of the bridge and hands out its three exports as function pointers. The
 * constructor first fills a temporary folder with the native library, its managed half and the
 * chosen dialog assembly, then loads the copy by full path and looks up the exports, throwing if a
 * step fails. A count kept for the whole process lets the test fixture skip when a bridge was
 * already started.
 */
#include "BridgeUnderTest.h"

#include "platform/Platform.h"

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Never lowered, because the library stays loaded after its object is gone.
int bridgesInProcess = 0;

template <typename Proc>
Proc Export(platform::ModuleHandle module, const char* name)
{
    void* address = platform::FindExport(module, name);
    if (address == nullptr)
        throw std::runtime_error(std::string("the bridge lacks the export ") + name);
    return reinterpret_cast<Proc>(address);
}

}  // namespace

// Ask before constructing: from the constructor on, the object's own bridge counts too.
bool BridgeUnderTest::ProcessHeldAnother() { return bridgesInProcess > 0; }

// The library stays loaded when the object goes, as the plug-in leaves it;
// only its folder is removed.
BridgeUnderTest::BridgeUnderTest(Panel panel, const std::string& nativeFileName)
{
    // Counted before anything can throw, so a failed construction also marks the process as used.
    ++bridgesInProcess;
    const fs::path pluginFolder = TARNWICK_PLUGIN_DIR;
    const fs::path& folder = folder_.path();
    fs::copy_file(pluginFolder / "libTarnbridge.so", folder / nativeFileName);
    fs::copy_file(pluginFolder / "Tarnbridge.dll", folder / "Tarnbridge.dll");
    switch (panel) {
    case Panel::Test:
        fs::copy_file(fs::path(TARNBRIDGE_TEST_PANEL_DIR) / "Tarnpanel.dll", folder / "Tarnpanel.dll");
        break;
    case Panel::Real:
        fs::copy_file(pluginFolder / "Tarnpanel.dll", folder / "Tarnpanel.dll");
        break;
    case Panel::None:
        break;
    case Panel::Unloadable:
        folder_.Write("Tarnpanel.dll", "MZ but no assembly");
        break;
    }

    const platform::ModuleHandle module = platform::LoadLibrary(folder_.wide(nativeFileName));
    if (module == nullptr)
        throw std::runtime_error("the bridge copy does not load");
    loadLibrary = Export<Tarnbridge_LoadLibraryProc>(module, kTarnbridgeLoadLibraryName);
    showMainForm = Export<Tarnbridge_ShowMainFormProc>(module, kTarnbridgeShowMainFormName);
    getImageFolder = Export<Tarnbridge_GetImageFolderProc>(module, kTarnbridgeGetImageFolderName);
}
