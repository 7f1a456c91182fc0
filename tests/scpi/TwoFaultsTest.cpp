// Safety when two faults meet, for every program that switches an input on: killed while the
// device is unplugged, killed right after the input went on, killed after a replug, the guard
// killed and then the run; a load that echoes the off without acting, or switches its own
// input off, and a forced run whose first write fails. The kills also as an ordinary user,
// their follow-up reads included.
#include "TwoFaultsFixture.h"

namespace pelmora::ctl::test {
namespace {

TEST_P(TwoFaultsTest, KilledWhileUnpluggedTheInputGoesOffWhenTheDeviceReturns) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Unplug());
    ASSERT_NO_FATAL_FAILURE(KillTheGroup());
    ASSERT_TRUE(WaitUntil([&] { return Contains(Err(), "; waiting up to 10 min for it to come back"); },
                          milliseconds(3000)))
        << Err();
    std::this_thread::sleep_for(kUnpluggedFor);
    ASSERT_FALSE(PlugBack().empty());
    EXPECT_TRUE(InputOffWithin(kOffAfterReturn)) << Err();
}

TEST_P(TwoFaultsTest, KilledAfterAReplugTheInputGoesOff) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Unplug());
    ASSERT_FALSE(PlugBack().empty());
    // serve learns of the loss by a request and tends it from the next; the runs by their
    // next sample.
    if (GetParam().command == Command::Serve) {
        const auto client = Connect();
        EXPECT_EQ(client->Query("*TST?"), "1");
        EXPECT_TRUE(client->Query("*TST?"));
    }
    ASSERT_TRUE(WaitUntil([&] { return Told(": link back at attempt "); },
                          milliseconds(5000)))
        << Err();
    ASSERT_NO_FATAL_FAILURE(KillTheGroup());
    EXPECT_TRUE(InputOffWithin(milliseconds(2000))) << Err();
}

class ServeTwoFaultsTest : public TwoFaultsTest {};
class RunTwoFaultsTest : public TwoFaultsTest {};

// The guard is armed before the write that can switch the input on: a kill at once after
// the load confirmed it still finds one.
TEST_P(ServeTwoFaultsTest, KilledRightAfterTheInputWentOnTheInputGoesOff) {
    ASSERT_NO_FATAL_FAILURE(Prepare(GetParam()));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartServe());
    program = std::move(serve);
    // *OPC? answers once the switch-on before it is done.
    ASSERT_EQ(Connect()->Query("CURR 2;INP ON;*OPC?"), "1") << Err();
    ASSERT_EQ(::kill(-program->id(), SIGKILL), 0);
    EXPECT_FALSE(program->waitExit(milliseconds(2000)));
    EXPECT_TRUE(InputOffWithin(milliseconds(2000))) << Err();
}

// The guard killed, then the run: the run has armed a new guard meanwhile.
TEST_P(RunTwoFaultsTest, TheGuardKilledAndThenTheRunTheInputGoesOff) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    if (IsSkipped()) return;
    const auto first = GuardOf(program->id());
    ASSERT_TRUE(first) << "the run has a guard";
    ASSERT_EQ(::kill(*first, SIGKILL), 0);
    std::optional<pid_t> second;
    ASSERT_TRUE(WaitUntil([&] { return (second = GuardOf(program->id())) && second != first; },
                          milliseconds(3000)))
        << Err();
    ASSERT_NO_FATAL_FAILURE(KillTheGroup());
    EXPECT_TRUE(InputOffWithin(milliseconds(2000))) << Err();
    EXPECT_TRUE(Told("the off guard ended; arming a new one"));
}

class SafetyTest : public TwoFaultsTest {};

// A load that echoes the off and does not act: the guard's read-back finds the input on,
// and its line says so instead of a confirmation.
TEST_F(SafetyTest, AnOffEchoedButNotDoneIsNotConfirmed) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on", "--echo-writes"}));
    runAs = {"/usr/bin/setsid"};
    ASSERT_NO_FATAL_FAILURE(StartServe());
    program = std::move(serve);
    ASSERT_EQ(Connect()->Query("INP ON;*OPC?"), "1") << Err();
    ASSERT_NO_FATAL_FAILURE(KillTheGroup());
    ASSERT_TRUE(WaitUntil([&] { return Contains(Err(), "off guard: the run on "); },
                          milliseconds(15000)))
        << Err();
    EXPECT_TRUE(Contains(Err(), "the guard could not confirm the off (the read-back finds the "
                                "input in state 1)"))
        << Err();
    EXPECT_FALSE(Contains(Err(), "confirmed it")) << Err();
}

