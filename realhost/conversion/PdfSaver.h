// Saving a PDF document under its final name: qpdf rewrites the document's
// file in full, linearized when asked, and the bytes reach the final name
// only whole. They go as qpdf makes them, so that a document of any size
// takes a bounded amount of memory, into a temporary file beside it that is
// then renamed into place, so a failure (a full disk, a folder that may not
// be written) never leaves a half-written file under the final name, and
// leaves a file that was there before unchanged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

struct SaveRequest {
    std::filesystem::path source;  // the document's file
    std::filesystem::path target;  // the final name
    bool linearize = false;
    // The host's own conversion, which is whole when it is complete: one
    // that qpdf reads only by repairing it was cut short (a full disk).
    bool sourceMustBeWhole = false;
    // For tests: the write fails as a full disk would after this many bytes.
    std::optional<std::size_t> diskFullAfter;
    // Asked once the bytes are written, before the rename: true leaves the
    // final name as it was and removes the temporary file.
    std::function<bool()> stopRequested;
};

SaveResult SavePdf(const SaveRequest& request);

// Writes the PDF file `source` to `target` as it is but for its version and
// its document information, which becomes `information` (keys without the
// slash, text values). False, with no file left at `target`, when `source`
// cannot be read or `target` cannot be written.
bool RewritePdf(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& version,
                const std::vector<std::pair<std::string, std::string>>& information);

// Whether `bytes` more fit on the file system of `folder`, found by
// reserving them in a nameless file there.
bool HasRoomFor(const std::filesystem::path& folder, std::size_t bytes);

// Writes `data` to `target` through a temporary file in the same folder and
// a rename; the temporary file is removed on failure, and when
// `stopRequested` says so before the rename. Like SavePdf, it replaces only
// a regular file: the rename stays in one folder, and never replaces a
// link, a device or a FIFO that holds the name.
SaveResult WriteFileWhole(const std::filesystem::path& target, const std::string& data,
                          std::optional<std::size_t> diskFullAfter = std::nullopt,
                          const std::function<bool()>& stopRequested = {});

}  // namespace realhost
