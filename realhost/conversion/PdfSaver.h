// Saving a PDF document under its final name: qpdf rewrites the document's
// file in full, linearized when asked, and the bytes reach the final name
// only whole (files/WholeFile.h). They go as qpdf makes them, so that a
// document of any size takes a bounded amount of memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "realhost/files/WholeFile.h"

namespace realhost {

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

}  // namespace realhost
