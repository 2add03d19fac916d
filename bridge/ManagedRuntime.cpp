#include "bridge/ManagedRuntime.h"

#include "bridge/NativeServices.h"
#include "bridge/Tarnbridge.h"
#include "platform/Platform.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/threads.h>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kRuntimeVersion = "v4.0.30319";
constexpr const char* kManagedHalfFileName = "Tarnbridge.dll";
constexpr const char* kExportsNamespace = "Tarnbridge";
constexpr const char* kExportsClass = "Exports";

// Failures of the hosting itself carry this in place of a managed type.
constexpr const char* kHostingFailure = "Tarnbridge.HostingFailure";

std::string ManagedString(MonoString* text)
{
    if (text == nullptr)
        return {};
    char* utf8 = mono_string_to_utf8(text);
    std::string result = utf8 != nullptr ? utf8 : "";
    mono_free(utf8);
    return result;
}

std::string TypeName(MonoObject* object)
{
    MonoClass* type = mono_object_get_class(object);
    const std::string nameSpace = mono_class_get_namespace(type);
    const std::string name = mono_class_get_name(type);
    return nameSpace.empty() ? name : nameSpace + "." + name;
}

std::string ExceptionMessage(MonoObject* exception)
{
    MonoProperty* message = mono_class_get_property_from_name(mono_get_exception_class(), "Message");
    if (message == nullptr)
        return {};
    MonoObject* failure = nullptr;
    MonoObject* text = mono_property_get_value(message, exception, nullptr, &failure);
    if (failure != nullptr || text == nullptr)
        return {};
    return ManagedString(reinterpret_cast<MonoString*>(text));
}

// The folder of this native library, where the managed half lies beside it.
std::string OwnFolder()
{
    static const int anchor = 0;
    const std::u16string path = platform::ModuleFileName(platform::ModuleContaining(&anchor));
    const std::optional<platform::PathParts> parts = platform::SplitPath(path);
    if (path.empty() || !parts)
        throw TarnbridgeError(kHostingFailure, "the bridge cannot find its own folder");
    return platform::ToUtf8(parts->drive + parts->directory);
}

}  // namespace

ManagedRuntime& ManagedRuntime::Get()
{
    static ManagedRuntime runtime;
    mono_thread_attach(runtime.domain_);
    if (runtime.exports_ == nullptr)
        runtime.LoadManagedHalf();
    return runtime;
}

ManagedRuntime::ManagedRuntime()
{
#if !defined(_WIN32)
    // The host loads the bridge, and with it the runtime, with local symbol
    // scope; the runtime's own native helpers (libmono-native) bind to its
    // symbols by name, so they are made global before it starts.
    Dl_info runtimeLibrary{};
    if (::dladdr(reinterpret_cast<const void*>(&mono_jit_init_version), &runtimeLibrary) != 0 &&
        runtimeLibrary.dli_fname != nullptr)
        ::dlopen(runtimeLibrary.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
#endif
    // The system's configuration maps the native libraries that
    // System.Windows.Forms needs (libgdiplus).
    mono_config_parse(nullptr);
    domain_ = mono_jit_init_version("Tarnbridge", kRuntimeVersion);
    if (domain_ == nullptr)
        throw TarnbridgeError(kHostingFailure,
                              std::string("the managed runtime ") + kRuntimeVersion + " does not start");
    RegisterNativeServices();
}

void ManagedRuntime::LoadManagedHalf()
{
    const std::string path = OwnFolder() + kManagedHalfFileName;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file || bytes.empty())
        throw TarnbridgeError(kHostingFailure, "cannot read " + path);

    // Loaded from its bytes rather than its file, so that the runtime's own
    // search for the assemblies it references does not look in the bridge's
    // folder: only ResolveHandler finds Tarnpanel there.
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image = mono_image_open_from_data_with_name(const_cast<char*>(bytes.data()),
                                                           static_cast<uint32_t>(bytes.size()), 1, &status, 0, nullptr);
    if (image == nullptr || status != MONO_IMAGE_OK)
        throw TarnbridgeError(kHostingFailure, path + " is not a managed assembly");
    MonoAssembly* assembly = mono_assembly_load_from_full(image, "", &status, 0);
    if (assembly == nullptr || status != MONO_IMAGE_OK)
        throw TarnbridgeError(kHostingFailure, path + " does not load");
    exports_ = mono_class_from_name(image, kExportsNamespace, kExportsClass);
    if (exports_ == nullptr)
        throw TarnbridgeError(kHostingFailure, path + " lacks the bridge's exports");
}

MonoMethod* ManagedRuntime::FindExport(const char* methodName)
{
    MonoMethod* method = mono_class_get_method_from_name(exports_, methodName, -1);
    if (method == nullptr)
        throw TarnbridgeError(kHostingFailure, std::string("the managed half lacks ") + methodName);
    return method;
}

MonoObject* ManagedRuntime::Invoke(const char* methodName, void** args)
{
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(FindExport(methodName), nullptr, args, &exception);
    if (exception != nullptr)
        throw TarnbridgeError(TypeName(exception), ExceptionMessage(exception));
    return result;
}
