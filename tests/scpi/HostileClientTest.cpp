// Clients that misbehave, each on its own: serve outlives every one of them and still
// answers a well-behaved client afterwards, and the misbehaving one changes nothing it did
// not ask for.
#include <sys/socket.h>

#include <random>
#include <thread>

#include "ServeFixture.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::WaitUntil;

struct HostileCase {
    const char* name;
    std::vector<std::string> serveArgs;
    // Misbehaves; the fixture's clients are there for it to hold open meanwhile.
    void (*act)(class HostileClientTest& test);
};

// gtest names the case by its name, not its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileClientTest : public ServeFixture, public ::testing::WithParamInterface<HostileCase> {
  public:
    std::vector<std::unique_ptr<ScpiClient>> held;
    using ServeFixture::Connect;
    using ServeFixture::LastWritten;
    // Whether serve said so on stderr by the deadline.
    bool ServeSaid(const std::string& words) {
        return WaitUntil(
            [&] {
                serve->collect(milliseconds(10));
                return serve->err().find(words) != std::string::npos;
            },
            milliseconds(5000));
    }
    std::string ServeErr() const { return serve->err(); }
};

void OverlongLine(HostileClientTest& t) {
    const auto client = t.Connect();
    ASSERT_TRUE(client->Send(std::string(5000, 'A') + ";CURR 7\n"));
    EXPECT_EQ(client->Query("SYST:ERR?"), "-363,\"Input buffer overrun;a line is at most 4096 bytes\"");
    EXPECT_EQ(client->Query("*IDN?").value_or("").rfind("Pelmora,", 0), 0U);
    EXPECT_FALSE(t.LastWritten(4)) << "a part of the overlong line was carried out";
}

void BinaryGarbage(HostileClientTest& t) {
    const auto client = t.Connect();
    std::mt19937 random(27);
    std::string garbage(256 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
    ASSERT_TRUE(client->Send(garbage + "\n*CLS\n*OPC?\n"));
    // Whatever the garbage asked, the *OPC? comes after it, in order.
    bool answered = false;
    while (const auto line = client->ReadLine(std::chrono::milliseconds(20000))) {
        if (*line == "1") {
            answered = true;
            break;
        }
    }
    EXPECT_TRUE(answered);
}

void SilentClient(HostileClientTest& t) {
    t.held.push_back(t.Connect());
    t.held.push_back(t.Connect());
    ASSERT_TRUE(t.held.back()->Send("*IDN"));  // a line never finished
}

void NeverReads(HostileClientTest& t) {
    const auto client = t.Connect();
    const int small = 4096;
    setsockopt(client->descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string queries;
    for (int i = 0; i < 100; ++i) queries += "*IDN?;*IDN?;*IDN?;*IDN?\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool dropped = false;
    while (!dropped && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::send(client->descriptor(), queries.data(), queries.size(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) dropped = true;
        if (n < 0 && !dropped) std::this_thread::yield();
    }
    EXPECT_TRUE(dropped) << "a client that never reads was kept";
    EXPECT_TRUE(t.ServeSaid("dropped: it does not read its replies")) << t.ServeErr();
}

void TooManyClients(HostileClientTest& t) {
    t.held.push_back(t.Connect());
    t.held.push_back(t.Connect());
    EXPECT_EQ(t.held[0]->Query("*OPC?"), "1");
    EXPECT_EQ(t.held[1]->Query("*OPC?"), "1");
    const auto third = t.Connect();
    EXPECT_TRUE(third->ClosedByServer(std::chrono::milliseconds(3000))) << "a third client was taken";
    EXPECT_EQ(t.held[0]->Query("*OPC?"), "1");
    t.held.pop_back();  // one leaves: the next is taken again, once serve has seen it go
    EXPECT_TRUE(WaitUntil([&] { return t.Connect()->Query("*OPC?") == "1"; }, milliseconds(5000)));
    t.held.pop_back();
    // Both gone before the well-behaved client comes: with the one just served that leaves
    // at most one place that serve may not have seen freed yet.
    EXPECT_TRUE(WaitUntil([&] { return t.Connect()->Query("*OPC?") == "1"; }, milliseconds(5000)));
}

void LeavesMidRequest(HostileClientTest& t) {
    {
        // The second line is in before the first has finished on the line; the client's
        // close comes while the first is still being carried out. Both were sent: both are
        // carried out.
        const auto client = t.Connect();
        ASSERT_TRUE(client->Send("CURR 3.21\nCURR 3.22\n"));
    }
    {
        const auto client = t.Connect();
        ASSERT_TRUE(client->Send("CURR 4"));  // never ended by its LF
        client->Abort();
    }
    const auto well = t.Connect();
    EXPECT_TRUE(WaitUntil([&] { return t.LastWritten(4) == 322; }, milliseconds(5000)));
    EXPECT_EQ(well->Query("CURR?;INP?"), "3.22;0") << "a line was lost, or an unfinished one carried out";
    EXPECT_FALSE(t.LastWritten(2));
}

TEST_P(HostileClientTest, ServeOutlivesItAndAnswersAWellBehavedClient) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe(GetParam().serveArgs));
    ASSERT_NO_FATAL_FAILURE(GetParam().act(*this));
    const auto well = Connect();
    EXPECT_EQ(well->Query("*IDN?").value_or("").rfind("Pelmora,DC load 60V 50A,unit 1,", 0), 0U);
    EXPECT_EQ(well->Query("SYST:ERR?"), "0,\"No error\"");
    EXPECT_FALSE(serve->waitExit(milliseconds(0))) << serve->err();
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

const HostileCase kHostileCases[] = {
    {"OverlongLine", {}, OverlongLine},
    {"BinaryGarbage", {}, BinaryGarbage},
    {"SilentClient", {}, SilentClient},
    {"NeverReads", {}, NeverReads},
    {"MoreThanMaxClients", {"--max-clients", "2"}, TooManyClients},
    {"LeavesMidRequest", {}, LeavesMidRequest},
};

INSTANTIATE_TEST_SUITE_P(Clients, HostileClientTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora::ctl::test
