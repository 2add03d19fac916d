// The few operating-system services the plug-in and the bridge use.
//
// On Windows each is the Windows call named beside it; on POSIX systems the
// same behaviour is built on POSIX calls, so that engine and shell code is the
// same source on both. Wide strings are UTF-16 on every platform, and the
// buffer limits below count UTF-16 code units.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Windows buffer sizes the limits below are expressed in, terminator included.
constexpr std::size_t kPathBufferSize = 256;  // 255 usable
constexpr std::size_t kMaxPathBufferSize = 260;
constexpr std::size_t kDriveBufferSize = 3;

// The native path separator: '\\' on Windows, '/' elsewhere.
char16_t PathSeparator();

// --- Paths ----------------------------------------------------------------

struct PathParts {
    std::u16string drive;      // "C:" or empty
    std::u16string directory;  // up to and including the last separator
    std::u16string fileName;
    std::u16string extension;  // from the last dot, included, or empty
};

// _wsplitpath_s with buffers of 3, 256, 256 and 256: fails when a part does
// not fit. '\\' and '/' both separate; a second character ':' ends a drive.
std::optional<PathParts> SplitPath(std::u16string_view path);

// _wmakepath_s into a buffer of 260: drive, directory (a separator is added
// when it lacks one), file name, then '.' and the extension unless empty.
std::optional<std::u16string> MakePath(std::u16string_view drive, std::u16string_view directory,
                                       std::u16string_view fileName, std::u16string_view extension);

// PathCombineW into a buffer of `bufferSize`: joins with one separator
// (none added when `folder` ends with one) and resolves "." and ".."
// components. Fails when the result does not fit.
std::optional<std::u16string> CombinePath(std::u16string_view folder, std::u16string_view name, std::size_t bufferSize);

// True for a path that names one place whatever the current folder is
// (Windows: "C:\..." or "\\server\..."; POSIX: "/...").
bool IsAbsolutePath(std::u16string_view path);

// The file name of an output plate: swprintf_s of "%s_%04d_%s.%s" into a
// buffer of 256. The number is never cut. Fails when the name does not fit.
std::optional<std::u16string> FormatPlateFileName(std::u16string_view baseName, std::int32_t pageNumber,
                                                  std::u16string_view plateName, std::u16string_view extension);

// --- Files ----------------------------------------------------------------

// PathFileExistsW: a file or a folder.
bool PathExists(std::u16string_view path);

// _wfopen of a file named by its wide path (POSIX: fopen of its UTF-8 name);
// `mode` as fopen takes it. Null when the file does not open, with errno set.
std::FILE* OpenFile(std::u16string_view path, const char* mode);

// True when both paths exist and name one file or folder of the file system
// (the same volume and file index on Windows, device and inode elsewhere):
// the same folder under another spelling, letter case or a link.
bool IsSameFileSystemObject(std::u16string_view first, std::u16string_view second);

// DeleteFileW: false when the file stays.
bool DeleteFile(std::u16string_view path);

struct FolderEntry {
    std::u16string name;
    bool isDirectory = false;
};

// FindFirstFileW/FindNextFileW/FindClose on "<folder>\*.*": every entry of
// the folder, "." and ".." included as directories. Empty when the folder
// cannot be searched.
std::vector<FolderEntry> ListFolder(std::u16string_view folder);

// --- Modules --------------------------------------------------------------

using ModuleHandle = void*;

// GetModuleFileNameW into a buffer of 260; empty when it yields nothing.
std::u16string ModuleFileName(ModuleHandle module);

// The module that holds `address` (the calling library's own module).
ModuleHandle ModuleContaining(const void* address);

// LoadLibraryW by full path; null when it does not load.
ModuleHandle LoadLibrary(std::u16string_view path);

// The module of that file name already loaded in the process, or null
// (GetModuleHandleW).
ModuleHandle FindLoadedModule(std::u16string_view fileName);

// GetProcAddress; null when the module has no such export.
void* FindExport(ModuleHandle module, const char* name);

// The file name of a library as this platform names it: "Tarnbridge" with
// extension "dll" stays "Tarnbridge.dll" on Windows, becomes
// "libTarnbridge.so" elsewhere.
struct LibraryFileName {
    std::u16string fileName;
    std::u16string extension;
};
LibraryFileName PlatformLibraryName(std::u16string_view fileName, std::u16string_view extension);

// --- Resources ------------------------------------------------------------

// A bitmap of a module's resources: an HBITMAP on Windows; on POSIX systems
// the address of the bitmap's bytes in the form of a .bmp file (file header,
// info header, pixels), compiled into the module and valid while it is loaded.
using BitmapHandle = const void*;

// LoadBitmapA(module, MAKEINTRESOURCEA(resourceId)); null when the module has
// no bitmap of that number.
BitmapHandle LoadBitmapResource(ModuleHandle module, int resourceId);

// POSIX systems have no resource section: a module's bitmaps are compiled
// into it, and each registers itself at load time with the module that holds
// `bmpFile` as its owner. Not used on Windows.
void RegisterEmbeddedBitmap(int resourceId, const unsigned char* bmpFile, std::size_t size);

// --- Registry -------------------------------------------------------------

// RegOpenKeyExW(HKEY_CURRENT_USER, key, KEY_READ), RegQueryValueExW into a
// 4-byte buffer that holds `initial` beforehand, RegCloseKey. The data read
// takes the place of the buffer's first bytes (little-endian), so a value
// without data reads as `initial`. Empty when the key or the value is
// missing or the data does not fit in 4 bytes.
//
// On POSIX systems the current user's registry is a file of ours in the
// Windows .reg text form, at $TARNWICK_REGISTRY, else
// $XDG_CONFIG_HOME/tarnwick/registry.reg, else ~/.config/tarnwick/registry.reg.
std::optional<std::uint32_t> QueryUserRegistryDword(std::u16string_view key, std::u16string_view valueName,
                                                    std::uint32_t initial);

// --- Text -----------------------------------------------------------------

// The thread's ANSI code page (CP_THREAD_ACP). On POSIX systems it is
// $TARNWICK_ANSI_CODEPAGE when set, else the locale's character set
// ("UTF-8" under a UTF-8 locale).
std::string AnsiCodePage();

// WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS): a character the
// code page lacks becomes its default character. Empty when the code page
// cannot convert the text at all.
std::optional<std::string> WideToAnsi(std::u16string_view text);

// MultiByteToWideChar(CP_THREAD_ACP).
std::optional<std::u16string> AnsiToWide(std::string_view text);

// UTF-8 and UTF-16 for the platform's own APIs (file names on POSIX).
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace platform
