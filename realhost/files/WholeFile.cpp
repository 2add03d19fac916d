/*
 * Writes files so that the final name appears only after the bytes are complete. WriteFileWhole
 * hands WriteAll to WriteThroughTemporaryFile, which carries a single error code through its
 * steps: once it is set, the later steps are skipped, the temporary file is removed and the code
 * becomes a SaveResult. HasRoomFor stands apart and tests for free space by trying to reserve it.
 */
#include "realhost/files/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "realhost/bounds/InputFile.h"

namespace realhost {
namespace {

// Errors that point to the folder or its path are kept apart from a full disk or quota; the rest
// count as a failed write.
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

// The umask can only be read by setting it, so it is set to 0 and put back at once.
mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

int WriteAll(int descriptor, const char* data, std::size_t size, std::size_t& written,
             std::optional<std::size_t> diskFullAfter)
{
    for (std::size_t done = 0; done < size;) {
        std::size_t chunk = std::min<std::size_t>(size - done, 1 << 20);
        if (diskFullAfter) {
            if (written >= *diskFullAfter)
                return ENOSPC;
            // With a limit of 10 and 25 bytes to write, the first chunk is 10 bytes and the next
            // round gives ENOSPC. `written` belongs to the caller, so the limit runs across calls.
            chunk = std::min(chunk, *diskFullAfter - written);
        }
        const ssize_t count = write(descriptor, data + done, chunk);
        // An interrupted write is tried again: `done` has not moved, so the same bytes go out.
        if (count < 0 && errno != EINTR)
            return errno;
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            written += static_cast<std::size_t>(count);
        }
    }
    return 0;
}

SaveResult WriteThroughTemporaryFile(const std::filesystem::path& target, const std::function<int(int)>& write,
                                     const std::function<bool()>& stopRequested, Durability durability)
{
    if (const std::optional<std::string> kind = KindOfNonRegularFile(target))
        return {SaveStatus::TargetNotRegular, *kind};
    // A bare name such as "a.pdf" has no parent path and means the current folder.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return FailureOfErrno(errno);

    int error = write(descriptor);
    // A file as any other the user makes: the permissions the umask allows.
    if (error == 0 && fchmod(descriptor, 0666 & ~CurrentUmask()) != 0)
        error = errno;
    // Before the rename, so that the final name does not come to stand for data still missing from
    // the disk.
    if (error == 0 && durability == Durability::Synced && fsync(descriptor) != 0)
        error = errno;
    // Closed whatever happened before; close can report a late write error, but an earlier error
    // is the one kept.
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

SaveResult WriteFileWhole(const std::filesystem::path& target, const std::string& data,
                          std::optional<std::size_t> diskFullAfter, const std::function<bool()>& stopRequested,
                          Durability durability)
{
    return WriteThroughTemporaryFile(
        target,
        [&](int descriptor) {
            std::size_t written = 0;
            return WriteAll(descriptor, data.data(), data.size(), written, diskFullAfter);
        },
        stopRequested, durability);
}

bool HasRoomFor(const std::filesystem::path& folder, std::size_t bytes)
{
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        // posix_fallocate returns its error instead of setting errno. Only a full disk or quota
        // counts as no room; another error proves nothing about space.
        const int error = posix_fallocate(descriptor, 0, static_cast<off_t>(bytes));
        close(descriptor);
        return error != ENOSPC && error != EDQUOT;
    }
    // For file systems that cannot make a nameless file. 256 free blocks of 4096 bytes just hold 1
    // MiB; if statvfs fails too, room is assumed.
    struct statvfs space { };
    return statvfs(folder.c_str(), &space) != 0 ||
           static_cast<std::uintmax_t>(space.f_bavail) * space.f_frsize >= bytes;
}

}  // namespace realhost
