/*
 * Runs a child process that takes a serial device and later reports whether its settings survived.
 * Two pipes join the processes: the child announces that it holds the device, waits for one byte,
 * compares the line with its earlier state and exits. WaitUntilHolding must therefore come before
 * Verdict, which would otherwise read the announcement as its answer.
 */
#include "ForeignHolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

namespace pelmora::test {
namespace {

constexpr int kReplyTimeoutMs = 5000;

// Compared field by field, so that padding in the structure cannot count as a change.
bool sameLine(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// No terminator is sent; readReply takes the length from the byte count.
void say(int fd, const char* text) {
    [[maybe_unused]] const ssize_t n = ::write(fd, text, std::strlen(text));
}

// The child's whole life; only system calls, as after a fork in a threaded process.
[[noreturn]] void hold(const char* device, int commands, int replies) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps open
    // from waiting for a carrier.
    const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios own{};
    if (fd < 0 || ::tcgetattr(fd, &own) != 0) {
        say(replies, "holder could not open the device");
        ::_exit(1);
    }
    // CSIZE covers several bits, so it is cleared before CS7 is set.
    own.c_cflag = (own.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CREAD;
    own.c_lflag |= ICANON | ECHO;
    ::cfsetispeed(&own, B115200);
    ::cfsetospeed(&own, B115200);
    // The baseline is read back from the driver, not copied from own, because a driver may adjust
    // what was requested.
    termios before{};
    int exclusive = 0;
    if (::tcsetattr(fd, TCSANOW, &own) != 0 || ::ioctl(fd, TIOCEXCL) != 0 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::tcgetattr(fd, &before) != 0) {
        say(replies, "holder could not take the device");
        ::_exit(1);
    }
    say(replies, "holding");
    char go = 0;
    // Blocks until Verdict writes; the byte's value is ignored.
    if (::read(commands, &go, 1) != 1) ::_exit(1);
    termios after{};
    if (::tcgetattr(fd, &after) != 0 || ::ioctl(fd, TIOCGEXCL, &exclusive) != 0) {
        say(replies, "holder could not read its line back");
    } else if (!sameLine(before, after)) {
        say(replies, "line changed");
    } else if (exclusive != 1) {
        say(replies, "exclusivity cleared");
    } else {
        say(replies, "unchanged");
    }
    ::_exit(0);
}

std::string readReply(int fd) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kReplyTimeoutMs) != 1) return "no answer from the holder";
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    // A read of 0 means the child has gone, which shows only because the constructor closed the
    // parent's copy of the write end.
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "the holder went away";
}

}  // namespace

ForeignHolder::ForeignHolder(const QString& device) {
    // Encoded before the fork, so the child has no memory to allocate.
    const QByteArray path = QFile::encodeName(device);
    int commands[2] = {-1, -1};
    int replies[2] = {-1, -1};
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) hold(path.constData(), commands[0], replies[1]);
    ::close(commands[0]);
    ::close(replies[1]);
    toHolder_ = commands[1];
    fromHolder_ = replies[0];
}

ForeignHolder::~ForeignHolder() {
    if (toHolder_ >= 0) ::close(toHolder_);
    if (fromHolder_ >= 0) ::close(fromHolder_);
    // The guard matters: kill with -1 would signal every process this user may signal. Waiting
    // afterwards leaves no zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ForeignHolder::WaitUntilHolding() {
    ASSERT_GT(pid_, 0) << "no holder process";
    ASSERT_EQ(readReply(fromHolder_), "holding");
}

std::string ForeignHolder::Verdict() {
    // Good for one question only, since the child exits after its answer.
    say(toHolder_, "?");
    return readReply(fromHolder_);
}

}  // namespace pelmora::test
