// Windows implementation of the platform layer: each function is the Windows
// call Platform.h names. char16_t and wchar_t are both UTF-16 here, so wide
// text crosses into the system unchanged.

#include "platform/Platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// <windows.h> maps these names to their W forms; here they are ours.
#undef DeleteFile
#undef LoadLibrary

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16 on Windows");

namespace platform {
namespace {

// The system's calls read NUL-terminated text: a view is copied once.
std::wstring Terminated(std::u16string_view text)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::u16string FromWide(const wchar_t* text, std::size_t length)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

std::u16string FromWide(const wchar_t* text) { return FromWide(text, std::wcslen(text)); }

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

char16_t PathSeparator() { return u'\\'; }

// --- Paths ----------------------------------------------------------------

std::optional<PathParts> SplitPath(std::u16string_view path)
{
    // The runtime's split runs with buffers that always hold their part, so
    // that a part too long is refused here instead of by the runtime's
    // invalid-parameter handler, which may end the process.
    const std::wstring input = Terminated(path);
    const std::size_t partSize = std::max(kPathBufferSize, input.size() + 1);
    std::wstring drive(kDriveBufferSize, L'\0');
    std::wstring directory(partSize, L'\0');
    std::wstring fileName(partSize, L'\0');
    std::wstring extension(partSize, L'\0');
    if (_wsplitpath_s(input.c_str(), drive.data(), drive.size(), directory.data(), directory.size(), fileName.data(),
                      fileName.size(), extension.data(), extension.size()) != 0)
        return std::nullopt;

    PathParts parts{FromWide(drive.c_str()), FromWide(directory.c_str()), FromWide(fileName.c_str()),
                    FromWide(extension.c_str())};
    if (parts.directory.size() >= kPathBufferSize || parts.fileName.size() >= kPathBufferSize ||
        parts.extension.size() >= kPathBufferSize)
        return std::nullopt;
    return parts;
}

std::optional<std::u16string> MakePath(std::u16string_view drive, std::u16string_view directory,
                                       std::u16string_view fileName, std::u16string_view extension)
{
    // As for the split: a buffer with room for any result, and the limit of
    // 260 applied afterwards.
    const std::wstring driveText = Terminated(drive);
    const std::wstring directoryText = Terminated(directory);
    const std::wstring fileNameText = Terminated(fileName);
    const std::wstring extensionText = Terminated(extension);
    const std::size_t roomForAll =
        driveText.size() + directoryText.size() + fileNameText.size() + extensionText.size() + 4;
    std::wstring buffer(std::max(kMaxPathBufferSize, roomForAll), L'\0');
    if (_wmakepath_s(buffer.data(), buffer.size(), driveText.c_str(), directoryText.c_str(), fileNameText.c_str(),
                     extensionText.c_str()) != 0)
        return std::nullopt;
    std::u16string path = FromWide(buffer.c_str());
    if (path.size() >= kMaxPathBufferSize)
        return std::nullopt;
    return path;
}

std::optional<std::u16string> CombinePath(std::u16string_view folder, std::u16string_view name, std::size_t bufferSize)
{
    // PathCombineW writes into a buffer of MAX_PATH and, depending on the
    // system, fails or silently cuts a longer result; an input that cannot
    // fit joined is refused before the call.
    if (folder.size() + 1 + name.size() >= MAX_PATH)
        return std::nullopt;
    const std::wstring folderText = Terminated(folder);
    const std::wstring nameText = Terminated(name);
    wchar_t combined[MAX_PATH] = {};
    if (PathCombineW(combined, folderText.c_str(), nameText.c_str()) == nullptr)
        return std::nullopt;
    std::u16string path = FromWide(combined);
    if (path.size() >= std::min<std::size_t>(bufferSize, MAX_PATH))
        return std::nullopt;
    return path;
}

bool IsAbsolutePath(std::u16string_view path)
{
    const bool driveRooted = path.size() >= 3 && path[1] == u':' && IsSeparator(path[2]) &&
                             ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    const bool network = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    return driveRooted || network;
}

std::optional<std::u16string> FormatPlateFileName(std::u16string_view baseName, std::int32_t pageNumber,
                                                  std::u16string_view plateName, std::u16string_view extension)
{
    static constexpr wchar_t kPattern[] = L"%s_%04d_%s.%s";
    const std::wstring baseText = Terminated(baseName);
    const std::wstring plateText = Terminated(plateName);
    const std::wstring extensionText = Terminated(extension);

    // Measured first: swprintf_s hands a name too long for its buffer to the
    // runtime's invalid-parameter handler instead of failing.
    const int length =
        _scwprintf(kPattern, baseText.c_str(), static_cast<int>(pageNumber), plateText.c_str(), extensionText.c_str());
    if (length < 0 || static_cast<std::size_t>(length) >= kPathBufferSize)
        return std::nullopt;

    wchar_t name[kPathBufferSize] = {};
    const int written = swprintf_s(name, kPathBufferSize, kPattern, baseText.c_str(), static_cast<int>(pageNumber),
                                   plateText.c_str(), extensionText.c_str());
    if (written != length)
        return std::nullopt;
    return FromWide(name, static_cast<std::size_t>(written));
}

// --- Files ----------------------------------------------------------------

bool PathExists(std::u16string_view path) { return PathFileExistsW(Terminated(path).c_str()) != FALSE; }

bool IsSameFileSystemObject(std::u16string_view first, std::u16string_view second)
{
    // Folders open only with backup semantics; nothing is read or locked.
    const auto identify = [](std::u16string_view path, BY_HANDLE_FILE_INFORMATION& information) {
        HANDLE handle = CreateFileW(Terminated(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool known = GetFileInformationByHandle(handle, &information) != FALSE;
        CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION firstInformation{};
    BY_HANDLE_FILE_INFORMATION secondInformation{};
    return identify(first, firstInformation) && identify(second, secondInformation) &&
           firstInformation.dwVolumeSerialNumber == secondInformation.dwVolumeSerialNumber &&
           firstInformation.nFileIndexHigh == secondInformation.nFileIndexHigh &&
           firstInformation.nFileIndexLow == secondInformation.nFileIndexLow;
}

std::FILE* OpenFile(std::u16string_view path, const char* mode)
{
    // A narrow file name would be read in the ANSI code page, which cannot
    // name every file.
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(Terminated(path).c_str(), wideMode.c_str());
}

bool DeleteFile(std::u16string_view path) { return DeleteFileW(Terminated(path).c_str()) != FALSE; }

std::vector<FolderEntry> ListFolder(std::u16string_view folder)
{
    std::vector<FolderEntry> entries;
    // An empty folder would make the pattern "*.*", a search of the current
    // folder instead of none.
    if (folder.empty())
        return entries;
    const std::optional<std::u16string> pattern = CombinePath(folder, u"*.*", kMaxPathBufferSize);
    if (!pattern)
        return entries;

    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Terminated(*pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        entries.push_back({FromWide(found.cFileName), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found) != FALSE);
    FindClose(search);
    return entries;
}

// --- Modules --------------------------------------------------------------

std::u16string ModuleFileName(ModuleHandle module)
{
    if (module == nullptr)
        return {};
    wchar_t path[kMaxPathBufferSize] = {};
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), path, kMaxPathBufferSize);
    // A full buffer means the path was cut.
    if (length == 0 || length >= kMaxPathBufferSize)
        return {};
    return FromWide(path, length);
}

ModuleHandle ModuleContaining(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

ModuleHandle LoadLibrary(std::u16string_view path) { return LoadLibraryW(Terminated(path).c_str()); }

ModuleHandle FindLoadedModule(std::u16string_view fileName) { return GetModuleHandleW(Terminated(fileName).c_str()); }

void* FindExport(ModuleHandle module, const char* name)
{
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

LibraryFileName PlatformLibraryName(std::u16string_view fileName, std::u16string_view extension)
{
    return {std::u16string(fileName), std::u16string(extension)};
}

// --- Registry -------------------------------------------------------------

std::optional<std::uint32_t> QueryUserRegistryDword(std::u16string_view key, std::u16string_view valueName,
                                                    std::uint32_t initial)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Terminated(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    // The type is not asked: whatever the value holds is read as up to four
    // bytes, and a value of more than four bytes does not fit. Shorter data
    // leaves the rest of the buffer as it was.
    DWORD value = initial;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExW(opened, Terminated(valueName).c_str(), nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// --- Text -----------------------------------------------------------------

namespace {

constexpr UINT kUtf8CodePage = 65001;

// The number behind CP_THREAD_ACP: the thread locale's ANSI code page, or the
// system's for a locale that has none.
UINT ThreadAnsiCodePage()
{
    DWORD codePage = 0;
    if (GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)) == 0 ||
        codePage == 0)
        codePage = GetACP();
    return codePage;
}

std::optional<std::string> WideToMultiByte(UINT codePage, DWORD flags, std::u16string_view text)
{
    if (text.empty())
        return std::string();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int wideLength = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, flags, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::nullopt;
    std::string result(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(codePage, flags, wide, wideLength, result.data(), size, nullptr, nullptr) != size)
        return std::nullopt;
    return result;
}

std::optional<std::u16string> MultiByteToWide(UINT codePage, DWORD flags, std::string_view text)
{
    if (text.empty())
        return std::u16string();
    const int narrowLength = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(codePage, flags, text.data(), narrowLength, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::u16string result(static_cast<std::size_t>(size), u'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), narrowLength, reinterpret_cast<wchar_t*>(result.data()),
                            size) != size)
        return std::nullopt;
    return result;
}

}  // namespace

std::string AnsiCodePage()
{
    const UINT codePage = ThreadAnsiCodePage();
    return codePage == kUtf8CodePage ? "UTF-8" : "CP" + std::to_string(codePage);
}

std::optional<std::string> WideToAnsi(std::u16string_view text)
{
    // A thread whose code page is UTF-8 refuses WC_NO_BEST_FIT_CHARS (it has
    // no best fits to avoid); there the conversion runs without it.
    const DWORD flags = ThreadAnsiCodePage() == kUtf8CodePage ? 0 : WC_NO_BEST_FIT_CHARS;
    return WideToMultiByte(CP_THREAD_ACP, flags, text);
}

std::optional<std::u16string> AnsiToWide(std::string_view text)
{
    return MultiByteToWide(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, text);
}

std::string ToUtf8(std::u16string_view text) { return WideToMultiByte(CP_UTF8, 0, text).value_or(std::string()); }

std::u16string FromUtf8(std::string_view text) { return MultiByteToWide(CP_UTF8, 0, text).value_or(std::u16string()); }

}  // namespace platform
