/*
 * Takes a plug-in library from its path to a running state, one call at a time, and later runs
 * what it registered. Start makes the calls in a fixed order, because each needs what the one
 * before it wrote; the first refusal or fault ends the walk, and the flags in the entry show how
 * far it came. Guarded turns an exception that escapes a call into an entry in faults_ and a false
 * result. Menu items and tool buttons are looked up by name in the host at each request, so the
 * loader keeps no pointers to them.
 */
#include "hostcore/PlugInLoader.h"

#include <exception>
#include <sstream>

namespace hostcore {
namespace {

std::string DescribeHostError(ASErrorCode code)
{
    std::ostringstream text;
    // std::hex prints no padding, so a code of 26 reads "host error 0x1a".
    text << "host error 0x" << std::hex << static_cast<std::uint32_t>(code);
    return text.str();
}

// The host's callbacks are the procedures themselves (ASCallbackCreate).
template <typename Procedure>
Procedure AsProcedure(ASCallback callback)
{
    // Nothing checks Procedure against the function behind the callback; the caller must name the
    // type the plug-in defined it with.
    return reinterpret_cast<Procedure>(callback);
}

}  // namespace

// True means only that the call returned. A plug-in's own refusal leaves no fault and has to be
// read from the variable the lambda writes.
template <typename Call>
bool PlugInLoader::Guarded(const std::string& procedure, Call&& call)
{
    try {
        call();
        return true;
    } catch (const UnhandledHostError& error) {
        faults_.push_back({procedure, DescribeHostError(error.code)});
    } catch (const std::exception& error) {
        faults_.push_back({procedure, error.what()});
    } catch (...) {
        faults_.push_back({procedure, "an exception of unknown type"});
    }
    return false;
}

const LoadedPlugIn& PlugInLoader::Load(const std::u16string& path)
{
    // The entry is added before the library is opened, so a failed load also stays in the list,
    // with a null module. Loading the same path twice gives two entries.
    LoadedPlugIn& plugIn = plugIns_.emplace_back();
    plugIn.path = path;
    plugIn.module = platform::LoadLibrary(path);
    if (plugIn.module == nullptr) {
        faults_.push_back({"load", "the library " + platform::ToUtf8(path) + " does not load"});
        return plugIn;
    }
    Start(plugIn);
    return plugIn;
}

void PlugInLoader::Start(LoadedPlugIn& plugIn)
{
    // A library without the export is not a fault: hasEntryPoint staying false is the one sign of
    // it.
    const auto main = reinterpret_cast<PIMainProc>(platform::FindExport(plugIn.module, kPlugInMainName));
    plugIn.hasEntryPoint = main != nullptr;
    if (main == nullptr)
        return;

    PISetupProc setup = nullptr;
    PIWindowsData windowsData{nullptr, plugIn.module};
    ASBool entered = kASFalse;
    // Accepting without handing over a setup procedure counts as a refusal, since there would be
    // nothing to call next.
    if (!Guarded("PlugInMain",
                 [&] { entered = main(handshakeVersion_, &plugIn.answeredVersion, &setup, &windowsData); }) ||
        !entered || setup == nullptr)
        return;

    // From here on the host speaks the version the plug-in answered.
    plugIn.extension = host_.NewExtension(platform::ToUtf8(plugIn.path));
    PISetupRec setupRecord{interfaceVersion_, plugIn.extension, host_.coreTable(), nullptr};
    ASBool setUp = kASFalse;
    if (!Guarded("setup", [&] { setUp = setup(plugIn.answeredVersion, &setupRecord); }))
        return;
    plugIn.setUp = setUp != 0;
    if (!plugIn.setUp || setupRecord.handshake == nullptr)
        return;

    // The handshake writes straight into the stored entry, because UnloadAll needs the unload
    // callback long after this function has returned.
    PIHandshakeRec& record = plugIn.handshake;
    record.extensionName = kASAtomNull;
    ASBool handshaken = kASFalse;
    const auto handshake = AsProcedure<PIHandshakeProc>(setupRecord.handshake);
    if (!Guarded("handshake", [&] { handshaken = handshake(plugIn.answeredVersion, &record); }))
        return;
    plugIn.handshaken = handshaken != 0;
    if (!plugIn.handshaken)
        return;
    if (record.extensionName != kASAtomNull)
        plugIn.extensionName = host_.AtomString(record.extensionName);

    // The plug-in's own tables first, then its imports, then its start.
    const std::pair<const char*, ASCallback> callbacks[] = {
        {"export tables", record.exportHFTs},
        {"import and register", record.importReplaceAndRegister},
        {"init", record.init},
    };
    // A missing callback stops the walk just as a refusal does. If the import callback returns
    // false, init is not called, initialised stays false, and UnloadAll later passes the plug-in
    // over.
    for (const auto& [name, callback] : callbacks) {
        ASBool accepted = kASFalse;
        if (callback == nullptr)
            return;
        // Captured by copy: clang before 16 captures no structured binding.
        if (!Guarded(name, [&accepted, procedure = callback] { accepted = AsProcedure<PIInitProc>(procedure)(); }) ||
            !accepted)
            return;
    }
    plugIn.initialised = true;
}

void PlugInLoader::UnloadAll()
{
    for (LoadedPlugIn& plugIn : plugIns_) {
        if (!plugIn.running())
            continue;
        // Set before the call, so a plug-in whose unload callback faults is not called again by a
        // second UnloadAll.
        plugIn.unloaded = true;
        if (plugIn.handshake.unload != nullptr)
            Guarded("unload", [&] { AsProcedure<PIUnloadProc>(plugIn.handshake.unload)(); });
    }
}

AVMenuItemObject* PlugInLoader::FindMenuItem(const std::string& name)
{
    for (const auto& item : host_.menuItems())
        if (item->name == name)
            return item.get();
    return nullptr;
}

AVToolButtonObject* PlugInLoader::FindToolButton(const std::string& name)
{
    for (AVToolButton button : host_.toolBar()->buttons)
        if (host_.AtomString(button->name) == name)
            return button;
    return nullptr;
}

template <typename Registered>
bool PlugInLoader::Execute(const Registered* registered, const std::string& name)
{
    if (registered == nullptr || registered->execute == nullptr)
        return false;
    return Guarded("execute " + name, [&] { registered->execute(registered->executeData); });
}

// The result variable is read only after Guarded reports a normal return, so a procedure that
// faults counts as disabled.
template <typename Registered>
bool PlugInLoader::IsEnabled(const Registered* registered, const std::string& name)
{
    if (registered == nullptr || registered->computeEnabled == nullptr)
        return false;
    ASBool enabled = kASFalse;
    return Guarded("enable " + name, [&] { enabled = registered->computeEnabled(registered->computeEnabledData); }) &&
           enabled != 0;
}

bool PlugInLoader::ExecuteMenuItem(const std::string& name) { return Execute(FindMenuItem(name), name); }

bool PlugInLoader::ExecuteToolButton(const std::string& name) { return Execute(FindToolButton(name), name); }

bool PlugInLoader::IsMenuItemEnabled(const std::string& name) { return IsEnabled(FindMenuItem(name), name); }

bool PlugInLoader::IsToolButtonEnabled(const std::string& name) { return IsEnabled(FindToolButton(name), name); }

}  // namespace hostcore