// The load's protection or its front key switches the input off mid-step: the run ends with
// that, instead of running on with nothing drawn.
TEST_P(RunTwoFaultsTest, ALoadThatSwitchesItsOwnInputOffEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam(), {"--trip-after", "1"}));
    if (IsSkipped()) return;
    EXPECT_TRUE(program->waitExit(milliseconds(10000))) << "the program's step is 100 s";
    EXPECT_TRUE(Contains(program->out() + program->err(), "the load reports its input off"))
        << program->out() << program->err();
    EXPECT_TRUE(Told("guard: the load reports its input off"));
}

// A forced run takes over an input that is on; its first write then finds the load silent.
// The input it took over is its own to switch off, once the load answers again.
TEST_F(SafetyTest, AForcedRunWhoseFirstWriteFailsSwitchesTheInputItTookOverOff) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on", "--delay", "300"}));
    const auto run = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--force"});
    const auto requests = [&](std::uint8_t function) {
        const auto all = Requests();
        return std::count_if(all.begin(), all.end(),
                             [&](const auto& r) { return r.bytes.size() > 1 && r.bytes[1] == function; });
    };
    // Silent from the read of the measurements on, before the first write comes.
    ASSERT_TRUE(WaitUntil([&] { return requests(0x04) > 0; }, milliseconds(5000)));
    load->process().signal(SIGUSR1);
    // Answering again once the run has turned to its off.
    const auto offSent = [&] {
        const auto all = Requests();
        return std::any_of(all.begin(), all.end(),
                           [](const auto& r) { return r.bytes == WriteRequest(2, 0); });
    };
    ASSERT_TRUE(WaitUntil(offSent, milliseconds(15000))) << run->err();
    load->process().signal(SIGUSR1);
    EXPECT_EQ(run->waitExit(milliseconds(20000)), 4) << run->err();
    EXPECT_TRUE(Contains(run->err(), "; the input is off\n")) << run->err();
    EXPECT_FALSE(Contains(run->err(), "nothing was switched on")) << run->err();
    EXPECT_EQ(InputState(), "off");
}

// A device back after a wait longer than a load is asked to confirm: the load is asked from
// its return on, not from the start of the wait, by the guard of a killed run and by a run's
// own off alike. The load falls silent right after it has shown who it is, for a while.
class LateReturnTest : public TwoFaultsTest {
  protected:
    void BackAfterALongWait(bool killed);
};

void LateReturnTest::BackAfterALongWait(bool killed) {
    ASSERT_NO_FATAL_FAILURE(Start({Command::Discharge, false}, {"--delay", "100"}));
    ASSERT_NO_FATAL_FAILURE(Unplug());
    if (killed) {
        ASSERT_NO_FATAL_FAILURE(KillTheGroup());
    } else {
        program->signal(SIGTERM);
    }
    // Past the time a load that is there is asked.
    std::this_thread::sleep_for(milliseconds(11000));
    const auto identified = [&] {
        const auto all = Requests();
        return std::count_if(all.begin(), all.end(), [](const auto& r) {
            return r.bytes == ReadHoldingRequest(8, 4) || r.bytes == ReadHoldingRequest(0, 12);
        });
    };
    const auto before = identified();
    ASSERT_FALSE(PlugBack().empty());
    ASSERT_TRUE(WaitUntil([&] { return identified() > before; }, milliseconds(3000)));
    // Silent for longer than one attempt of the run's off, with its repeats, takes.
    load->process().signal(SIGUSR1);
    std::this_thread::sleep_for(milliseconds(5000));
    load->process().signal(SIGUSR1);
    if (killed) {
        EXPECT_TRUE(InputOffWithin(milliseconds(5000))) << Err();
    } else {
        EXPECT_EQ(program->waitExit(milliseconds(10000)), 7) << Err();
        EXPECT_TRUE(Contains(Err(), "; the input is off\n")) << Err();
    }
}

TEST_F(LateReturnTest, TheGuardOfAKilledRunAsksTheLoadFromItsReturnOn) {
    BackAfterALongWait(true);
}

TEST_F(LateReturnTest, TheOffOfAStoppedRunAsksTheLoadFromItsReturnOn) {
    BackAfterALongWait(false);
}

INSTANTIATE_TEST_SUITE_P(
    EachProgram, TwoFaultsTest,
    ::testing::Values(Case{Command::Discharge, false}, Case{Command::Discharge, true},
                      Case{Command::Run, false}, Case{Command::Run, true},
                      Case{Command::Serve, false}, Case{Command::Serve, true}),
    [](const auto& info) { return NameOf(info.param); });
INSTANTIATE_TEST_SUITE_P(
    Serve, ServeTwoFaultsTest,
    ::testing::Values(Case{Command::Serve, false}, Case{Command::Serve, true}),
    [](const auto& info) { return NameOf(info.param); });
INSTANTIATE_TEST_SUITE_P(
    EachRun, RunTwoFaultsTest,
    ::testing::Values(Case{Command::Discharge, false}, Case{Command::Discharge, true},
                      Case{Command::Run, false}, Case{Command::Run, true}),
    [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace pelmora::ctl::test
