#include "tests/platform/FileAttributes.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace platformtests {

void MarkHiddenAndSystem([[maybe_unused]] const std::filesystem::path& file)
{
#if defined(_WIN32)
    SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
#endif
}

void MarkReadOnly(const std::filesystem::path& file)
{
    // On Windows the standard library maps a permission without write to the
    // read-only attribute.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

}  // namespace platformtests
