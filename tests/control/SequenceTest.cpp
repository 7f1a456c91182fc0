// The console's handlers in sequence over the real window, against a scripted load on a clock
// that does not really sleep: what goes out, when, and what the window shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "SequenceFixture.h"
#include "control/FieldLook.h"
#include "control/LinkIndicator.h"
#include "protocol/Frames.h"
#include "protocol/ReadResponse.h"
#include "support/WidgetLook.h"

namespace pelmora::seam {
namespace {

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
                  {100}},
        StepsCase{"PowerToTheTop", 3, 5, 60000, "600.00W", {&MainWindow::按钮4}, {65535}},
        StepsCase{
            "PowerBelowZero", 3, 5, 0, "0.00W", {&MainWindow::按钮16, &MainWindow::按钮14}, {}},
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
    const std::int64_t modeAt = line.SentFrames().back().atMs;
    Click(window.按钮6);
    EXPECT_EQ(Writes(), (std::vector<Bytes>{Of(*c.frame), WriteFrame(c.reg, c.afterPlusOne)}));
    const std::int64_t stepAt = line.SentFrames().back().atMs;
    EXPECT_TRUE(std::any_of(line.SentFrames().begin(), line.SentFrames().end(), [&](const auto& f) {
        return f.bytes[1] == 0x03 && f.atMs > modeAt && f.atMs < stepAt;
    })) << "the settings are read between the mode and the step";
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

// A fresh start shows what the window was made with, none of it read: every value grey, ONOFF
// in its stale look, until this link's replies write them.
TEST_F(Sequence, BeforeAnyReplyEveryValueLooksStale) {
    std::vector<QWidget*> fields{window.编辑框1, window.编辑框2, window.编辑框3, window.编辑框4,
                                 window.编辑框5, window.编辑框6, window.编辑框7, window.编辑框8,
                                 window.编辑框9, window.设定值, window.ONOFF};
    const auto looks = [&](FieldLook look) {
        return std::all_of(fields.begin(), fields.end(), [&](QWidget* f) {
            return f->property(kFieldLookProperty).toString() == QLatin1String(FieldLookName(look));
        });
    };
    EXPECT_TRUE(looks(FieldLook::Stale));
    EXPECT_EQ(test::TextColourOf(window.编辑框3), test::kGreyText);
    EXPECT_EQ(test::TextColourOf(window.设定值), test::kGreyText);
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    EXPECT_TRUE(RunUntil([&] { return looks(FieldLook::Live); }, 1300));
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
    std::int64_t secondWaitMs;
    const CommandFrame* frame;  // null: the step's own frame
    bool first;                 // goes once the frame on the line has had its wait
};

void PrintTo(const QuietCase& c, std::ostream* os) {
    *os << c.name;
}

class QuietWindow : public Sequence, public ::testing::WithParamInterface<QuietCase> {};

// Every command goes out at a slot, a full period after the frame before it (the load-off once
// the poll on the line has had its period), holds the line for its second wait while the
// window goes on, and is followed at its judgement by a measurement poll.
TEST_P(QuietWindow, WaitsForItsSlotHoldsTheLineForItsSecondWaitThenTheMeasurementsFollow) {
    const QuietCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    line.Run(200);
    const std::size_t before = line.SentFrames().size();
    const std::int64_t start = line.Now();
    const std::int64_t pollAt = line.SentFrames().back().atMs;
    c.control(window)->click();
    EXPECT_EQ(line.Now(), start);
    ASSERT_TRUE(RunUntil([&] { return !console.CommandsWaiting(); }));
    const std::vector<ScriptedLine::Sent> sent = line.SentFrames();
    const auto command = std::find_if(sent.begin() + static_cast<std::ptrdiff_t>(before),
                                      sent.end(), [](const auto& f) { return f.bytes[1] == 0x06; });
    ASSERT_NE(command, sent.end());
    EXPECT_EQ(Writes().size(), 1u);
    EXPECT_EQ(command->bytes, c.frame ? Of(*c.frame) : WriteFrame(4, 1100));
    EXPECT_EQ(command->atMs - (command - 1)->atMs, 600);
    if (c.first) {
        EXPECT_EQ(command->atMs, pollAt + 600);
    }
    EXPECT_EQ(line.Now() - command->atMs, c.secondWaitMs);
    const auto next = static_cast<std::size_t>(command - sent.begin()) + 1;
    ASSERT_TRUE(RunUntil([&] { return line.SentFrames().size() > next; }));
    EXPECT_EQ(line.SentFrames()[next].bytes, Of(FrameReadMeasurements));
    EXPECT_EQ(line.SentFrames()[next].atMs, command->atMs + c.secondWaitMs);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfCommand, QuietWindow,
    ::testing::Values(QuietCase{"Step", [](MainWindow& w) -> QAbstractButton* { return w.按钮6; },
                                600, nullptr, false},
                      QuietCase{"LoadOn", [](MainWindow& w) -> QAbstractButton* { return w.按钮2; },
                                500, &FrameLoadOn, false},
                      QuietCase{"LoadOff",
                                [](MainWindow& w) -> QAbstractButton* { return w.按钮3; }, 600,
                                &FrameLoadOff, true},
                      QuietCase{"ModeRadio", [](MainWindow& w) -> QAbstractButton* { return w.CW; },
                                600, &FrameModeCW, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sequence, LoadOnWhileDisconnectedSendsNothingButLeavesThePollRunning) {
    Click(window.按钮2);
    EXPECT_TRUE(line.SentFrames().empty());
    EXPECT_EQ(line.PollTimer().Period(), 600);
    const std::int64_t connected = line.Now();
    Connect();  // the poll already runs at 600 ms: its phase is kept
    ASSERT_TRUE(RunUntil([&] { return !line.SentFrames().empty(); }));
    EXPECT_LE(line.SentFrames()[0].atMs, connected + 600);
}

TEST_F(Sequence, AModeRadioWhileNotConnectedOnlyChecksItself) {
    const QString label = window.标签1->text();
    Click(window.CV);
    EXPECT_TRUE(window.CV->isChecked());
    EXPECT_EQ(window.标签1->text(), label);
    EXPECT_EQ(line.Now(), 0);
    EXPECT_EQ(line.PollTimer().Period(), 0);
}

// Polls, steps, mode and load switching all address the unit in 设备ID, and only that unit's
// replies are shown.
TEST_F(Sequence, EveryFrameAddressesTheChosenUnit) {
    load.unit = 2;
    window.设备ID->setCurrentText(QStringLiteral("2"));
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    Click(window.按钮18);
    Click(window.按钮2);
    Click(window.CW);
    Click(window.按钮3);
    EXPECT_EQ(Writes(), (std::vector<Bytes>{WriteFrame(4, 900, 2), Of(AddressedTo(FrameLoadOn, 2)),
                                            Of(AddressedTo(FrameModeCW, 2)),
                                            Of(AddressedTo(FrameLoadOff, 2))}));
    EXPECT_EQ(Sent(0x03).front(), Of(AddressedTo(FrameReadSettings, 2)));
    EXPECT_EQ(Sent(0x04).front(), Of(AddressedTo(FrameReadMeasurements, 2)));
    EXPECT_TRUE(window.CW->isChecked());
}

// Unit 1 in 设备ID: every frame byte for byte as the fixed frames give it.
TEST(AddressedTo, UnitOneLeavesEveryFixedFrameAsItStands) {
    for (const CommandFrame& frame :
         {FrameModeCC, FrameModeCV, FrameModeCW, FrameModeCR, FrameLoadOn, FrameLoadOff,
          FrameReadSettings, FrameReadMeasurements}) {
        EXPECT_EQ(AddressedTo(frame, 1), frame);
    }
}

// Another unit chosen while connected is another load: what the window shows is stale until
// that unit's replies are decoded, and a step waits for its set value.
TEST_F(Sequence, AnotherUnitWhileConnectedStartsAfresh) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    load.unit = 2;
    load.holding[4] = 2000;
    window.设备ID->setCurrentText(QStringLiteral("2"));
    EXPECT_EQ(test::TextColourOf(window.设定值), test::kGreyText);
    EXPECT_EQ(test::TextColourOf(window.编辑框4), test::kGreyText);
    // The step waits for the new unit's set value: never one from the value read of unit 1.
    Click(window.按钮6);
    EXPECT_EQ(Writes(), (std::vector<Bytes>{WriteFrame(4, 2100, 2)}));
    ASSERT_TRUE(RunUntil([&] { return window.设定值->text() == QStringLiteral("21.00A"); }));
    EXPECT_EQ(test::TextColourOf(window.设定值), test::kBlueText);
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
