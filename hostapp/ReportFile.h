// The file of --report: checked before the run does anything, so that the
// report can tell of every later refusal, and written whole at its end. A
// file there that is no report (such as the document, named by a slip) is
// never replaced, nor what is no regular file (a device, a FIFO, a link).
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace hostapp {

// Why the report cannot be written at `file` (absolute), as the end of
// "the report ... cannot be written there: "; nothing when it can.
std::optional<std::string> WhyTheReportCannotBeWritten(const std::filesystem::path& file);

// Writes `report` to `file` whole; false, after saying why on `errors`, when
// it cannot be written.
bool WriteReport(const std::filesystem::path& file, const std::string& report, std::ostream& errors);

// Writes the report of a command line refused after its --report was read
// (`message` says why), to `out` for "-"; a report that cannot be written is
// said on `errors`.
void WriteRefusalReport(const std::filesystem::path& reportFile, const std::string& message, std::ostream& out,
                        std::ostream& errors);

}  // namespace hostapp
