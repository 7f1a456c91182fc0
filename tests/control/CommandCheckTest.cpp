// What the load answers to a command decides what its field shows (ONOFF for the input switch,
// 设定值 for the rest): an echo changes nothing, an exception or no echo turns it red with the
// story in its tooltip until the next confirmed command of its kind, or a settings reply that
// shows the value asked for; a step held back shows red until the next settings reply.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "SequenceFixture.h"
#include "control/LinkIndicator.h"
#include "protocol/Crc.h"
#include "support/WidgetLook.h"

namespace pelmora::seam {
namespace {

using test::kBlueText;
using test::kGreyText;
using test::kRedText;
using test::TextColourOf;
using test::ToolTipNow;

using Answers = std::vector<ScriptedLine::Answer>;

// How the load answers writes; reads it answers as always.
using WriteAnswer = std::function<Answers(const Bytes& request)>;

WriteAnswer Echo() {
    return {};
}
WriteAnswer Exception(std::uint8_t code) {
    return [code](const Bytes& r) { return Answers{{15, WithCrc({r[0], 0x86, code})}}; };
}
WriteAnswer Bytes_(Bytes bytes) {
    return [bytes](const Bytes&) { return Answers{{15, bytes}}; };
}
WriteAnswer Nothing() {
    return [](const Bytes&) { return Answers{}; };
}

class Commands : public Sequence {
  protected:
    Commands() {
        line.answer = [this](const Bytes& request) {
            if (request[1] == 0x06 && writeAnswer) return writeAnswer(request);
            return load.Answer(request);
        };
    }
    QString IndicatorTip() { return ToolTipNow(window.外形框1->widget()); }
    // Runs until a settings reply has been decoded after this moment.
    bool UntilASettingsReply() {
        const std::size_t asked = Sent(0x03).size();
        return RunUntil([&] { return Sent(0x03).size() > asked; }) && (line.Run(100), true);
    }

