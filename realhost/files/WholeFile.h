// Files that reach their final name whole or not at all: the bytes go into
// a temporary file beside the target, which is then renamed into place, so a
// failure (a full disk, a folder that may not be written) never leaves a
// half-written file under the final name, and leaves a file that was there
// before unchanged. What enters is a target and the bytes, or a writer of
// them; what leaves is a SaveResult, never an exception.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace realhost {

enum class SaveStatus {
    Saved,
    SourceDamaged,     // qpdf cannot read the document's file
    SourceIncomplete,  // a file that must be whole needed repair: it was cut short
    DiskFull,
    FolderNotWritable,  // missing, not a folder, or without write permission
    WriteFailed,
    TargetNotRegular,  // the final name holds a folder, a link, a device...: never replaced
    Stopped,           // stop was asked for before the file got its name
};

struct SaveResult {
    SaveStatus status = SaveStatus::WriteFailed;
    std::string detail;  // the library's or the system's reason; for TargetNotRegular, what is there
};

// Whether the file must be on the disk once it has its name (a file the user
// keeps), or may stay in the system's cache (a file of the host's work
// folder, gone with the run).
enum class Durability { Synced, Cached };

// Writes `data` to `target` through a temporary file in the same folder and
// a rename; the temporary file is removed on failure, and when
// `stopRequested` says so before the rename. It replaces only a regular
// file: the rename stays in one folder, and never replaces a link, a device
// or a FIFO that holds the name. For tests, the write fails as
// a full disk would after `diskFullAfter` bytes.
SaveResult WriteFileWhole(const std::filesystem::path& target, const std::string& data,
                          std::optional<std::size_t> diskFullAfter = std::nullopt,
                          const std::function<bool()>& stopRequested = {}, Durability durability = Durability::Synced);

// Makes the file at `target` whole or not at all: `write` fills the
// descriptor of a temporary file in the same folder (giving 0 or the
// system's error), which then gets the final name, synced, unless a file
// that is not regular holds the name. The temporary file is removed on
// failure, and when `stopRequested` says so before the rename.
SaveResult WriteThroughTemporaryFile(const std::filesystem::path& target, const std::function<int(int)>& write,
                                     const std::function<bool()>& stopRequested,
                                     Durability durability = Durability::Synced);

// Writes all of `size` bytes to the descriptor, counting them in `written`:
// 0, or the system's error; past `diskFullAfter` bytes in all, ENOSPC.
int WriteAll(int descriptor, const char* data, std::size_t size, std::size_t& written,
             std::optional<std::size_t> diskFullAfter);

// Whether `bytes` more fit on the file system of `folder`, found by
// reserving them in a nameless file there.
bool HasRoomFor(const std::filesystem::path& folder, std::size_t bytes);

}  // namespace realhost
