// serve against the virtual load, with clients nobody here wrote (PyVISA with its pure
// Python backend, lxi) and with many clients at once.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <QJsonDocument>
#include <QJsonObject>

#include "ServeFixture.h"
#include "support/NobodyCanRun.h"
#include "master/Decimal.h"

namespace pelmora::ctl::test {
namespace {

class ServeTest : public ServeFixture {
  protected:
    // The voltage of the load's first reply to a read of the input registers, as serve
    // answers it.
    std::string FirstVoltageSent() const {
        std::vector<e2e::TraceFrame> replies;
        // The load writes its trace from another process, so the file is read again until a reply
        // shows up. After the deadline the text returned matches no voltage, and the caller's
        // comparison fails instead of an empty vector being indexed.
        loadsim::test::WaitUntil(
            [&] {
                replies = e2e::ReadReplies(e2e::ReadTrace(QString::fromStdString(Path("trace.log"))), 4);
                return !replies.empty();
            },
            milliseconds(5000));
        if (replies.empty()) return "no reply";
        const auto& b = replies.front().bytes;
        // The data starts at byte 3, after address, function and byte count. Ten bytes further on
        // is the sixth register, high byte first, in tenths of a volt: 0x00 0x7B is 123, which
        // becomes 12.3.
        return DecimalText(static_cast<std::uint32_t>(b[3 + 10] << 8 | b[3 + 11]), 1);
    }
};

TEST_F(ServeTest, APyVisaSessionMeasuresSetsAndReadsErrors) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    // The session script gets the port as its argument and prints what it saw as one JSON object,
    // which the checks below take apart.
    ChildProcess python({"/usr/bin/python3", PELMORA_PYVISA_SESSION, std::to_string(port)}, {});
    ASSERT_EQ(python.waitExit(milliseconds(30000)), 0) << python.err();
    const QJsonObject got = QJsonDocument::fromJson(QByteArray::fromStdString(python.out())).object();
    EXPECT_TRUE(got["idn"].toString().startsWith("Pelmora,DC load 60V 50A,unit 1,")) << python.out();
    // Compared with what the load sent according to its trace, so the test needs no fixed voltage.
    EXPECT_EQ(got["voltage"].toString().toStdString(), FirstVoltageSent());
    EXPECT_EQ(got["set"].toString(), "2.50");
    EXPECT_EQ(got["input"].toString(), "1");
    EXPECT_EQ(got["error"].toString(), "-113,\"Undefined header\"");
    EXPECT_EQ(got["no_error"].toString(), "0,\"No error\"");
    const auto writes = e2e::Writes(e2e::ReadTrace(QString::fromStdString(Path("trace.log"))));
    // The set current of 2.50 A goes out as 250 to register 4, then the input goes on and off
    // through register 2. The trace is read before serve is stopped, so the off is not the one
    // serve sends on its way out.
    ASSERT_EQ(writes.size(), 3U);
    EXPECT_EQ(writes[0], e2e::WriteFrame(1, 4, 250));
    EXPECT_EQ(writes[1], e2e::WriteFrame(1, 2, 1));
    EXPECT_EQ(writes[2], e2e::WriteFrame(1, 2, 0));
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

TEST_F(ServeTest, LxiTalksToItOverTheRawSocket) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    const auto lxi = [this](const std::string& command) {
        const auto run = loadsim::test::RunProgram(
            {"/usr/bin/lxi", "scpi", "--address", "127.0.0.1", "--port", std::to_string(port),
             "--raw", "--timeout", "5", command},
            milliseconds(15000));
        EXPECT_EQ(run.status, 0) << command << ": " << run.output;
        return run.output;
    };
    EXPECT_EQ(lxi("*IDN?").rfind("Pelmora,DC load 60V 50A,unit 1,", 0), 0U);
    const std::string measured = lxi("MEAS:VOLT?");
    EXPECT_EQ(measured, FirstVoltageSent() + "\n");
    lxi("CURR 2.5");
    lxi("INP ON");
    EXPECT_EQ(lxi("CURR?;INP?"), "2.50;1\n");
    // The queue is the instrument's: a one-shot client reads the error of the one before.
    lxi("CURR 1.255");
    EXPECT_EQ(lxi("SYST:ERR?"), "-222,\"Data out of range;the load takes 0 to 50.00 A in steps of 0.01 A\"\n");
    EXPECT_EQ(lxi("MEASURE:VOLTS?;:SYST:ERR?"), "-113,\"Undefined header\"\n");
    serve->collect(milliseconds(100));
    EXPECT_NE(serve->err().find("pelmora-ctl: 127.0.0.1:"), std::string::npos) << serve->err();
    EXPECT_NE(serve->err().find(": -222,\"Data out of range;"), std::string::npos)
        << "the error's client is not named: " << serve->err();
    // The replies came from the load's read-backs, so the trace holds the writes already.
    EXPECT_EQ(LastWritten(4), 250);
    EXPECT_EQ(LastWritten(2), 1);
    EXPECT_EQ(StopServe(), 0) << serve->err();
    EXPECT_EQ(LastWritten(2), 0) << "the input switched on through serve was left on";
}

// Each client sets and reads back values of its own, its own status registers, and the
// load's voltage: any reply lost, late or sent to the wrong client shows as a wrong one.
TEST_F(ServeTest, EightClientsAtOnceEachGetTheirOwnRightReplies) {
    constexpr int kClients = 8;
    constexpr int kLines = 200;
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // One more than the eight: serve may not yet have seen the voltage's client go when they
    // connect, and would turn the last of them away.
    ASSERT_NO_FATAL_FAILURE(StartServe({"--max-clients", std::to_string(kClients + 1)}));
    const std::string voltage = *Connect()->Query("MEAS:VOLT?");
    std::vector<int> wrong(kClients, 0);
    std::vector<std::string> firstWrong(kClients);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            ScpiClient client(port);
            for (int i = 0; i < kLines; ++i) {
                std::string line;
                std::string expected;
                if (i % 10 == 0) {
                    const std::string value = DecimalText(static_cast<std::uint32_t>(100 * c + i / 10 + 1), 2);
                    line = "CURR " + value + ";CURR?";
                    expected = value;
                } else if (i % 10 == 5) {
                    line = "MEAS:VOLT?";
                    expected = voltage;
                } else if (i % 10 == 7) {
                    line = "BAD" + std::to_string(c) + ";SYST:ERR?;:SYST:ERR?";
                    expected = "-113,\"Undefined header\";0,\"No error\"";
                } else {
                    const std::string mask = std::to_string((c * 31 + i) % 256);
                    line = "*ESE " + mask + ";*ESE?;*OPC?";
                    expected = mask + ";1";
                }
                const auto reply = client.Query(line);
                if (reply != expected) {
                    if (wrong[c]++ == 0) firstWrong[c] = line + " -> " + reply.value_or("(none)");
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int c = 0; c < kClients; ++c) EXPECT_EQ(wrong[c], 0) << "client " << c << ": " << firstWrong[c];
    int currentWrites = 0;
    for (const auto& w : e2e::Writes(e2e::ReadTrace(QString::fromStdString(Path("trace.log"))))) {
        currentWrites += w[3] == 4;
    }
    EXPECT_EQ(currentWrites, kClients * kLines / 10);
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// Among the lines queued, an off goes first. The long lines are 50 queries of a set value
// each, about a second on the line.
TEST_F(ServeTest, AnOffGoesAheadOfTheOtherClientsWaitingLines) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    std::string longLine = "CURR?";
    for (int i = 1; i < 50; ++i) longLine += ";CURR?";
    const auto first = Connect();
    const auto other = Connect();
    const auto offClient = Connect();
    ASSERT_TRUE(first->Send(longLine + "\n"));
    ASSERT_TRUE(loadsim::test::WaitUntil([&] { return !Requests().empty(); }, milliseconds(5000)));
    ASSERT_TRUE(other->Send(longLine + "\n"));
    ASSERT_TRUE(offClient->Send("INP OFF;*OPC?\n"));
    EXPECT_EQ(offClient->ReadLine(milliseconds(10000)), "1");
    EXPECT_FALSE(other->ReadLine(milliseconds(0))) << "the off waited behind another client's line";
    EXPECT_TRUE(first->ReadLine(milliseconds(10000)));
    EXPECT_TRUE(other->ReadLine(milliseconds(10000)));
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

TEST_F(ServeTest, AnInputSwitchedOnThroughServeGoesOffWithItAndConfirmed) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    EXPECT_EQ(Connect()->Query("INP ON;INP?"), "1");
    EXPECT_EQ(StopServe(), 0) << serve->err();
    EXPECT_EQ(LastWritten(2), 0);
    const auto requests = Requests();
    ASSERT_FALSE(requests.empty());
    // The last request must be a read of register 2 alone: the off is checked against the load
    // itself, and nothing follows it.
    EXPECT_EQ(requests.back().bytes, ReadHoldingRequest(2, 1)) << "the off was not read back";
    EXPECT_NE(serve->err().find("off, confirmed"), std::string::npos) << serve->err();
}

// A server killed outright cannot switch off what a client switched on: the off guard,
// armed while that input is on, does it for the server.
TEST_F(ServeTest, AKilledServerLeavesTheInputItSwitchedOnOff) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    const auto client = Connect();
    EXPECT_EQ(client->Query("INP ON;INP?"), "1");
    // A later line is carried out only after the server has looked at its tasks again.
    EXPECT_EQ(client->Query("*OPC?"), "1");

    serve->signal(SIGKILL);
    const auto killedAt = std::chrono::steady_clock::now();
    // The state is asked for by separate runs of the program, as the killed server can no longer
    // answer.
    EXPECT_TRUE(loadsim::test::WaitUntil(
        [&] { return Ctl({"read", "--json"}).out.find("\"input\":\"off\"") != std::string::npos; },
        milliseconds(2000)));
    // Counted from the signal, so this limit also covers the time the polling commands take to
    // run.
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, milliseconds(2500));
    EXPECT_EQ(LastWritten(2), 0);
}

