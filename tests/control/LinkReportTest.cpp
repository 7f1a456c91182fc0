// The words of the indicator's and the port list's tooltips.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SequenceFixture.h"
#include "control/LinkReport.h"
#include "support/WidgetLook.h"

namespace pelmora {
namespace {

struct StateCase {
    const char* name;
    LinkState state;
    // Brings a fresh LinkHealth to the case's past. The words need both: OpenFailed reads as a
    // lost device or as a refused open depending on this history.
    std::function<void(LinkHealth&)> history;
    const char* firstLine;
    bool counts;  // the counts since the connect follow
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

// The table's runs are named EveryState/LinkWords, so the plain tests of LinkWords below, which do
// not use this fixture, form a separate suite.
class LinkWords : public ::testing::TestWithParam<StateCase> {};

TEST_P(LinkWords, SayTheStateFirst) {
    const StateCase& c = GetParam();
    LinkHealth health;
    c.history(health);
    const std::string text = DescribeLink(c.state, health, 0);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine);
    EXPECT_EQ(text.find("自上次联机以来:") != std::string::npos, c.counts) << text;
}

OpenFailure Failure(OpenFailureReason reason, int error, std::optional<pid_t> holder = {}) {
    return {reason, "/dev/ttyUSB2", error, holder};
}

void FallSilent(LinkHealth& h) {
    h.Restart("/dev/pts/7", std::nullopt);
    // Each round sends a poll and judges it with no byte in between, so it counts as unanswered.
    // The loop takes the limit from the constant, but the expected text says 4, so the two must
    // change together.
    for (int i = 0; i < LinkHealth::kStalePolls; ++i) {
        h.PollSent();
        h.JudgePendingPoll();
    }
}

// The counts follow whenever the last Restart carried no failure, even after a disconnect or a
// loss. A Restart with a failure, or none at all, leaves them out.
INSTANTIATE_TEST_SUITE_P(
    EveryState, LinkWords,
    ::testing::Values(
        StateCase{"NeverConnected", LinkState::Disconnected, [](LinkHealth&) {}, "未联机", false},
        StateCase{"Connected", LinkState::Connected,
                  [](LinkHealth& h) { h.Restart("/dev/pts/7", std::nullopt); },
                  "已联机: /dev/pts/7", true},
        StateCase{"LoadSilent", LinkState::Connected, FallSilent,
                  "已联机，负载无应答: /dev/pts/7 (连续 4 次查询没有可用的应答)", true},
        StateCase{"DeviceLost", LinkState::OpenFailed,
                  [](LinkHealth& h) {
                      h.Restart("/dev/pts/7", std::nullopt);
                      // The link state is the same as for a refused open; this mark is what turns
                      // the words to a lost device.
                      h.MarkLost();
                  },
                  "设备已拔出或关闭: /dev/pts/7，请断开后重新联机", true},
        StateCase{"Disconnected", LinkState::Disconnected,
                  [](LinkHealth& h) { h.Restart("/dev/pts/7", std::nullopt); }, "未联机", true},
        StateCase{"NoSuchDevice", LinkState::OpenFailed,
                  [](LinkHealth& h) {
                      h.Restart("/dev/ttyUSB2", Failure(OpenFailureReason::NoSuchDevice, ENOENT));
                  },
                  "打开失败: 设备不存在: /dev/ttyUSB2，请检查连线和串口号", false},
        StateCase{"Held", LinkState::OpenFailed,
                  [](LinkHealth& h) {
                      h.Restart("/dev/ttyUSB2",
                                Failure(OpenFailureReason::Held, EWOULDBLOCK, 1234));
                  },
                  "打开失败: /dev/ttyUSB2 已被其他程序占用 (PID 1234)，请先关闭该程序", false},
        StateCase{"PermissionDenied", LinkState::OpenFailed,
                  [](LinkHealth& h) {
                      h.Restart("/dev/ttyUSB2",
                                Failure(OpenFailureReason::PermissionDenied, EACCES));
                  },
                  "打开失败: 没有权限打开 /dev/ttyUSB2：请把用户加入 dialout 组 (sudo usermod "
                  "-aG dialout $USER) 后重新登录",
                  false},
        StateCase{"NotSerial", LinkState::OpenFailed,
                  [](LinkHealth& h) {
                      h.Restart("/dev/ttyUSB2", Failure(OpenFailureReason::NotSerialDevice, ENOTTY));
                  },
                  "打开失败: /dev/ttyUSB2 不是串口设备，请检查串口号", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Running as root hides a permission refusal from a real open: the errno a user would meet
// must still lead to the words with the remedy.
TEST(LinkWords, EveryOpenErrnoLeadsToItsReason) {
    // Several errnos share a reason: ENXIO means a node without a device behind it, and EBUSY and
    // EWOULDBLOCK both tell that another program has the port.
    const struct {
        int error;
        OpenFailureReason reason;
    } cases[] = {{ENOENT, OpenFailureReason::NoSuchDevice},
                 {ENXIO, OpenFailureReason::NoSuchDevice},
                 {EACCES, OpenFailureReason::PermissionDenied},
                 {EPERM, OpenFailureReason::PermissionDenied},
                 {EBUSY, OpenFailureReason::Held},
                 {EWOULDBLOCK, OpenFailureReason::Held},
                 {ENOTTY, OpenFailureReason::NotSerialDevice}};
    for (const auto& c : cases) EXPECT_EQ(ReasonForError(c.error), c.reason) << c.error;
}

TEST(LinkWords, CountEverythingSinceTheConnect) {
    LinkHealth health;
    health.Restart("/dev/pts/7", std::nullopt);
    health.PollSent();
    // Decoded at 1000 and described at 3450, the reply is 2450 ms old, shown as 2.5 seconds.
    health.CountDecoded(1000);
    for (DropCause cause : {DropCause::Crc, DropCause::Crc, DropCause::Unit,
                            DropCause::FunctionCode, DropCause::Incomplete}) {
        health.CountDropped(cause);
    }
    health.CountSkippedBytes(1);
    health.CountSkippedBytes(2);
    // The first poll had its answer before this one went out, so only this second poll is counted
    // as unanswered.
    health.PollSent();
    health.JudgePendingPoll();  // not a byte back
    health.CountCommand(CommandVerdict::Confirmed);
    health.CountCommand(CommandVerdict::Rejected);
    health.CountCommand(CommandVerdict::Unconfirmed);
    health.CountCommand(CommandVerdict::Unconfirmed);
    EXPECT_EQ(DescribeLink(LinkState::Connected, health, 3450),
              "已联机: /dev/pts/7\n"
              "自上次联机以来:\n"
              "  已解码的应答: 1\n"
              "  丢弃的应答: CRC 错误 2, 站号不符 1, 功能码不符 1, 字节不全或多余 1\n"
              "  应答前丢弃的字节: 3\n"
              "  没有任何应答的查询: 1\n"
              "  上次解码的应答: 2.5 秒前\n"
              "  命令: 已确认 1, 被拒绝 1, 未确认 2");
    // A new connect clears the counts and the time of the last reply; otherwise 5000 would give an
    // age of 4 seconds.
    health.Restart("/dev/pts/8", std::nullopt);
    const std::string fresh = DescribeLink(LinkState::Connected, health, 5000);
    EXPECT_NE(fresh.find("已解码的应答: 0"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("上次解码的应答: 无"), std::string::npos) << fresh;
}

// Where each port number leads is looked up when the list's tooltip is asked for.
class PortList : public seam::Sequence {
  protected:
    // The base fixture is already built here, which works because the links are looked up only on
    // demand. The temporary directory keeps the user's own port links out of the test.
    PortList() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QDir(config.path()).mkpath(QStringLiteral("pelmora/ports"));
    }
    ~PortList() override {
        // qgetenv gives an empty value for an unset variable too, so the flag decides between
        // restoring and removing it.
        if (hadConfigHome) {
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    void Link(int n, const QString& target) {
        ASSERT_TRUE(QFile::link(target, config.path() + "/pelmora/ports/COM" + QString::number(n)));
    }

    // Both are initialised before the constructor's body replaces the variable, so they hold the
    // setting from before the test.
    const bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir config;
};

TEST_F(PortList, TellsWhereEveryPortNumberLeadsNow) {
    const QString device = config.path() + "/device";
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_NO_FATAL_FAILURE(Link(3, device));
    // A symbolic link needs no existing target, so COM5 leads to a device that is not there.
    ASSERT_NO_FATAL_FAILURE(Link(5, config.path() + "/unplugged"));
    const auto lines = [&] { return test::ToolTipNow(window.串口号).split('\n'); };
    const QStringList shown = lines();
    // One heading and twenty ports, so index n is port n.
    ASSERT_EQ(shown.size(), 21);
    EXPECT_EQ(shown[0], QStringLiteral("串口号现在对应的设备:"));
    EXPECT_EQ(shown[3], QStringLiteral("3: %1 (链接 COM3, 存在)").arg(device));
    EXPECT_EQ(shown[5], QStringLiteral("5: %1/unplugged (链接 COM5, 不存在)").arg(config.path()));
    // Without a link, port n leads to the ttyUSB device numbered n - 1. Whether it exists depends
    // on the machine, so the test asks first.
    const bool usb0 = QFile::exists(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(shown[1], usb0 ? QStringLiteral("1: /dev/ttyUSB0 (存在)")
                             : QStringLiteral("1: /dev/ttyUSB0 (不存在)"));
    EXPECT_TRUE(shown[20].startsWith(QStringLiteral("20: /dev/ttyUSB19 (")));
    // The link stays and only its target goes; asking again must show that at once.
    ASSERT_TRUE(file.remove());
    EXPECT_EQ(lines()[3], QStringLiteral("3: %1 (链接 COM3, 不存在)").arg(device));
}

}  // namespace
}  // namespace pelmora
