#include "realhost/conversion/PdfSaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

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
    void finish() override {}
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

SaveResult SavePdf(const SaveRequest& request)
{
    QPDF document;
    try {
        document.setSuppressWarnings(true);
        document.processFile(request.source.string().c_str());
    } catch (const std::exception& failure) {
        return {SaveStatus::SourceDamaged, failure.what()};
    }
    // qpdf may find the document damaged only as it writes it.
    std::optional<std::string> damage;
    const SaveResult result = WriteThroughTemporaryFile(
        request.target,
        [&](int descriptor) {
            DescriptorOutput output(descriptor, request.diskFullAfter);
            try {
                QPDFWriter writer(document);
                writer.setOutputPipeline(&output);
                writer.setLinearization(request.linearize);
                writer.write();
            } catch (const std::exception& failure) {
                if (output.error() != 0)
                    return output.error();
                damage = failure.what();
                return EIO;
            }
            return 0;
        },
        request.stopRequested);
    if (damage)
        return {SaveStatus::SourceDamaged, *damage};
    return result;
}

}  // namespace realhost
