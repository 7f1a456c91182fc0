// The operator's commands against the virtual load: modes, steps, load switching, calibration.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ConsoleFixture.h"
#include "protocol/Frames.h"

namespace pelmora::e2e {
namespace {

class CommandTest : public ConsoleFixture {
  protected:
    // Connected, and the set value of the load's mode has been decoded.
    void ConnectAndRead(const QStringList& loadArgs, const QString& shown) {
        StartLoad(loadArgs);
        Connect();
        ASSERT_TRUE(WaitFor([&] { return window->设定值->text() == shown; }, 5000))
            << window->设定值->text().toStdString();
    }
    qint64 TimedClick(QWidget* widget) {
        QElapsedTimer t;
        t.start();
        Click(widget);
        return t.elapsed();
    }
};

struct RadioCase {
    QRadioButton* MainWindow::*radio;
    const char* caption;
    const CommandFrame* frame;
};

class ModeRadioTest : public CommandTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(ModeRadioTest, SendsItsFrameAndSetsTheLabel) {
    const RadioCase& c = GetParam();
    StartLoad({"--mode", "cc"});
    Connect();
    QRadioButton* radio = (*window).*(c.radio);
    Click(radio);
    EXPECT_EQ(window->标签1->text(), QString(c.caption));
    EXPECT_EQ(Writes(Trace()), std::vector<std::vector<std::uint8_t>>{Bytes(*c.frame)});
    EXPECT_TRUE(
        WaitFor([&] { return radio->isChecked() && window->设定值->text() != "000.0V"; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ModeRadioTest,
                         ::testing::Values(RadioCase{&MainWindow::CC, "设定电流", &FrameModeCC},
                                           RadioCase{&MainWindow::CV, "设定电压", &FrameModeCV},
                                           RadioCase{&MainWindow::CW, "设定功率", &FrameModeCW},
                                           RadioCase{&MainWindow::CR, "设定阻值", &FrameModeCR}));

TEST_F(CommandTest, ModeRadioWhileNotConnectedDoesNothing) {
    const QString before = window->标签1->text();
    EXPECT_LT(TimedClick(window->CV), 500);
    EXPECT_TRUE(window->CV->isChecked());
    EXPECT_EQ(window->标签1->text(), before);
    EXPECT_EQ(console->时钟2.Period(), 0);
}

TEST_F(CommandTest, PlusOneInConstantCurrentWritesOneAmpereMore) {
    ConnectAndRead({"--mode", "cc", "--set", "4=1000"}, "10.00A");
    const qint64 blocked = TimedClick(window->按钮6);
    EXPECT_GE(blocked, 1150);
    EXPECT_EQ(Writes(Trace()), std::vector<std::vector<std::uint8_t>>{WriteFrame(1, 4, 1100)});
    EXPECT_EQ(Writes(Trace()).front(),
              (std::vector<std::uint8_t>{0x01, 0x06, 0x00, 0x04, 0x04, 0x4C, 0xCB, 0x3E}));
    EXPECT_EQ(console->时钟2.Period(), 600);
    EXPECT_TRUE(WaitFor([&] { return window->设定值->text() == "11.00A"; }, 4000));
}

TEST_F(CommandTest, TwoQuickStepsAddUp) {
    ConnectAndRead({"--mode", "cc", "--set", "4=1000"}, "10.00A");
    Click(window->按钮6);
    Click(window->按钮6);
    EXPECT_EQ(Writes(Trace()), (std::vector<std::vector<std::uint8_t>>{WriteFrame(1, 4, 1100),
                                                                       WriteFrame(1, 4, 1200)}));
    EXPECT_TRUE(WaitFor([&] { return window->设定值->text() == "12.00A"; }, 4000));
}

struct ClampCase {
    const char* set;
    const char* shown;
    QPushButton* MainWindow::*button;
    std::uint16_t written;
};

class StepClampTest : public CommandTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(StepClampTest, WritesTheClampedValue) {
    const ClampCase& c = GetParam();
    ConnectAndRead({"--mode", "cw", "--set", c.set}, c.shown);
    Click((*window).*(c.button));
    EXPECT_EQ(Writes(Trace()), std::vector<std::vector<std::uint8_t>>{WriteFrame(1, 5, c.written)});
}

INSTANTIATE_TEST_SUITE_P(TopAndBottom, StepClampTest,
                         ::testing::Values(ClampCase{"5=60000", "600.00W", &MainWindow::按钮4,
                                                     65535},
                                           ClampCase{"5=0", "0.00W", &MainWindow::按钮16, 0},
                                           ClampCase{"5=0", "0.00W", &MainWindow::按钮14, 0}));

TEST_F(CommandTest, BuiltFramesAddressTheChosenUnit) {
    ConnectAndRead({"--mode", "cc", "--set", "4=1000"}, "10.00A");
    window->设备ID->setCurrentIndex(1);
    Click(window->按钮18);
    EXPECT_EQ(Writes(Trace()), std::vector<std::vector<std::uint8_t>>{WriteFrame(2, 4, 900)});
    Click(window->按钮2);
    EXPECT_EQ(Writes(Trace()).back(), Bytes(FrameLoadOn));
}

// Before the addressed register has been read, a step has nothing true to start from.
TEST_F(CommandTest, StepBeforeTheSetValueIsReadSendsNothing) {
    StartLoad({"--mode", "cc", "--set", "4=1000"});
    Connect();
    Click(window->按钮6);
    EXPECT_TRUE(Writes(Trace()).empty());
    EXPECT_EQ(console->时钟2.Period(), 600);
}

TEST_F(CommandTest, StepAfterAModeChangeWaitsForTheNewRegister) {
    ConnectAndRead({"--mode", "cc", "--set", "4=1000"}, "10.00A");
    Click(window->CV);
    Click(window->按钮6);
    EXPECT_EQ(Writes(Trace()), std::vector<std::vector<std::uint8_t>>{Bytes(FrameModeCV)});
}

TEST_F(CommandTest, LoadOnAndOffReachTheLoad) {
    ConnectAndRead({"--mode", "cc", "--set", "4=100", "--input", "off"}, "1.00A");
    EXPECT_GE(TimedClick(window->按钮2), 1050);
    EXPECT_TRUE(
        WaitFor([&] { return window->ONOFF->text() == "ON" && window->ONOFF->isEnabled(); }, 4000));
    EXPECT_GE(TimedClick(window->按钮3), 1150);
    EXPECT_TRUE(WaitFor(
        [&] { return window->ONOFF->text() == "OFF" && !window->ONOFF->isEnabled(); }, 4000));
    EXPECT_EQ(Writes(Trace()),
              (std::vector<std::vector<std::uint8_t>>{Bytes(FrameLoadOn), Bytes(FrameLoadOff)}));
    const auto requests = Requests(Trace());
    EXPECT_EQ(requests.back().bytes[1] == 0x03 || requests.back().bytes[1] == 0x04, true)
        << "polling resumed";
}

TEST_F(CommandTest, LoadOnWhileDisconnectedStillRestartsPolling) {
    EXPECT_GE(TimedClick(window->按钮2), 1050);
    EXPECT_EQ(console->时钟2.Period(), 600);
    const bool before = console->state.lastPollWasSettings;
    WaitFor([] { return false; }, 700);
    EXPECT_NE(console->state.lastPollWasSettings, before);
}

TEST_F(CommandTest, CalibrationLabelsAlternateAndEnableEveryFineStep) {
    ConnectAndRead({"--mode", "cr", "--set", "6=100"}, "100R");
    EXPECT_FALSE(window->按钮8->isEnabled());
    const char* expected[] = {"电压系数", "电压偏差", "电压系数"};
    for (const char* caption : expected) {
        Click(window->按钮10);
        EXPECT_EQ(window->标签1->text(), QString(caption));
        for (QPushButton* b : {window->按钮15, window->按钮8, window->按钮14, window->按钮9}) {
            EXPECT_TRUE(b->isEnabled());
        }
        EXPECT_FALSE(window->CC->isChecked() || window->CV->isChecked() ||
                     window->CW->isChecked() || window->CR->isChecked());
    }
    Click(window->按钮7);
    EXPECT_EQ(window->标签1->text(), QString("电流系数"));
}

TEST_F(CommandTest, StepUnderVoltageOffsetWritesRegisterEight) {
    ConnectAndRead({"--mode", "cc", "--set", "8=500"}, "1.00A");
    Click(window->按钮10);
    Click(window->按钮10);
    ASSERT_EQ(window->标签1->text(), QString("电压偏差"));
    ASSERT_TRUE(WaitFor([&] { return window->设定值->text() == "500"; }, 4000));
    EXPECT_EQ(console->state.stepUnit, 100);
    Click(window->按钮9);
    EXPECT_EQ(Writes(Trace()), std::vector<std::vector<std::uint8_t>>{WriteFrame(1, 8, 501)});
}

}  // namespace
}  // namespace pelmora::e2e
