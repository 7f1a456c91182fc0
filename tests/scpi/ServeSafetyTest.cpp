// serve carries out what a client sent, whatever the client does next, and an off waits for
// no other client's lines: the faults that meet a client's off (a close right after it,
// six busy clients, a device gone when serve is told to end).
#include <sys/socket.h>

#include <csignal>
#include <thread>

#include "ServeFixture.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::WaitUntil;

class ServeSafetyTest : public ServeFixture {
  protected:
    // The writes of the input register the load's trace holds.
    std::vector<std::uint16_t> InputWrites() const {
        std::vector<std::uint16_t> values;
        for (const auto& w : e2e::Writes(e2e::ReadTrace(QString::fromStdString(Path("trace.log"))))) {
            if (w[3] == 2) values.push_back(static_cast<std::uint16_t>(w[4] << 8 | w[5]));
        }
        return values;
    }

    bool ServeSaid(const std::string& words, milliseconds deadline) {
        return WaitUntil(
            [&] {
                serve->collect(milliseconds(10));
                return serve->err().find(words) != std::string::npos;
            },
            deadline);
    }
};

struct Leaving {
    const char* name;
    void (*leave)(ScpiClient& client);
};

const Leaving kLeavings[] = {
    {"Close", [](ScpiClient&) {}},
    {"HalfClose", [](ScpiClient& client) { ::shutdown(client.descriptor(), SHUT_WR); }},
    {"Reset", [](ScpiClient& client) { client.Abort(); }},
};

