#include "records/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Failed(const std::string& path, const char* step, int error) {
    return "cannot write " + path + ": " + step + ": " + std::strerror(error);
}

// A name no other writer uses: the process and a count, hidden beside the file.
std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> count{0};
    const std::size_t slash = path.rfind('/');
    const std::string head = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return head + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(count++);
}

// A symbolic link at the name is kept: the file it leads to is the one replaced, as the user
// who made the link meant, even when that file does not exist yet.
std::optional<std::string> WhereItLeads(std::string path, int& error) {
    for (int links = 0; links < 40; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            error = n < 0 ? errno : EAGAIN;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : DirectoryOf(path) + "/" + target;
    }
    error = ELOOP;
    return std::nullopt;
}

struct Target {
    std::string path;
    std::string shown;  // the name the user gave, and where it leads when that is elsewhere
    std::optional<std::string> failure;
};

Target TargetOf(const std::string& named) {
    int error = 0;
    const auto path = WhereItLeads(named, error);
    if (!path) return {named, named, Failed(named, "its symbolic link", error)};
    return {*path, *path == named ? named : named + " (a link to " + *path + ")", std::nullopt};
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> ReplaceWholeFile(const std::string& named, std::string_view bytes) {
    const Target target = TargetOf(named);
    if (target.failure) return target.failure;
    const std::string& path = target.path;
    const std::string& shown = target.shown;
    const std::string temporary = TemporaryName(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Failed(shown, "a new file beside it", errno);
    const auto fail = [&](const char* step, int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Failed(shown, step, error);
    };
    // The new file keeps the old one's permissions; a first one gets the umask's.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd, old.st_mode & 07777) != 0) {
        return fail("its permissions", errno);
    }
    if (!WriteAll(fd, bytes)) return fail("write", errno);
    if (::fsync(fd) != 0) return fail("fsync", errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failed(shown, "close", error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failed(shown, "rename", error);
    }
    // The rename itself reaches the disk with the directory.
    const int directory = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return std::nullopt;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    if (auto failure = ReplaceWholeFile(path, bytes)) {
        throw CtlFailure(ExitStatus::OutputFailed, *failure);
    }
}

std::optional<std::string> CannotReplace(const std::string& named) {
    const Target target = TargetOf(named);
    if (target.failure) return target.failure;
    const std::string& path = target.path;
    const std::string& shown = target.shown;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return "cannot write " + shown + ": it is a directory";
    }
    if (::access(DirectoryOf(path).c_str(), W_OK | X_OK) != 0) {
        return Failed(shown, "its directory", errno);
    }
    return std::nullopt;
}

}  // namespace pelmora::ctl
