// The program on its pseudo-terminal against a real master: what the line carries, in real
// time, with and without faults.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ChildProcess.h"
#include "LineMaster.h"
#include "TraceFile.h"

namespace pelmora::loadsim::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const milliseconds kDeadline{5000};
const Bytes kReadInputs = WithCrc({0x01, 0x04, 0x00, 0x00, 0x00, 0x0C});

// "<ms with three decimals> rx|tx <two upper-case hex digits>..."
bool IsTraceLine(const std::string& line) {
    std::istringstream words(line);
    std::string time;
    std::string direction;
    words >> time >> direction;
    const auto point = time.find('.');
    // The point and three decimals make 4 characters: in "12.345" the size is 6 and the point at
    // 2.
    if (point == std::string::npos || point == 0 || time.size() - point != 4 ||
        time.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    if (direction != "rx" && direction != "tx") return false;
    int bytes = 0;
    for (std::string b; words >> b; ++bytes) {
        if (b.size() != 2 || b.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
            return false;
        }
    }
    // At least one byte was read, so the line is not empty and back() is valid.
    return bytes > 0 && line.back() != ' ';
}

// Every byte brings its own leading space, so the result can follow "rx" or "tx" directly.
std::string Hex(const Bytes& bytes) {
    std::ostringstream out;
    for (std::uint8_t b : bytes) {
        // A space, two digits and the terminating null.
        char two[4];
        std::snprintf(two, sizeof two, " %02X", b);
        out << two;
    }
    return out.str();
}

TEST(Line, TenAmperesFromTheBatteryInRealTime) {
    TempDir home;
    const fs::path trace = home.path() / "trace.log";
    LoadProcess load(
        home, {"--noise", "0", "--input", "on", "--set", "4=1000", "--trace", trace.string()});
    ASSERT_TRUE(load.started()) << load.process().err();
    LineMaster master(load.link());

    const Bytes first = master.readBlock(0x04);
    const auto firstAt = Clock::now();
    ASSERT_FALSE(first.empty());
    // The current reads in steps of 10 mA: 1000 is the 10 A set through register 4.
    EXPECT_EQ(RegisterOf(first, 6), 1000);
    // 12.7 − 10 × 0.05 = 12.2 V, read in tenths of a volt.
    EXPECT_EQ(RegisterOf(first, 5), 122) << "12.7 V less 10 A through 50 mOhm";
    EXPECT_EQ(RegisterOf(first, 2), 1);

    Bytes later;
    // Register 9 counts mAh. 10 A gives 10000 / 3600 = 2.78 a second, so 8 more take about three
    // seconds, long enough that a rounding of one count matters little.
    ASSERT_TRUE(WaitUntil(
        [&] {
            later = master.readBlock(0x04);
            return !later.empty() && RegisterOf(later, 9) >= RegisterOf(first, 9) + 8;
        },
        milliseconds(10000)));
    // Both times are taken just after a read returns, so the time a read itself takes largely
    // cancels out.
    const double seconds = std::chrono::duration<double>(Clock::now() - firstAt).count();
    const double perSecond = (RegisterOf(later, 9) - RegisterOf(first, 9)) / seconds;
    // Roughly 20 percent either side of 2.78.
    EXPECT_GT(perSecond, 2.2);
    EXPECT_LT(perSecond, 3.4);

    const auto lines = TraceLines(trace);
    // The two reads that must have happened give at least two received and two sent lines.
    ASSERT_GE(lines.size(), 4U);
    for (const std::string& line : lines) EXPECT_TRUE(IsTraceLine(line)) << line;
    // Cutting at the first space drops the time, which differs from run to run.
    EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " rx" + Hex(kReadInputs));
    EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " tx" + Hex(first));
}

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const Bytes& reply, milliseconds took)> check;
};

// The load at rest with no noise: every read of its inputs gets this reply.
const Bytes kRestingInputs = [] {
    Bytes reply{0x01, 0x04, 24};
    for (std::uint8_t value : {0, 1, 0, 25, 25, 127, 0, 0, 0, 0, 0, 0}) {
        reply.insert(reply.end(), {0, value});
    }
    return WithCrc(reply);
}();

