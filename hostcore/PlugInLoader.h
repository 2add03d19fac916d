// The host's side of its plug-ins: loads a plug-in library by path from the
// plug-in folder, takes it through start-up (PlugInMain, the setup procedure,
// the handshake callback, then the export-tables, import-and-register and
// init callbacks) and, later, runs the procedures it registered for its menu
// items and tool buttons, and its unload callback.
//
// Every call into a plug-in is guarded: a host error raised where the plug-in
// pushed no frame, or any exception, stops at the loader and is recorded as a
// fault, so that nothing a plug-in does ends the host.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "hostcore/HostCore.h"
#include "platform/Platform.h"

namespace hostcore {

// How far a plug-in came, and what it told the host on the way.
struct LoadedPlugIn {
    std::u16string path;
    platform::ModuleHandle module = nullptr;  // null: the library did not load
    bool hasEntryPoint = false;               // it exports PlugInMain
    ASVersion answeredVersion = 0;            // PlugInMain's handshake version
    ASExtension extension = nullptr;          // the identifier the host gave it
    bool setUp = false;                       // the setup procedure accepted
    bool handshaken = false;                  // the handshake callback accepted
    PIHandshakeRec handshake{};               // its callbacks, as it wrote them
    std::string extensionName;                // the atom it named itself by
    bool initialised = false;                 // the init callback returned true
    bool unloaded = false;

    // Started and ready: nothing declined.
    bool running() const { return initialised && !unloaded; }
};

// Something that escaped a plug-in's procedure and was caught by the host.
struct PlugInFault {
    std::string procedure;  // "PlugInMain", "setup", "execute Qvex:Tarnlet", ...
    std::string what;       // the host error's code, or the exception's text
};

class PlugInLoader {
public:
    explicit PlugInLoader(HostCore& host) : host_(host) { }
    PlugInLoader(const PlugInLoader&) = delete;
    PlugInLoader& operator=(const PlugInLoader&) = delete;

    // What this host offers at start-up; 2.0 for both unless told otherwise.
    void SetHandshakeVersion(ASVersion version) { handshakeVersion_ = version; }
    void SetInterfaceVersion(ASVersion version) { interfaceVersion_ = version; }

    // Loads the library at `path` and starts it. The loader keeps the
    // result; the library stays loaded for the life of the process.
    const LoadedPlugIn& Load(const std::u16string& path);

    // Calls the unload callback of every running plug-in.
    void UnloadAll();

    const std::deque<LoadedPlugIn>& plugIns() const { return plugIns_; }
    const std::vector<PlugInFault>& faults() const { return faults_; }

    // The user choosing a menu item or a tool button: runs its execute
    // procedure (whether or not it is enabled; a host asks first). False when
    // there is no such item or it has no procedure, or a fault stopped it.
    bool ExecuteMenuItem(const std::string& name);
    bool ExecuteToolButton(const std::string& name);
    // Its enable procedure; false when there is none or it faulted.
    bool IsMenuItemEnabled(const std::string& name);
    bool IsToolButtonEnabled(const std::string& name);

private:
    // Runs `call` into plug-in code; false, with a fault recorded, when
    // something escaped it.
    template <typename Call>
    bool Guarded(const std::string& procedure, Call&& call);
    void Start(LoadedPlugIn& plugIn);
    // A menu item's or a tool button's procedures.
    template <typename Registered>
    bool Execute(const Registered* registered, const std::string& name);
    template <typename Registered>
    bool IsEnabled(const Registered* registered, const std::string& name);
    AVMenuItemObject* FindMenuItem(const std::string& name);
    AVToolButtonObject* FindToolButton(const std::string& name);

    HostCore& host_;
    ASVersion handshakeVersion_ = kHandshakeVersion2;
    ASVersion interfaceVersion_ = kHandshakeVersion2;
    std::deque<LoadedPlugIn> plugIns_;  // references to its entries stay valid
    std::vector<PlugInFault> faults_;
};

}  // namespace hostcore
