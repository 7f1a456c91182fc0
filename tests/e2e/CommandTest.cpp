// The operator's commands reaching the virtual load over the real link: modes, a step, load
// switching, and a step after the load was changed while the console was away. The sequences
// behind them are tested against a scripted load in tests/control.
#include <QComboBox>
#include <optional>
#include <utility>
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

class CommandTest : public ConsoleFixture {};

// How long the line was quiet before a write went out and after it, as the load saw its
// requests arrive: the first wait and the write's own second wait.
struct QuietAround {
    double beforeMs = 0;
    double afterMs = 0;
};

std::optional<QuietAround> QuietAroundWrite(const std::vector<TraceFrame>& trace,
                                            const std::vector<std::uint8_t>& write) {
    const auto requests = Requests(trace);
    for (std::size_t i = 1; i + 1 < requests.size(); ++i) {
        if (requests[i].bytes != write) continue;
        return QuietAround{requests[i].timeMs - requests[i - 1].timeMs,
                           requests[i + 1].timeMs - requests[i].timeMs};
    }
    return std::nullopt;
}

// What the load's timing of the frames may lag or lead the console's sending by.
constexpr double kTraceJitterMs = 50;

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
    Click(window->按钮6);
    const auto writes = Writes(Trace());
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes.front(),
              (std::vector<std::uint8_t>{0x01, 0x06, 0x00, 0x04, 0x04, 0x4C, 0xCB, 0x3E}));
    EXPECT_EQ(io->时钟2.Period(), 600);
    EXPECT_TRUE(WaitFor([&] { return window->设定值->text() == "11.00A"; }, 4000));
    const auto quiet = QuietAroundWrite(Trace(), writes.front());
    ASSERT_TRUE(quiet) << "polling resumed after the step";
    EXPECT_GE(quiet->beforeMs, 600 - kTraceJitterMs);
    EXPECT_GE(quiet->afterMs, 600 - kTraceJitterMs);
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
    Click(window->按钮2);
    EXPECT_TRUE(
        WaitFor([&] { return window->ONOFF->text() == "ON" && window->ONOFF->isEnabled(); }, 4000));
    Click(window->按钮3);
    EXPECT_TRUE(WaitFor(
        [&] { return window->ONOFF->text() == "OFF" && !window->ONOFF->isEnabled(); }, 4000));
    EXPECT_EQ(Writes(Trace()),
              (std::vector<std::vector<std::uint8_t>>{Bytes(FrameLoadOn), Bytes(FrameLoadOff)}));
    const auto requests = Requests(Trace());
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().bytes[1] == 0x03 || requests.back().bytes[1] == 0x04)
        << "polling resumed";
    // Load on has the shorter second wait.
    for (const auto& [frame, secondWaitMs] :
         {std::pair{Bytes(FrameLoadOn), 500.0}, std::pair{Bytes(FrameLoadOff), 600.0}}) {
        const auto quiet = QuietAroundWrite(Trace(), frame);
        ASSERT_TRUE(quiet);
        EXPECT_GE(quiet->beforeMs, 600 - kTraceJitterMs);
        EXPECT_GE(quiet->afterMs, secondWaitMs - kTraceJitterMs);
    }
}

}  // namespace
}  // namespace pelmora::e2e
