// Safety when two faults meet, for every program that switches an input on: killed while the
// device is unplugged, killed right after the input went on, killed after a replug, the guard
// killed and then the run; and a second load at the port's link after a loss, which is never
// written to. Each case also as an ordinary user, its follow-up reads included.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <QString>
#include <thread>

#include "ServeFixture.h"

namespace pelmora::ctl::test {
namespace {

namespace fs = std::filesystem;
using loadsim::test::WaitUntil;

// The scenario: the device comes back this long after the kill.
constexpr milliseconds kUnpluggedFor{3000};
// The input is off this soon after the device's return, by an independent read.
constexpr milliseconds kOffAfterReturn{2000};

enum class Command { Discharge, Run, Serve };

struct Case {
    Command command;
    bool unprivileged;
};

std::string NameOf(const Case& c) {
    const char* names[] = {"Discharge", "Run", "Serve"};
    return std::string(names[static_cast<int>(c.command)]) + (c.unprivileged ? "AsAnOrdinaryUser" : "AsIs");
}

void PrintTo(const Case& c, std::ostream* os) { *os << NameOf(c); }

bool Contains(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

class TwoFaultsTest : public ServeFixture, public ::testing::WithParamInterface<Case> {
  protected:
    // The load, and the programs to come as the case's user. Call through
    // ASSERT_NO_FATAL_FAILURE.
    void Prepare(const Case& c, const std::vector<std::string>& loadArgs = {}) {
        ASSERT_NO_FATAL_FAILURE(StartLoad(loadArgs));
        out = home.path() / "out";
        fs::create_directory(out);
        if (c.unprivileged) {
            if (::geteuid() != 0) GTEST_SKIP() << "this case runs as an ordinary user";
            fs::permissions(home.path(), fs::perms::others_exec, fs::perm_options::add);
            fs::permissions(out, fs::perms::all);
            OpenToTheUser(device());
            runAs = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        }
        // A process group of its own, which the test kills whole.
        runAs.push_back("/usr/bin/setsid");
    }

    // The program running with the input on. Call through ASSERT_NO_FATAL_FAILURE.
    void Start(const Case& c, const std::vector<std::string>& loadArgs = {}) {
        ASSERT_NO_FATAL_FAILURE(Prepare(c, loadArgs));
        if (IsSkipped()) return;
        const std::string csv = (out / "run.csv").string();
        switch (c.command) {
            case Command::Discharge:
                program = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--interval",
                                    "0.2", "--csv", csv});
                break;
            case Command::Run: {
                const std::string file = (out / "p.toml").string();
                std::ofstream(file) << "interval = 0.2\n[guards]\ncutoff = 5\n[[step]]\ncc = 2\n"
                                       "until = { time = 100 }\n";
                fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
                program = StartCtl({"run", file, "--csv", csv});
                break;
            }
            case Command::Serve:
                ASSERT_NO_FATAL_FAILURE(StartServe());
                program = std::move(serve);
                ASSERT_EQ(Connect()->Query("CURR 2;INP ON;INP?"), "1") << Err();
                return;
        }
        // On, and a reading of it taken: the program is running.
        ASSERT_TRUE(WaitUntil([&] { return MeasuredAfterOn(); }, milliseconds(10000))) << Err();
    }

    bool MeasuredAfterOn() const {
        bool on = false;
        for (const auto& f : e2e::ReadTrace(QString::fromStdString(Path("trace.log")))) {
            if (f.received && f.bytes == WriteRequest(2, 1)) on = true;
            if (on && !f.received && f.bytes.size() > 2 && f.bytes[1] == 0x04) return true;
        }
        return false;
    }

    // A pseudo-terminal is root's: an ordinary user is let in as to a serial port of its group.
    static void OpenToTheUser(const std::string& path) {
        ::chmod(path.c_str(), 0666);
    }

    // In stderr, or in the events of the run's CSV.
    bool Told(const std::string& what) {
        std::ifstream csv(out / "run.csv");
        const std::string events((std::istreambuf_iterator<char>(csv)), {});
        return Contains(Err(), what) || Contains(events, what);
    }

    std::string Err() {
        program->collect(milliseconds(20));
        return program->err();
    }

    void Unplug() {
        load->process().signal(SIGUSR2);
        ASSERT_TRUE(WaitUntil([&] { return !Notes("unplugged").empty(); }, milliseconds(3000)));
    }
    // The device back under a new name, open to the user as the first was.
    std::string PlugBack() {
        load->process().signal(SIGUSR2);
        const auto device = load->process().line(milliseconds(3000));
        if (!device) return "";
        OpenToTheUser(*device);
        return *device;
    }
    std::vector<double> Notes(const std::string& what) const {
        return e2e::NoteTimes(QString::fromStdString(Path("trace.log")), QString::fromStdString(what));
    }

    void KillTheGroup() {
        ASSERT_EQ(::kill(-program->id(), SIGKILL), 0) << "it leads a process group of its own";
        EXPECT_FALSE(program->waitExit(milliseconds(2000))) << "it died by the signal";
    }

    // The guard's word within the limit, then a read of our own as the same user: a read
    // polled meanwhile would hold the port the guard is reopening.
    bool InputOffWithin(milliseconds limit) {
        const bool confirmed =
            WaitUntil([&] { return Contains(Err(), " confirmed it\n"); }, limit);
        return confirmed && Contains(Ctl({"read", "--json"}).out, "\"input\":\"off\"");
    }

    // The run's off guard: its child that runs the guard's entry point.
    static std::optional<pid_t> GuardOf(pid_t run) {
        std::ifstream children("/proc/" + std::to_string(run) + "/task/" + std::to_string(run) +
                               "/children");
        for (pid_t child = 0; children >> child;) {
            std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
            const std::string words((std::istreambuf_iterator<char>(cmdline)), {});
            if (Contains(words, std::string("--off-guard"))) return child;
        }
        return std::nullopt;
    }

    fs::path out;
    std::unique_ptr<ChildProcess> program;
};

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

// The guard is armed before the write that can switch the input on: a kill at once after
// the load confirmed it still finds one.
class ServeTwoFaultsTest : public TwoFaultsTest {};
class RunTwoFaultsTest : public TwoFaultsTest {};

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

// A second load at the port's link after a loss, with a calibration of its own, is only read
// from, and the waiting says so; the first load's return is taken up and switched off.
class SafetyTest : public TwoFaultsTest {};

TEST_F(SafetyTest, AnotherLoadAtTheLinkAfterALossIsNeverWrittenTo) {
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
TEST_F(SafetyTest, TheGuardNeverWritesToAnotherLoadAtTheLink) {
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
TEST_F(SafetyTest, AWatchSaysItWaitsPastAnotherLoad) {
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
