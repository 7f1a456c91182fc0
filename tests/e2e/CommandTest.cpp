// The operator's commands reaching the virtual load over the real link: modes, a step, load
// switching, and a step after the load was changed while the console was away. The sequences
// behind them are tested against a scripted load in tests/control.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ConsoleFixture.h"
#include "OtherMaster.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"

namespace pelmora::e2e {
namespace {

class CommandTest : public ConsoleFixture {
  protected:
    qint64 TimedClick(QWidget* widget) {
        QElapsedTimer t;
        t.start();
        Click(widget);
        return t.elapsed();
    }
};

struct RadioCase {
    const char* name;
    QRadioButton* MainWindow::*radio;
    const char* caption;
    const CommandFrame* frame;
};

void PrintTo(const RadioCase& c, std::ostream* os) {
    *os << c.name;
}

class ModeRadioTest : public CommandTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(ModeRadioTest, SendsItsFrameAndTheLoadFollows) {
    const RadioCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--mode", "cc"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    QRadioButton* radio = (*window).*(c.radio);
    Click(radio);
    EXPECT_EQ(window->标签1->text(), QString(c.caption));
    EXPECT_EQ(Writes(Trace()), std::vector<std::vector<std::uint8_t>>{Bytes(*c.frame)});
    EXPECT_TRUE(
        WaitFor([&] { return radio->isChecked() && window->设定值->text() != "000.0V"; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, ModeRadioTest,
    ::testing::Values(RadioCase{"CC", &MainWindow::CC, "设定电流", &FrameModeCC},
                      RadioCase{"CV", &MainWindow::CV, "设定电压", &FrameModeCV},
                      RadioCase{"CW", &MainWindow::CW, "设定功率", &FrameModeCW},
                      RadioCase{"CR", &MainWindow::CR, "设定阻值", &FrameModeCR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandTest, PlusOneInConstantCurrentWritesOneAmpereMore) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({"--mode", "cc", "--set", "4=1000"}, "10.00A"));
    const qint64 blocked = TimedClick(window->按钮6);
    EXPECT_GE(blocked, 1150);
    const auto writes = Writes(Trace());
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes.front(),
              (std::vector<std::uint8_t>{0x01, 0x06, 0x00, 0x04, 0x04, 0x4C, 0xCB, 0x3E}));
    EXPECT_EQ(io->时钟2.Period(), 600);
    EXPECT_TRUE(WaitFor([&] { return window->设定值->text() == "11.00A"; }, 4000));
}

// The load may be changed while the console is away: after a reconnect a step starts from
// what this connection has read, never from what the last one had.
TEST_F(CommandTest, StepAfterAReconnectWaitsForTheLoadsNewSetValue) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({"--mode", "cc", "--set", "4=1000"}, "10.00A"));
    Click(window->按钮1);
    ASSERT_TRUE(WriteRegisterAsAnotherMaster(PortsDir() + "/COM3", 4, 500));
    const std::size_t before = Writes(Trace()).size();
    ASSERT_NO_FATAL_FAILURE(Connect());
    Click(window->按钮6);
    const auto writes = Writes(Trace());
    ASSERT_EQ(writes.size(), before + 1);
    EXPECT_EQ(writes.back(), WriteFrame(1, 4, 600));
}

TEST_F(CommandTest, LoadOnAndOffReachTheLoad) {
    ASSERT_NO_FATAL_FAILURE(
        ConnectAndRead({"--mode", "cc", "--set", "4=100", "--input", "off"}, "1.00A"));
    EXPECT_GE(TimedClick(window->按钮2), 1050);
    EXPECT_TRUE(
        WaitFor([&] { return window->ONOFF->text() == "ON" && window->ONOFF->isEnabled(); }, 4000));
    EXPECT_GE(TimedClick(window->按钮3), 1150);
    EXPECT_TRUE(WaitFor(
        [&] { return window->ONOFF->text() == "OFF" && !window->ONOFF->isEnabled(); }, 4000));
    EXPECT_EQ(Writes(Trace()),
              (std::vector<std::vector<std::uint8_t>>{Bytes(FrameLoadOn), Bytes(FrameLoadOff)}));
    const auto requests = Requests(Trace());
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().bytes[1] == 0x03 || requests.back().bytes[1] == 0x04)
        << "polling resumed";
}

}  // namespace
}  // namespace pelmora::e2e
