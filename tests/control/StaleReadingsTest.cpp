// A load that falls silent while connected: the indicator turns amber once the last four polls
// have gone without a decoded reply, every value turns amber and then grey with the age of its
// reading, the next decoded reply brings both back, every reply that is not decoded counts
// under its cause, and the log records no value older than its interval.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>

#include "SequenceFixture.h"
#include "control/LinkIndicator.h"
#include "protocol/Crc.h"
#include "support/WidgetLook.h"

namespace pelmora::seam {
namespace {

using test::kAmberText;
using test::kBlueText;
using test::kGreyText;
using test::kRedText;
using test::TextColourOf;
using test::ToolTipNow;

using Answers = std::vector<ScriptedLine::Answer>;

class SilentLoad : public Sequence {
  protected:
    SilentLoad() {
        line.answer = [this](const Bytes& request) {
            const bool poll = request[1] == 0x03 || request[1] == 0x04;
            return silent && (poll || !onlyPolls) ? Answers{} : load.Answer(request);
        };
    }

    bool Amber() const { return window.外形框1->fillColour() == kColourLoadSilent; }
    bool Green() const { return window.外形框1->fillColour() == kColourConnected; }
    std::size_t Reads() const { return Sent(0x03).size() + Sent(0x04).size(); }
    std::vector<QLineEdit*> Readouts() const {
        return {window.编辑框1, window.编辑框2, window.编辑框3, window.编辑框4, window.编辑框5,
                window.编辑框6, window.编辑框7, window.编辑框8, window.编辑框9};
    }
    // The colour every readout draws its text in; invalid when they differ.
    QColor ReadoutColour() const {
        const QColor first = TextColourOf(window.编辑框1);
        for (QLineEdit* readout : Readouts()) {
            if (TextColourOf(readout) != first) return {};
        }
        return first;
    }
    // Connected, the set value read, and every poll sent so far answered.
    void ReadThenFallSilent() {
        ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
        silent = true;
        answered = Reads();
    }

