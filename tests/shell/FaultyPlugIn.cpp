// A plug-in that fails on purpose, for tests of the host's loader: where
// $TARNWICK_FAULTY_PLUGIN says, it lets an exception or a host error (a host
// call raising with no frame pushed) out of the procedure the host called.
//   main          PlugInMain throws
//   setup         the setup procedure's host call raises
//   init          the init callback throws something that is no std::exception
//   execute       its menu item's execute procedure throws
//   execute-host  that procedure's host call raises
//   enable        its enable procedure throws
// Otherwise it starts and registers the menu item "Test:Faulty".

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Tarnwick/host/HostTables.h"

namespace {

const CoreHFT* gCore = nullptr;

bool FailsIn(const char* place)
{
    const char* fault = std::getenv("TARNWICK_FAULTY_PLUGIN");
    return fault != nullptr && std::string(fault) == place;
}

// An atom the host never handed out: the host raises a host error.
void RaiseHostError() { gCore->ASAtomGetString(0xFFFE); }

void Execute(void*)
{
    if (FailsIn("execute"))
        throw std::runtime_error("execute failed");
    if (FailsIn("execute-host"))
        RaiseHostError();
}

ASBool IsEnabled(void*)
{
    if (FailsIn("enable"))
        throw std::runtime_error("enable failed");
    return kASTrue;
}

ASBool Accept() { return kASTrue; }

ASBool Initialize()
{
    if (FailsIn("init"))
        throw 42;
    const auto* view = static_cast<const AcroViewHFT*>(
        gCore->ASGetHostTable(gCore->ASAtomFromString("AcroView"), MakeHostVersion(6, 0)));
    const auto* extra = static_cast<const ASExtraHFT*>(
        gCore->ASGetHostTable(gCore->ASAtomFromString("ASExtra"), MakeHostVersion(6, 0)));
    AVMenu menu = view->AVMenubarAcquireMenuByName(view->AVAppGetMenubar(), "Extensions");
    ASText title = extra->ASTextFromUnicode(u"Faulty", kUTF16HostEndian);
    AVMenuItem item = view->AVMenuItemNewWithASText(title, "Test:Faulty", nullptr, kASFalse, 0, 0, nullptr, nullptr);
    extra->ASTextDestroy(title);
    view->AVMenuItemSetExecuteProc(item, reinterpret_cast<ASCallback>(&Execute), nullptr);
    view->AVMenuItemSetComputeEnabledProc(item, reinterpret_cast<ASCallback>(&IsEnabled), nullptr);
    view->AVMenuAddMenuItem(menu, item, 9999);
    view->AVMenuRelease(menu);
    return kASTrue;
}

ASBool Handshake(ASVersion, PIHandshakeRec* record)
{
    record->extensionName = gCore->ASAtomFromString("Test:Faulty");
    record->exportHFTs = reinterpret_cast<ASCallback>(&Accept);
    record->importReplaceAndRegister = reinterpret_cast<ASCallback>(&Accept);
    record->init = reinterpret_cast<ASCallback>(&Initialize);
    record->unload = reinterpret_cast<ASCallback>(&Accept);
    return kASTrue;
}

ASBool Setup(ASVersion, PISetupRec* record)
{
    gCore = record->core;
    if (FailsIn("setup"))
        RaiseHostError();
    record->handshake = reinterpret_cast<ASCallback>(&Handshake);
    return kASTrue;
}

}  // namespace

#if defined(_WIN32)
#define FAULTY_EXPORT __declspec(dllexport)  // undecorated: linked with --kill-at
#else
#define FAULTY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" FAULTY_EXPORT ASBool PI_ENTRY_CALL PlugInMain(ASVersion, ASVersion* handshakeVersion, PISetupProc* setupProc,
                                                         PIWindowsData*)
{
    if (FailsIn("main"))
        throw std::runtime_error("PlugInMain failed");
    *handshakeVersion = kHandshakeVersion2;
    *setupProc = &Setup;
    return kASTrue;
}
