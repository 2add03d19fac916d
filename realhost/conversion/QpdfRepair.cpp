/*
 * Has qpdf read a document and write it out again without encryption, in a child process so that
 * its time and memory can be bounded. The child limits its own memory first, then reports through
 * its exit status and, on failure, through text written to the descriptor it is given. The parent
 * turns the way the child ended into a status and removes the target unless the copy was
 * completed.
 */
#include "realhost/conversion/QpdfRepair.h"

#include <sys/resource.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>
#include <fstream>

namespace realhost {
namespace {

// The address space the process holds now, in bytes; 0 when unknown.
std::size_t AddressSpaceHeld()
{
    // The first number in statm is the total size in pages: 1000 pages of 4096 bytes make
    // 4,096,000 bytes.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages))
        return 0;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// In the child: at most `memoryBytes` more than it holds already.
void LimitMemory(std::size_t memoryBytes)
{
    // RLIMIT_AS counts the whole address space, including what the child inherited, so the
    // allowance is added to it: 300 MiB held and 200 MiB allowed give a limit of 500 MiB. A zero
    // for either means no limit is set.
    const std::size_t held = AddressSpaceHeld();
    if (held == 0 || memoryBytes == 0)
        return;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(held + memoryBytes);
    setrlimit(RLIMIT_AS, &limit);
}

void WriteAll(int descriptor, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

QpdfRepair RepairWithQpdf(const std::filesystem::path& source, const std::filesystem::path& target,
                          const ProcessBounds& bounds, std::size_t memoryBytes)
{
    const std::string sourceName = source.string();
    const std::string targetName = target.string();
    const ProcessOutcome outcome = RunBounded(
        [&](int output) {
            // Before qpdf allocates anything; past the limit an allocation fails as an exception,
            // which ends in the handlers below.
            LimitMemory(memoryBytes);
            try {
                QPDF document;
                document.setSuppressWarnings(true);
                document.processFile(sourceName.c_str(), "");
                QPDFWriter writer(document, targetName.c_str());
                writer.setPreserveEncryption(false);
                writer.write();
                return 0;
            } catch (const std::exception& failure) {
                WriteAll(output, failure.what());
            } catch (...) {
                WriteAll(output, "out of memory");
            }
            return 1;
        },
        bounds);
    QpdfRepair result;
    switch (outcome.ending) {
    case ProcessOutcome::Ending::Finished:
        result.status = outcome.exitStatus == 0 ? QpdfRepair::Status::Repaired : QpdfRepair::Status::Unreadable;
        break;
    case ProcessOutcome::Ending::PastDeadline:
        result.status = QpdfRepair::Status::PastDeadline;
        break;
    case ProcessOutcome::Ending::Stopped:
        result.status = QpdfRepair::Status::Stopped;
        break;
    case ProcessOutcome::Ending::NotStarted:
        result.status = QpdfRepair::Status::Unreadable;
        result.detail = "qpdf could not be started";
        break;
    }
    // A child that failed or was ended midway may have begun the target, so it is removed here, in
    // the parent.
    if (result.status != QpdfRepair::Status::Repaired) {
        if (result.detail.empty())
            result.detail = outcome.output;
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    }
    return result;
}

}  // namespace realhost