    bool silent = false;
    bool onlyPolls = false;  // while silent, commands are still answered
    std::size_t answered = 0;
};

TEST_F(SilentLoad, TurnsAmberAtTheTickAfterTheFourthUnansweredPollAndBackAtOnce) {
    ASSERT_NO_FATAL_FAILURE(ReadThenFallSilent());
    ASSERT_TRUE(RunUntil([&] { return Reads() == answered + 4; }));
    line.Run(590);  // up to the moment the fifth poll falls due
    EXPECT_TRUE(Green()) << "the fourth poll has not had its time to be answered";
    ASSERT_TRUE(RunUntil([&] { return Amber(); }));
    EXPECT_EQ(Reads(), answered + 5);
    // Nothing else changes: the link stays up and polling goes on at its rate.
    EXPECT_EQ(window.按钮1->text(), QString("断开"));
    EXPECT_EQ(line.PollTimer().Period(), 600);
    ASSERT_TRUE(RunUntil([&] { return Reads() == answered + 7; }));
    EXPECT_TRUE(Amber());

    silent = false;
    const std::int64_t answering = line.Now();
    ASSERT_TRUE(RunUntil([&] { return Green(); }));
    EXPECT_LT(line.Now() - answering, 600 + load.readReplyMs + 10);
    ASSERT_TRUE(RunUntil([&] { return ReadoutColour() == kBlueText; }, 700));
    ASSERT_TRUE(RunUntil([&] { return TextColourOf(window.设定值) == kBlueText; }, 700));
}

// Replies withheld for the polls alone, commands still answered: each value turns amber the
// moment its reading is 2.4 s old and grey at 6 s, whatever else goes on the line, and blue
// with the next reply of its block.
TEST_F(SilentLoad, EachValueTurnsAmberAndGreyWithTheAgeOfItsReading) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    ASSERT_TRUE(RunUntil([&] { return ReadoutColour() == kBlueText; }));
    line.Run(1200);
    silent = true;
    onlyPolls = true;
    const std::int64_t lastMeasurement = [&] {
        std::int64_t at = 0;
        for (const auto& s : line.SentFrames()) {
            if (s.bytes[1] == 0x04) at = s.atMs + load.readReplyMs;
        }
        return at;
    }();
    window.按钮2->click();  // a command that is answered changes no look
    ASSERT_TRUE(RunUntil([&] { return ReadoutColour() != kBlueText; }));
    EXPECT_EQ(ReadoutColour(), kAmberText);
    EXPECT_GT(line.Now() - lastMeasurement, 2400);
    EXPECT_LE(line.Now() - lastMeasurement, 2400 + 200);
    ASSERT_TRUE(RunUntil([&] { return ReadoutColour() == kGreyText; }));
    EXPECT_GT(line.Now() - lastMeasurement, 6000);
    EXPECT_LE(line.Now() - lastMeasurement, 6000 + 200);
    EXPECT_TRUE(RunUntil([&] { return TextColourOf(window.设定值) == kGreyText; }, 1300));
    silent = false;
    ASSERT_TRUE(RunUntil([&] { return ReadoutColour() == kBlueText; }, 1300));
}

// A command takes a poll's slot a full period after the poll before it, which has had its time
// to be answered; the command's own slot is no poll and no silence.
TEST_F(SilentLoad, ACommandsSlotIsNoUnansweredPoll) {
    ASSERT_NO_FATAL_FAILURE(ReadThenFallSilent());
    ASSERT_TRUE(RunUntil([&] { return Reads() == answered + 3; }));
    line.Run(100);
    Click(window.按钮2);
    EXPECT_TRUE(Green()) << "three polls judged so far";
    ASSERT_TRUE(RunUntil([&] { return Reads() == answered + 4; }));
    line.Run(590);
    EXPECT_TRUE(Green()) << "the fourth poll has not had its time to be answered";
    ASSERT_TRUE(RunUntil([&] { return Amber(); }));
    EXPECT_EQ(Reads(), answered + 5);
}

// 设定值 stays red while a command is in doubt, silent load or not, and after the silence
// until a confirmed step; the readouts go grey, and live again with their block's reply.
TEST_F(SilentLoad, ACommandInDoubtOutranksGreyUntilAConfirmedStep) {
    ASSERT_NO_FATAL_FAILURE(ReadThenFallSilent());
    Click(window.按钮6);
    ASSERT_TRUE(RunUntil([&] { return Amber(); }));
    EXPECT_NE(ReadoutColour(), kBlueText);
    EXPECT_EQ(TextColourOf(window.设定值), kRedText);
    silent = false;
    ASSERT_TRUE(RunUntil([&] { return Green(); }));
    ASSERT_TRUE(RunUntil([&] { return ReadoutColour() == kBlueText; }, 700));
    const std::size_t settings = Sent(0x03).size();
    ASSERT_TRUE(RunUntil([&] { return Sent(0x03).size() > settings; }, 1300));
    line.Run(100);
    EXPECT_EQ(TextColourOf(window.设定值), kRedText) << "the load still holds 10.00A";
    Click(window.按钮6);
    EXPECT_EQ(TextColourOf(window.设定值), kBlueText);
}

struct DropCase {
    const char* name;
    std::function<Answers(const LoadRegisters&, const Bytes& request)> answer;
    const char* counts;  // the tooltip's line of dropped replies
    std::size_t pollsWithoutReply;
    bool decoded;  // the reply is decoded all the same
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DroppedReplies : public SilentLoad, public ::testing::WithParamInterface<DropCase> {};

Bytes Reply(const LoadRegisters& load, std::uint8_t function) {
    return ReadReply(function, function == 0x03 ? load.holding : load.input);
}

// What the fault leaves of one reply, arriving as the load's replies do.
Answers Arriving(Bytes bytes) {
    return {{40, std::move(bytes)}};
}

// Six polls under the fault, each counted when the assembler has the whole of it: a reply cut
// short or followed by stray bytes, and a poll without any reply, at the next poll's tick.
TEST_P(DroppedReplies, CountUnderTheirCause) {
    const DropCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    const QString before = ToolTipNow(window.外形框1->widget());
    line.answer = [&](const Bytes& request) { return c.answer(load, request); };
    answered = Reads();
    ASSERT_TRUE(RunUntil([&] { return Reads() == answered + 6; }));
    line.Run(590);
    ASSERT_TRUE(RunUntil([&] { return Reads() == answered + 7; }));
    line.answer = {};
    const QString tip = ToolTipNow(window.外形框1->widget());
    EXPECT_TRUE(tip.contains(QString::fromUtf8(c.counts))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("没有任何应答的查询: %1").arg(c.pollsWithoutReply)))
        << tip.toStdString();
    EXPECT_TRUE(before.contains(QStringLiteral("已解码的应答: 3"))) << before.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("已解码的应答: %1").arg(c.decoded ? 9 : 3)))
        << tip.toStdString();
    EXPECT_EQ(Amber(), !c.decoded);
}

