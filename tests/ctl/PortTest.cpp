// What the port and the line can do to a command: held, missing, silent, or a peer that
// answers something else than was asked. Each has its own status and words.
#include <unistd.h>

#include <csignal>
#include <thread>

#include "CtlFixture.h"
#include "PtyPeer.h"
#include "Version.h"
#include "link/DeviceLock.h"
#include "protocol/Crc.h"

namespace pelmora::ctl::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Adds nothing to the fixture; it gives these tests their own suite name. A test that needs the
// virtual load starts it itself, since several here run with no device or with a scripted peer.
class PortTest : public CtlFixture {};

// The port is held twice over: first by this test process, which takes the lock directly, then by
// a running watch. Afterwards a plain read must succeed, so neither holder may leave the lock
// behind.
TEST_F(PortTest, AHeldPortIsRefusedWithItsHolder) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    {
        // The lock the console takes when it connects.
        const auto console = LockDevice(device());
        // The variant holds a descriptor when the lock was taken. It is closed right after the
        // refused read, before the checks, because the watch further down needs the port free.
        ASSERT_TRUE(std::holds_alternative<int>(console));
        const CtlRun run = Ctl({"read"});
        ::close(std::get<int>(console));
        EXPECT_EQ(run.status, 3);
        // The lock was taken in this process, so the PID named in the refusal must be the test's
        // own.
        EXPECT_NE(run.err.find("is held by another program (PID " + std::to_string(::getpid())),
                  std::string::npos)
            << run.err;
    }
    ExpectRefusedWhileAWatchRuns({"on"});
    EXPECT_EQ(Ctl({"read"}).status, 0) << "free again once the holder is gone";
    // An exit status alone would not show that nothing was sent, so the load's own record of
    // requests is searched for a write of 1 to register 2.
    for (const auto& r : Requests()) {
        EXPECT_NE(r.bytes, WriteRequest(2, 1)) << "the refused on reached the line";
    }
}

// No load runs here. Port N stands for /dev/ttyUSB(N-1), so port 9 must be reported as
// /dev/ttyUSB8; the case relies on the machine having no such device. /dev/null covers a path that
// exists and opens but is no terminal.
TEST_F(PortTest, MissingOrWrongDevicesEachSayWhy) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"read", "--device", "/dev/pelmora-no-such-tty"},
         "no such device: /dev/pelmora-no-such-tty; check the cable and the port number"},
        {{"read", "--port", "9"},
         "no such device: /dev/ttyUSB8; check the cable and the port number"},
        {{"read", "--device", "/dev/null"},
         "/dev/null is not a serial device; check the port number"},
    };
    for (const auto& [words, message] : cases) {
        // Started directly, since each case brings its own --device or --port. The configuration
        // directory is set to one under the test's path, so that port links in the user's own
        // configuration cannot change where port 9 leads.
        auto child = std::make_unique<ChildProcess>(
            [&] {
                std::vector<std::string> argv{PELMORA_CTL};
                argv.insert(argv.end(), words.begin(), words.end());
                return argv;
            }(),
            loadsim::test::EnvChanges{{"XDG_CONFIG_HOME", Path("config")}});
        EXPECT_EQ(child->waitExit(milliseconds(5000)), 3) << message;
        // The whole of stderr is compared, so a second line or a changed prefix fails as well.
        EXPECT_EQ(child->err(), "pelmora-ctl: " + std::string(message) + "\n");
    }
}

