// What the plug-in keeps for the life of the process, all of it set while
// the host starts the plug-in: its own module, its identity towards the host
// and the dialog bridge it loaded.
#pragma once

#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"

namespace shell {

struct PlugInState {
    // The plug-in's own module: where its file lies and its bitmaps are.
    platform::ModuleHandle module = nullptr;
    // Owner of the menu item, first argument of every ASCallbackCreate.
    ASExtension extension = nullptr;
    // The bridge library loaded from the plug-in's folder; never released.
    platform::ModuleHandle bridgeModule = nullptr;
};

PlugInState& State();

// `procedure` as the host is to be given it: wrapped for this plug-in.
template <typename Procedure>
ASCallback WrapCallback(Procedure* procedure)
{
    return host::Core().ASCallbackCreate(State().extension, reinterpret_cast<ASCallback>(procedure));
}

}  // namespace shell
