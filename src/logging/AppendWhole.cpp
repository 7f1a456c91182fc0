#include "logging/AppendWhole.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <optional>

namespace pelmora {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// errno when the write failed, 0 when it fell short without one.
std::optional<int> WriteOnce(int fd, const GbkText& bytes) {
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(bytes.size())) return std::nullopt;
    return written < 0 ? errno : 0;
}

LogFailure OpenFailure(int error) {
    // With O_NOFOLLOW a link as the last part of the path is refused with ELOOP.
    return {error == ELOOP ? LogFault::Link : LogFault::Open, error};
}

}  // namespace

std::optional<LogFailure> AppendWhole(const QString& path, const GbkText& header,
                                      const GbkText& record) {
    // O_NOFOLLOW: the file's name is the program's choice, so a link planted there must not
    // lead the records, or the creation of a file, anywhere else. O_NONBLOCK: something other
    // than a plain file in the file's place must not hang the window.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(),
                                     O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                         O_NOFOLLOW,
                                     0666));
    if (file.get() < 0) return OpenFailure(errno);
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        return LogFailure{error == EWOULDBLOCK ? LogFault::Locked : LogFault::Open, error};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return LogFailure{LogFault::Open, errno};
    if (!S_ISREG(status.st_mode)) return LogFailure{LogFault::NotAFile, 0};
    const off_t oldEnd = ::lseek(file.get(), 0, SEEK_END);
    if (oldEnd < 0) return LogFailure{LogFault::Open, errno};
    const auto writeError = WriteOnce(file.get(), oldEnd == 0 ? header + record : record);
    if (!writeError) return std::nullopt;
    // Never leave half a line for the next record to continue.
    [[maybe_unused]] const int cutBack = ::ftruncate(file.get(), oldEnd);
    return LogFailure{LogFault::Write, *writeError};
}

}  // namespace pelmora
