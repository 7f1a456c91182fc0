// What the indicator's tooltip says of the link, against the virtual load: every reply it
// sent counted under what became of it, and every open that fails with its reason.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <csignal>

#include "ConsoleFixture.h"
#include "control/LinkIndicator.h"
#include "protocol/Crc.h"
#include "support/NotRootForFiles.h"
#include "support/WidgetLook.h"

namespace pelmora::e2e {
namespace {

using test::ToolTipNow;

struct Expected {
    std::size_t decoded = 0, crc = 0, unit = 0, incomplete = 0, withoutReply = 0;
};

// What the console must have made of the replies the trace shows, each request with the reply
// that followed it before the next request. A reply's first 29 bytes are what the console
// checks; bytes beyond them, and a shorter reply, are dropped at the next poll.
Expected FromTrace(const std::vector<TraceFrame>& trace) {
    Expected e;
    bool awaiting = false;
    for (const TraceFrame& f : trace) {
        if (f.received) {
            if (awaiting) ++e.withoutReply;
            awaiting = true;
            continue;
        }
        awaiting = false;
        const std::vector<std::uint8_t>& b = f.bytes;
        if (b.size() < 29) {
            ++e.incomplete;
            continue;
        }
        const std::vector<std::uint8_t> reply(b.begin(), b.begin() + 29);
        if (!EndsWithCrc(reply)) {
            ++e.crc;
        } else if (reply[0] != 1) {
            ++e.unit;
        } else {
            ++e.decoded;
        }
        if (b.size() > 29) ++e.incomplete;
    }
    return e;  // the last request, still awaiting its judgement, is not counted
}

using LinkHealthTest = ConsoleFixture;

TEST_F(LinkHealthTest, EveryReplyCountsAsTheTraceShowsItSent) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--corrupt", "0.2", "--wrong-unit", "0.2", "--stray",
                                       "0.2", "--exception", "0.1", "--drop", "0.1"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitFor([&] { return Requests(Trace()).size() >= 9; }, 10000));
    // The load falls silent, so that the last replies are all in; two polls later every one
    // of them has been judged, and the next poll is half a cycle away.
    ::kill(static_cast<pid_t>(load.processId()), SIGUSR1);
    ASSERT_TRUE(WaitFor([&] { return NoteTimes(tracePath, "silent").size() == 1; }, 2000));
    const double silentAt = NoteTimes(tracePath, "silent")[0];
    const auto ignored = [&] {
        std::size_t n = 0;
        for (const TraceFrame& f : Requests(Trace())) n += f.timeMs > silentAt;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return ignored() == 2; }, 3000));
    WaitFor([] { return false; }, 150);
    const QString tip = ToolTipNow(window->外形框1->widget());
    const Expected e = FromTrace(Trace());
    // One poll the silent load ignored is judged; at least one more reply was left out.
    ASSERT_TRUE(e.decoded > 0 && e.crc > 0 && e.unit > 0 && e.incomplete > 0 && e.withoutReply >= 2)
        << "the seed no longer gives every fault its turn: " << e.decoded << " decoded, " << e.crc
        << " CRC, " << e.unit << " unit, " << e.incomplete << " incomplete, " << e.withoutReply
        << " without reply";
    const QString dropped = QStringLiteral("丢弃的应答: CRC 错误 %1, 站号不符 %2, 功能码不符 0, "
                                           "字节不全或多余 %3")
                                .arg(e.crc)
                                .arg(e.unit)
                                .arg(e.incomplete);
    EXPECT_TRUE(tip.contains(QStringLiteral("已解码的应答: %1\n").arg(e.decoded)))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(dropped)) << tip.toStdString() << "\nexpected " << dropped.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("没有任何应答的查询: %1\n").arg(e.withoutReply)))
        << tip.toStdString();
}

class OpenFailures : public ConsoleFixture {
  protected:
    QString Device() const { return QFileInfo(PortsDir() + "/COM3").canonicalFilePath(); }
    void LinkCom3To(const QString& target) {
        ASSERT_TRUE(QDir().mkpath(PortsDir()));
        ASSERT_TRUE(QFile::link(target, PortsDir() + "/COM3"));
    }
    // The first line of the indicator's tooltip after a connect that must fail.
    QString FailedConnect() {
        Click(window->按钮1);
        EXPECT_EQ(window->外形框1->fillColour(), kColourOpenFailed);
        return ToolTipNow(window->外形框1->widget()).section('\n', 0, 0);
    }
};

TEST_F(OpenFailures, NoSuchDeviceNamesThePath) {
    EXPECT_EQ(FailedConnect(), QStringLiteral("打开失败: 设备不存在: /dev/ttyUSB2，请检查连线和串口号"));
}

TEST_F(OpenFailures, HeldByAnotherProgramNamesItsPid) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const int held = ::open(Device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(FailedConnect(), QStringLiteral("打开失败: %1 已被其他程序占用 (PID %2)，请先关闭该程序")
                                   .arg(Device())
                                   .arg(::getpid()));
    ::close(held);
}

TEST_F(OpenFailures, NotASerialDeviceSaysSo) {
    ASSERT_NO_FATAL_FAILURE(LinkCom3To(QStringLiteral("/dev/null")));
    EXPECT_EQ(FailedConnect(), QStringLiteral("打开失败: /dev/null 不是串口设备，请检查串口号"));
}

TEST_F(OpenFailures, PermissionDeniedGivesTheRemedy) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const QString device = Device();
    ASSERT_EQ(::chmod(device.toLocal8Bit().constData(), 0), 0);
    // The ports directory must stay readable to the other user.
    ASSERT_EQ(::chmod(home.path().toLocal8Bit().constData(), 0755), 0);
    QString words;
    {
        const test::NotRootForFiles asAnotherUser;
        words = FailedConnect();
    }
    EXPECT_EQ(words, QStringLiteral("打开失败: 没有权限打开 %1：请把用户加入 dialout 组 (sudo "
                                    "usermod -aG dialout $USER) 后重新登录")
                         .arg(device));
}

}  // namespace
}  // namespace pelmora::e2e
