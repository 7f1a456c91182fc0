// The decode of verified replies into the real window's controls.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "ReplyFields.h"
#include "app/MainWindow.h"
#include "control/ConsoleContext.h"
#include "control/Receive.h"
#include "control/ResponseDecoder.h"
#include "control/SystemIo.h"
#include "link/GbkCodec.h"
#include "link/ResponseAssembler.h"
#include "link/SerialLink.h"
#include "link/UiTimer.h"
#include "protocol/Crc.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

using test::Registers;
using test::Reply;

// Feeds hand-built replies to the decoder, or single bytes to the receive path, and checks the
// real window's controls and the ConsoleState afterwards. Settings replies carry function 3 and
// measurement replies function 4; the two helpers set lastPollWasSettings to match, because a
// reply of the other kind is dropped. A settings reply acts in two steps: the radio already
// checked picks which register is the set value, and only then does the reply's own mode move the
// radio. Each test gets a new window and state, so texts such as "000.0V" are what the window
// starts with.
class DecodeTest : public ::testing::Test {
  protected:
    void Settings(const Registers& regs) {
        state.lastPollWasSettings = true;
        DecodeResponse(ctx, Reply(3, regs));
    }
    void Measurements(const Registers& regs) {
        state.lastPollWasSettings = false;
        DecodeResponse(ctx, Reply(4, regs));
    }
    std::array<bool, 4> FineSteps() const {
        return {w.按钮15->isEnabled(), w.按钮8->isEnabled(), w.按钮14->isEnabled(),
                w.按钮9->isEnabled()};
    }

    MainWindow w;
    ConsoleState state;
    SystemIo io;
    ResponseAssembler assembler;
    // Stays the last member: it is built from the ones above, and members are initialised in
    // declaration order.
    ConsoleContext ctx{w, state, io.端口1, io.时钟1, io.时钟2, io.ageTimer, assembler};
};

