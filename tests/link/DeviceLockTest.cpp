/*
 * Checks how a serial device is locked and how a refusal is explained to the user. LockDevice
 * yields either a descriptor or an OpenFailure, and the tests tell them apart by the variant's
 * alternative. A pseudo-terminal stands in for the device, with the fixture's slave descriptor
 * acting as a competing holder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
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
    // Several errors share a reason: EBUSY is what opening a terminal in exclusive mode gives,
    // EWOULDBLOCK what a non-blocking flock gives, and both mean that someone else holds the
    // device.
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

    // /dev/null exists and opens, so only the check for a terminal can refuse it.
    const auto notTty = LockDevice("/dev/null");
    ASSERT_TRUE(std::holds_alternative<OpenFailure>(notTty));
    EXPECT_EQ(std::get<OpenFailure>(notTty).reason, OpenFailureReason::NotSerialDevice);
}

class HeldPty : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[64] = {};
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
    }
    void TearDown() override {
        ::close(master_);
        ::close(slave_);
    }
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

TEST_F(HeldPty, HeldDeviceNamesItsHolder) {
    // Another open file description holding the flock stands for another program.
    ASSERT_EQ(::flock(slave_, LOCK_EX | LOCK_NB), 0);
    // A flock belongs to the open file description, so the one taken through slave_ conflicts with
    // LockDevice's own open even within one process. That is also why the reported holder is this
    // test's PID.
    const auto attempt = LockDevice(path_);
    ASSERT_TRUE(std::holds_alternative<OpenFailure>(attempt));
    const auto& failure = std::get<OpenFailure>(attempt);
    EXPECT_EQ(failure.reason, OpenFailureReason::Held);
    ASSERT_TRUE(failure.holder.has_value());
    EXPECT_EQ(*failure.holder, ::getpid());
    EXPECT_NE(DescribeOpenFailure(failure).find("PID " + std::to_string(::getpid())),
              std::string::npos);
}

TEST_F(HeldPty, FreeDeviceIsLockedUntilClosed) {
    const auto first = LockDevice(path_);
    ASSERT_TRUE(std::holds_alternative<int>(first));
    // An empty optional means success here; a value would be the failure.
    EXPECT_FALSE(SetExclusive(std::get<int>(first), path_).has_value());
    // While the first descriptor is open its flock shuts out slave_; closing it releases the lock,
    // so the same call then succeeds.
    EXPECT_NE(::flock(slave_, LOCK_EX | LOCK_NB), 0);
    ::close(std::get<int>(first));
    EXPECT_EQ(::flock(slave_, LOCK_EX | LOCK_NB), 0);
}

TEST(DeviceLock, EveryReasonHasItsOwnWords) {
    const OpenFailure denied{OpenFailureReason::PermissionDenied, "/dev/ttyUSB0", EACCES, {}};
    // The group name has to appear as it stands in both languages, because the user must type it.
    EXPECT_NE(DescribeOpenFailure(denied).find("dialout"), std::string::npos);
    EXPECT_NE(DescribeOpenFailureZh(denied).find("dialout"), std::string::npos);
    const OpenFailure missing{OpenFailureReason::NoSuchDevice, "/dev/ttyUSB7", ENOENT, {}};
    EXPECT_NE(DescribeOpenFailure(missing).find("/dev/ttyUSB7"), std::string::npos);
    EXPECT_NE(DescribeOpenFailure(missing), DescribeOpenFailure(denied));
}

}  // namespace
}  // namespace pelmora
