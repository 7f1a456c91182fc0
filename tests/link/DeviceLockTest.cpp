/*
 * Exercises the locking of a serial device and the words given for a refusal. LockDevice yields
 * either an open descriptor, which the caller closes, or an OpenFailure carrying the reason and,
 * where one is found, the holder's PID. Pseudo-terminals stand in for serial ports, so no hardware
 * is needed. The fixture keeps both ends open, and each test uses its own slave descriptor to
 * compete with the one LockDevice opens by path.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "link/DeviceLock.h"

namespace pelmora {
namespace {

struct ReasonCase {
    int error;
    OpenFailureReason reason;
};

TEST(DeviceLock, ErrorsMapToWhatAUserCanDo) {
    const ReasonCase cases[] = {
        {ENOENT, OpenFailureReason::NoSuchDevice},
        {ENODEV, OpenFailureReason::NoSuchDevice},
        {ENXIO, OpenFailureReason::NoSuchDevice},
        {EBUSY, OpenFailureReason::Held},
        {EWOULDBLOCK, OpenFailureReason::Held},
        {EACCES, OpenFailureReason::PermissionDenied},
        {EPERM, OpenFailureReason::PermissionDenied},
        {ENOTTY, OpenFailureReason::NotSerialDevice},
        {EIO, OpenFailureReason::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReasonForError(c.error), c.reason) << "errno " << c.error;
    }
}

TEST(DeviceLock, MissingDeviceAndNonTerminalAreRefused) {
    const auto missing = LockDevice("/dev/pelmora-no-such-device");
    ASSERT_TRUE(std::holds_alternative<OpenFailure>(missing));
    EXPECT_EQ(std::get<OpenFailure>(missing).reason, OpenFailureReason::NoSuchDevice);

    // /dev/null exists and can be opened, so only a check that it is a terminal can refuse it.
    const auto notTty = LockDevice("/dev/null");
    ASSERT_TRUE(std::holds_alternative<OpenFailure>(notTty));
    EXPECT_EQ(std::get<OpenFailure>(notTty).reason, OpenFailureReason::NotSerialDevice);
}

// A fresh pseudo-terminal for each test; path_ names the slave end, which LockDevice opens a
// second time.
class HeldPty : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[64] = {};
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
    }
    void TearDown() override {
        ::close(master_);
        // A test that closes the slave itself sets it to -1, so that a descriptor number reused
        // since then is not closed here.
        if (slave_ >= 0) ::close(slave_);
    }
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

TEST_F(HeldPty, HeldDeviceNamesItsHolder) {
    // Another open file description holding the flock stands for another program.
    ASSERT_EQ(::flock(slave_, LOCK_EX | LOCK_NB), 0);
    const auto attempt = LockDevice(path_);
    ASSERT_TRUE(std::holds_alternative<OpenFailure>(attempt));
    const auto& failure = std::get<OpenFailure>(attempt);
    EXPECT_EQ(failure.reason, OpenFailureReason::Held);
    ASSERT_TRUE(failure.holder.has_value());
    // This process made the lock through slave_, so its own PID is the one to be reported.
    EXPECT_EQ(*failure.holder, ::getpid());
    EXPECT_NE(DescribeOpenFailure(failure).find("PID " + std::to_string(::getpid())),
              std::string::npos);
}

TEST_F(HeldPty, FreeDeviceIsLockedUntilClosed) {
    const auto first = LockDevice(path_);
    ASSERT_TRUE(std::holds_alternative<int>(first));
    EXPECT_FALSE(SetExclusive(std::get<int>(first), path_).has_value());
    // flock belongs to the open file description, not the process, so slave_ conflicts with the
    // first descriptor even here, and gets the lock once that one is closed.
    EXPECT_NE(::flock(slave_, LOCK_EX | LOCK_NB), 0);
    ::close(std::get<int>(first));
    EXPECT_EQ(::flock(slave_, LOCK_EX | LOCK_NB), 0);
}

// A holder that set TIOCEXCL and was killed: its lock went with it, the flag stays as long as
// the far end of the pseudo-terminal is open. Root passes the flag, so the open is tried by a
// child as nobody.
TEST_F(HeldPty, AnExclusiveDeviceWithoutAHolderIsToldApartFromAHeldOne) {
    ASSERT_EQ(::ioctl(slave_, TIOCEXCL), 0);
    ::close(slave_);
    slave_ = -1;
    // Without this the child, running as nobody, could be refused for lack of permission before
    // the exclusive flag counts.
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    int reported[2];
    ASSERT_EQ(::pipe(reported), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process may no longer change it. Exit codes 2 and
        // 3 tell a failed switch from a failed write.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
        const auto attempt = LockDevice(path_);
        const auto* failure = std::get_if<OpenFailure>(&attempt);
        const int reason = failure ? static_cast<int>(failure->reason) : -1;
        // _exit keeps the child from running the test program's exit handlers and flushing its
        // copied output buffers.
        _exit(::write(reported[1], &reason, sizeof reason) == sizeof reason ? 0 : 3);
    }
    ::close(reported[1]);
    int reason = -2;
    // With the parent's write end closed, a child that dies without writing makes this return 0
    // instead of blocking.
    const ssize_t n = ::read(reported[0], &reason, sizeof reason);
    ::close(reported[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof reason)) << "child status " << status;
    EXPECT_EQ(reason, static_cast<int>(OpenFailureReason::ExclusiveWithoutHolder));
}

TEST(DeviceLock, EveryReasonHasItsOwnWords) {
    const OpenFailure denied{OpenFailureReason::PermissionDenied, "/dev/ttyUSB0", EACCES, {}};
    EXPECT_NE(DescribeOpenFailure(denied).find("dialout"), std::string::npos);
    EXPECT_NE(DescribeOpenFailureZh(denied).find("dialout"), std::string::npos);
    const OpenFailure missing{OpenFailureReason::NoSuchDevice, "/dev/ttyUSB7", ENOENT, {}};
    EXPECT_NE(DescribeOpenFailure(missing).find("/dev/ttyUSB7"), std::string::npos);
    EXPECT_NE(DescribeOpenFailure(missing), DescribeOpenFailure(denied));
    const OpenFailure orphaned{OpenFailureReason::ExclusiveWithoutHolder, "/dev/pts/3", EBUSY, {}};
    EXPECT_NE(DescribeOpenFailure(orphaned).find(
                  "marked exclusive, but no program holds it (a program that held it was killed)"),
              std::string::npos);
    EXPECT_NE(DescribeOpenFailureZh(orphaned).find("没有程序占用"), std::string::npos);
}

}  // namespace
}  // namespace pelmora
