// A second load at the port's link after a loss, with a calibration of its own: every program
// only reads it, says so, and takes the first load back when it returns.
#include "TwoFaultsFixture.h"

namespace pelmora::ctl::test {
namespace {

class AnotherDeviceTest : public TwoFaultsTest {};

// A discharge stopped meanwhile waits for the first load to switch it off.
TEST_F(AnotherDeviceTest, AnotherLoadAtTheLinkAfterALossIsNeverWrittenTo) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string csv = Path("run.csv");
    const auto run = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--interval", "0.2",
                               "--csv", csv});
    ASSERT_TRUE(WaitUntil([&] { return MeasuredAfterOn(); }, milliseconds(10000)));
    load->process().signal(SIGUSR2);
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(loadsim::test::PortsDir(home) / "COM4"); }, milliseconds(3000)));

    LoadProcess other(home, {"--com", "4", "--noise", "0", "--set", "9=1001", "--trace",
                             Path("other.log")});
    ASSERT_TRUE(other.started()) << other.process().err();
    const std::string told = "another device at " + other.device() + "; waiting for the load";
    ASSERT_TRUE(WaitUntil(
        [&] {
            run->collect(milliseconds(20));
            return Contains(run->err(), told);
        },
        milliseconds(5000)))
        << run->err();
    // Stopped while the other load is there: the off must wait for the first.
    run->signal(SIGINT);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream file(csv);
            const std::string text((std::istreambuf_iterator<char>(file)), {});
            return Contains(text, "interrupted by SIGINT") &&
                   text.rfind("reopen attempt ") > text.find("interrupted by SIGINT");
        },
        milliseconds(5000)))
        << [&] {
               std::ifstream file(csv);
               return std::string((std::istreambuf_iterator<char>(file)), {});
           }() << run->err();
    other.process().signal(SIGTERM);
    EXPECT_TRUE(other.process().waitExit(milliseconds(5000)));
    load->process().signal(SIGUSR2);
    EXPECT_EQ(run->waitExit(milliseconds(10000)), 7) << run->err();
    EXPECT_EQ(InputState(), "off");
    const auto seen = e2e::ReadTrace(QString::fromStdString(Path("other.log")));
    EXPECT_FALSE(seen.empty()) << "the other load was asked who it is";
    for (const auto& frame : seen) {
        EXPECT_FALSE(frame.received && frame.bytes.size() > 1 && frame.bytes[1] == 0x06)
            << "a write reached the other load";
    }
}

// The guard of a run killed while unplugged meets a second load at the link first: it only
// reads it, says so, and switches the first load off when that one is back.
TEST_F(AnotherDeviceTest, TheGuardNeverWritesToAnotherLoadAtTheLink) {
    ASSERT_NO_FATAL_FAILURE(Start({Command::Discharge, false}));
    ASSERT_NO_FATAL_FAILURE(Unplug());
    ASSERT_NO_FATAL_FAILURE(KillTheGroup());
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(loadsim::test::PortsDir(home) / "COM4"); },
                          milliseconds(3000)));
    LoadProcess other(home, {"--com", "4", "--noise", "0", "--set", "11=999", "--trace",
                             Path("other.log")});
    ASSERT_TRUE(other.started()) << other.process().err();
    const std::string told = "off guard: another device at " + other.device() + "; waiting for the load";
    ASSERT_TRUE(WaitUntil([&] { return Contains(Err(), told); }, milliseconds(3000))) << Err();
    other.process().signal(SIGTERM);
    EXPECT_TRUE(other.process().waitExit(milliseconds(5000)));
    ASSERT_FALSE(PlugBack().empty());
    EXPECT_TRUE(InputOffWithin(kOffAfterReturn)) << Err();
    const auto seen = e2e::ReadTrace(QString::fromStdString(Path("other.log")));
    EXPECT_FALSE(seen.empty()) << "the other load was asked who it is";
    for (const auto& frame : seen) {
        EXPECT_FALSE(frame.received && frame.bytes.size() > 1 && frame.bytes[1] == 0x06)
            << "a write reached the other load";
    }
}

// The watch too waits past another load at the link, says so, and takes the first one back.
TEST_F(AnotherDeviceTest, AWatchSaysItWaitsPastAnotherLoad) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    program = StartCtl({"watch", "--interval", "0.2"});
    ASSERT_TRUE(program->line(milliseconds(5000))) << Err();
    ASSERT_NO_FATAL_FAILURE(Unplug());
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(loadsim::test::PortsDir(home) / "COM4"); },
                          milliseconds(3000)));
    LoadProcess other(home, {"--com", "4", "--noise", "0", "--set", "8=32800"});
    ASSERT_TRUE(other.started()) << other.process().err();
    const std::string told = "another device at " + other.device() + "; waiting for the load";
    ASSERT_TRUE(WaitUntil([&] { return Contains(Err(), told); }, milliseconds(5000))) << Err();
    other.process().signal(SIGTERM);
    EXPECT_TRUE(other.process().waitExit(milliseconds(5000)));
    ASSERT_FALSE(PlugBack().empty());
    EXPECT_TRUE(WaitUntil([&] { return Contains(Err(), ": link back at attempt "); },
                          milliseconds(5000)))
        << Err();
    EXPECT_EQ(Occurrences(Err(), told), 1U) << "told once, not at every attempt";
    program->signal(SIGINT);
    EXPECT_EQ(program->waitExit(milliseconds(5000)), 0) << Err();
}

}  // namespace
}  // namespace pelmora::ctl::test