// With every reply dropped, the read costs two time-outs of 500 ms, about 1 s, which leaves the
// other second for starting and ending the program. The load still records requests it does not
// answer, so the count of 2 shows exactly one retry.
TEST_F(PortTest, ASilentLoadEndsWithinTwoSeconds) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--drop", "1"}));
    const auto started = Clock::now();
    const CtlRun run = Ctl({"read"}, milliseconds(2000));
    EXPECT_EQ(run.status, 4) << "still running after 2 s, or " << run.err;
    EXPECT_NE(run.err.find(device() + ": unit 1 did not answer the read of the holding registers "
                                      "(no reply within 500 ms, asked twice)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Requests().size(), 2U) << "one retry, no more";
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

// Each fault is set to strike every reply, so a retry cannot hide it. Replies that cannot be used
// end in status 4, like silence; an exception is a valid answer that refuses, and ends in 5.
TEST_F(PortTest, FaultsOfTheLineEndWithTheirOwnStatus) {
    const std::tuple<std::vector<std::string>, int, const char*> cases[] = {
        {{"--wrong-unit", "1"}, 4, "(a reply from another unit, asked twice); check the cable"},
        {{"--corrupt", "1"}, 4, "unit 1 did not answer the read of the holding registers ("},
        {{"--exception", "1"},
         5,
         "unit 1 refused the read of the holding registers (exception 4, server device failure: "
         "the load could not carry it out); check the load"},
    };
    for (const auto& [faults, status, message] : cases) {
        SCOPED_TRACE(faults[0]);
        // The faults are given when the load starts, so each case needs a fresh one. In the first
        // round there is no load to stop yet.
        StopLoad();
        ASSERT_NO_FATAL_FAILURE(StartLoad(faults));
        const CtlRun run = Ctl({"read"});
        EXPECT_EQ(run.status, status);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << "nothing read is shown";
    }
}

TEST_F(PortTest, VersionAndHelp) {
    const auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), PELMORA_CTL);
        ChildProcess child(words, {});
        const auto status = child.waitExit(milliseconds(5000));
        return std::make_pair(status, child.out());
    };
    EXPECT_EQ(run({"--version"}),
              std::make_pair(std::optional<int>(0), "pelmora-ctl " + std::string(kVersion) + "\n"));
    const auto help = run({"cal", "--help"});
    EXPECT_EQ(help.first, 0);
    EXPECT_EQ(help.second.rfind("usage: pelmora-ctl cal ", 0), 0U) << help.second;
    EXPECT_EQ(run({"frobnicate"}).first, 2);

    // The help must name the directory taken from XDG_CONFIG_HOME rather than a fixed default. The
    // test does not create it: only the printed path counts.
    ChildProcess moved({PELMORA_CTL, "--help"}, {{"XDG_CONFIG_HOME", "/srv/bench-config"}});
    EXPECT_EQ(moved.waitExit(milliseconds(5000)), 0);
    EXPECT_NE(moved.out().find("the link COM<N> in /srv/bench-config/pelmora/ports/,"),
              std::string::npos)
        << "the ports directory that applies: " << moved.out();
}

// A peer of the test's own on a pseudo-terminal answers each request from a script, for the
// replies the virtual load never gives.
struct ScriptStep {
    // Compared byte for byte, CRC included; its length also sets how many bytes the peer waits
    // for.
    Bytes request;
    Bytes reply;  // nothing: the request goes unanswered
    // Past the master's time-out: a reply that comes while it may already ask again.
    milliseconds lateBy{0};
};

// The message is looked for after the device path and a colon, and only when the status is not 0;
// a successful case must leave stderr empty.
struct PeerCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<ScriptStep> script;
    int status;
    const char* message;
};

