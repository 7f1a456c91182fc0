#include "link/DeviceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace pelmora {

namespace {

OpenFailure failureFor(const std::string& path, int error) {
    return OpenFailure{ReasonForError(error), path, error, std::nullopt};
}

// /proc/locks names the holder of every flock as "N: FLOCK ADVISORY WRITE PID MAJ:MIN:INODE"
// with the file system's device in hex; waiters are the lines marked "->".
std::optional<pid_t> flockHolder(const struct stat& info) {
    // The lock is matched by file system and inode, not by path, so a holder that opened the
    // device through a symbolic link is found as well.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, id;
        long pid = 0;
        // A waiter's second field is "->" instead of the lock kind, so this one test drops waiters
        // along with the other kinds of lock.
        if (!(fields >> number >> kind) || kind != "FLOCK" ||
            !(fields >> advisory >> access >> pid >> id)) {
            continue;
        }
        // The file system's device is written in hex, zero-padded ("00:05:123").
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        // Unlike the device, the inode is decimal: "00:05:123" is major 0, minor 5, inode 123. The
        // device compared is st_dev, the file system the node lies on, not the serial device
        // itself. A PID that is not positive names no process, so the search goes on.
        if (std::sscanf(id.c_str(), "%x:%x:%lu", &maj, &min, &ino) == 3 &&
            maj == major(info.st_dev) && min == minor(info.st_dev) && ino == info.st_ino &&
            pid > 0) {
            return static_cast<pid_t>(pid);
        }
    }
    return std::nullopt;
}

std::string holderText(const OpenFailure& failure) {
    // The leading space belongs to the optional part, so the sentence reads correctly with or
    // without a known holder.
    return failure.holder ? " (PID " + std::to_string(*failure.holder) + ")" : "";
}

}  // namespace

std::optional<pid_t> LockHolder(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return flockHolder(info);
}

OpenFailureReason ReasonForError(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenFailureReason::NoSuchDevice;
        // EBUSY is how an open is refused under TIOCEXCL; EWOULDBLOCK is how a non-blocking flock
        // reports that the lock is taken.
        case EBUSY:
        case EWOULDBLOCK:
            return OpenFailureReason::Held;
        case EACCES:
        case EPERM:
            return OpenFailureReason::PermissionDenied;
        // ENOTTY comes from probing something that is no terminal, such as a regular file; EISDIR
        // from opening a directory for writing.
        case ENOTTY:
        case EISDIR:
            return OpenFailureReason::NotSerialDevice;
        default:
            return OpenFailureReason::Other;
    }
}

namespace {

// The open, or why it was refused.
std::variant<int, OpenFailure> openDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    OpenFailure failure = failureFor(path, errno);
    // The holder's exclusivity refuses the open itself, before its lock could be tried:
    // the lock still names the holder, and without one the flag is a dead holder's.
    struct stat info {};
    if (failure.reason == OpenFailureReason::Held && ::stat(path.c_str(), &info) == 0) {
        failure.holder = flockHolder(info);
        if (!failure.holder) failure.reason = OpenFailureReason::ExclusiveWithoutHolder;
    }
    return failure;
}

// A holder that has just been killed has lost its lock, but its exclusivity lasts until the
// device's last close, a moment later: a while to look again before that is the answer.
constexpr std::chrono::milliseconds kLastCloseGrace{300};
constexpr std::chrono::milliseconds kLookAgainEvery{10};

}  // namespace

std::variant<int, OpenFailure> LockDevice(const std::string& path) {
    const auto giveUp = std::chrono::steady_clock::now() + kLastCloseGrace;
    auto opened = openDevice(path);
    while (std::holds_alternative<OpenFailure>(opened) &&
           std::get<OpenFailure>(opened).reason == OpenFailureReason::ExclusiveWithoutHolder &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(kLookAgainEvery);
        opened = openDevice(path);
    }
    if (std::holds_alternative<OpenFailure>(opened)) return opened;
    const int fd = std::get<int>(opened);
    termios probe{};
    if (::tcgetattr(fd, &probe) != 0) {
        const int error = errno;
        ::close(fd);
        return failureFor(path, error);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        OpenFailure failure = failureFor(path, errno);
        struct stat info {};
        if (failure.reason == OpenFailureReason::Held && ::fstat(fd, &info) == 0) {
            failure.holder = flockHolder(info);
        }
        ::close(fd);
        return failure;
    }
    return fd;
}

std::optional<OpenFailure> SetExclusive(int fd, const std::string& path) {
    if (::ioctl(fd, TIOCEXCL) != 0) {
        return failureFor(path, errno);
    }
    return std::nullopt;
}

void ClearExclusive(int fd) {
    // Only the holder of the lock ever set it, so clearing it takes nothing from anyone else.
    ::ioctl(fd, TIOCNXCL);
}

std::string DescribeOpenFailure(const OpenFailure& failure) {
    const std::string& path = failure.device;
    switch (failure.reason) {
        case OpenFailureReason::NoSuchDevice:
            return "no such device: " + path + "; check the cable and the port number";
        case OpenFailureReason::Held:
            return path + " is held by another program" + holderText(failure) + "; close it first";
        case OpenFailureReason::ExclusiveWithoutHolder:
            return path +
                   " is marked exclusive, but no program holds it (a program that held it was "
                   "killed); unplug the adapter and plug it in again, or start the virtual load "
                   "again";
        case OpenFailureReason::PermissionDenied:
            return "permission denied: " + path +
                   "; add your user to the dialout group (sudo usermod -aG dialout $USER) and "
                   "log in again";
        case OpenFailureReason::NotSerialDevice:
            return path + " is not a serial device; check the port number";
        case OpenFailureReason::Other:
            break;
    }
    return "cannot open " + path + ": " + std::strerror(failure.error);
}

std::string DescribeOpenFailureZh(const OpenFailure& failure) {
    const std::string& path = failure.device;
    switch (failure.reason) {
        case OpenFailureReason::NoSuchDevice:
            return "设备不存在: " + path + "，请检查连线和串口号";
        case OpenFailureReason::Held:
            return path + " 已被其他程序占用" + holderText(failure) + "，请先关闭该程序";
        case OpenFailureReason::ExclusiveWithoutHolder:
            return path + " 被标记为独占，但没有程序占用它 (占用它的程序已被强行结束)"
                          "，请拔下适配器再插上，或重新启动虚拟负载";
        case OpenFailureReason::PermissionDenied:
            return "没有权限打开 " + path +
                   "：请把用户加入 dialout 组 (sudo usermod -aG dialout $USER) 后重新登录";
        case OpenFailureReason::NotSerialDevice:
            return path + " 不是串口设备，请检查串口号";
        case OpenFailureReason::Other:
            break;
    }
    return "无法打开 " + path + ": " + std::strerror(failure.error);
}

}  // namespace pelmora
