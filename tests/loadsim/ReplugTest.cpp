// A load whose adapter drops out and comes back: the device hangs up and its link goes, then a
// new device under the same link answers with the registers and the physics run on.
#include <gtest/gtest.h>

#include <csignal>

#include "ChildProcess.h"
#include "LineMaster.h"
#include "TraceFile.h"
#include "protocol/Frames.h"

namespace pelmora::loadsim::test {
namespace {

namespace fs = std::filesystem;
const milliseconds kDeadline{5000};
const Bytes kLoadOn(FrameLoadOn.begin(), FrameLoadOn.end());

std::vector<std::string> Words(const std::vector<TraceNote>& notes) {
    std::vector<std::string> words;
    for (const TraceNote& n : notes) words.push_back(n.what);
    return words;
}

// The capacity drawn so far, in mAh.
int MilliampHours(const Bytes& measurements) {
    return RegisterOf(measurements, 9);
}

TEST(Replug, ASignalPullsTheDeviceOutAndASecondPlugsANewOneInUnderTheSameLink) {
    TempDir home;
    const auto trace = home.path() / "trace.log";
    LoadProcess load(home, {"--trace", trace.string(), "--input", "on", "--set", "4=2000",
                            "--speed", "100", "--noise", "0"});
    ASSERT_TRUE(load.started()) << load.process().err();
    const std::string first = load.device();
    Bytes before;
    {
        LineMaster master(first);
        before = master.readBlock(0x04);
        ASSERT_FALSE(before.empty());
        load.process().signal(SIGUSR2);
        EXPECT_TRUE(master.deviceGone(kDeadline)) << "whoever holds the device sees it gone";
    }
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(fs::symlink_status(load.link())); }, kDeadline))
        << "the link goes with the device";

    load.process().signal(SIGUSR2);
    const auto second = load.process().line(kDeadline);
    ASSERT_TRUE(second) << "the new device is printed";
    EXPECT_NE(*second, first) << "an adapter that comes back has a new name";
    EXPECT_EQ(fs::read_symlink(load.link()), *second);

    LineMaster master(*second);
    const Bytes settings = master.readBlock(0x03);
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(RegisterOf(settings, 2), 1) << "the input stays on";
    EXPECT_EQ(RegisterOf(settings, 4), 2000) << "the set values stay";
    const Bytes after = master.readBlock(0x04);
    ASSERT_FALSE(after.empty());
    EXPECT_GT(MilliampHours(after), MilliampHours(before)) << "the load drew current meanwhile";
    EXPECT_EQ(Words(TraceNotes(trace)),
              (std::vector<std::string>{"unplugged", "plugged " + *second}));
}

TEST(Replug, APlanPullsAndReplugsByItselfEveryTime) {
    TempDir home;
    LoadProcess load(home, {"--replug", "0.3:0.2"});
    ASSERT_TRUE(load.started()) << load.process().err();
    std::string last = load.device();
    for (int cycle = 0; cycle < 3; ++cycle) {
        const auto next = load.process().line(kDeadline);
        ASSERT_TRUE(next) << "cycle " << cycle;
        EXPECT_NE(*next, last) << "cycle " << cycle;
        last = *next;
    }
    // The device may be out again by the time it is looked at: a read that answers will do.
    EXPECT_TRUE(WaitUntil(
        [&] {
            try {
                return !LineMaster(fs::read_symlink(load.link()).string()).readBlock(0x03).empty();
            } catch (const std::exception&) {
                return false;
            }
        },
        kDeadline));
    load.process().signal(SIGTERM);
    EXPECT_EQ(load.process().waitExit(kDeadline), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(load.link()))) << "and no link is left behind";
}

}  // namespace
}  // namespace pelmora::loadsim::test
