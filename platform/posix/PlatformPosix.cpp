// POSIX implementation of the platform layer. Each function reproduces the
// Windows call it stands for (Platform.h), with '/' as the native separator.

#include "platform/Platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <iconv.h>
#include <langinfo.h>
#include <link.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// Both spellings count here, so a path written with backslashes still splits in SplitPath, whereas
// CombinePath and BaseName divide at '/' alone.
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The result is a view into `path`, so the characters behind `path` must outlive it. A path
// without a slash comes back whole.
std::u16string_view BaseName(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Widens byte by byte, which gives correct UTF-16 for ASCII input only; the digits built in
// FormatPlateFileName meet that.
std::u16string AsciiToWide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

char16_t PathSeparator() { return u'/'; }

// --- Paths ----------------------------------------------------------------

std::optional<PathParts> SplitPath(std::u16string_view path)
{
    PathParts parts;
    std::u16string_view rest = path;
    // The drive comes off first, so that the separator and dot searches below see only what
    // follows the colon. For "C:\out/a.b.tif" the parts become "C:", "\out/", "a.b" and ".tif".
    if (rest.size() >= 2 && rest[1] == u':') {
        parts.drive = rest.substr(0, 2);
        rest.remove_prefix(2);
    }

    std::size_t lastSeparator = std::u16string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (IsSeparator(rest[i]))
            lastSeparator = i;
    // Without a separator the directory is empty and the name starts at 0; otherwise the separator
    // stays with the directory.
    const std::size_t nameStart = lastSeparator == std::u16string_view::npos ? 0 : lastSeparator + 1;
    parts.directory = rest.substr(0, nameStart);

    const std::u16string_view name = rest.substr(nameStart);
    // The dot is looked for in the name alone, so a dot in a folder name cannot start an
    // extension. A name such as ".profile" yields an empty fileName and the extension ".profile".
    const std::size_t dot = name.find_last_of(u'.');
    // With no dot, `dot` is npos and substr takes the whole name.
    parts.fileName = name.substr(0, dot);
    if (dot != std::u16string_view::npos)
        parts.extension = name.substr(dot);

    // The comparison is >= because the limit includes the terminator: 255 units fit, 256 do not.
    // The drive needs no test, as it is empty or two units long.
    if (parts.directory.size() >= kPathBufferSize || parts.fileName.size() >= kPathBufferSize ||
        parts.extension.size() >= kPathBufferSize)
        return std::nullopt;
    return parts;
}

std::optional<std::u16string> MakePath(std::u16string_view drive, std::u16string_view directory,
                                       std::u16string_view fileName, std::u16string_view extension)
{
    std::u16string path(drive);
    path += directory;
    // A directory that already ends in either kind of separator is left as it is, and an empty one
    // adds nothing, so the result stays relative. "out", "a" and "tif" give "out/a.tif".
    if (!directory.empty() && !IsSeparator(directory.back()))
        path += PathSeparator();
    path += fileName;
    if (!extension.empty()) {
        // The dot is added only when missing, so both ".tif" as SplitPath returns it and a plain
        // "tif" are accepted.
        if (extension.front() != u'.')
            path += u'.';
        path += extension;
    }
    if (path.size() >= kMaxPathBufferSize)
        return std::nullopt;
    return path;
}

std::optional<std::u16string> CombinePath(std::u16string_view folder, std::u16string_view name, std::size_t bufferSize)
{
    std::u16string joined(folder);
    if (!joined.empty() && !name.empty() && joined.back() != u'/')
        joined += u'/';
    joined += name;

    // Resolve "." and ".." lexically, as the Windows join does.
    const bool rooted = !joined.empty() && joined.front() == u'/';
    std::vector<std::u16string_view> components;
    std::u16string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find(u'/');
        const std::u16string_view component = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view{} : rest.substr(slash + 1);
        if (component.empty() || component == u".")
            continue;
        if (component == u"..") {
            if (!components.empty() && components.back() != u"..")
                components.pop_back();
            else if (!rooted)
                components.push_back(component);
            continue;
        }
        components.push_back(component);
    }

    std::u16string combined = rooted ? u"/" : u"";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            combined += u'/';
        combined += components[i];
    }
    if (combined.size() >= bufferSize)
        return std::nullopt;
    return combined;
}

bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && path.front() == u'/'; }

