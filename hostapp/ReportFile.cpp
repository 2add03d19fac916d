#include "hostapp/ReportFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hostapp/RunRecord.h"
#include "hostapp/ShownPath.h"
#include "realhost/bounds/InputFile.h"
#include "realhost/files/WholeFile.h"

namespace hostapp {
namespace {

// Why no file can be made in `folder`, found by making one and removing it
// again; nothing when one can. The file has no name where the file system
// allows it, so that a signal in between leaves nothing.
std::optional<std::string> WhyAFileCannotBeMadeIn(const std::filesystem::path& folder)
{
    const int nameless = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (nameless >= 0) {
        close(nameless);
        return std::nullopt;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR)
        return std::string(std::strerror(errno));
    std::string probe = (folder / ".tarnwick-XXXXXX").string();
    const int descriptor = mkstemp(probe.data());
    if (descriptor < 0)
        return std::string(std::strerror(errno));
    close(descriptor);
    unlink(probe.c_str());
    return std::nullopt;
}

// Why a report may not take the place of `file`: a file there that is no
// report (a JSON object), such as the document itself, named by a slip;
// nothing when it may.
std::optional<std::string> WhyAReportCannotReplace(const std::filesystem::path& file)
{
    // Only a regular file is ever replaced: never a device, a FIFO, a
    // folder or a link, whatever the user may write there.
    if (const std::optional<std::string> kind = realhost::KindOfNonRegularFile(file))
        return "it is " + *kind + ", not a regular file";
    const realhost::InputFileOpening existing = realhost::OpenInputFile(file);
    if (existing.descriptor < 0)
        return std::nullopt;
    char start[512];
    const ssize_t got = read(existing.descriptor, start, sizeof start);
    close(existing.descriptor);
    const std::string_view begun(start, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t first = begun.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && begun[first] != '{')
        return std::string("a file that is no report is there: give the report another name");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WhyTheReportCannotBeWritten(const std::filesystem::path& file)
{
    std::error_code error;
    if (file.empty() || !std::filesystem::is_directory(file.parent_path(), error))
        return std::string("its folder does not exist");
    if (const std::optional<std::string> kind = realhost::KindOfNonRegularFile(file))
        return "it is " + *kind + ", not a regular file";
    if (std::optional<std::string> reason = WhyAFileCannotBeMadeIn(file.parent_path()))
        return reason;
    return WhyAReportCannotReplace(file);
}

bool WriteReport(const std::filesystem::path& file, const std::string& report, std::ostream& errors)
{
    if (const std::optional<std::string> reason = WhyAReportCannotReplace(file)) {
        errors << "tarnwick: the report " << file.string() << " is not written: " << *reason << "\n";
        return false;
    }
    const realhost::SaveResult written = realhost::WriteFileWhole(file, report);
    if (written.status == realhost::SaveStatus::Saved)
        return true;
    errors << "tarnwick: the report " << file.string() << " cannot be written: " << written.detail << "\n";
    return false;
}

void WriteRefusalReport(const std::filesystem::path& reportFile, const std::string& message, std::ostream& out,
                        std::ostream& errors)
{
    const std::string report =
        RunReport({}, {}, false, std::chrono::seconds(0), {}, {}, RunFailure{std::nullopt, message});
    if (reportFile == "-") {
        out << report << std::flush;
        return;
    }
    WriteReport(ShownPath(reportFile), report, errors);
}

}  // namespace hostapp
