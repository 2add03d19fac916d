// The test's view into the bridge's managed half (BridgeProbe.dll, loaded
// into the runtime the bridge started): its resolver registrations, its
// references and the cursor.
#pragma once

#include <string>

class ManagedProbe {
public:
    // Needs the runtime: call after the bridge's first export call.
    ManagedProbe();

    int RegistrationCount();
    // What registration `registration` answers for `displayName`: "null",
    // or the assembly's full name and location separated by "|".
    std::string Resolve(int registration, const std::string& displayName);
    // The bridge's references, full names sorted, one a line.
    std::string BridgeReferences();
    bool CursorIsWait();

private:
    void* Invoke(const char* method, void** args);
    std::string InvokeForString(const char* method, void** args);

    void* image_ = nullptr;
};
