// The plug-in's entry point and its start-up callbacks, in the order the
// host calls them: PlugInMain, the setup procedure, the handshake callback,
// then the export-tables, import-and-register and init callbacks; the unload
// callback when the host quits. Every one of them catches whatever reaches
// it: nothing leaves the plug-in into the host.

#include "Tarnwick/host/HostTables.h"
#include "Tarnwick/shell/PlugInState.h"
#include "Tarnwick/shell/Registration.h"
#include "platform/Platform.h"

#if defined(_WIN32)
#include <windows.h>
#define PI_EXPORT  // exported by Tarnwick.def under its undecorated name
#else
#define PI_EXPORT __attribute__((visibility("default")))
#endif

namespace shell {
namespace {

ASBool ExportHostTables() { return kASTrue; }  // the plug-in offers no tables

ASBool ImportReplaceAndRegister() { return kASTrue; }

ASBool Initialize()
{
    try {
        return InitializePlugin();
    } catch (...) {
        return kASTrue;
    }
}

ASBool Unload() { return kASTrue; }  // the bridge, the menu item and the button stay

ASBool Handshake(ASVersion handshakeVersion, PIHandshakeRec* record)
{
    try {
        if (handshakeVersion != kHandshakeVersion2 || record == nullptr)
            return kASFalse;
        record->extensionName = host::Core().ASAtomFromString(kExtensionName);
        record->exportHFTs = WrapCallback(&ExportHostTables);
        record->importReplaceAndRegister = WrapCallback(&ImportReplaceAndRegister);
        record->init = WrapCallback(&Initialize);
        record->unload = WrapCallback(&Unload);
        return kASTrue;
    } catch (...) {
        return kASFalse;
    }
}

ASBool Setup(ASVersion handshakeVersion, PISetupRec* record)
{
    try {
        if (handshakeVersion != kHandshakeVersion2 || record == nullptr ||
            record->interfaceVersion != kHandshakeVersion2)
            return kASFalse;
        State().extension = record->extensionId;
        if (!host::AcquireHostTables(record->core))
            return kASFalse;
        record->handshake = WrapCallback(&Handshake);
        return kASTrue;
    } catch (...) {
        return kASFalse;
    }
}

}  // namespace
}  // namespace shell

#if defined(_WIN32)
// Module attach: the plug-in keeps its module; threads are of no interest.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(instance);
        shell::State().module = instance;
    }
    return TRUE;
}
#endif

extern "C" PI_EXPORT ASBool PI_ENTRY_CALL PlugInMain(ASVersion hostHandshakeVersion, ASVersion* handshakeVersion,
                                                     PISetupProc* setupProc, PIWindowsData* windowsData)
{
    // The host's data record names the module; without one, the module that
    // holds this function is the plug-in's.
    shell::State().module = windowsData != nullptr && windowsData->moduleInstance != nullptr
                                ? windowsData->moduleInstance
                                : platform::ModuleContaining(reinterpret_cast<const void*>(&PlugInMain));
    if (handshakeVersion != nullptr)
        *handshakeVersion = hostHandshakeVersion >= kHandshakeVersion2 ? kHandshakeVersion2 : hostHandshakeVersion;
    if (setupProc != nullptr)
        *setupProc = &shell::Setup;
    return kASTrue;
}
