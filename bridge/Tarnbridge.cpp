// The bridge's three exports. Their bodies run in the managed runtime
// (class Tarnbridge.Exports of the managed half); the caller's containers
// cross as their addresses.

#include "bridge/Tarnbridge.h"

#include "bridge/ManagedRuntime.h"

#include <type_traits>

#if defined(_WIN32)
#define TARNBRIDGE_EXPORT __declspec(dllexport)
#else
#define TARNBRIDGE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

TARNBRIDGE_EXPORT void TARNBRIDGE_CALL Tarnbridge_LoadLibrary()
{
    ManagedRuntime::Get().Invoke("LoadLibrary", nullptr);
}

TARNBRIDGE_EXPORT bool TARNBRIDGE_CALL Tarnbridge_ShowMainForm(const std::vector<std::string>& plateNameList,
                                                               std::vector<std::string>& outNameList,
                                                               std::u16string& szOutDir)
{
    // The managed side only reads plateNameList.
    void* plateNames = const_cast<std::vector<std::string>*>(&plateNameList);
    void* outNames = &outNameList;
    void* outDir = &szOutDir;
    void* args[] = {&plateNames, &outNames, &outDir};
    MonoObject* result = ManagedRuntime::Get().Invoke("ShowMainForm", args);
    return *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
}

TARNBRIDGE_EXPORT void TARNBRIDGE_CALL Tarnbridge_GetImageFolder(std::u16string& szFolder)
{
    void* folder = &szFolder;
    void* args[] = {&folder};
    ManagedRuntime::Get().Invoke("GetImageFolder", args);
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&Tarnbridge_LoadLibrary), Tarnbridge_LoadLibraryProc>);
static_assert(std::is_same_v<decltype(&Tarnbridge_ShowMainForm), Tarnbridge_ShowMainFormProc>);
static_assert(std::is_same_v<decltype(&Tarnbridge_GetImageFolder), Tarnbridge_GetImageFolderProc>);