TEST_F(ServeTest, AnInputOnBeforeServeIsLeftAsItWas) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on"}));
    ASSERT_NO_FATAL_FAILURE(StartServe());
    EXPECT_EQ(Connect()->Query("INP?"), "1");
    // The other tests stop serve with SIGTERM; an interrupt must end it just as orderly, with
    // status 0.
    serve->signal(SIGINT);
    EXPECT_EQ(serve->waitExit(milliseconds(15000)), 0) << serve->err();
    // No value at all, not even a 1: serve never wrote the input register, so it neither repeated
    // the on nor sent an off.
    EXPECT_FALSE(LastWritten(2));
}

TEST_F(ServeTest, AValueFinerThanTheStepIsRefusedAndNothingSent) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    const auto client = Connect();
    EXPECT_EQ(client->Query("CURR 2.505;VOLT 60.1;SYST:ERR?;*ESR?"),
              "-222,\"Data out of range;the load takes 0 to 50.00 A in steps of 0.01 A\";16");
    EXPECT_EQ(client->Query("*TST?"), "0");
    // The start's read, which says which load a reconnection takes back, and the self-test's.
    std::vector<e2e::TraceFrame> requests;
    loadsim::test::WaitUntil([&] { return (requests = Requests()).size() >= 2; },
                             milliseconds(5000));
    ASSERT_EQ(requests.size(), 2U) << "a refused value was sent";
    for (const auto& request : requests) EXPECT_EQ(request.bytes, ReadHoldingRequest(0, 12));
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

