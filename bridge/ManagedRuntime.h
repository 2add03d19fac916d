// The managed runtime (Mono) that runs the bodies of the bridge's exports.
//
// It starts at the first export call and stays for the life of the process:
// the runtime cannot be started twice in one process, so it is never shut
// down. Every other part of the bridge reaches the runtime through here.
#pragma once

#include <mono/metadata/object.h>

class ManagedRuntime {
public:
    // The runtime with the bridge's managed half loaded, started on the
    // first call. Throws TarnbridgeError when it cannot start.
    static ManagedRuntime& Get();

    // Runs the static method `methodName` of the managed exports on the
    // calling thread, with `args` as mono_runtime_invoke takes them. A managed
    // exception leaves as TarnbridgeError with its type and message.
    MonoObject* Invoke(const char* methodName, void** args);

private:
    ManagedRuntime();
    void LoadManagedHalf();
    MonoMethod* FindExport(const char* methodName);

    MonoDomain* domain_ = nullptr;
    MonoClass* exports_ = nullptr;
};
