// The console's handlers in sequence over the real window, against a scripted load on a clock
// that does not really sleep: what goes out, when, and what the window shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>

#include "LoadRegisters.h"
#include "ScriptedLine.h"
#include "app/MainWindow.h"
#include "control/Console.h"
#include "control/LinkIndicator.h"
#include "logging/DailyLog.h"
#include "protocol/Frames.h"
#include "protocol/ReadResponse.h"

namespace pelmora::seam {
namespace {

Bytes Of(const CommandFrame& frame) {
    return {frame.begin(), frame.end()};
}

class Sequence : public ::testing::Test {
  protected:
    Sequence() {
        line.answer = [this](const Bytes& request) { return load.Answer(request); };
        load.holding[1] = 1;  // CC
        load.holding[3] = 125;
        load.holding[4] = 1000;
    }

    // Runs the event loop until cond holds, at most limitMs of virtual time.
    bool RunUntil(const std::function<bool()>& cond, std::int64_t limitMs = 5000) {
        for (std::int64_t ran = 0; !cond(); ran += 10) {
            if (ran >= limitMs) return false;
            line.Run(10);
        }
        return true;
    }
    void Connect() { window.按钮1->click(); }
    // Connected, and the set value of the load's mode has been decoded.
    void ConnectAndRead(const QString& shown) {
        Connect();
        ASSERT_TRUE(RunUntil([&] { return window.设定值->text() == shown; }))
            << window.设定值->text().toStdString();
    }
    // Frames the console sent, of one function, in order.
    std::vector<Bytes> Sent(std::uint8_t function) const {
        std::vector<Bytes> out;
        for (const ScriptedLine::Sent& s : line.SentFrames()) {
            if (s.bytes.size() > 1 && s.bytes[1] == function) out.push_back(s.bytes);
        }
        return out;
    }
    std::vector<Bytes> Writes() const { return Sent(0x06); }
    // A click, and the bytes that waited meanwhile handed on before the next event.
    void Click(QAbstractButton* button) {
        button->click();
        line.Run(0);
    }

