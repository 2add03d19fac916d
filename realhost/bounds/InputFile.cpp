/*
 * Opens files named by the user without hanging on them, and reads them whole up to a bound.
 * Opening comes first and the type is judged on the open descriptor, so what is checked is what is
 * later read, even if the path is replaced meanwhile. ReadInputFile builds on OpenInputFile, takes
 * over its descriptor and closes it on each way out. Failures come back as text in `problem`, with
 * no exception thrown for them here.
 */
#include "realhost/bounds/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace realhost {
namespace {

std::string KindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    // Reached only through lstat in KindOfNonRegularFile; fstat on an opened file describes what
    // the link led to.
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "no regular file";
}

std::string TooLarge(std::size_t mostBytes)
{
    return "it is larger than " + ByteSizeText(mostBytes) + ", the most read of such a file";
}

}  // namespace

std::string ByteSizeText(std::size_t bytes)
{
    // A unit is used only when it divides evenly, so the text is exact: 4096 gives "4 KB", 1536
    // stays "1536 bytes", and 1 MB plus 1 KB gives "1025 KB".
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::optional<std::string> KindOfNonRegularFile(const std::filesystem::path& path)
{
    struct stat status { };
    if (lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt;
    return KindOfMode(status.st_mode);
}

InputFileOpening OpenInputFile(const std::filesystem::path& path, bool terminalAllowed)
{
    InputFileOpening opening;
    // Without O_NONBLOCK, opening a FIFO waits for a writer, forever.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // ENOENT also comes from a link whose target is gone.
        opening.missing = errno == ENOENT;
        opening.problem = std::strerror(errno);
        return opening;
    }
    struct stat status { };
    if (fstat(descriptor, &status) != 0) {
        // The reason is copied before close, which may change errno.
        opening.problem = std::strerror(errno);
        close(descriptor);
        return opening;
    }
    // Being a character device is not enough: /dev/zero is one too and never ends, so isatty must
    // agree.
    const bool terminal = terminalAllowed && S_ISCHR(status.st_mode) && isatty(descriptor);
    if (!S_ISREG(status.st_mode) && !terminal) {
        opening.problem = "it is " + KindOfMode(status.st_mode) + ", not a regular file";
        close(descriptor);
        return opening;
    }
    // A regular file never blocks; a terminal is read as it answers.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        opening.problem = std::strerror(errno);
        close(descriptor);
        return opening;
    }
    opening.descriptor = descriptor;
    return opening;
}

InputFileRead ReadInputFile(const std::filesystem::path& path, std::size_t mostBytes)
{
    InputFileRead read;
    const InputFileOpening opening = OpenInputFile(path);
    if (opening.descriptor < 0) {
        read.missing = opening.missing;
        read.problem = opening.problem;
        return read;
    }
    struct stat status { };
    // Spares reading a file already too large; the loop still enforces the bound if the size
    // changes afterwards.
    if (fstat(opening.descriptor, &status) == 0 && static_cast<std::uintmax_t>(status.st_size) > mostBytes) {
        close(opening.descriptor);
        read.problem = TooLarge(mostBytes);
        return read;
    }
    // Room for the size the file has, and one byte past the bound at most,
    // which tells a file that grew since from one that fits.
    read.bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(status.st_size), mostBytes) + 1);
    std::size_t got = 0;
    while (true) {
        // A 10-byte file gets 11 bytes of room, so the read that returns 0 needs no growth. A full
        // buffer within the bound grows by at least one byte, so read is never asked for zero
        // bytes and 0 always means the end.
        if (got == read.bytes.size()) {
            if (got > mostBytes)
                break;
            read.bytes.resize(std::min(read.bytes.size() * 2, mostBytes + 1));
        }
        const ssize_t count = ::read(opening.descriptor, read.bytes.data() + got, read.bytes.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            read.problem = std::strerror(errno);
            break;
        }
        if (count == 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    close(opening.descriptor);
    if (read.problem.empty() && got > mostBytes)
        read.problem = TooLarge(mostBytes);
    // A failed read hands back no partial content.
    read.bytes.resize(read.problem.empty() ? got : 0);
    read.bytes.shrink_to_fit();
    return read;
}

}  // namespace realhost
