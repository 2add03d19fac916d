// The files the host reads besides the document: its settings, its
// profiles, a password file. Each is named by the user, so each could be a
// FIFO that no one writes, a device that never ends, or a file of
// gigabytes: they are opened without blocking, read only when they are
// regular files, and never past the size their kind of file may have.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace realhost {

// The most each kind of input file is read of.
constexpr std::size_t kMostSettingsBytes = std::size_t{1} << 20;
constexpr std::size_t kMostProfileBytes = std::size_t{64} << 20;
constexpr std::size_t kMostPasswordFileBytes = std::size_t{4} << 10;

// "4 KB", "1 MB": a bound as the messages give it.
std::string ByteSizeText(std::size_t bytes);

// What the file system holds at `path` when it is not a regular file, as a
// message says it ("a folder", "a FIFO", "a character device", "a symbolic
// link"...); nothing for a regular file or nothing at all. Links are not
// followed.
std::optional<std::string> KindOfNonRegularFile(const std::filesystem::path& path);

struct InputFileOpening {
    int descriptor = -1;  // open, blocking again, when the file may be read
    bool missing = false;
    // Why it may not be read, without the file's name: "it is a FIFO, not
    // a regular file", or the system's reason.
    std::string problem;
};

// Opens `path` for reading without waiting for a writer or a device, and
// keeps it open only when it is a regular file (or a terminal, when
// `terminalAllowed`). The caller closes the descriptor.
InputFileOpening OpenInputFile(const std::filesystem::path& path, bool terminalAllowed = false);

struct InputFileRead {
    std::string bytes;
    bool missing = false;
    // Empty when read; else why not, without the file's name: "it is a
    // folder, not a regular file", "it is larger than 1 MB, the most read
    // of such a file".
    std::string problem;
};

// The whole of the regular file at `path`, when it holds at most `mostBytes`.
InputFileRead ReadInputFile(const std::filesystem::path& path, std::size_t mostBytes);

}  // namespace realhost