TEST_F(ServeTest, ASilentLoadIsADeviceErrorAndServeGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    const auto client = Connect();
    load->process().signal(SIGUSR1);  // the load falls silent
    // The signal takes effect at some later moment, so the self-test is repeated until it reports
    // the failure.
    ASSERT_TRUE(loadsim::test::WaitUntil([&] { return client->Query("*TST?") == "1"; }, milliseconds(10000)));
    const auto error = client->Query("SYST:ERR?");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("-300,\"Device-specific error;", 0), 0U) << *error;
    EXPECT_NE(error->find("did not answer"), std::string::npos) << *error;
    // The same signal a second time makes the load answer again.
    load->process().signal(SIGUSR1);
    EXPECT_TRUE(loadsim::test::WaitUntil([&] { return client->Query("*TST?") == "0"; }, milliseconds(10000)));
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// The load re-plugged comes back under another device name behind the same port link.
TEST_F(ServeTest, ALostDeviceIsADeviceErrorUntilItComesBack) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    const auto client = Connect();
    EXPECT_EQ(client->Query("*TST?"), "0");
    StopLoad();
    EXPECT_EQ(client->Query("*TST?"), "1");
    const auto error = client->Query("SYST:ERR?");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("-300,\"Device-specific error;", 0), 0U) << *error;
    // What serve does about it, not what a program that ends would advise.
    EXPECT_NE(error->find("serve reopens it once a second"), std::string::npos) << *error;
    EXPECT_EQ(error->find("start again"), std::string::npos) << *error;
    // Requests meanwhile fail at once, and serve answers what needs no load.
    const std::string down = client->Query("MEAS:VOLT?;:SYST:ERR?").value_or("");
    EXPECT_NE(down.find("link lost"), std::string::npos) << down;
    EXPECT_EQ(client->Query("*IDN?").value_or("").rfind("Pelmora,", 0), 0U);
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // Taken up again by the once-a-second attempts, not by a request.
    serve->collect(milliseconds(0));
    EXPECT_TRUE(loadsim::test::WaitUntil(
        [&] {
            serve->collect(milliseconds(50));
            return serve->err().find("link back") != std::string::npos;
        },
        milliseconds(10000)))
        << serve->err();
    EXPECT_EQ(client->Query("*TST?"), "0");
    EXPECT_EQ(StopServe(), 0) << serve->err();
    EXPECT_NE(serve->err().find("link lost; reopening it once a second"), std::string::npos)
        << serve->err();
}

