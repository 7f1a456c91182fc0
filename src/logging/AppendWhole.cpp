#include "logging/AppendWhole.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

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

bool WriteOnce(int fd, const GbkText& bytes) {
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace

bool AppendWhole(const QString& path, const GbkText& header, const GbkText& record) {
    // O_NONBLOCK: something other than a plain file in the file's place must not hang the
    // window.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(),
                                     O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (file.get() < 0) return false;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const off_t oldEnd = ::lseek(file.get(), 0, SEEK_END);
    if (oldEnd < 0) return false;
    if (WriteOnce(file.get(), oldEnd == 0 ? header + record : record)) return true;
    // Never leave half a line for the next record to continue.
    [[maybe_unused]] const int cutBack = ::ftruncate(file.get(), oldEnd);
    return false;
}

}  // namespace pelmora
