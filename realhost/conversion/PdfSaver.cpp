#include "realhost/conversion/PdfSaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstring>
#include <exception>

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

}  // namespace

SaveResult WriteFileWhole(const std::filesystem::path& target, const std::string& data,
                          std::optional<std::size_t> diskFullAfter, const std::function<bool()>& stopRequested)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return FailureOfErrno(errno);

    int error = 0;
    std::size_t written = 0;
    while (error == 0 && written < data.size()) {
        std::size_t chunk = std::min<std::size_t>(data.size() - written, 1 << 20);
        if (diskFullAfter) {
            if (written >= *diskFullAfter) {
                error = ENOSPC;
                break;
            }
            chunk = std::min(chunk, *diskFullAfter - written);
        }
        const ssize_t count = write(descriptor, data.data() + written, chunk);
        if (count < 0 && errno != EINTR)
            error = errno;
        else if (count > 0)
            written += static_cast<std::size_t>(count);
    }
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

SaveResult SavePdf(const SaveRequest& request)
{
    std::string bytes;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processFile(request.source.string().c_str());
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.setLinearization(request.linearize);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        bytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception& failure) {
        return {SaveStatus::SourceDamaged, failure.what()};
    }
    return WriteFileWhole(request.target, bytes, request.diskFullAfter, request.stopRequested);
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