// The off and the switch-on before it, sent and left at once, 20 times each way.
TEST_F(ServeSafetyTest, AnOffSentJustBeforeTheClientLeavesIsCarriedOut) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    constexpr int kTimes = 20;
    for (const Leaving& leaving : kLeavings) {
        for (int i = 0; i < kTimes; ++i) {
            {
                ScpiClient client(port);
                ASSERT_TRUE(client.Send("INP ON\nINP OFF\n"));
                leaving.leave(client);
            }
            ASSERT_TRUE(WaitUntil([&] { return !InputWrites().empty() && InputWrites().back() == 0; },
                                  milliseconds(5000)))
                << leaving.name << " " << i << ": the input was left on";
            EXPECT_EQ(Connect()->Query("INP?"), "0") << leaving.name << " " << i;
        }
    }
    // A reset can only cut the lines the server had not yet received; the offs all went.
    const auto writes = InputWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 0), 3 * kTimes);
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// Its replies reach a client that closed only its sending side, even those that still wait
// in serve when its last line is done: it reads them only then, through a small buffer.
TEST_F(ServeSafetyTest, AHalfClosedClientGetsAllItsReplies) {
    constexpr int kQueries = 1400;
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    ScpiClient client(port, 2048);
    std::string lines = "CURR 1.5\nCURR?\n";
    for (int i = 0; i < kQueries; ++i) lines += "*IDN?\n";
    ASSERT_TRUE(client.Send(lines + "MEAS:VOLT?\n"));
    ::shutdown(client.descriptor(), SHUT_WR);
    ASSERT_TRUE(WaitUntil([&] { return Requests().size() == 4; }, milliseconds(5000)))
        << "the last line was not carried out";
    EXPECT_EQ(client.ReadLine(), "1.50");
    int identities = 0;
    while (identities < kQueries && client.ReadLine().value_or("").starts_with("Pelmora,")) ++identities;
    EXPECT_EQ(identities, kQueries);
    EXPECT_TRUE(client.ReadLine());
    EXPECT_TRUE(client.ClosedByServer(milliseconds(5000)));
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// A reset client's lines are dropped, except an off, and its slot is free again at once.
TEST_F(ServeSafetyTest, AResetClientKeepsOnlyItsOffAndFreesItsSlot) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe({"--max-clients", "2"}));
    const auto live = Connect();
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += "CURR?;VOLT?;POW?;RES?\n";
    for (int i = 0; i < 5; ++i) {
        // The probe of the round before may still hold its place until serve sees it go.
        std::unique_ptr<ScpiClient> client;
        ASSERT_TRUE(WaitUntil([&] { return (client = Connect())->Query("*OPC?") == "1"; }, milliseconds(3000)));
        ASSERT_TRUE(client->Send("INP ON;*OPC?\n" + lines + "INP OFF\n"));
        ASSERT_EQ(client->ReadLine(), "1");
        client->Abort();
        EXPECT_TRUE(WaitUntil([&] { return Connect()->Query("*OPC?") == "1"; }, milliseconds(3000)))
            << i << ": the slot was still held";
        EXPECT_EQ(live->Query("INP?"), "0") << i;
    }
    EXPECT_EQ(live->Query("*OPC?"), "1");
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// Six clients keep the line busy with lines of eight queries each; an off from a seventh
// waits only for the exchange on the wire, not for the rest of any line or round.
TEST_F(ServeSafetyTest, AnOffGoesAheadOfSixPipeliningClientsBetweenExchanges) {
    constexpr int kBusy = 6;
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    std::string lines;
    for (int i = 0; i < 20; ++i) lines += "CURR?;VOLT?;POW?;RES?;FUNC?;:INP?;*TST?;:MEAS:VOLT?\n";
    std::vector<std::unique_ptr<ScpiClient>> busy;
    for (int c = 0; c < kBusy; ++c) {
        busy.push_back(Connect());
        ASSERT_TRUE(busy.back()->Send(lines));
    }
    const auto offClient = Connect();
    ASSERT_EQ(offClient->Query("INP ON;*OPC?"), "1");
    const std::size_t before = Requests().size();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(offClient->Send("INP OFF;*OPC?\n"));
    EXPECT_EQ(offClient->ReadLine(milliseconds(10000)), "1");
    const auto took = std::chrono::steady_clock::now() - sent;
    std::vector<e2e::TraceFrame> requests;
    ASSERT_TRUE(WaitUntil(
        [&] {
            requests = Requests();
            return std::any_of(requests.begin() + static_cast<long>(before), requests.end(),
                               [](const e2e::TraceFrame& f) { return f.bytes == e2e::WriteFrame(1, 2, 0); });
        },
        milliseconds(5000)));
    const auto off = std::find_if(requests.begin() + static_cast<long>(before), requests.end(),
                                  [](const e2e::TraceFrame& f) { return f.bytes == e2e::WriteFrame(1, 2, 0); });
    // The trace may lag the wire by an exchange: the one on the wire, and one more at most.
    EXPECT_LE(off - (requests.begin() + static_cast<long>(before)), 2)
        << "other clients' exchanges went before the off";
    EXPECT_LT(took, milliseconds(200));
    RecordProperty("off_ms", static_cast<int>(std::chrono::duration_cast<milliseconds>(took).count()));
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// Told to end while the device is gone and a client's input is on: one stderr line when the
// wait begins, and the documented 10 s, not more; the off guard then switches the input off
// when the device returns.
TEST_F(ServeSafetyTest, StoppedWhileTheDeviceIsGoneItWaitsTheDocumentedTimeAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    EXPECT_EQ(Connect()->Query("INP ON;INP?"), "1");
    StopLoad();
    serve->signal(SIGTERM);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(ServeSaid("gone: switching off the input switched on through serve, for up to 10 s",
                          milliseconds(3000)))
        << serve->err();
    EXPECT_EQ(serve->waitExit(milliseconds(20000)), 8) << serve->err();
    const auto waited = std::chrono::steady_clock::now() - stopped;
    EXPECT_GE(waited, milliseconds(9500));
    EXPECT_LT(waited, milliseconds(13000));
    EXPECT_NE(serve->err().find("the load may still be drawing current"), std::string::npos) << serve->err();
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    EXPECT_TRUE(WaitUntil([&] { return LastWritten(2) == 0; }, milliseconds(5000)))
        << "the guard left the input on after the device came back";
}

// The same two faults, with the device back within the wait: the off is confirmed.
TEST_F(ServeSafetyTest, StoppedWhileTheDeviceIsGoneItSwitchesOffWhenItReturns) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    EXPECT_EQ(Connect()->Query("INP ON;INP?"), "1");
    StopLoad();
    serve->signal(SIGTERM);
    EXPECT_TRUE(ServeSaid("for up to 10 s", milliseconds(3000))) << serve->err();
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    EXPECT_EQ(serve->waitExit(milliseconds(15000)), 0) << serve->err();
    EXPECT_EQ(LastWritten(2), 0);
    EXPECT_NE(serve->err().find("off, confirmed"), std::string::npos) << serve->err();
}

}  // namespace
}  // namespace pelmora::ctl::test