TEST_F(PortTest, RepliesThatDoNotConfirmTheRequest) {
    // The current travels in hundredths of an ampere: 10.5 A is 1050, or 0x041A, the last two data
    // bytes of the echo. The wrong value used below, 0x03E7, is 999 and so shows as 9.99 A.
    const Bytes writeCurrent = WriteRequest(4, 1050);
    const Bytes echo = WithCrc({0x01, 0x06, 0x00, 0x04, 0x04, 0x1A});
    const Bytes readBack = ReadHoldingRequest(4, 1);
    const Bytes readSettings = ReadHoldingRequest(0, 12);
    // A write is settled by its read-back, whatever the echo said: a wrong or lost echo still
    // leads to one. Status 6 means another value was read, 4 or 5 that no value was obtained. A
    // refusal sets the top bit of the function code, 0x06 becoming 0x86 and 0x03 becoming 0x83,
    // and is not asked again, so those scripts end there.
    const PeerCase cases[] = {
        {"echo of another value",
         {"set", "current", "10.5"},
         {{writeCurrent, WithCrc({0x01, 0x06, 0x00, 0x04, 0x03, 0xE7})},
          {readBack, WithCrc({0x01, 0x03, 0x02, 0x03, 0xE7})}},
         6,
         "unit 1 was asked for 10.50 A in the current set value (register 4) and holds 9.99 A "
         "(its reply echoed register 4 = 999)"},
        {"read-back of another value",
         {"set", "current", "10.5"},
         {{writeCurrent, echo}, {readBack, WithCrc({0x01, 0x03, 0x02, 0x03, 0xE7})}},
         6,
         "unit 1 was asked for 10.50 A in the current set value (register 4) and holds 9.99 A"},
        {"echo lost, then taken: the read-back decides",
         {"set", "current", "10.5"},
         {{writeCurrent, {}}, {writeCurrent, echo}, {readBack, WithCrc({0x01, 0x03, 0x02, 0x04, 0x1A})}},
         0,
         ""},
        {"a late reply to the first read-back is not the answer to the second",
         {"set", "current", "10.5"},
         {{writeCurrent, echo},
          {readBack, WithCrc({0x01, 0x03, 0x02, 0x03, 0xE7}), milliseconds(600)},
          {readBack, WithCrc({0x01, 0x03, 0x02, 0x04, 0x1A})}},
         0,
         ""},
        {"a reply led by a stray byte",
         {"set", "current", "10.5"},
         {{writeCurrent, [&] {
               // The extra byte stands outside the frame, whose CRC covers only what follows it.
               // The script has one step per request, so a program that dropped the whole reply
               // and asked again would fail the case.
               Bytes led{0x00};
               led.insert(led.end(), echo.begin(), echo.end());
               return led;
           }()},
          {readBack, [] {
               Bytes led{0x00};
               const Bytes reply = WithCrc({0x01, 0x03, 0x02, 0x04, 0x1A});
               led.insert(led.end(), reply.begin(), reply.end());
               return led;
           }()}},
         0,
         ""},
        {"write refused",
         {"set", "current", "10.5"},
         {{writeCurrent, WithCrc({0x01, 0x86, 0x03})}},
         5,
         "unit 1 refused the write of 10.50 A to the current set value (register 4) "
         "(exception 3, illegal data value: the load refuses this value)"},
        {"read refused, not retried",
         {"read"},
         {{readSettings, WithCrc({0x01, 0x83, 0x02})}},
         5,
         "unit 1 refused the read of the holding registers (exception 2, illegal data address"},
        {"echoes from another unit, then an input found off",
         {"on"},
         {{WriteRequest(2, 1), WithCrc({0x02, 0x06, 0x00, 0x02, 0x00, 0x01})},
          {WriteRequest(2, 1), WithCrc({0x02, 0x06, 0x00, 0x02, 0x00, 0x01})},
          {WriteRequest(2, 1), WithCrc({0x02, 0x06, 0x00, 0x02, 0x00, 0x01})},
          {ReadHoldingRequest(2, 1), WithCrc({0x01, 0x03, 0x02, 0x00, 0x00})}},
         6,
         "unit 1 was asked for on in the input (register 2) and holds off (its echo was lost, "
         "sent 3 times)"},
        {"read-back refused: the write's fate is unknown",
         {"set", "current", "10.5"},
         {{writeCurrent, echo}, {readBack, WithCrc({0x01, 0x83, 0x04})}},
         5,
         "unit 1 refused the read-back of the current set value (register 4) after the write of "
         "10.50 A to the current set value (register 4) (exception 4, server device failure: the "
         "load could not carry it out); check the load; the load's state is unknown"},
        {"no read-back: the state is unknown",
         {"on"},
         {{WriteRequest(2, 1), WithCrc({0x01, 0x06, 0x00, 0x02, 0x00, 0x01})},
          {ReadHoldingRequest(2, 1), {}},
          {ReadHoldingRequest(2, 1), {}},
          {ReadHoldingRequest(2, 1), {}},
          {ReadHoldingRequest(2, 1), {}}},
         4,
         "unit 1 did not answer the read-back of the input (register 2) after the write of on to "
         "the input (register 2) (no reply within 500 ms, asked 4 times); check the cable, the "
         "unit address (--unit) and that the load is switched on; the load's state is unknown, "
         "the input may be on"},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pseudo-terminal for each case, so bytes left over from one script cannot reach the
        // next.
        pelmora::test::PtyPeer peer;
        const std::string path = peer.DevicePath().toStdString();
        const auto child = StartCtl(c.words, path);
        for (const ScriptStep& step : c.script) {
            // A mismatch does not stop the script, so the first failure reported in a case is the
            // one to look at; later ones may only follow from it.
            EXPECT_EQ(peer.Read(step.request.size(), 5000), step.request);
            // Counted from the arrival of the request: 600 ms puts the reply 100 ms past the 500
            // ms time-out. Taken as the answer, its 999 would end the command with status 6
            // instead of 0.
            if (step.lateBy.count() > 0) std::this_thread::sleep_for(step.lateBy);
            if (!step.reply.empty()) peer.Write(step.reply);
        }
        EXPECT_EQ(child->waitExit(milliseconds(8000)), c.status) << child->err();
        if (c.status != 0) {
            EXPECT_NE(child->err().find(path + ": " + c.message), std::string::npos)
                << child->err();
        } else {
            EXPECT_EQ(child->err(), "") << "a repeat or a late reply is no error";
        }
        // Looked for after the program has ended, when no more can come: this is what catches a
        // retry that the script does not list.
        EXPECT_TRUE(peer.Read(1, 50).empty()) << "a request beyond the script";
    }
}

}  // namespace
}  // namespace pelmora::ctl::test
