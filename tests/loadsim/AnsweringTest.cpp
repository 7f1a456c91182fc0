// When the load answers on its line: a silence that comes and goes while a master stays
// connected, and writes that are refused or left unanswered.
#include <gtest/gtest.h>

#include <csignal>

#include "ChildProcess.h"
#include "LineMaster.h"
#include "TraceFile.h"
#include "protocol/Frames.h"

namespace pelmora::loadsim::test {
namespace {

using Clock = std::chrono::steady_clock;
// An upper limit for polling, not an expected duration; the waits end as soon as their condition
// holds.
const milliseconds kDeadline{5000};
const Bytes kLoadOn(FrameLoadOn.begin(), FrameLoadOn.end());

// The steady clock counts from one system-wide origin on Linux, which lets a time taken here be
// compared with one the load process wrote to its trace.
double MonotonicMs(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

std::vector<std::string> Words(const std::vector<TraceNote>& notes) {
    std::vector<std::string> words;
    for (const TraceNote& n : notes) words.push_back(n.what);
    return words;
}

TEST(Answering, ASignalSilencesTheLoadAndASecondBringsItBack) {
    TempDir home;
    const auto trace = home.path() / "trace.log";
    LoadProcess load(home, {"--trace", trace.string()});
    ASSERT_TRUE(load.started()) << load.process().err();
    LineMaster master(load.device());
    // Proves that the load answers at first, so the empty reads below come from the signal and not
    // from a broken line.
    ASSERT_FALSE(master.readBlock(0x04).empty());

    load.process().signal(SIGUSR1);
    // The signal takes effect at some moment in the other process, so the first reads may still be
    // answered.
    ASSERT_TRUE(WaitUntil([&] { return master.readBlock(0x04).empty(); }, kDeadline));
    EXPECT_TRUE(master.exchange(kLoadOn, 8, milliseconds(300)).empty());

    load.process().signal(SIGUSR1);
    Bytes settings;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Keeps the reply that ended the wait, so the register check below uses the first
            // answer after the silence.
            settings = master.readBlock(0x03);
            return !settings.empty();
        },
        kDeadline));
    EXPECT_EQ(RegisterOf(settings, 2), 0) << "a write in the silence is not heard";
    EXPECT_EQ(Words(TraceNotes(trace)), (std::vector<std::string>{"silent", "answering"}));
}

TEST(Answering, ATimedSilenceComesAndEndsByItself) {
    TempDir home;
    const auto trace = home.path() / "trace.log";
    // Taken before the process starts, so start-up time can only lengthen the measured delay and
    // the 500 ms lower bound holds however slow the launch is.
    const auto start = Clock::now();
    LoadProcess load(home,
                     {"--silent-after", "0.5", "--silent-for", "1", "--trace", trace.string()});
    ASSERT_TRUE(load.started()) << load.process().err();
    LineMaster master(load.device());
    ASSERT_TRUE(WaitUntil([&] { return master.readBlock(0x04).empty(); }, kDeadline));
    ASSERT_TRUE(WaitUntil([&] { return !master.readBlock(0x04).empty(); }, kDeadline));

    const auto notes = TraceNotes(trace);
    ASSERT_EQ(Words(notes), (std::vector<std::string>{"silent", "answering"}));
    EXPECT_GE(notes[0].ms - MonotonicMs(start), 500.0);
    // Both times come from the load's own trace, so the polling interval of this test does not
    // blur the length of the silence.
    EXPECT_NEAR(notes[1].ms - notes[0].ms, 1000.0, 100.0);
}

TEST(Answering, WriteFaultsTakeNoEffectAndLeaveReadsAlone) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        // What the master should get back for the write. 0x86 is 0x06 with the top bit set, the
        // form of a Modbus exception reply, and the 4 after it is the code given on the command
        // line. Empty means no answer at all.
        Bytes reply;
    } cases[] = {
        {"rejected", {"--reject-writes", "4"}, WithCrc({0x01, 0x86, 0x04})},
        {"ignored", {"--ignore-writes"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        LoadProcess load(home, c.args);
        ASSERT_TRUE(load.started()) << load.process().err();
        LineMaster master(load.device());
        EXPECT_EQ(master.exchange(kLoadOn, 8, milliseconds(500)), c.reply);
        // Reading after the failed write checks two things: reads are still answered, and the
        // register was not changed by the write.
        const Bytes settings = master.readBlock(0x03);
        ASSERT_FALSE(settings.empty());
        EXPECT_EQ(RegisterOf(settings, 2), 0) << "the input stays off";
    }
}

}  // namespace
}  // namespace pelmora::loadsim::test
