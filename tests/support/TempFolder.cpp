#include "tests/support/TempFolder.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/Platform.h"

namespace testsupport {

TempFolder::TempFolder()
{
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("tarnwick-test-" + std::to_string(random()));
        // False means that the name is already taken, so another number is tried; a real error
        // throws and ends the loop.
        if (std::filesystem::create_directory(path_))
            break;
    }
    // The canonical form, so that paths the code under test builds compare equal.
    path_ = std::filesystem::canonical(path_);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Read-only files and folders made by a test must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::u16string TempFolder::wide(const std::filesystem::path& relative) const
{
    // Joining an empty path would add a trailing separator, so the folder itself is passed on as
    // it is.
    return Wide(relative.empty() ? path_ : path_ / relative);
}

std::filesystem::path TempFolder::Write(const std::filesystem::path& relative, const std::string& content) const
{
    // An absolute argument would replace path_ here and write outside the folder.
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the path is returned; binary mode keeps line breaks unchanged.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::filesystem::path TempFolder::MakeFolder(const std::filesystem::path& relative) const
{
    const auto folder = path_ / relative;
    std::filesystem::create_directories(folder);
    return folder;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> ListFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        // Without asking the file system again: a file may go while the folder is read.
        if (it->is_regular_file(ignored))
            names.push_back(it->path().lexically_relative(folder).generic_string());
    // Directory iteration has no defined order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> entries;
    std::error_code ignored;
    // Without asking the file system again: an entry may go while the folder is read.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        entries.push_back(it->path().lexically_relative(folder).string());
    return entries;
}

std::u16string Wide(const std::filesystem::path& path)
{
#if defined(_WIN32)
    const std::wstring native = path.wstring();
    // Windows wide characters are UTF-16 units, so copying them one by one keeps surrogate pairs
    // intact.
    return std::u16string(native.begin(), native.end());
#else
    return platform::FromUtf8(path.string());
#endif
}

}  // namespace testsupport
