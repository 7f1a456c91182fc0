// The worker's own steps on a real pseudo-terminal: opening the line, one read, one write.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <QFile>
#include <array>
#include <variant>

#include "Blocked.h"
#include "PtyPeer.h"
#include "link/LineTransfer.h"
#include "link/SerialLine.h"

namespace pelmora::test {
namespace {

class SerialLineTest : public testing::Test {
  protected:
    void SetUp() override {
        auto opened = OpenSerialLine(path, 9600);
        ASSERT_TRUE(std::holds_alternative<int>(opened));
        fd = std::get<int>(opened);
    }
    void TearDown() override {
        if (fd >= 0) CloseSerialLine(fd);
    }

    // The driver holds count unread bytes, whoever reads the device.
    bool WaitUnread(int count) {
        return WaitBlocked([&] {
            int unread = -1;
            return ::ioctl(peer.DeviceFd(), FIONREAD, &unread) == 0 && unread == count;
        });
    }

    PtyPeer peer;
    const std::string path = QFile::encodeName(peer.DevicePath()).toStdString();
    int fd = -1;
};

// An empty line is also what a second reader leaves when it took the bytes first: nothing to
// read, not a lost device.
TEST_F(SerialLineTest, ReadTellsAnEmptyLineFromAHungUpOne) {
    std::array<std::uint8_t, 64> buffer{};
    const LineRead empty = ReadLine(fd, buffer, path);
    EXPECT_EQ(empty.count, 0u);
    EXPECT_FALSE(empty.gone);

    peer.Write({1, 2, 3});
    ASSERT_TRUE(WaitUnread(3));
    const LineRead some = ReadLine(fd, buffer, path);
    EXPECT_EQ(some.count, 3u);
    EXPECT_FALSE(some.gone);

    peer.Hangup();
    EXPECT_TRUE(ReadLine(fd, buffer, path).gone);
}

// Stale bytes of an earlier reply, still unread in the driver, must not prefix the next one.
// (A pseudo-terminal passes output on at once, so the discard of unsent output has nothing to
// show here.)
TEST_F(SerialLineTest, WriteDiscardsUnreadInputLeftFromAnEarlierExchange) {
    const std::vector<std::uint8_t> staleReply{1, 3, 24, 0, 100};
    peer.Write(staleReply);
    ASSERT_TRUE(WaitUnread(static_cast<int>(staleReply.size())));

    const std::vector<std::uint8_t> frame{1, 4, 0, 0, 0, 12, 0xF0, 0x0F};
    ASSERT_EQ(WriteFrame(fd, frame, path), WriteOutcome::Written);
    EXPECT_EQ(peer.Read(frame.size() + 1, 300), frame);

    const std::vector<std::uint8_t> answer{1, 4, 24, 7};
    peer.Write(answer);
    ASSERT_TRUE(WaitUnread(static_cast<int>(answer.size())));
    std::array<std::uint8_t, 64> buffer{};
    const LineRead got = ReadLine(fd, buffer, path);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got.count), answer);
}

TEST_F(SerialLineTest, WriteToAHungUpLineSaysTheDeviceHasGone) {
    peer.Hangup();
    const std::uint8_t frame[] = {1, 3, 0, 0, 0, 12};
    EXPECT_EQ(WriteFrame(fd, frame, path), WriteOutcome::Gone);
}

TEST_F(SerialLineTest, RateWithoutATermiosCodeIsRefusedAndTheDeviceStaysFree) {
    CloseSerialLine(std::exchange(fd, -1));
    for (const std::int32_t rate : {0, -9600, 12345, 9601}) {
        const auto refused = OpenSerialLine(path, rate);
        ASSERT_TRUE(std::holds_alternative<OpenFailure>(refused)) << rate;
        EXPECT_EQ(std::get<OpenFailure>(refused).error, EINVAL) << rate;
    }
    const auto opened = OpenSerialLine(path, 115200);
    ASSERT_TRUE(std::holds_alternative<int>(opened));
    fd = std::get<int>(opened);
}

}  // namespace
}  // namespace pelmora::test
