#include "realhost/conversion/PdfSaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "realhost/bounds/InputFile.h"

namespace realhost {
namespace {

SaveResult FailureOfErrno(int error)
{
    SaveResult result;
    result.detail = std::strerror(error);
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        result.status = SaveStatus::DiskFull;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
        result.status = SaveStatus::FolderNotWritable;
        break;
    default:
        result.status = SaveStatus::WriteFailed;
        break;
    }
    return result;
}

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Writes all of `size` bytes to the descriptor, counting them in `written`:
// 0, or the system's error; past `diskFullAfter` bytes in all, ENOSPC.
int WriteAll(int descriptor, const char* data, std::size_t size, std::size_t& written,
             std::optional<std::size_t> diskFullAfter)
{
    for (std::size_t done = 0; done < size;) {
        std::size_t chunk = std::min<std::size_t>(size - done, 1 << 20);
        if (diskFullAfter) {
            if (written >= *diskFullAfter)
                return ENOSPC;
            chunk = std::min(chunk, *diskFullAfter - written);
        }
        const ssize_t count = write(descriptor, data + done, chunk);
        if (count < 0 && errno != EINTR)
            return errno;
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            written += static_cast<std::size_t>(count);
        }
    }
    return 0;
}

// qpdf's writer's output, straight into the file: a document of any size is
// saved in a bounded amount of memory. A failed write stops the writer and
// keeps the system's error.
class DescriptorOutput final : public Pipeline {
public:
    DescriptorOutput(int descriptor, std::optional<std::size_t> diskFullAfter)
        : Pipeline("saved file", nullptr), descriptor_(descriptor), diskFullAfter_(diskFullAfter)
    {
    }
    void write(unsigned char const* data, size_t size) override
    {
        if (error_ == 0)
            error_ = WriteAll(descriptor_, reinterpret_cast<const char*>(data), size, written_, diskFullAfter_);
        if (error_ != 0)
            throw std::runtime_error(std::strerror(error_));
    }
    void finish() override { }
    int error() const { return error_; }

private:
    int descriptor_;
    std::optional<std::size_t> diskFullAfter_;
    std::size_t written_ = 0;
    int error_ = 0;
};

// Makes the file at `target` whole or not at all: `write` fills a temporary
// file in the same folder (giving 0 or the system's error), which then gets
// the final name. The temporary file is removed on failure, and when
// `stopRequested` says so before the rename.
SaveResult WriteThroughTemporaryFile(const std::filesystem::path& target, const std::function<int(int)>& write,
                                     const std::function<bool()>& stopRequested)
{
    if (const std::optional<std::string> kind = KindOfNonRegularFile(target))
        return {SaveStatus::TargetNotRegular, *kind};
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return FailureOfErrno(errno);

    int error = write(descriptor);
    // A file as any other the user makes: the permissions the umask allows.
    if (error == 0 && fchmod(descriptor, 0666 & ~CurrentUmask()) != 0)
        error = errno;
    if (error == 0 && fsync(descriptor) != 0)
        error = errno;
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && stopRequested && stopRequested()) {
        unlink(temporary.c_str());
        return {SaveStatus::Stopped, {}};
    }
    // Checked again at the last moment: something may have taken the name
    // since the run began.
    if (error == 0)
        if (const std::optional<std::string> kind = KindOfNonRegularFile(target)) {
            unlink(temporary.c_str());
            return {SaveStatus::TargetNotRegular, *kind};
        }
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return FailureOfErrno(error);
    }
    return {SaveStatus::Saved, {}};
}

}  // namespace

SaveResult WriteFileWhole(const std::filesystem::path& target, const std::string& data,
                          std::optional<std::size_t> diskFullAfter, const std::function<bool()>& stopRequested)
{
    return WriteThroughTemporaryFile(
        target,
        [&](int descriptor) {
            std::size_t written = 0;
            return WriteAll(descriptor, data.data(), data.size(), written, diskFullAfter);
        },
        stopRequested);
}

bool HasRoomFor(const std::filesystem::path& folder, std::size_t bytes)
{
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        const int error = posix_fallocate(descriptor, 0, static_cast<off_t>(bytes));
        close(descriptor);
        return error != ENOSPC && error != EDQUOT;
    }
    struct statvfs space { };
    return statvfs(folder.c_str(), &space) != 0 ||
           static_cast<std::uintmax_t>(space.f_bavail) * space.f_frsize >= bytes;
}

SaveResult SavePdf(const SaveRequest& request)
{
    QPDF document;
    try {
        // qpdf repairs what it can and warns; the warnings decide below.
        document.setSuppressWarnings(true);
        document.processFile(request.source.string().c_str());
    } catch (const std::exception& failure) {
        return {SaveStatus::SourceDamaged, failure.what()};
    }
    const auto incomplete = [&]() -> std::optional<SaveResult> {
        if (!request.sourceMustBeWhole || !document.anyWarnings())
            return std::nullopt;
        const std::vector<QPDFExc> warnings = document.getWarnings();
        return SaveResult{SaveStatus::SourceIncomplete, warnings.empty() ? std::string() : warnings.front().what()};
    };
    if (const std::optional<SaveResult> cutShort = incomplete())
        return *cutShort;
    // qpdf may find the document damaged only as it writes it.
    std::optional<std::string> damage;
    std::optional<SaveResult> cutShort;
    const SaveResult result = WriteThroughTemporaryFile(
        request.target,
        [&](int descriptor) {
            DescriptorOutput output(descriptor, request.diskFullAfter);
            try {
                QPDFWriter writer(document);
                writer.setOutputPipeline(&output);
                writer.setLinearization(request.linearize);
                writer.write();
                cutShort = incomplete();
                if (cutShort)
                    return EIO;  // nothing under the final name
            } catch (const std::exception& failure) {
                if (output.error() != 0)
                    return output.error();
                damage = failure.what();
                return EIO;
            }
            return 0;
        },
        request.stopRequested);
    if (cutShort)
        return *cutShort;
    if (damage)
        return {SaveStatus::SourceDamaged, *damage};
    return result;
}

bool RewritePdf(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& version,
                const std::vector<std::pair<std::string, std::string>>& information)
{
    bool written = false;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        // The writer keeps the name it is given: both live to the end.
        const std::string sourceName = source.string();
        const std::string targetName = target.string();
        document.processFile(sourceName.c_str());
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        for (const auto& [key, value] : information)
            info.replaceKey("/" + key, QPDFObjectHandle::newString(value));
        document.getTrailer().replaceKey("/Info", document.makeIndirectObject(info));
        QPDFWriter writer(document, targetName.c_str());
        writer.forcePDFVersion(version);
        writer.write();
        written = true;
    } catch (const std::exception&) {
    }
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    }
    return written;
}

}  // namespace realhost