std::optional<std::u16string> FormatPlateFileName(std::u16string_view baseName, std::int32_t pageNumber,
                                                  std::u16string_view plateName, std::u16string_view extension)
{
    // Widened to 64 bits before the sign is dropped, since the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    std::string number = std::to_string(pageNumber < 0 ? -static_cast<std::int64_t>(pageNumber) : pageNumber);
    // Pads with zeros to four digits and leaves longer numbers whole: 7 becomes "0007", 12345
    // stays "12345".
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    if (pageNumber < 0)
        number.insert(0, 1, '-');

    std::u16string name(baseName);
    name += u'_';
    name += AsciiToWide(number);
    name += u'_';
    name += plateName;
    name += u'.';
    name += extension;
    // An overlong name is refused rather than shortened, because a cut could make the names of two
    // plates the same.
    if (name.size() >= kPathBufferSize)
        return std::nullopt;
    return name;
}

// --- Files ----------------------------------------------------------------

bool PathExists(std::u16string_view path)
{
    struct stat status { };
    return ::stat(ToUtf8(path).c_str(), &status) == 0;
}

std::FILE* OpenFile(std::u16string_view path, const char* mode) { return std::fopen(ToUtf8(path).c_str(), mode); }

bool IsSameFileSystemObject(std::u16string_view first, std::u16string_view second)
{
    struct stat firstStatus { };
    struct stat secondStatus { };
    return ::stat(ToUtf8(first).c_str(), &firstStatus) == 0 && ::stat(ToUtf8(second).c_str(), &secondStatus) == 0 &&
           firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

bool DeleteFile(std::u16string_view path)
{
    // DeleteFileW removes files only, and leaves read-only files alone.
    const std::string native = ToUtf8(path);
    struct stat status { };
    if (::lstat(native.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::unlink(native.c_str()) == 0;
}

std::vector<FolderEntry> ListFolder(std::u16string_view folder)
{
    std::vector<FolderEntry> entries;
    const std::string native = ToUtf8(folder);
    DIR* directory = ::opendir(native.c_str());
    if (directory == nullptr)
        return entries;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string entryPath = native + "/" + entry->d_name;
        struct stat status { };
        const bool isDirectory = ::lstat(entryPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        entries.push_back({FromUtf8(entry->d_name), isDirectory});
    }
    ::closedir(directory);
    return entries;
}

// --- Modules --------------------------------------------------------------

std::u16string ModuleFileName(ModuleHandle module)
{
    if (module == nullptr)
        return {};
    link_map* map = nullptr;
    // The path comes from the loader's own record of the module, so `module` must be a live handle
    // from dlopen, such as LoadLibrary and ModuleContaining return.
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return {};
    std::u16string path = FromUtf8(map->l_name);
    // A path of 260 units or more gives an empty result, not a cut one.
    if (path.size() >= kMaxPathBufferSize)
        return {};
    return path;
}

ModuleHandle ModuleContaining(const void* address)
{
    Dl_info info{};
    // dladdr finds the loaded object whose address range covers `address`; a function or static
    // variable of the library serves as such an address.
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    // A module handle stays valid while the module is loaded; the extra
    // reference taken here is given back at once.
    void* module = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (module != nullptr)
        ::dlclose(module);
    return module;
}

ModuleHandle LoadLibrary(std::u16string_view path)
{
    // A bare file name first finds a module of that name already loaded,
    // as LoadLibraryW does.
    if (path.find(u'/') == std::u16string_view::npos)
        if (ModuleHandle loaded = FindLoadedModule(path))
            return loaded;
    // RTLD_NOW makes a library with unresolved symbols fail here instead of at its first call.
    // RTLD_LOCAL keeps its symbols from satisfying those of libraries loaded later.
    return ::dlopen(ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle FindLoadedModule(std::u16string_view fileName)
{
    // Carries the wanted name into the callback and the path found out of it, since
    // dl_iterate_phdr takes a plain function pointer and the lambda can therefore capture nothing.
    struct Search {
        std::u16string_view fileName;
        std::string path;
    } search{fileName, {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            // The main program is usually reported with an empty name, which cannot match a
            // library.
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
                return 0;
            // The view BaseName returns points into the temporary string of FromUtf8, so the
            // comparison has to stay in this one expression.
            if (BaseName(FromUtf8(info->dlpi_name)) != search->fileName)
                return 0;
            // The path is copied because `info` is valid only during the callback. Returning 1
            // ends the walk, so the first module of that name wins.
            search->path = info->dlpi_name;
            return 1;
        },
        &search);
    if (search.path.empty())
        return nullptr;
    // RTLD_NOLOAD yields a handle only if the module is still loaded and never loads it anew. The
    // reference it adds is given back below, so the caller borrows the handle and does not own it.
    void* module = ::dlopen(search.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (module != nullptr)
        ::dlclose(module);
    return module;
}

void* FindExport(ModuleHandle module, const char* name) { return module == nullptr ? nullptr : ::dlsym(module, name); }

LibraryFileName PlatformLibraryName(std::u16string_view fileName, std::u16string_view extension)
{
    // The match is exact: lower case and without a dot. Any other extension passes through with
    // its file name unchanged. The new extension also has no dot; MakePath adds it.
    if (extension == u"dll")
        return {u"lib" + std::u16string(fileName), u"so"};
    return {std::u16string(fileName), std::u16string(extension)};
}

// --- Registry -------------------------------------------------------------

namespace {

// The first variable that is set and not empty decides; the file it leads to is not tested for
// existence, so a missing one does not fall through to the next place. An empty result means that
// there is no registry at all.
std::string RegistryFilePath()
{
    if (const char* explicitPath = std::getenv("TARNWICK_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/tarnwick/registry.reg";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/tarnwick/registry.reg";
    return {};
}

// Independent of the locale, and it leaves bytes above 0x7F alone, so UTF-8 sequences stay intact.
// Letters outside ASCII therefore compare with case.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The carriage return is stripped at the end because getline leaves it there in files with
    // Windows line ends.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The data bytes of one value line's right-hand side, as RegQueryValueExW
// would return them; empty for a form this store does not know.
std::optional<std::string> ParseRegistryData(std::string_view data)
{
    if (data.rfind("dword:", 0) == 0) {
        const std::string digits(data.substr(6));
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
        // At most eight digits keep the value within 32 bits even where unsigned long is wider,
        // and a leftover character at `end` rejects the whole value.
        if (digits.empty() || digits.size() > 8 || *end != '\0' || errno != 0)
            return std::nullopt;
        // Lowest byte first, as Windows stores a DWORD: "dword:00000102" becomes 02 01 00 00.
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    }
    if (data.rfind("hex:", 0) == 0) {
        std::string bytes;
        std::istringstream list{std::string(data.substr(4))};
        std::string item;
        // An empty list runs no round and returns zero bytes, which is valid data and differs from
        // nullopt. QueryUserRegistryDword then answers with `initial`.
        while (std::getline(list, item, ',')) {
            const std::string_view hex = Trim(item);
            if (hex.empty() || hex.size() > 2)
                return std::nullopt;
            char* end = nullptr;
            const std::string digits(hex);
            const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
            if (*end != '\0')
                return std::nullopt;
            bytes.push_back(static_cast<char>(value));
        }
        return bytes;
    }
    if (data.size() >= 2 && data.front() == '"' && data.back() == '"') {
        // A string value: its UTF-16 characters and the terminator.
        const std::u16string text = FromUtf8(data.substr(1, data.size() - 2));
        std::string bytes;
        for (char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        // The terminator counts as data, so a string of one character is four bytes and still fits
        // the caller's buffer, while two characters make six and do not.
        bytes.append(2, '\0');
        return bytes;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> QueryUserRegistryDword(std::u16string_view key, std::u16string_view valueName,
                                                    std::uint32_t initial)
{
    const std::string path = RegistryFilePath();
    if (path.empty())
        return std::nullopt;
    std::ifstream file(path);
    if (!file)
        return std::nullopt;

    const std::string wantedKey = "HKEY_CURRENT_USER\\" + ToUtf8(key);
    // The quotes belong to the pattern, so the name in the file must be quoted to match.
    const std::string wantedValue = "\"" + ToUtf8(valueName) + "\"";
    bool inKey = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            // Each header line sets the flag afresh, so the values of one key end at the next
            // header. The test for ']' comes first and also guards the substr: a lone "[" fails it
            // before the size is reduced by two.
            inKey = text.back() == ']' && EqualsIgnoringCase(text.substr(1, text.size() - 2), wantedKey);
            continue;
        }
        if (!inKey)
            continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || !EqualsIgnoringCase(Trim(text.substr(0, equals)), wantedValue))
            continue;
        const std::optional<std::string> bytes = ParseRegistryData(Trim(text.substr(equals + 1)));
        // The first line that matches settles the answer, so data that is unknown or too long ends
        // the search instead of trying later lines.
        if (!bytes || bytes->size() > 4)
            return std::nullopt;
        // The bytes read take the place of the buffer's first bytes; the
        // rest keep `initial`'s.
        std::uint32_t value = initial;
        // Clears and then sets one byte per round. With `initial` 0x00000100, "hex:05" replaces
        // the lowest byte and gives 0x00000105; four bytes replace `initial` entirely.
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            value &= ~(std::uint32_t{0xFF} << (8 * i));
            // Cast to unsigned char first, since a negative char would be sign-extended and set
            // the bits of the higher bytes too.
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes)[i])) << (8 * i);
        }
        return value;
    }
    return std::nullopt;
}

// --- Text -----------------------------------------------------------------

std::string AnsiCodePage()
{
    if (const char* configured = std::getenv("TARNWICK_ANSI_CODEPAGE"); configured && *configured)
        return configured;
    // The empty name takes the locale from the environment, so the result does not depend on
    // whether the program has called setlocale, and the process locale stays untouched.
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return "UTF-8";
    // Copied into a string before freelocale, because the text belongs to the locale object.
    std::string codeset = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
    return codeset.empty() ? "UTF-8" : codeset;
}

namespace {

// One iconv conversion descriptor, closed with its owner.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : descriptor_(::iconv_open(to.c_str(), from.c_str())) { }
    ~Converter()
    {
        if (valid())
            ::iconv_close(descriptor_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as -1, not null. Callers must check this before Convert, which
    // uses the descriptor unchecked.
    bool valid() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; false on a sequence the target lacks.
    bool Convert(const char* input, std::size_t size, std::string& output)
    {
        ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a non-const pointer although it does not write to the input.
        char* in = const_cast<char*>(input);
        std::size_t inLeft = size;
        char buffer[64];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = ::iconv(descriptor_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            // E2BIG only means that the buffer is full: its contents are already in `output`, and
            // the next round continues from the advanced `in`. Other errors stop the conversion
            // and leave the part converted so far in `output`, so callers use `output` only on
            // success.
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG)
                return false;
        }
        char* out = buffer;
        // The closing call writes the bytes that a stateful encoding needs to return to its
        // initial state; for other encodings it adds nothing.
        std::size_t outLeft = sizeof buffer;
        ::iconv(descriptor_, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        return true;
    }

private:
    iconv_t descriptor_;
};

constexpr char kDefaultCharacter = '?';

}  // namespace

std::optional<std::string> WideToAnsi(std::u16string_view text)
{
    // The byte order is named so that iconv neither expects nor writes a byte order mark; the
    // bytes below are laid out low byte first to match.
    Converter converter(AnsiCodePage(), "UTF-16LE");
    if (!converter.valid())
        return std::nullopt;
    std::string result;
    // Character by character, so that one the code page lacks becomes the
    // default character and nothing else is lost.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        // A surrogate pair is one character and must go to iconv together. A lone surrogate goes
        // alone, is refused there and becomes the default character.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            units = 2;
        char bytes[4];
        for (std::size_t u = 0; u < units; ++u) {
            bytes[2 * u] = static_cast<char>(text[i + u] & 0xFF);
            bytes[2 * u + 1] = static_cast<char>(text[i + u] >> 8);
        }
        std::string converted;
        // The descriptor is reused after a failure, which works because Convert resets it at the
        // start of each call. `converted` is fresh in each round, so a failed character leaves no
        // partial bytes in the result.
        if (converter.Convert(bytes, 2 * units, converted))
            result += converted;
        else
            result += kDefaultCharacter;
        i += units;
    }
    return result;
}

std::optional<std::u16string> AnsiToWide(std::string_view text)
{
    Converter converter("UTF-16LE", AnsiCodePage());
    if (!converter.valid())
        return std::nullopt;
    std::string bytes;
    // Unlike WideToAnsi there is no substitution: one invalid or incomplete sequence fails the
    // whole text.
    if (!converter.Convert(text.data(), text.size(), bytes))
        return std::nullopt;
    std::u16string result;
    // Joins two bytes into one unit, low byte first: E9 00 gives U+00E9.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        result += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return result;
}

// UTF-8 with the bytes that are not UTF-8 kept as U+DC80..U+DCFF, so that a
// file name read from disk converts back to the very same bytes.
std::string ToUtf8(std::u16string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        // Tested before anything else, so a unit FromUtf8 made from a stray byte turns back into
        // that byte: U+DCE9 gives E9. The second half of a proper pair does not reach this test,
        // as the pair is consumed in one round below.
        if (code >= 0xDC80 && code <= 0xDCFF) {
            result.push_back(static_cast<char>(code - 0xDC00));
            continue;
        }
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written below as F0 9F 98 80.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            result.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (code >> 6)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (code >> 12)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (code >> 18)));
            result.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return result;
}

std::u16string FromUtf8(std::string_view text)
{
    std::u16string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        std::uint32_t code = length == 1   ? lead
                             : length == 2 ? (lead & 0x1F)
                             : length == 3 ? (lead & 0x0F)
                                           : (lead & 0x07);
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kMinimum[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            result.push_back(static_cast<char16_t>(0xDC00 + lead));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return result;
}

}  // namespace platform
