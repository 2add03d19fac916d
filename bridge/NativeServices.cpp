#include "bridge/NativeServices.h"

#include "platform/Platform.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// Internal calls run inside managed frames: nothing may be thrown through
// them, so each one reports failure in its result and the managed side raises
// the exception.
namespace {

using NarrowList = std::vector<std::string>;

std::u16string_view View(MonoString* text)
{
    return {reinterpret_cast<const char16_t*>(mono_string_chars(text)),
            static_cast<std::size_t>(mono_string_length(text))};
}

MonoString* NewString(std::u16string_view text)
{
    return mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(text.data()),
                                 static_cast<int32_t>(text.size()));
}

std::string_view Bytes(MonoArray* bytes) { return {mono_array_addr(bytes, char, 0), mono_array_length(bytes)}; }

MonoArray* NewBytes(std::string_view bytes)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), bytes.size());
    if (!bytes.empty())
        std::memcpy(mono_array_addr(array, char, 0), bytes.data(), bytes.size());
    return array;
}

// --- Modules and paths ------------------------------------------------------

// The file name under which the bridge's native library is loaded on this
// platform ("Tarnbridge.dll" on Windows, "libTarnbridge.so" on Linux).
MonoString* BridgeModuleFileName()
{
    try {
        const platform::LibraryFileName name = platform::PlatformLibraryName(u"Tarnbridge", u"dll");
        return NewString(name.fileName + u"." + name.extension);
    } catch (...) {
        return nullptr;
    }
}

void* FindLoadedModule(MonoString* fileName)
{
    try {
        return fileName == nullptr ? nullptr : platform::FindLoadedModule(View(fileName));
    } catch (...) {
        return nullptr;
    }
}

// The module's full path; empty when it cannot be read.
MonoString* ModuleFileName(void* module)
{
    try {
        return NewString(platform::ModuleFileName(module));
    } catch (...) {
        return nullptr;
    }
}

// Drive, folder, file name and extension; null when the path does not split.
MonoArray* SplitPath(MonoString* path)
{
    try {
        if (path == nullptr)
            return nullptr;
        const std::optional<platform::PathParts> parts = platform::SplitPath(View(path));
        if (!parts)
            return nullptr;
        MonoArray* result = mono_array_new(mono_domain_get(), mono_get_string_class(), 4);
        mono_array_setref(result, 0, NewString(parts->drive));
        mono_array_setref(result, 1, NewString(parts->directory));
        mono_array_setref(result, 2, NewString(parts->fileName));
        mono_array_setref(result, 3, NewString(parts->extension));
        return result;
    } catch (...) {
        return nullptr;
    }
}

// --- The ANSI code page -----------------------------------------------------

MonoString* AnsiCodePage()
{
    try {
        return NewString(platform::FromUtf8(platform::AnsiCodePage()));
    } catch (...) {
        return nullptr;
    }
}

// Null when the bytes are not text in the code page.
MonoString* AnsiToString(MonoArray* bytes)
{
    try {
        if (bytes == nullptr)
            return nullptr;
        const std::optional<std::u16string> text = platform::AnsiToWide(Bytes(bytes));
        return text ? NewString(*text) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Null when the code page cannot convert the text at all; a character it
// lacks becomes its default character.
MonoArray* StringToAnsi(MonoString* text)
{
    try {
        if (text == nullptr)
            return nullptr;
        const std::optional<std::string> bytes = platform::WideToAnsi(View(text));
        return bytes ? NewBytes(*bytes) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// --- The caller's containers ------------------------------------------------

int32_t NarrowListCount(void* list)
{
    const std::size_t size = static_cast<const NarrowList*>(list)->size();
    return static_cast<int32_t>(std::min<std::size_t>(size, std::numeric_limits<int32_t>::max()));
}

// The entry's bytes, all of them; null for an index out of range.
MonoArray* NarrowListItem(void* list, int32_t index)
{
    try {
        const auto& names = *static_cast<const NarrowList*>(list);
        if (index < 0 || static_cast<std::size_t>(index) >= names.size())
            return nullptr;
        return NewBytes(names[static_cast<std::size_t>(index)]);
    } catch (...) {
        return nullptr;
    }
}

void ClearNarrowList(void* list) { static_cast<NarrowList*>(list)->clear(); }

// False when the entry cannot be stored (no memory).
MonoBoolean AppendNarrow(void* list, MonoArray* bytes)
{
    try {
        static_cast<NarrowList*>(list)->emplace_back(Bytes(bytes));
        return 1;
    } catch (...) {
        return 0;
    }
}

// Assigns every UTF-16 code unit of `text`; false when it cannot be stored.
MonoBoolean AssignWide(void* target, MonoString* text)
{
    try {
        static_cast<std::u16string*>(target)->assign(View(text));
        return 1;
    } catch (...) {
        return 0;
    }
}

template <typename Function>
void Register(const char* name, Function* function)
{
    mono_add_internal_call((std::string("Tarnbridge.NativeServices::") + name).c_str(),
                           reinterpret_cast<const void*>(function));
}

}  // namespace

void RegisterNativeServices()
{
    Register("BridgeModuleFileName", &BridgeModuleFileName);
    Register("FindLoadedModule", &FindLoadedModule);
    Register("ModuleFileName", &ModuleFileName);
    Register("SplitPath", &SplitPath);
    Register("AnsiCodePage", &AnsiCodePage);
    Register("AnsiToString", &AnsiToString);
    Register("StringToAnsi", &StringToAnsi);
    Register("NarrowListCount", &NarrowListCount);
    Register("NarrowListItem", &NarrowListItem);
    Register("ClearNarrowList", &ClearNarrowList);
    Register("AppendNarrow", &AppendNarrow);
    Register("AssignWide", &AssignWide);
}
