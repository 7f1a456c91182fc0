// Connecting, polling and the live display against the virtual load.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ConsoleFixture.h"
#include "control/LinkIndicator.h"
#include "link/GbkCodec.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"
#include "protocol/RegisterMap.h"

namespace pelmora::e2e {
namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<QString> ReadoutTexts(const MainWindow& w) {
    return {w.编辑框1->text(), w.编辑框2->text(), w.编辑框3->text(),
            w.编辑框4->text(), w.编辑框5->text(), w.编辑框6->text(),
            w.编辑框7->text(), w.编辑框8->text(), w.编辑框9->text()};
}

std::vector<QString> ReadoutTextsOf(const std::vector<std::uint8_t>& reply) {
    std::vector<QString> texts;
    const auto fields = ConsoleFixture::FieldsOf(reply);
    for (const RegisterDisplay& display : kMeasurementReadouts) {
        texts.push_back(FromGbk(RegisterText(fields, display)));
    }
    return texts;
}

using ConnectionTest = ConsoleFixture;

TEST_F(ConnectionTest, ConnectsAndPollsBothBlocksInTurn) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(window->外形框1->fillColour(), kColourConnected);
    EXPECT_EQ(window->按钮1->text(), QString("断开"));

    ASSERT_TRUE(WaitFor([&] { return Requests(Trace()).size() >= 5; }, 6000));
    const auto requests = Requests(Trace());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].bytes, Bytes(i % 2 == 0 ? FrameReadSettings : FrameReadMeasurements))
            << "request " << i;
    }
    // Loose bounds: a busy machine may delay a tick, but never make the poll run fast.
    const double meanGap = (requests.back().timeMs - requests.front().timeMs) /
                           static_cast<double>(requests.size() - 1);
    EXPECT_GT(meanGap, 550.0);
    EXPECT_LT(meanGap, 1000.0);
}

TEST_F(ConnectionTest, ReadoutsShowTheLoadsMeasurements) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The readouts must come to equal the newest measurement reply the load sent.
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto replies = ReadReplies(Trace(), 4);
            return !replies.empty() &&
                   ReadoutTexts(*window) == ReadoutTextsOf(replies.back().bytes);
        },
        5000));
    EXPECT_EQ(window->ONOFF->text(), QString("ON"));
    EXPECT_TRUE(window->ONOFF->isEnabled());
}

struct ModeCase {
    const char* option;
    QRadioButton* MainWindow::*radio;
    const char* caption;
    bool fineTenths;
    bool fineHundredths;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.option;
}

class ModeFollowsLoad : public ConsoleFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeFollowsLoad, RadioThenCaptionSetValueAndFineSteps) {
    const ModeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--mode", c.option}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    QRadioButton* radio = (*window).*(c.radio);
    ASSERT_TRUE(WaitFor([&] { return radio->isChecked(); }, 3000));
    ASSERT_TRUE(WaitFor([&] { return window->标签1->text() == QString(c.caption); }, 3000));
    EXPECT_EQ(window->按钮8->isEnabled(), c.fineTenths);
    EXPECT_EQ(window->按钮15->isEnabled(), c.fineTenths);
    EXPECT_EQ(window->按钮9->isEnabled(), c.fineHundredths);
    EXPECT_EQ(window->按钮14->isEnabled(), c.fineHundredths);

    const auto replies = ReadReplies(Trace(), 3);
    ASSERT_FALSE(replies.empty());
    for (const SetValueRow& row : kSetValueRows) {
        if (QString::fromUtf8(row.caption.data(), static_cast<qsizetype>(row.caption.size())) ==
            QString(c.caption)) {
            const auto fields = FieldsOf(replies.back().bytes);
            EXPECT_EQ(window->设定值->text(), FromGbk(RegisterText(fields, row.display)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, ModeFollowsLoad,
    ::testing::Values(ModeCase{"cc", &MainWindow::CC, "设定电流", true, true},
                      ModeCase{"cv", &MainWindow::CV, "设定电压", true, false},
                      ModeCase{"cw", &MainWindow::CW, "设定功率", true, true},
                      ModeCase{"cr", &MainWindow::CR, "设定阻值", false, false}),
    [](const auto& info) { return std::string(info.param.option); });

TEST_F(ConnectionTest, PortThatCannotBeOpenedShowsRedThenGrey) {
    Click(window->按钮1);  // no load: port 3 resolves to a device that does not exist
    EXPECT_EQ(window->外形框1->fillColour(), kColourOpenFailed);
    EXPECT_EQ(window->按钮1->text(), QString("断开"));
    Click(window->按钮1);
    EXPECT_EQ(window->外形框1->fillColour(), kColourDisconnected);
    EXPECT_EQ(window->按钮1->text(), QString("联机"));
}

TEST_F(ConnectionTest, PortHeldByAnotherProgramShowsRed) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const int held = ::open((PortsDir() + "/COM3").toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Click(window->按钮1);
    EXPECT_EQ(window->外形框1->fillColour(), kColourOpenFailed);
    EXPECT_EQ(window->按钮1->text(), QString("断开"));
    ::close(held);
}

TEST_F(ConnectionTest, VanishedLoadTurnsRedAndLeavesTheConsoleIdle) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--vanish", "2"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(
        WaitFor([&] { return window->外形框1->fillColour() == kColourOpenFailed; }, 4000));
    EXPECT_EQ(window->按钮1->text(), QString("断开"));

    const double before = CpuSeconds();
    WaitFor([] { return false; }, 2000);
    EXPECT_LT(CpuSeconds() - before, 0.3);
    Click(window->按钮1);
    EXPECT_EQ(window->外形框1->fillColour(), kColourDisconnected);
}

// Corrupted replies (any byte, data included), replies from another unit, exception replies
// and stray bytes must never put a value on screen that the load did not hold: every readout
// text seen must be the text of a register value the load sent.
TEST_F(ConnectionTest, FaultyLineNeverShowsAValueTheLoadDidNotHold) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on", "--noise", "1", "--corrupt", "0.4",
                                       "--stray", "0.1", "--wrong-unit", "0.1", "--exception",
                                       "0.1"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Enough measurement replies that every fault has had its turns, and enough good ones
    // shown to compare.
    constexpr std::size_t kReplies = 8;
    constexpr std::size_t kShown = 4;
    std::vector<std::vector<QString>> seen;
    const auto watch = [&] {
        const auto texts = ReadoutTexts(*window);
        if (seen.empty() || seen.back() != texts) seen.push_back(texts);
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            watch();
            return seen.size() > kShown && ReadReplies(Trace(), 4).size() >= kReplies;
        },
        40000))
        << seen.size() - 1 << " readings shown";
    WaitFor(
        [&] {
            watch();
            return false;
        },
        200);  // the last reply's way to the window
    // The trace holds what went on the wire, faults included: only the load's own intact
    // replies count as what it held.
    std::vector<std::vector<QString>> sent;
    for (const TraceFrame& reply : ReadReplies(Trace(), 4)) {
        if (reply.bytes[0] == 1 && EndsWithCrc(reply.bytes)) {
            sent.push_back(ReadoutTextsOf(reply.bytes));
        }
    }
    for (std::size_t i = 1; i < seen.size(); ++i) {  // the first is the window's initial state
        EXPECT_NE(std::find(sent.begin(), sent.end(), seen[i]), sent.end())
            << "shown readouts not sent by the load: " << seen[i][2].toStdString() << " "
            << seen[i][3].toStdString();
    }
}

}  // namespace
}  // namespace pelmora::e2e
