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

// "a/b.csv" gives "a", "/b.csv" gives "/" and "b.csv" gives ".".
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
    // Atomic, so that two threads of one process get different numbers too.
    static std::atomic<unsigned> count{0};
    const std::size_t slash = path.rfind('/');
    const std::string head = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "out/log.csv" in process 812 the first name is "out/.log.csv.tmp-812-0". Staying in the
    // same directory lets the rename work, which cannot cross file systems.
    return head + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(count++);
}

// A link in a directory where anyone may make one (sticky and open to all, as /tmp) is
// followed only when this user or the directory's owner made it: a link planted there by
// another user would have us replace a file of its choosing. The kernel's own rule for
// opening through such links, which a link resolved here by hand would pass by.
bool MayFollow(const std::string& link, const struct stat& linkInfo) {
    struct stat directory {};
    if (::stat(DirectoryOf(link).c_str(), &directory) != 0) return false;
    const bool openToAll = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    return !openToAll || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == directory.st_uid;
}

// A symbolic link at the name is kept: the file it leads to is the one replaced, as the user
// who made the link meant, even when that file does not exist yet.
std::optional<std::string> WhereItLeads(std::string path, std::string& why) {
    for (int links = 0; links < 40; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (!MayFollow(path, info)) {
            why = "made by another user in a directory open to all: not followed";
            return std::nullopt;
        }
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            why = std::strerror(n < 0 ? errno : EAGAIN);
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : DirectoryOf(path) + "/" + target;
    }
    why = std::strerror(ELOOP);
    return std::nullopt;
}

struct Target {
    std::string path;
    std::string shown;  // the name the user gave, and where it leads when that is elsewhere
    std::optional<std::string> failure;
};

Target TargetOf(const std::string& named) {
    std::string why;
    const auto path = WhereItLeads(named, why);
    if (!path) return {named, named, "cannot write " + named + ": its symbolic link: " + why};
    return {*path, *path == named ? named : named + " (a link to " + *path + ")", std::nullopt};
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // write may take only part of the bytes, and the loop goes on with the rest. A result of 0
        // sets no errno, so one is chosen for the caller's message.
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
