/*
 * Reads one regular file into a string through a single descriptor: open, check the type and size
 * with fstat, then read to the end. Each refusal ends in one of two helpers that throw CtlFailure
 * with ExitStatus::Usage, and an open descriptor is closed before they are called.
 */
#include "records/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

[[noreturn]] void CannotRead(const std::string& path, const std::string& why) {
    throw CtlFailure(ExitStatus::Usage, "cannot read " + path + ": " + why);
}

[[noreturn]] void TooLarge(const std::string& path, std::size_t limit) {
    throw CtlFailure(ExitStatus::Usage, path + " is larger than " + std::to_string(limit / 1024) +
                                            " KiB: not a file of this kind");
}

}  // namespace

std::string ReadSmallFile(const std::string& path, std::size_t limit) {
    // Not blocking: the open of a FIFO without a writer would wait for one for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) CannotRead(path, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // close may overwrite errno, so the reason is saved first.
        const int error = errno;
        ::close(fd);
        CannotRead(path, std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        CannotRead(path, S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    // A size equal to the limit passes: with 65536, a file of 65536 bytes is read and one of 65537
    // is refused.
    if (static_cast<std::size_t>(info.st_size) > limit) {
        ::close(fd);
        TooLarge(path, limit);
    }
    // A file that grows meanwhile is read one byte past the limit at most.
    std::string text;
    char chunk[4096];
    for (;;) {
        // One read may return fewer bytes than asked for, so the loop goes on until a read returns
        // 0, the end of the file.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            CannotRead(path, std::strerror(error));
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > limit) {
            ::close(fd);
            TooLarge(path, limit);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace pelmora::ctl
