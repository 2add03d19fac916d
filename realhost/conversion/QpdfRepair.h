// A document MuPDF refuses to open that qpdf reads (a damaged file qpdf
// repairs, an encryption dictionary whose key length MuPDF will not take):
// qpdf's repaired copy of it, without encryption, for MuPDF to open
// instead. qpdf works in a child process (BoundedProcess.h), bounded in
// time as a page is and in memory by the host's memory limit beyond what
// the process holds when the child begins.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "realhost/conversion/BoundedProcess.h"

namespace realhost {

struct QpdfRepair {
    enum class Status { Repaired, Unreadable, PastDeadline, Stopped };
    Status status = Status::Unreadable;
    std::string detail;  // qpdf's reason, when it could not read the file
};

// Writes qpdf's copy of `source`, opened with the empty user password, to
// `target`; leaves no file at `target` unless repaired.
QpdfRepair RepairWithQpdf(const std::filesystem::path& source, const std::filesystem::path& target,
                          const ProcessBounds& bounds, std::size_t memoryBytes);

}  // namespace realhost