// As root the line's lock and TIOCEXCL never bite; as nobody they do.
TEST_F(ServeTest, AsAnUnprivilegedUserItServesAndHoldsTheLineAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run serve as another user";
    if (const auto why = pelmora::test::NobodyCannotRun(PELMORA_CTL)) GTEST_SKIP() << *why;
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const auto asNobody = [this] {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", PELMORA_CTL, "serve", "--device", device(),
                                     "--listen", "127.0.0.1:0"},
            loadsim::test::EnvChanges{});
    };
    auto refused = asNobody();
    EXPECT_EQ(refused->waitExit(milliseconds(10000)), 3);
    EXPECT_NE(refused->err().find("permission denied: " + device()), std::string::npos) << refused->err();
    ASSERT_EQ(::chmod(device().c_str(), 0666), 0);
    serve = asNobody();
    const auto line = serve->line(milliseconds(5000));
    ASSERT_TRUE(line) << serve->err();
    port = static_cast<std::uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
    const auto measured = Connect()->Query("INP ON;MEAS:VOLT?");
    EXPECT_EQ(measured, FirstVoltageSent());
    auto second = asNobody();
    EXPECT_EQ(second->waitExit(milliseconds(10000)), 3);
    EXPECT_NE(second->err().find("held by another program"), std::string::npos) << second->err();
    EXPECT_EQ(StopServe(), 0) << serve->err();
    EXPECT_EQ(LastWritten(2), 0);
}

TEST_F(ServeTest, AnAddressInUseOrMalformedIsAUsageError) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    // The running serve already listens on this port, so a second one cannot.
    const CtlRun taken = Ctl({"serve", "--listen", "127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(taken.status, 2);
    EXPECT_NE(taken.err.find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos) << taken.err;
    // A host name stands where the other tests give a numeric address.
    const CtlRun malformed = Ctl({"serve", "--listen", "localhost:5025"});
    EXPECT_EQ(malformed.status, 2);
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

TEST_F(ServeTest, BeyondTheLoopbackOnlyWhenAskedAndWithAWarning) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // StartServe() cannot be used here, as it insists on the loopback address in the first line.
    auto wide = StartCtl({"serve", "--listen", "0.0.0.0:0"});
    const auto line = wide->line(milliseconds(5000));
    ASSERT_TRUE(line) << wide->err();
    EXPECT_TRUE(line->starts_with("listening on 0.0.0.0:")) << *line;
    // The warning comes on another stream than the line just read, so it gets a moment to arrive.
    wide->collect(milliseconds(200));
    EXPECT_NE(wide->err().find("no authentication"), std::string::npos) << wide->err();
    wide->signal(SIGTERM);
    // This server has to be gone before the next one takes over the same load.
    EXPECT_EQ(wide->waitExit(milliseconds(10000)), 0);
    ASSERT_NO_FATAL_FAILURE(StartServe());
    // Given the same time as the wide one, so that a warning would have been seen if there were
    // one.
    serve->collect(milliseconds(200));
    EXPECT_EQ(serve->err().find("no authentication"), std::string::npos) << serve->err();
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

}  // namespace
}  // namespace pelmora::ctl::test