struct SetValueCase {
    const char* name;
    // A pointer to member, because the table of cases is built before any window exists; the test
    // applies it to its own w.
    QRadioButton* MainWindow::*radio;
    int reg;
    std::uint16_t raw;
    const char* caption;
    const char* shown;
    // Raw counts in one whole displayed unit: 1000 at 100 is 10.00A, 125 at 10 is 12.5V, 100 at 1
    // is 100R.
    std::int32_t stepUnit;
    std::array<bool, 4> fineSteps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SetValueCase; without it a failing case is printed as raw bytes.
void PrintTo(const SetValueCase& c, std::ostream* os) {
    *os << c.name;
}

class SetValueDecode : public DecodeTest, public ::testing::WithParamInterface<SetValueCase> {};

TEST_P(SetValueDecode, FollowsTheCheckedRadio) {
    const SetValueCase& c = GetParam();
    ((w).*(c.radio))->setChecked(true);
    Registers regs{};
    regs[1] = 0;  // no mode named: the radio stays as checked
    // The other registers stay zero, so a set value taken from the wrong one would show zero and
    // fail.
    regs[static_cast<std::size_t>(c.reg)] = c.raw;
    Settings(regs);
    EXPECT_EQ(w.标签1->text(), QString(c.caption));
    EXPECT_EQ(w.设定值->text(), QString(c.shown));
    EXPECT_EQ(state.setpointRaw, c.raw);
    EXPECT_EQ(state.stepUnit, c.stepUnit);
    EXPECT_EQ(FineSteps(), c.fineSteps);
}

// The fine steps left enabled follow the decimals shown: two for CC and CW keep all four buttons,
// one for CV keeps 按钮15 and 按钮8, none for CR disables all. The last argument names each test after
// its case, so the names must be unique and valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, SetValueDecode,
    ::testing::Values(
        SetValueCase{
            "CC", &MainWindow::CC, 4, 1000, "设定电流", "10.00A", 100, {true, true, true, true}},
        SetValueCase{
            "CV", &MainWindow::CV, 3, 125, "设定电压", "12.5V", 10, {true, true, false, false}},
        SetValueCase{
            "CW", &MainWindow::CW, 5, 2500, "设定功率", "25.00W", 100, {true, true, true, true}},
        SetValueCase{
            "CR", &MainWindow::CR, 6, 100, "设定阻值", "100R", 1, {false, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first reply finds no radio to pick a register by, so only its mode 2 takes effect and checks
// CV. The same reply again then shows register 3, 125, as 12.5V.
TEST_F(DecodeTest, NoRadioCheckedLeavesTheSetValueAndTheFirstReplyChecksOne) {
    Registers regs{};
    regs[1] = 2;
    regs[3] = 125;
    Settings(regs);
    EXPECT_EQ(w.设定值->text(), QString("000.0V"));
    EXPECT_EQ(state.stepUnit, 0);
    EXPECT_TRUE(w.CV->isChecked());
    Settings(regs);
    EXPECT_EQ(w.设定值->text(), QString("12.5V"));
    EXPECT_EQ(w.标签1->text(), QString("设定电压"));
}

// Low byte 3 names CW, but the first reply still shows register 4 as the current, since CC was
// checked when it came. The second shows register 5, 2500, as 25.00W.
TEST_F(DecodeTest, SetValueBelongsToTheRadioCheckedBeforeTheReplysOwnMode) {
    w.CC->setChecked(true);
    Registers regs{};
    regs[1] = 0x0103;  // the high byte is never looked at
    regs[4] = 1000;
    regs[5] = 2500;
    Settings(regs);
    EXPECT_EQ(w.设定值->text(), QString("10.00A"));
    EXPECT_TRUE(w.CW->isChecked());
    EXPECT_FALSE(w.CC->isChecked());
    Settings(regs);
    EXPECT_EQ(w.标签1->text(), QString("设定功率"));
    EXPECT_EQ(w.设定值->text(), QString("25.00W"));
}

// The caption alone selects this path: register 9 is shown without scaling or a unit, and mode 4
// checks no radio.
TEST_F(DecodeTest, CalibrationCaptionShowsThePlainRegisterAndKeepsTheWindow) {
    w.标签1->setText("电压系数");
    w.按钮8->setEnabled(true);
    Registers regs{};
    regs[1] = 4;
    regs[9] = 500;
    Settings(regs);
    EXPECT_EQ(w.设定值->text(), QString("500"));
    EXPECT_EQ(state.setpointRaw, 500);
    EXPECT_EQ(state.stepUnit, 100);
    EXPECT_EQ(w.标签1->text(), QString("电压系数"));
    EXPECT_FALSE(w.CR->isChecked());
    EXPECT_TRUE(w.按钮8->isEnabled());
}

TEST_F(DecodeTest, MeasurementsFillTheNineReadoutsOnly) {
    // Values a measurement reply must not touch, set to something other than their defaults so
    // that an overwrite shows.
    state.setpointRaw = 77;
    state.stepUnit = 10;
    // Registers 3 to 11 fill readouts 1 to 9 in order. The last one, 65535, would come out as -1
    // if it were read as signed.
    const Registers regs{0, 1, 1, 35, 40, 125, 1234, 1543, 10, 10000, 12, 65535};
    Measurements(regs);
    const std::vector<QString> shown{w.编辑框1->text(), w.编辑框2->text(), w.编辑框3->text(),
                                     w.编辑框4->text(), w.编辑框5->text(), w.编辑框6->text(),
                                     w.编辑框7->text(), w.编辑框8->text(), w.编辑框9->text()};
    const std::vector<QString> expected{"35C", "40C",      "12.5V", "12.34A",  "15.43W",
                                        "10R", "10000mAh", "12Wh",  "65535Min"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(state.setpointRaw, 77);
    EXPECT_EQ(state.stepUnit, 10);
    EXPECT_EQ(w.设定值->text(), QString("000.0V"));
}

TEST_F(DecodeTest, InputStateFollowsRegisterTwoLowByte) {
    // 2 is OFF and 7 is ON, so neither "not zero" nor "equals 1" would pass; 0x0200 is OFF because
    // its low byte is 0.
    const struct {
        std::uint16_t reg2;
        const char* caption;
        bool enabled;
    } cases[] = {{1, "ON", true},
                 {0x0200, "OFF", false},
                 {2, "OFF", false},
                 {0x0101, "ON", true},
                 {7, "ON", true}};
    for (const auto& c : cases) {
        Registers regs{};
        regs[2] = c.reg2;
        Measurements(regs);
        EXPECT_EQ(w.ONOFF->text(), QString(c.caption)) << c.reg2;
        EXPECT_EQ(w.ONOFF->isEnabled(), c.enabled) << c.reg2;
    }
}

TEST_F(DecodeTest, ReplyThatDoesNotAnswerTheLastPollIsDropped) {
    w.CC->setChecked(true);
    Registers regs{};
    regs[1] = 3;
    regs[2] = 1;
    regs[4] = 1000;
    state.lastPollWasSettings = true;
    DecodeResponse(ctx, Reply(4, regs));
    EXPECT_EQ(w.设定值->text(), QString("000.0V"));
    EXPECT_TRUE(w.CC->isChecked());
    EXPECT_EQ(w.ONOFF->text(), QString("OFF"));
    state.lastPollWasSettings = false;
    DecodeResponse(ctx, Reply(3, regs));
    EXPECT_EQ(w.编辑框3->text(), QString("00.0V"));
}

// Nothing reads the hidden field while a reply is being assembled: it is brought up to date
// with the assembler's text when a reply completes and at each reset, not for every byte.
TEST_F(DecodeTest, HiddenFieldFollowsTheReceiveBufferAtCompletionsAndResets) {
    std::vector<std::uint8_t> bytes{1, 4, 24};
    // Three header bytes and 24 data bytes, all ones, make twelve registers of 0x0101; the CRC
    // brings the reply to 29 bytes.
    bytes.resize(27, 1);
    const std::vector<std::uint8_t> reply = WithCrc(bytes);
    state.lastPollWasSettings = false;
    const QString before = w.编辑框3->text();
    w.临时转换框->setText("stale");
    // Stops one byte short, since the last byte is what completes the reply; "stale" survives
    // until then.
    for (std::size_t i = 0; i + 1 < reply.size(); ++i) OnByteReceived(ctx, reply[i]);
    EXPECT_EQ(w.临时转换框->text(), QString("stale"));
    EXPECT_EQ(assembler.rxText().substr(0, 7), "1,4,24,");
    OnByteReceived(ctx, reply.back());
    EXPECT_EQ(w.临时转换框->text(), QString());
    EXPECT_NE(w.编辑框3->text(), before) << "the reply was decoded";

    // Leaves a reply half assembled, so the reset has something to discard.
    OnByteReceived(ctx, 1);
    OnByteReceived(ctx, 3);
    w.临时转换框->setText("stale");
    ResetAssembler(ctx);
    EXPECT_EQ(w.临时转换框->text(), QString());
    EXPECT_TRUE(w.临时转换框->isHidden());
}

}  // namespace
}  // namespace pelmora
