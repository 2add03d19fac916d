/*
 * Calls static methods of the managed class BridgeProbe in the runtime the bridge has started and
 * turns their results into C++ values. The constructor attaches the calling thread and opens the
 * probe assembly, so it fails while no runtime exists. The queries then go through Invoke, which
 * looks a method up by name and reports a missing method or a managed exception as
 * std::runtime_error.
 */
#include "ManagedProbe.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <stdexcept>

namespace {

std::string Utf8(MonoString* text)
{
    if (text == nullptr)
        return "<null>";
    char* utf8 = mono_string_to_utf8(text);
    // Copied first, because the buffer belongs to Mono and has to go back through mono_free.
    std::string result = utf8;
    mono_free(utf8);
    return result;
}

}  // namespace

ManagedProbe::ManagedProbe()
{
    MonoDomain* domain = mono_get_root_domain();
    if (domain == nullptr)
        throw std::runtime_error("the managed runtime has not started");
    mono_thread_attach(domain);
    MonoAssembly* assembly = mono_domain_assembly_open(domain, TARNBRIDGE_PROBE_ASSEMBLY);
    if (assembly == nullptr)
        throw std::runtime_error("the probe assembly does not load");
    image_ = mono_assembly_get_image(assembly);
}

void* ManagedProbe::Invoke(const char* method, void** args)
{
    // The description reads like "BridgeProbe:Resolve", with no parameter list, so overloads in
    // the probe could not be told apart.
    MonoMethodDesc* description = mono_method_desc_new((std::string("BridgeProbe:") + method).c_str(), false);
    MonoMethod* found = mono_method_desc_search_in_image(description, static_cast<MonoImage*>(image_));
    mono_method_desc_free(description);
    if (found == nullptr)
        throw std::runtime_error(std::string("the probe lacks ") + method);
    MonoObject* exception = nullptr;
    // The null object means a static method. Passing &exception makes Mono hand back a managed
    // exception instead of leaving it unhandled.
    MonoObject* result = mono_runtime_invoke(found, nullptr, args, &exception);
    if (exception != nullptr)
        throw std::runtime_error(std::string("the probe's ") + method +
                                 " failed: " + Utf8(mono_object_to_string(exception, nullptr)));
    return result;
}

std::string ManagedProbe::InvokeForString(const char* method, void** args)
{
    return Utf8(static_cast<MonoString*>(Invoke(method, args)));
}

int ManagedProbe::RegistrationCount()
{
    // An int comes back boxed; unboxing yields a pointer into the managed object, so the value is
    // copied at once.
    return *static_cast<int*>(mono_object_unbox(static_cast<MonoObject*>(Invoke("RegistrationCount", nullptr))));
}

std::string ManagedProbe::Resolve(int registration, const std::string& displayName)
{
    // Mono takes a value type by address but a string as the object itself.
    void* args[] = {&registration, mono_string_new(mono_get_root_domain(), displayName.c_str())};
    return InvokeForString("Resolve", args);
}

std::string ManagedProbe::BridgeReferences() { return InvokeForString("BridgeReferences", nullptr); }

bool ManagedProbe::CursorIsWait()
{
    return *static_cast<MonoBoolean*>(mono_object_unbox(static_cast<MonoObject*>(Invoke("CursorIsWait", nullptr)))) !=
           0;
}
