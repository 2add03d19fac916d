// The current user's registry as the code under test reads it, private to
// one test process, so that tests running side by side cannot see each
// other's values.
//
// POSIX: a .reg file in the test's folder, which $TARNWICK_REGISTRY names to
// the platform layer. Windows: a key of the test's own below
// HKEY_CURRENT_USER\Software\Tarnwick\Tests, which stands in for the whole of
// HKEY_CURRENT_USER in this process (RegOverridePredefKey), so that every
// module reads the real registry calls' answers from it.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

#if defined(_WIN32)
// For the life of the object HKEY_CURRENT_USER stands, in this process, for
// the current user's key `key` (a path below the real HKEY_CURRENT_USER),
// which is created when missing and, if asked, removed at the end.
// Overrides do not nest: each names its key below the real one, and the end
// of one gives back the real key.
class UserRegistryOverride {
public:
    enum class Ending { KeepKey, RemoveKey };
    explicit UserRegistryOverride(const std::wstring& key, Ending ending = Ending::KeepKey);
    ~UserRegistryOverride();
    UserRegistryOverride(const UserRegistryOverride&) = delete;
    UserRegistryOverride& operator=(const UserRegistryOverride&) = delete;

    // The key's own handle (an HKEY).
    void* key() const { return key_; }

private:
    std::wstring name_;
    Ending ending_;
    void* key_ = nullptr;  // HKEY
};
#endif

class UserRegistry {
public:
    explicit UserRegistry(const std::filesystem::path& folder);
    ~UserRegistry();
    UserRegistry(const UserRegistry&) = delete;
    UserRegistry& operator=(const UserRegistry&) = delete;

    // Replaces everything with `content`, in the .reg text form: a line
    // "[HKEY_CURRENT_USER\key]" before the values of each key, each value a
    // line "name"=dword:XXXXXXXX, "name"=hex:XX,XX,... or "name"="text".
    void Write(const std::string& content) const;
    // No key and no value at all.
    void Clear() const;

private:
    std::filesystem::path file_;
#if defined(_WIN32)
    UserRegistryOverride override_;
#endif
};

}  // namespace testsupport
