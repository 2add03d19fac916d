/*
 * Gives a test a current-user registry of its own, by one of two routes. On Windows,
 * HKEY_CURRENT_USER is pointed at a freshly named key for as long as the object lives, and .reg
 * text is parsed line by line into real keys and values below it. Elsewhere the same text goes
 * unparsed into a file whose path an environment variable carries. On both routes writing replaces
 * what was there before.
 */
#include "tests/support/UserRegistry.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include "tests/support/ProcessEnvironment.h"
#endif

namespace testsupport {

#if defined(_WIN32)
namespace {

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring PrivateKeyName()
{
    // The process id separates tests running at the same time; the random number separates this
    // key from one left under a reused id.
    std::random_device random;
    return L"Software\\Tarnwick\\Tests\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(random());
}

void Check(LSTATUS status, const std::string& what)
{
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(what + " failed with Windows error " + std::to_string(status));
}

// One value line of the .reg text form: its type and its data.
void WriteValue(HKEY key, const std::string& line)
{
    // For "Count"=dword:0000000a the quote before the equals sign is at 6, so the name is the 5
    // characters from 1 and the data starts at 8.
    const std::size_t equals = line.find("\"=");
    if (line.empty() || line.front() != '"' || equals == std::string::npos)
        throw std::runtime_error("not a registry value line: " + line);
    const std::wstring name = Widened(line.substr(1, equals - 1));
    const std::string data = line.substr(equals + 2);
    DWORD type = REG_BINARY;
    std::vector<BYTE> bytes;
    if (data.rfind("dword:", 0) == 0) {
        type = REG_DWORD;
        const DWORD value = static_cast<DWORD>(std::stoul(data.substr(6), nullptr, 16));
        // The number's bytes in memory order: 0000000a is stored as 0A 00 00 00.
        bytes.assign(reinterpret_cast<const BYTE*>(&value), reinterpret_cast<const BYTE*>(&value) + sizeof value);
    } else if (data.rfind("hex:", 0) == 0) {
        std::istringstream hex(data.substr(4));
        std::string byte;
        // With nothing after "hex:" the loop never runs, which gives a binary value without data.
        while (std::getline(hex, byte, ','))
            bytes.push_back(static_cast<BYTE>(std::stoul(byte, nullptr, 16)));
    } else if (data.size() >= 2 && data.front() == '"' && data.back() == '"') {
        type = REG_SZ;
        const std::wstring text = Widened(data.substr(1, data.size() - 2));
        const auto* first = reinterpret_cast<const BYTE*>(text.c_str());
        // The size counts the terminating null: "OK" takes three wide characters, six bytes.
        bytes.assign(first, first + (text.size() + 1) * sizeof(wchar_t));
    } else {
        throw std::runtime_error("not a registry value line: " + line);
    }
    Check(::RegSetValueExW(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
          "RegSetValueExW");
}

}  // namespace

UserRegistryOverride::UserRegistryOverride(const std::wstring& key, Ending ending) : name_(key), ending_(ending)
{
    // Named below the real key, not below one that stands for it now.
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    HKEY opened = nullptr;
    Check(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
          "RegCreateKeyExW");
    key_ = opened;
    // The redirection comes last, because the key had to be created by its path below the real
    // HKEY_CURRENT_USER.
    Check(::RegOverridePredefKey(HKEY_CURRENT_USER, opened), "RegOverridePredefKey");
}

UserRegistryOverride::~UserRegistryOverride()
{
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegCloseKey(static_cast<HKEY>(key_));
    // The name is a path below the real key, so it can be deleted by name only after the
    // redirection has ended.
    if (ending_ == Ending::RemoveKey) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, name_.c_str());
    }
}

// The folder is not used here; the member override_ redirects on construction and, when destroyed,
// restores the real key and removes the private one.
UserRegistry::UserRegistry(const std::filesystem::path&)
    : override_(PrivateKeyName(), UserRegistryOverride::Ending::RemoveKey)
{
}

UserRegistry::~UserRegistry() = default;

void UserRegistry::Clear() const
{
    // Below the private key by its own handle, whatever HKEY_CURRENT_USER
    // stands for by now.
    ::RegDeleteTreeW(static_cast<HKEY>(override_.key()), nullptr);
}

void UserRegistry::Write(const std::string& content) const
{
    Clear();
    constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";
    HKEY key = nullptr;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (key != nullptr)
                ::RegCloseKey(key);
            key = nullptr;
            // Without its brackets, [HKEY_CURRENT_USER\Software\X] passes the root check and
            // creates Software\X. The root must be followed by a backslash, so the bare root is
            // refused.
            const std::string name = line.substr(1, line.size() - 2);
            if (name.rfind(kRoot, 0) != 0)
                throw std::runtime_error("not a key of the current user: " + line);
            Check(::RegCreateKeyExW(static_cast<HKEY>(override_.key()), Widened(name.substr(kRoot.size())).c_str(), 0,
                                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  "RegCreateKeyExW");
            continue;
        }
        if (key == nullptr)
            throw std::runtime_error("a registry value before its key: " + line);
        WriteValue(key, line);
    }
    if (key != nullptr)
        ::RegCloseKey(key);
}

#else

UserRegistry::UserRegistry(const std::filesystem::path& folder) : file_(folder / "registry.reg")
{
    SetVariable("TARNWICK_REGISTRY", file_.string());
}

UserRegistry::~UserRegistry() { UnsetVariable("TARNWICK_REGISTRY"); }

// Opening the stream truncates an earlier file, and the temporary closes it before the function
// returns.
void UserRegistry::Write(const std::string& content) const { std::ofstream(file_) << content; }

// Removing a file that does not exist is no error, so this may come before the first Write.
void UserRegistry::Clear() const { std::filesystem::remove(file_); }

#endif

}  // namespace testsupport
