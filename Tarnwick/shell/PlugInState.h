// What the plug-in keeps for the life of the process, all of it set while
// the host starts the plug-in: its own module and its identity towards the
// host. (The dialog bridge it loaded is kept by the bridge binding.)
#pragma once

#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"

namespace shell {

struct PlugInState {
    // The plug-in's own module: where its file lies and its bitmaps are.
    platform::ModuleHandle module = nullptr;
    // Owner of the menu item, first argument of every ASCallbackCreate.
    ASExtension extension = nullptr;
};

PlugInState& State();

// `procedure` as the host is to be given it: wrapped for this plug-in.
template <typename Procedure>
ASCallback WrapCallback(Procedure* procedure)
{
    return host::Core().ASCallbackCreate(State().extension, reinterpret_cast<ASCallback>(procedure));
}

}  // namespace shell
