// A folder of its own for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder, or a path below it, as the plug-in's wide strings hold it.
    std::u16string wide(const std::filesystem::path& relative = {}) const;

    // Creates the file (and its folders) with `content`; returns its path.
    std::filesystem::path Write(const std::filesystem::path& relative, const std::string& content = "x") const;
    std::filesystem::path MakeFolder(const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
};

// The file's whole content, or empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The names of the regular files below `folder`, relative to it, sorted.
std::vector<std::string> ListFiles(const std::filesystem::path& folder);

// Every file and folder below `folder`, relative to it, as the file system
// lists them; read while a program under test makes, renames and removes
// files there.
std::vector<std::string> ListEntries(const std::filesystem::path& folder);

std::u16string Wide(const std::filesystem::path& path);

}  // namespace testsupport