    WriteAnswer writeAnswer;
};

struct ReplyCase {
    const char* name;
    QAbstractButton* (*control)(MainWindow&);
    WriteAnswer answer;
    bool red;
    std::vector<const char*> tip;  // lines the tooltip of 设定值 holds
    const char* counts;            // the indicator's count of commands
    const char* dropped = nullptr; // its count of replies with bytes missing or extra, if told
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandReplies : public Commands, public ::testing::WithParamInterface<ReplyCase> {};

QAbstractButton* LoadOn(MainWindow& w);
QAbstractButton* LoadOff(MainWindow& w);

TEST_P(CommandReplies, ShowInTheirFieldAndCount) {
    const ReplyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    writeAnswer = c.answer;
    Click(c.control(window));
    ASSERT_EQ(Writes().size(), 1u);
    const bool onOff = c.control == LoadOn || c.control == LoadOff;
    QWidget* field = onOff ? static_cast<QWidget*>(window.ONOFF) : window.设定值;
    QWidget* other = onOff ? static_cast<QWidget*>(window.设定值) : window.ONOFF;
    EXPECT_EQ(TextColourOf(field) == kRedText, c.red);
    EXPECT_NE(TextColourOf(other), kRedText);
    EXPECT_TRUE(other->toolTip().isEmpty());
    const QString tip = field->toolTip();
    EXPECT_EQ(tip.isEmpty(), !c.red) << tip.toStdString();
    for (const char* line : c.tip) {
        EXPECT_TRUE(tip.contains(QString::fromUtf8(line))) << tip.toStdString();
    }
    EXPECT_TRUE(tip.isEmpty() || tip.contains(QRegularExpression(
                                     QStringLiteral("时间: \\d\\d:\\d\\d:\\d\\d$"))))
        << tip.toStdString();
    EXPECT_TRUE(IndicatorTip().contains(QString::fromUtf8(c.counts))) << IndicatorTip().toStdString();
    if (c.dropped) {
        EXPECT_TRUE(IndicatorTip().contains(QString::fromUtf8(c.dropped)))
            << IndicatorTip().toStdString();
    }
}

QAbstractButton* PlusOne(MainWindow& w) {
    return w.按钮6;
}
QAbstractButton* LoadOn(MainWindow& w) {
    return w.按钮2;
}
QAbstractButton* LoadOff(MainWindow& w) {
    return w.按钮3;
}
QAbstractButton* ModeCw(MainWindow& w) {
    return w.CW;
}

INSTANTIATE_TEST_SUITE_P(
    WhatTheLoadAnswered, CommandReplies,
    ::testing::Values(
        ReplyCase{"StepEchoed", PlusOne, Echo(), false, {}, "命令: 已确认 1, 被拒绝 0, 未确认 0",
                  "字节不全或多余 0"},
        ReplyCase{"ModeEchoed", ModeCw, Echo(), false, {}, "命令: 已确认 1, 被拒绝 0, 未确认 0",
                  "字节不全或多余 0"},
        ReplyCase{"StepEchoedWithAByteTooMany",
                  PlusOne,
                  Bytes_({0x01, 0x06, 0x00, 0x04, 0x04, 0x4C, 0xCB, 0x3E, 0x00}),
                  false,
                  {},
                  "命令: 已确认 1, 被拒绝 0, 未确认 0",
                  "字节不全或多余 1"},
        ReplyCase{"StepRejected",
                  PlusOne,
                  Exception(3),
                  true,
                  {"命令被拒绝: 异常码 03 (非法数据值)\n",
                   "发送: 01 06 00 04 04 4C CB 3E (寄存器 4 写入 1100)\n", "应答: 01 86 03 02 61\n"},
                  "命令: 已确认 0, 被拒绝 1, 未确认 0"},
        ReplyCase{"LoadOffRejected",
                  LoadOff,
                  Exception(4),
                  true,
                  {"命令被拒绝: 异常码 04 (从站设备故障)", "(寄存器 2 写入 0)"},
                  "命令: 已确认 0, 被拒绝 1, 未确认 0"},
        ReplyCase{"ModeUnanswered",
                  ModeCw,
                  Nothing(),
                  true,
                  {"命令未确认: 负载没有应答\n", "发送: 01 06 00 01 00 03 98 0B (寄存器 1 写入 3)\n",
                   "应答: 无\n"},
                  "命令: 已确认 0, 被拒绝 0, 未确认 1"},
        ReplyCase{"LoadOnAnsweredWithPartOfAnEcho",
                  LoadOn,
                  Bytes_({0x01, 0x06, 0x00, 0x02}),
                  true,
                  {"命令未确认: 应答不是该命令的回显\n", "应答: 01 06 00 02\n"},
                  "命令: 已确认 0, 被拒绝 0, 未确认 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings replies that show the load still holding the old value leave the red; a confirmed
// command of the same field's kind ends it, one of the other kind does not.
TEST_F(Commands, RedLastsUntilTheNextConfirmedCommandOfItsField) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    writeAnswer = Exception(2);
    Click(window.按钮6);
    Click(window.按钮2);  // the load stays off
    ASSERT_EQ(TextColourOf(window.设定值), kRedText);
    ASSERT_EQ(TextColourOf(window.ONOFF), kRedText);
    writeAnswer = Echo();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(UntilASettingsReply());
    EXPECT_EQ(TextColourOf(window.设定值), kRedText);
    EXPECT_FALSE(window.设定值->toolTip().isEmpty());
    Click(window.按钮6);
    EXPECT_EQ(TextColourOf(window.设定值), kBlueText);
    EXPECT_TRUE(window.设定值->toolTip().isEmpty());
    EXPECT_EQ(TextColourOf(window.ONOFF), kRedText);
    Click(window.按钮2);
    EXPECT_NE(TextColourOf(window.ONOFF), kRedText);
    EXPECT_TRUE(window.ONOFF->toolTip().isEmpty());
}

// A load that took the write but whose echo was lost: the first settings reply that shows
// the value asked for ends the doubt; a measurement reply says nothing of it.
TEST_F(Commands, RedEndsWithASettingsReplyShowingTheValueAsked) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    writeAnswer = [this](const Bytes& request) {
        load.Answer(request);
        return Answers{};
    };
    Click(window.按钮6);
    ASSERT_EQ(TextColourOf(window.设定值), kRedText);
    // The measurements are asked for the moment the step is judged; their reply comes first.
    ASSERT_EQ(line.SentFrames().back().bytes, Of(FrameReadMeasurements));
    line.Run(100);
    EXPECT_EQ(TextColourOf(window.设定值), kRedText);
    ASSERT_TRUE(UntilASettingsReply());
    EXPECT_EQ(window.设定值->text(), QStringLiteral("11.00A"));
    EXPECT_EQ(TextColourOf(window.设定值), kBlueText);
    EXPECT_TRUE(window.设定值->toolTip().isEmpty());
}

// A step the load did not take is no base for the next: it starts again from what was read.
TEST_F(Commands, AStepNotConfirmedLeavesTheNextToStartFromTheValueRead) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    for (const WriteAnswer& answer : {Exception(3), Nothing()}) {
        writeAnswer = answer;
        Click(window.按钮6);
    }
    writeAnswer = Echo();
    Click(window.按钮6);
    Click(window.按钮6);
    EXPECT_EQ(Writes(), (std::vector<Bytes>{WriteFrame(4, 1100), WriteFrame(4, 1100),
                                            WriteFrame(4, 1100), WriteFrame(4, 1200)}));
}

TEST_F(Commands, AHeldBackStepShowsRedUntilTheNextSettingsReply) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    Click(window.按钮10);  // the voltage coefficient, not read yet
    Click(window.按钮6);
    ASSERT_TRUE(Writes().empty());
    EXPECT_EQ(TextColourOf(window.设定值), kRedText);
    EXPECT_EQ(window.设定值->toolTip(), QStringLiteral("未发送: 尚未读到该寄存器的设定值"));
    ASSERT_TRUE(UntilASettingsReply());
    EXPECT_EQ(TextColourOf(window.设定值), kBlueText);
    EXPECT_TRUE(window.设定值->toolTip().isEmpty());
}

// A refused mode click: the radio and the label show the load's mode throughout, never the
// refused one; a mode the load takes is shown once it has confirmed it.
TEST_F(Commands, ARefusedModeNeverShowsAndATakenOneShowsOnceConfirmed) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    const QString caption = window.标签1->text();
    writeAnswer = Exception(3);
    window.CV->click();
    EXPECT_TRUE(window.CC->isChecked());
    EXPECT_FALSE(window.CV->isChecked());
    ASSERT_TRUE(RunUntil([&] { return !Writes().empty() && !console.CommandsWaiting(); }));
    EXPECT_TRUE(window.CC->isChecked());
    EXPECT_EQ(window.标签1->text(), caption);
    EXPECT_EQ(TextColourOf(window.设定值), kRedText);
    ASSERT_TRUE(UntilASettingsReply());
    EXPECT_TRUE(window.CC->isChecked());
    EXPECT_EQ(window.设定值->text(), QStringLiteral("10.00A"));

