// pelmora-ctl started with some of descriptors 0 to 2 closed, or with a reader that goes away:
// the serial port never becomes stdin, stdout or stderr, nothing but frames reaches the line,
// and output that cannot be written ends with status 1, never by SIGPIPE.
#include <csignal>
#include <filesystem>
#include <fstream>

#include "CtlFixture.h"
#include "protocol/Crc.h"

namespace pelmora::ctl::test {
namespace {

// Runs the words after "$0" with the redirections given, through a shell.
std::vector<std::string> Shell(const std::string& redirections) {
    return {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirections};
}

class StandardStreamsTest : public CtlFixture {};

// Each would switch the input on, write a file or read the load before its first output.
TEST_F(StandardStreamsTest, AClosedStdoutIsRefusedBeforeTheLoadIsAsked) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::vector<std::vector<std::string>> commands{
        {"read", "--json"}, {"on"}, {"watch", "--count", "1"}, {"cal", "save", Path("cal.json")}};
    runAs = Shell(">&-");
    for (const auto& words : commands) {
        SCOPED_TRACE(words[0]);
        const CtlRun run = Ctl(words);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "pelmora-ctl: stdout is closed\n");
    }
    EXPECT_TRUE(e2e::ReadTrace(QString::fromStdString(Path("trace.log"))).empty())
        << "not a byte on the line";
    EXPECT_FALSE(std::ifstream(Path("cal.json")).is_open());
    runAs.clear();
    EXPECT_EQ(InputState(), "off");
}

// The watch tells each failed read on stderr while the port is open: were the port stderr,
// those notes would go onto the line as bytes of no frame.
TEST_F(StandardStreamsTest, WithStdinAndStderrClosedOnlyFramesReachTheLine) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--exception", "1"}));
    runAs = Shell("<&- 2>&-");
    const CtlRun watch = Ctl({"watch", "--count", "2", "--interval", "0.2"});
    EXPECT_EQ(watch.status, 4) << "nothing could be read";
    EXPECT_EQ(Lines(watch.out).size(), 3U) << watch.out;
    const auto requests = Requests();
    EXPECT_EQ(requests.size(), 4U) << "two blocks in each of two rounds";
    for (const auto& request : requests) {
        EXPECT_EQ(request.bytes.size(), 8U) << "bytes of no frame";
        EXPECT_TRUE(EndsWithCrc(request.bytes));
    }
}

// The virtual load opens a pseudo-terminal and the console a port: with all three closed at
// the start, each has /dev/null there once it runs, never a device of its own.
TEST_F(StandardStreamsTest, EveryProgramStartedWithoutItsDescriptorsHasDevNullThere) {
    const std::vector<std::vector<std::string>> programs{
        {PELMORA_LOADSIM, "--com", "5"}, {PELMORA_CONSOLE}};
    for (const auto& words : programs) {
        SCOPED_TRACE(words[0]);
        std::vector<std::string> argv = Shell("<&- >&- 2>&-");
        argv.insert(argv.end(), words.begin(), words.end());
        ChildProcess child(argv, {{"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                  {"QT_QPA_PLATFORM", "offscreen"}});
        const auto link = [&](const std::string& name) {
            std::error_code error;
            const auto path = std::filesystem::read_symlink(
                "/proc/" + std::to_string(child.id()) + "/" + name, error);
            return error ? std::string() : path.string();
        };
        const auto target = [&](int fd) { return link("fd/" + std::to_string(fd)); };
        // Once the shell has become the program and the program has begun, all three are there.
        const std::string program = std::filesystem::canonical(words[0]).string();
        ASSERT_TRUE(loadsim::test::WaitUntil(
            [&] {
                return link("exe") == program && !target(0).empty() && !target(1).empty() &&
                       !target(2).empty();
            },
            milliseconds(5000)));
        for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(target(fd), "/dev/null") << fd;
        child.signal(SIGTERM);
        child.waitExit(milliseconds(5000));
    }
}

TEST_F(StandardStreamsTest, AWatchWhoseReaderWentAwayEndsWithStatusOne) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    runAs = {"/bin/bash", "-c", "set -o pipefail; \"$0\" \"$@\" | head -n 1 >/dev/null"};
    const CtlRun run = Ctl({"watch", "--interval", "0.2"});
    EXPECT_EQ(run.status, 1) << "stdout gone, not SIGPIPE (141): " << run.err;
    EXPECT_EQ(run.err, "pelmora-ctl: stdout is closed\n");
}

}  // namespace
}  // namespace pelmora::ctl::test