Bytes Corrupted(Bytes bytes) {
    bytes[10] ^= 0x40;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCause, DroppedReplies,
    ::testing::Values(
        DropCase{"CorruptedByte",
                 [](const LoadRegisters& l, const Bytes& r) {
                     return Arriving(Corrupted(Reply(l, r[1])));
                 },
                 "CRC 错误 6, 站号不符 0, 功能码不符 0, 字节不全或多余 0", 0, false},
        DropCase{"FromAnotherUnit",
                 [](const LoadRegisters& l, const Bytes& r) {
                     Bytes reply = Reply(l, r[1]);
                     reply[0] = 2;
                     return Arriving(WithCrc({reply.begin(), reply.end() - 2}));
                 },
                 "CRC 错误 0, 站号不符 6, 功能码不符 0, 字节不全或多余 0", 0, false},
        DropCase{"AnsweringTheOtherBlock",
                 [](const LoadRegisters& l, const Bytes& r) {
                     return Arriving(Reply(l, r[1] == 0x03 ? 0x04 : 0x03));
                 },
                 "CRC 错误 0, 站号不符 0, 功能码不符 6, 字节不全或多余 0", 0, false},
        DropCase{"CutShort",
                 [](const LoadRegisters& l, const Bytes& r) {
                     const Bytes reply = Reply(l, r[1]);
                     return Arriving({reply.begin(), reply.begin() + 20});
                 },
                 "CRC 错误 0, 站号不符 0, 功能码不符 0, 字节不全或多余 6", 0, false},
        DropCase{"FollowedByStrayBytes",
                 [](const LoadRegisters& l, const Bytes& r) {
                     Bytes reply = Reply(l, r[1]);
                     reply.insert(reply.end(), {0x00, 0xFF});
                     return Arriving(reply);
                 },
                 "CRC 错误 0, 站号不符 0, 功能码不符 0, 字节不全或多余 6", 0, true},
        DropCase{"Nothing", [](const LoadRegisters&, const Bytes&) { return Answers{}; },
                 "CRC 错误 0, 站号不符 0, 功能码不符 0, 字节不全或多余 0", 6, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The age of the last decoded reply, in seconds, as the indicator's tooltip gives it.
double AgeOfLastReply(const QString& tip) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("上次解码的应答: (\\d+\\.\\d) 秒前")).match(tip);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
}

// What the indicator says is made when it is asked: the age of the last reply grows between
// two askings without any event of the console's, and the state follows the load.
TEST_F(SilentLoad, TheIndicatorsTooltipIsMadeWhenAskedFor) {
    EXPECT_EQ(ToolTipNow(window.外形框1->widget()), QStringLiteral("未联机"));
    ASSERT_NO_FATAL_FAILURE(ReadThenFallSilent());
    const QString live = ToolTipNow(window.外形框1->widget());
    EXPECT_TRUE(live.startsWith(QStringLiteral("已联机: /dev/ttyUSB2\n"))) << live.toStdString();
    ASSERT_TRUE(RunUntil([&] { return Amber(); }));
    const QString silentTip = ToolTipNow(window.外形框1->widget());
    EXPECT_TRUE(silentTip.startsWith(QStringLiteral("已联机，负载无应答: /dev/ttyUSB2")))
        << silentTip.toStdString();
    const double age = AgeOfLastReply(silentTip);
    EXPECT_GT(age, 2.4);
    line.Run(1000);
    EXPECT_DOUBLE_EQ(AgeOfLastReply(ToolTipNow(window.外形框1->widget())), age + 1.0);
}

TEST_F(SilentLoad, AFailedOpenSaysWhyAndADisconnectSaysSo) {
    line.openFailure = OpenFailure{OpenFailureReason::Held, "/dev/ttyUSB2", EWOULDBLOCK, 4242};
    Connect();
    ASSERT_EQ(window.外形框1->fillColour(), kColourOpenFailed);
    const QString failed = ToolTipNow(window.外形框1->widget());
    EXPECT_EQ(failed.toStdString(), "打开失败: " + DescribeOpenFailureZh(*line.openFailure));
    EXPECT_TRUE(failed.contains(QStringLiteral("PID 4242"))) << failed.toStdString();
    Click(window.按钮1);
    EXPECT_EQ(ToolTipNow(window.外形框1->widget()), QStringLiteral("未联机"));
}

// A record holds its time alone while a value it takes is older than the record's interval (at
// least the 1.2 s in which the measurements are read anew): while the load is silent, and
// after it answers again until both blocks have been read anew.
TEST_F(SilentLoad, TheLogRecordsNoValueOlderThanItsInterval) {
    load.input[5] = 125;
    load.input[6] = 250;
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    window.隔几秒->setText(QStringLiteral("2"));
    window.记录数据选择框->click();
    ASSERT_EQ(line.LogTimer().Period(), 2000);
    line.Run(4100);
    const qsizetype live = LogColumns().size();
    silent = true;
    line.Run(10'000);
    silent = false;
    line.Run(4100);
    const QStringList columns = LogColumns();
    ASSERT_GE(columns.size(), live + 7);
    for (qsizetype i = 0; i < live; ++i) EXPECT_EQ(columns[i], "10.00A, ,12.5,2.50");
    // Silent from the last reply on: the record 2 s on may still take it, the later ones not.
    for (qsizetype i = live + 1; i < live + 5; ++i) EXPECT_EQ(columns[i], ", ,,") << i;
    EXPECT_EQ(columns.back(), "10.00A, ,12.5,2.50");
}

// Quick steps keep the measurements fresh while the set value read is left behind: records
// keep the measurements and leave out the set value while it is older than their interval.
TEST_F(SilentLoad, WhileStepsWaitRecordsKeepTheMeasurementsAndLeaveAnOldSetValueOut) {
    load.input[5] = 125;
    load.input[6] = 250;
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    window.记录数据选择框->click();
    ASSERT_EQ(line.LogTimer().Period(), 1000);
    for (int i = 0; i < 10; ++i) window.按钮6->click();
    ASSERT_TRUE(RunUntil([&] { return !console.CommandsWaiting(); }, 60'000));
    const QStringList columns = LogColumns();
    ASSERT_GE(columns.size(), 12);
    int setValueLeftOut = 0;
    for (const QString& c : columns) {
        EXPECT_TRUE(c.endsWith(QStringLiteral(",12.5,2.50"))) << c.toStdString();
        setValueLeftOut += c.startsWith(QStringLiteral(", ,"));
    }
    EXPECT_GT(setValueLeftOut, 0);
    EXPECT_LT(setValueLeftOut, columns.size());
}

}  // namespace
}  // namespace pelmora::seam