    writeAnswer = Echo();
    window.CV->click();
    EXPECT_TRUE(window.CC->isChecked());
    ASSERT_TRUE(RunUntil([&] { return Writes().size() == 2 && !console.CommandsWaiting(); }));
    EXPECT_TRUE(window.CV->isChecked());
    EXPECT_EQ(window.标签1->text(), QStringLiteral("设定电压"));
    EXPECT_EQ(TextColourOf(window.设定值), kBlueText) << "a confirmed mode ends the doubt";
    ASSERT_TRUE(UntilASettingsReply());
    EXPECT_EQ(window.设定值->text(), QStringLiteral("12.5V"));
}

// The link is up but the frame never went out: in doubt like an unanswered one, and counted so.
TEST_F(Commands, AFailedSendIsUnconfirmedAndCounted) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    line.sendFails = [](const Bytes& frame) { return frame[1] == 0x06; };
    Click(window.按钮6);
    ASSERT_TRUE(RunUntil([&] { return TextColourOf(window.设定值) == kRedText; }));
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(TextColourOf(window.设定值), kRedText);
    EXPECT_TRUE(window.设定值->toolTip().startsWith(QStringLiteral("命令未确认: 未能发送\n")))
        << window.设定值->toolTip().toStdString();
    EXPECT_TRUE(IndicatorTip().contains(QStringLiteral("命令: 已确认 0, 被拒绝 0, 未确认 1")))
        << IndicatorTip().toStdString();
}

// Without a link a command does what it did before: nothing shows, nothing counts, and the set
// value stays as grey as anything not read.
TEST_F(Commands, ACommandWithoutALinkShowsNothing) {
    Click(window.按钮2);
    Click(window.按钮6);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(TextColourOf(window.设定值), kGreyText);
    EXPECT_TRUE(window.设定值->toolTip().isEmpty());
}

}  // namespace
}  // namespace pelmora::seam
