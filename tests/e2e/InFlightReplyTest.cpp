// A reply still on its way when a command goes out answers the request before it.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "ConsoleFixture.h"

namespace pelmora::e2e {
namespace {

using InFlightReplyTest = ConsoleFixture;

// The settings poll just before the first write was answered before that write went out.
bool SettingsReplyCameBeforeTheFirstWrite(const std::vector<TraceFrame>& trace) {
    const auto requests = Requests(trace);
    const auto write = std::find_if(requests.begin(), requests.end(),
                                    [](const TraceFrame& f) { return f.bytes[1] == 0x06; });
    const auto poll = std::find_if(std::make_reverse_iterator(write), requests.rend(),
                                   [](const TraceFrame& f) { return f.bytes[1] == 0x03; });
    if (write == requests.end() || poll == requests.rend()) return false;
    const auto replies = ReadReplies(trace, 0x03);
    return std::any_of(replies.begin(), replies.end(), [&](const TraceFrame& r) {
        return r.timeMs > poll->timeMs && r.timeMs < write->timeMs;
    });
}

// The load answers 300 ms late, so the reply to a settings poll arrives while the step that
// was clicked just after that poll waits before its write. Delivered after the write, it would
// put the set value back to 10.00 A and the second step would write 11.00 A again.
TEST_F(InFlightReplyTest, QuickStepsAddUpWhileASettingsReplyIsOnItsWay) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--mode", "cc", "--set", "4=1000", "--delay", "300"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitFor([&] { return window->设定值->text() == "10.00A"; }, 5000));
    // Click just after the load has taken a settings poll, while its reply is still to come.
    const auto settingsPollIsLast = [&] {
        const auto requests = Requests(Trace());
        return !requests.empty() && requests.back().bytes.size() > 1 &&
               requests.back().bytes[1] == 0x03;
    };
    ASSERT_TRUE(WaitFor([&] { return !settingsPollIsLast(); }, 3000));
    ASSERT_TRUE(WaitFor(settingsPollIsLast, 3000));
    Click(window->按钮6);
    // What came in meanwhile is handled between the two clicks, as between a user's.
    QCoreApplication::processEvents();
    Click(window->按钮6);
    EXPECT_EQ(Writes(Trace()), (std::vector<std::vector<std::uint8_t>>{WriteFrame(1, 4, 1100),
                                                                       WriteFrame(1, 4, 1200)}));
    EXPECT_TRUE(SettingsReplyCameBeforeTheFirstWrite(Trace()))
        << "no settings reply was on its way during the first step";
}

}  // namespace
}  // namespace pelmora::e2e