    MainWindow window;
    QTemporaryDir dir;
    DailyLog log{dir.path()};
    ScriptedLine line;
    LoadRegisters load;
    Console console{window, log, line, line.LogTimer(), line.PollTimer()};
};

struct StepsCase {
    const char* name;
    std::uint16_t mode;
    std::uint8_t reg;
    std::uint16_t start;
    const char* shown;
    std::vector<QPushButton * MainWindow::*> buttons;
    std::vector<std::uint16_t> written;
};

void PrintTo(const StepsCase& c, std::ostream* os) {
    *os << c.name;
}

class QuickSteps : public Sequence, public ::testing::WithParamInterface<StepsCase> {};

// A second press before the next settings reply starts from what the first one wrote, as
// clamped: quick steps add up, and never from beyond the register's range.
TEST_P(QuickSteps, StartFromTheClampedTargetOfTheStepBefore) {
    const StepsCase& c = GetParam();
    load.holding[1] = c.mode;
    load.holding[c.reg] = c.start;
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(c.shown));
    for (QPushButton* MainWindow::*button : c.buttons) Click(window.*button);
    std::vector<Bytes> expected;
    for (std::uint16_t value : c.written) expected.push_back(WriteFrame(c.reg, value));
    EXPECT_EQ(Writes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    FromTheSetValueRead, QuickSteps,
    ::testing::Values(
        StepsCase{"TwoPlusOnes",
                  1,
                  4,
                  1000,
                  "10.00A",
                  {&MainWindow::按钮6, &MainWindow::按钮6},
                  {1100, 1200}},
        StepsCase{"BackFromTheTop",
                  1,
                  4,
                  65000,
                  "650.00A",
                  {&MainWindow::按钮4, &MainWindow::按钮18},
                  {65535, 65435}},
        StepsCase{"UpFromTheBottom",
                  1,
                  4,
                  0,
                  "0.00A",
                  {&MainWindow::按钮18, &MainWindow::按钮6},
                  {0, 100}},
        StepsCase{"PowerToTheTop", 3, 5, 60000, "600.00W", {&MainWindow::按钮4}, {65535}},
        StepsCase{
            "PowerBelowZero", 3, 5, 0, "0.00W", {&MainWindow::按钮16, &MainWindow::按钮14}, {0, 0}},
        StepsCase{"VoltageTenths",
                  2,
                  3,
                  125,
                  "12.5V",
                  {&MainWindow::按钮8, &MainWindow::按钮15},
                  {126, 125}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModeClickCase {
    const char* name;
    QRadioButton* MainWindow::*radio;
    const CommandFrame* frame;
    std::uint8_t reg;
    std::uint16_t afterPlusOne;
};

void PrintTo(const ModeClickCase& c, std::ostream* os) {
    *os << c.name;
}

class AfterAModeClick : public Sequence, public ::testing::WithParamInterface<ModeClickCase> {};

// Until a settings reply for the clicked mode has been decoded, setpointRaw is not known to
// hold that mode's register: a step waits, also on a click of the mode already in force.
TEST_P(AfterAModeClick, AStepWaitsForTheNextSettingsReply) {
    const ModeClickCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    Click(window.*c.radio);
    Click(window.按钮6);
    EXPECT_EQ(Writes(), std::vector<Bytes>{Of(*c.frame)});
    line.Run(1300);  // a poll of each block
    Click(window.按钮6);
    EXPECT_EQ(Writes(), (std::vector<Bytes>{Of(*c.frame), WriteFrame(c.reg, c.afterPlusOne)}));
}

INSTANTIATE_TEST_SUITE_P(
    OnEitherMode, AfterAModeClick,
    ::testing::Values(ModeClickCase{"TheModeInForce", &MainWindow::CC, &FrameModeCC, 4, 1100},
                      ModeClickCase{"AnotherMode", &MainWindow::CV, &FrameModeCV, 3, 135}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes handed on before a command's send never join those after it: the first 10 bytes of a
// measurement reply before the click and its other 19 after the write would otherwise make one
// whole, verified reply.
TEST_F(Sequence, ACommandCountsReceivedBytesAfreshFromItsSend) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    Registers measured{};
    measured.fill(4321);
    const Bytes whole = ReadReply(0x04, measured);
    const Bytes head(whole.begin(), whole.begin() + 10);
    const Bytes tail(whole.begin() + 10, whole.end());
    line.answer = [&](const Bytes& request) {
        if (request[1] == 0x04) return std::vector<ScriptedLine::Answer>{{40, head}};
        if (request[1] == 0x06) return std::vector<ScriptedLine::Answer>{{15, tail}};
        return load.Answer(request);
    };
    const std::size_t polls = Sent(0x04).size();
    ASSERT_TRUE(RunUntil([&] { return Sent(0x04).size() > polls; }));
    line.Run(100);
    const QString shown = window.编辑框1->text();
    Click(window.按钮6);
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(window.编辑框1->text(), shown);
}

// A slow load whose reply is complete just as the next poll falls due: the reply is decoded
// before that poll goes out, not cut by it.
TEST_F(Sequence, AReplyWaitingWhenThePollFallsDueIsDecodedFirst) {
    load.readReplyMs = 600;
    Connect();
    EXPECT_TRUE(RunUntil([&] { return window.设定值->text() == "10.00A"; }, 6000));
}

TEST_F(Sequence, TheAlternationGoesOnAcrossAReconnect) {
    Connect();
    ASSERT_TRUE(RunUntil([&] { return line.SentFrames().size() == 1; }));
    EXPECT_EQ(line.SentFrames()[0].bytes, Of(FrameReadSettings));
    Click(window.按钮1);
    Connect();
    ASSERT_TRUE(RunUntil([&] { return line.SentFrames().size() == 2; }));
    EXPECT_EQ(line.SentFrames()[1].bytes, Of(FrameReadMeasurements));
}

TEST_F(Sequence, AStepBeforeTheSetValueIsReadSendsNothingAndPollingResumes) {
    Connect();
    Click(window.按钮6);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(line.PollTimer().Period(), 600);
}

struct QuietCase {
    const char* name;
    QAbstractButton* (*control)(MainWindow&);
    std::int64_t blockedMs;
    const CommandFrame* frame;  // null: the step's own frame
};

void PrintTo(const QuietCase& c, std::ostream* os) {
    *os << c.name;
}

class QuietWindow : public Sequence, public ::testing::WithParamInterface<QuietCase> {};

// Every command stops the poll, waits, sends, waits again and restarts the poll: nothing else
// goes out meanwhile, and the poll runs at 600 ms afterwards.
TEST_P(QuietWindow, BlocksSendsOnceAndRestartsThePoll) {
    const QuietCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    const std::size_t before = line.SentFrames().size();
    const std::int64_t start = line.Now();
    c.control(window)->click();
    EXPECT_EQ(line.Now() - start, c.blockedMs);
    ASSERT_EQ(line.SentFrames().size(), before + 1);
    const ScriptedLine::Sent& sent = line.SentFrames().back();
    EXPECT_EQ(sent.atMs - start, 600);
    EXPECT_EQ(sent.bytes, c.frame ? Of(*c.frame) : WriteFrame(4, 1100));
    EXPECT_EQ(line.PollTimer().Period(), 600);
    EXPECT_EQ(line.PollTimer().Due(), line.Now() + 600);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfCommand, QuietWindow,
    ::testing::Values(
        QuietCase{"Step", [](MainWindow& w) -> QAbstractButton* { return w.按钮6; }, 1200, nullptr},
        QuietCase{"LoadOn", [](MainWindow& w) -> QAbstractButton* { return w.按钮2; }, 1100,
                  &FrameLoadOn},
        QuietCase{"LoadOff", [](MainWindow& w) -> QAbstractButton* { return w.按钮3; }, 1200,
                  &FrameLoadOff},
        QuietCase{"ModeRadio", [](MainWindow& w) -> QAbstractButton* { return w.CW; }, 1200,
                  &FrameModeCW}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sequence, LoadOnWhileDisconnectedSendsNothingButLeavesThePollRunning) {
    Click(window.按钮2);
    EXPECT_EQ(line.Now(), 1100);
    EXPECT_EQ(line.PollTimer().Period(), 600);
    line.Run(600);  // one tick with the port closed: nothing sent, the alternation flips
    Connect();      // the poll already runs at 600 ms: its phase is kept
    ASSERT_TRUE(RunUntil([&] { return !line.SentFrames().empty(); }));
    EXPECT_EQ(line.SentFrames()[0].bytes, Of(FrameReadMeasurements));
    EXPECT_EQ(line.SentFrames()[0].atMs, 2300);
}

TEST_F(Sequence, AModeRadioWhileNotConnectedOnlyChecksItself) {
    const QString label = window.标签1->text();
    Click(window.CV);
    EXPECT_TRUE(window.CV->isChecked());
    EXPECT_EQ(window.标签1->text(), label);
    EXPECT_EQ(line.Now(), 0);
    EXPECT_EQ(line.PollTimer().Period(), 0);
}

TEST_F(Sequence, BuiltFramesAddressTheChosenUnitAndFixedOnesUnitOne) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    window.设备ID->setCurrentIndex(1);
    Click(window.按钮18);
    Click(window.按钮2);
    EXPECT_EQ(Writes(), (std::vector<Bytes>{WriteFrame(4, 900, 2), Of(FrameLoadOn)}));
}

TEST_F(Sequence, CalibrationLabelsAlternateAndEveryFineStepIsEnabled) {
    load.holding[1] = 4;  // CR: every fine step disabled
    load.holding[6] = 100;
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("100R"));
    ASSERT_FALSE(window.按钮8->isEnabled());
    const std::int64_t start = line.Now();
    for (const char* caption : {"电压系数", "电压偏差", "电压系数"}) {
        Click(window.按钮10);
        EXPECT_EQ(window.标签1->text(), QString(caption));
        for (QPushButton* b : {window.按钮15, window.按钮8, window.按钮14, window.按钮9}) {
            EXPECT_TRUE(b->isEnabled());
        }
        EXPECT_FALSE(window.CC->isChecked() || window.CV->isChecked() || window.CW->isChecked() ||
                     window.CR->isChecked());
    }
    Click(window.按钮7);
    EXPECT_EQ(window.标签1->text(), QString("电流系数"));
    EXPECT_EQ(line.Now(), start);  // nothing waited: no command ran
    EXPECT_TRUE(Writes().empty());
}

// In calibration a step adjusts the calibration register, once it has been read, by ±1 for
// the finest step.
TEST_F(Sequence, AStepUnderTheVoltageOffsetWritesRegisterEight) {
    load.holding[8] = 500;
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    Click(window.按钮10);
    Click(window.按钮10);
    ASSERT_EQ(window.标签1->text(), QString("电压偏差"));
    Click(window.按钮9);
    EXPECT_TRUE(Writes().empty()) << "a step before register 8 has been read";
    ASSERT_TRUE(RunUntil([&] { return window.设定值->text() == "500"; }));
    Click(window.按钮9);
    EXPECT_EQ(Writes(), std::vector<Bytes>{WriteFrame(8, 501)});
}

TEST_F(Sequence, DisconnectUnchecksTheLogAndStopsBothTimers) {
    Connect();
    window.记录数据选择框->click();
    ASSERT_NE(line.LogTimer().Period(), 0);
    Click(window.按钮1);
    EXPECT_FALSE(window.记录数据选择框->isChecked());
    EXPECT_EQ(line.LogTimer().Period(), 0);
    EXPECT_EQ(line.PollTimer().Period(), 0);
    EXPECT_EQ(window.外形框1->fillColour(), kColourDisconnected);
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(Sequence, AConnectOpensTheChosenPortAtTheHiddenRate) {
    window.串口号->setCurrentIndex(6);
    Connect();
    EXPECT_EQ(line.PortNumber(), 7);
    EXPECT_EQ(line.BaudRate(), 9600);
    EXPECT_EQ(window.外形框1->fillColour(), kColourConnected);
    EXPECT_EQ(window.按钮1->text(), QString("断开"));
}

}  // namespace
}  // namespace pelmora::seam