// Counts only over the shared length, so the size has to be checked separately.
std::size_t DifferingBytes(const Bytes& a, const Bytes& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

TEST(Line, FaultsShowOnTheLine) {
    const FaultCase cases[] = {
        {"none", {}, [](const Bytes& r, milliseconds) { EXPECT_EQ(r, kRestingInputs); }},
        {"corrupt",
         {"--corrupt", "1"},
         [](const Bytes& r, milliseconds) {
             ASSERT_EQ(r.size(), 29U);
             EXPECT_EQ(DifferingBytes(r, kRestingInputs), 1U);
             EXPECT_FALSE(EndsWithCrc(r));
         }},
        {"wrong unit",
         {"--wrong-unit", "1"},
         [](const Bytes& r, milliseconds) {
             ASSERT_EQ(r.size(), 29U);
             EXPECT_TRUE(EndsWithCrc(r));
             EXPECT_NE(r[0], 0x01);
             EXPECT_EQ(Bytes(r.begin() + 1, r.end() - 2),
                       Bytes(kRestingInputs.begin() + 1, kRestingInputs.end() - 2));
         }},
        {"exception",
         {"--exception", "1"},
         [](const Bytes& r, milliseconds) {
             // An exception reply carries the function with its top bit set, 0x04 + 0x80 = 0x84,
             // then the code. Its 5 bytes stay below the expected 29, so the exchange runs to its
             // timeout.
             EXPECT_EQ(r, WithCrc({0x01, 0x84, 0x04}));
         }},
        {"drop", {"--drop", "1"}, [](const Bytes& r, milliseconds) { EXPECT_TRUE(r.empty()); }},
        {"stray",
         {"--stray", "1"},
         [](const Bytes& r, milliseconds) {
             ASSERT_GT(r.size(), 29U);
             EXPECT_EQ(Bytes(r.begin(), r.begin() + 29), kRestingInputs);
         }},
        {"stray byte",
         {"--stray-byte", "1"},
         [](const Bytes& r, milliseconds) {
             // The first 29 bytes already meet the expected count; the last one is picked up
             // during the quiet wait that follows.
             ASSERT_EQ(r.size(), 30U);
             EXPECT_EQ(r.front(), 0x00);
             EXPECT_EQ(Bytes(r.begin() + 1, r.end()), kRestingInputs);
         }},
        {"stray byte of another value",
         {"--stray-byte", "1", "--stray-value", "255", "--stray-pause", "0"},
         [](const Bytes& r, milliseconds) {
             ASSERT_EQ(r.size(), 30U);
             EXPECT_EQ(r.front(), 0xFF);
             EXPECT_EQ(Bytes(r.begin() + 1, r.end()), kRestingInputs);
         }},
        {"delay",
         {"--delay", "300"},
         [](const Bytes& r, milliseconds took) {
             EXPECT_EQ(r.size(), 29U);
             // The 300 ms delay leaves room within the 800 ms limit for the 29 bytes, which take
             // about 30 ms at 9600 baud.
             EXPECT_GE(took.count(), 300);
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // Without this the readings could vary, and comparing whole replies with kRestingInputs
        // would fail.
        std::vector<std::string> args{"--noise", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        LoadProcess load(home, args);
        ASSERT_TRUE(load.started()) << load.process().err();
        LineMaster master(load.device());
        // The chance is 1, so each of the three reads must show the fault, and a faulty reply must
        // not disturb the next exchange.
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            const Bytes reply = master.exchange(kReadInputs, 29, milliseconds(800));
            c.check(reply, std::chrono::duration_cast<milliseconds>(Clock::now() - start));
        }
    }
}

// A battery test on the line in seconds: 0.05 Ah at 1 A lasts three simulated minutes.
TEST(Line, ASmallBatteryAtAHundredTimesTheSpeedEmptiesInSeconds) {
    TempDir home;
    // 0.05 Ah is 50 mAh, and 4=100 sets 1 A. At 27.8 mAh a second it is empty after about 1.8
    // seconds.
    LoadProcess load(home, {"--capacity", "0.05", "--speed", "100", "--noise", "0", "--input", "on",
                            "--set", "4=100"});
    ASSERT_TRUE(load.started()) << load.process().err();
    LineMaster master(load.device());
    const Bytes first = master.readBlock(0x04);
    const auto firstAt = Clock::now();
    ASSERT_FALSE(first.empty());
    Bytes reading;
    ASSERT_TRUE(WaitUntil(
        [&] {
            reading = master.readBlock(0x04);
            // Stops at 20 mAh, well before the battery is empty, so the rate is measured while the
            // current still flows.
            return !reading.empty() && RegisterOf(reading, 9) >= 20;
        },
        milliseconds(10000)));
    const double seconds = std::chrono::duration<double>(Clock::now() - firstAt).count();
    const double mahPerSecond = (RegisterOf(reading, 9) - RegisterOf(first, 9)) / seconds;
    // Wider limits than in the real-time test: the span lasts under a second, and the quiet wait
    // of 60 ms in each read alone is worth nearly 2 mAh.
    EXPECT_GT(mahPerSecond, 0.5 * 27.8) << "1 A is 0.278 mAh a second, a hundred times over";
    EXPECT_LT(mahPerSecond, 1.5 * 27.8);

    ASSERT_TRUE(WaitUntil(
        [&] {
            reading = master.readBlock(0x04);
            return !reading.empty() && RegisterOf(reading, 5) < 110;
        },
        milliseconds(10000)))
        << "the voltage falls below 11.0 V near the end";
    // The charge drawn ends near the 50 mAh capacity and must not pass it.
    EXPECT_GE(RegisterOf(reading, 9), 48);
    EXPECT_LE(RegisterOf(reading, 9), 50);
    // 48 mAh at 1 A is 2.88 minutes, so a count of whole minutes may still stand at 2.
    EXPECT_GE(RegisterOf(reading, 11), 2) << "running minutes at the same speed";
}

TEST(Line, VanishingClosesTheDeviceAndRemovesTheLink) {
    TempDir home;
    LoadProcess load(home, {"--vanish", "0.5"});
    ASSERT_TRUE(load.started()) << load.process().err();
    LineMaster reader(load.device());
    EXPECT_TRUE(reader.deviceGone(kDeadline));
    EXPECT_EQ(load.process().waitExit(kDeadline), 0);
    // Looks at the link itself, since one left behind would dangle now that the device is closed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(load.link())));
}

double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may hold spaces or parentheses itself, so the
    // fields are counted from the last ')'. Two characters on, the third field begins.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    // Skips fields 3 to 13; the next two are the user and system time in clock ticks.
    for (int i = 0; i < 11; ++i) fields >> skip;
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(Line, AMasterMayLeaveAndComeBackWithoutTheLoadSpinning) {
    TempDir home;
    LoadProcess load(home, {});
    ASSERT_TRUE(load.started()) << load.process().err();
    // The master closes the device at the end of each visit. The second visit shows that the load
    // went on serving after being left alone.
    for (int visit = 0; visit < 2; ++visit) {
        LineMaster master(load.link());
        EXPECT_FALSE(master.readBlock(0x03).empty()) << "visit " << visit;
    }
    // Measured with no master attached: a closed far end can make poll on a pseudo-terminal return
    // at once, again and again, and a loop that does not pause for it would use the processor
    // fully.
    const double before = CpuSeconds(load.process().id());
    const auto start = Clock::now();
    // Serves as a pause of one second; the result is not needed.
    WaitUntil([&] { return Clock::now() - start > milliseconds(1000); }, milliseconds(2000));
    EXPECT_LT(CpuSeconds(load.process().id()) - before, 0.3);
}

TEST(Line, AFloodOfRequestsIsAnsweredOnlyAsFarAsTheLineKeepsUp) {
    TempDir home;
    LoadProcess load(home, {});
    ASSERT_TRUE(load.started()) << load.process().err();
    LineMaster master(load.device());
    Bytes flood;
    // 100 requests of 8 bytes in a single write, far faster than the line could carry them.
    for (int i = 0; i < 100; ++i) flood.insert(flood.end(), kReadInputs.begin(), kReadInputs.end());
    const Bytes replies = master.exchange(flood, 29, milliseconds(2000));
    // Only whole replies may come. An empty result would pass this too, hence the lower limit that
    // follows.
    ASSERT_EQ(replies.size() % 29, 0U);
    EXPECT_GE(replies.size(), 29U);
    // At most 8 of the 100 requests are answered; the rest must not queue up as replies.
    EXPECT_LE(replies.size(), 8 * 29U);
    for (std::size_t at = 0; at < replies.size(); at += 29) {
        EXPECT_TRUE(EndsWithCrc(Bytes(replies.begin() + at, replies.begin() + at + 29)));
    }
    // readBlock accepts exactly 29 bytes, so a late reply to the flood arriving with this one
    // would fail it.
    EXPECT_FALSE(master.readBlock(0x04).empty()) << "still answering";
}

}  // namespace
}  // namespace pelmora::loadsim::test
