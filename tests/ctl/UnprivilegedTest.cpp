// The programs as an ordinary user runs them: root passes TIOCEXCL and every file permission,
// so a test run as root (as CI runs) would never see a device left exclusive or a file it may
// not write. Each program here runs as nobody, with the pseudo-terminal and the ports
// directory handed to that user as a dialout member would have them.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "CtlFixture.h"
#include "support/NobodyCanRun.h"

namespace pelmora::ctl::test {
namespace {

constexpr uid_t kNobody = 65534;

class UnprivilegedTest : public CtlFixture {
  protected:
    void SetUp() override {
        if (::geteuid() == 0) {
            if (const auto why = pelmora::test::NobodyCannotRun(PELMORA_CTL)) GTEST_SKIP() << *why;
            runAs = {"/usr/bin/setpriv", "--reuid=65534",      "--regid=65534",
                     "--clear-groups",   "--pdeathsig=SIGTERM", "--"};
        }
        ASSERT_NO_FATAL_FAILURE(StartLoad());
        // "data" holds the run archive of every discharge.
        for (const char* dir : {"out", "data"}) std::filesystem::create_directory(Path(dir));
        if (::geteuid() != 0) return;
        ASSERT_EQ(::chown(device().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(device().c_str(), 0600), 0);
        // The path to the ports directory's link, readable by everyone; the files nobody's own.
        for (const auto& dir : {home.path(), home.path() / "config",
                                home.path() / "config" / "pelmora",
                                home.path() / "config" / "pelmora" / "ports"}) {
            ASSERT_EQ(::chmod(dir.c_str(), 0755), 0) << dir;
        }
        for (const char* dir : {"out", "data"}) {
            ASSERT_EQ(::chown(Path(dir).c_str(), kNobody, kNobody), 0);
        }
    }

    // The console's open (and, when held, its close at the disconnect), as the same user.
    std::unique_ptr<ChildProcess> ConsoleOpen(bool hold) const {
        std::vector<std::string> argv = runAs;
        argv.insert(argv.end(), {PELMORA_LINK_OPEN_PROBE, device()});
        if (hold) argv.push_back("hold");
        return std::make_unique<ChildProcess>(argv, loadsim::test::EnvChanges{});
    }

    void ExpectReadWorks(const std::string& after) {
        const CtlRun run = Ctl({"read", "--json"});
        EXPECT_EQ(run.status, 0) << "after " << after << ": " << run.err;
        EXPECT_NE(run.out.find("\"input\":\"off\""), std::string::npos) << run.out;
    }
};

TEST_F(UnprivilegedTest, ThreeReadsInARow) {
    for (int i = 1; i <= 3; ++i) ExpectReadWorks("read " + std::to_string(i - 1));
}

TEST_F(UnprivilegedTest, TheConsoleConnectsAfterARead) {
    ExpectReadWorks("the start");
    const auto console = ConsoleOpen(false);
    EXPECT_EQ(console->waitExit(milliseconds(5000)), 0) << console->out() << console->err();
    EXPECT_EQ(console->out(), "open\n");
}

TEST_F(UnprivilegedTest, AReadAfterTheConsoleDisconnects) {
    const auto console = ConsoleOpen(true);
    ASSERT_EQ(console->line(milliseconds(5000)), "open") << console->err();
    const CtlRun whileHeld = Ctl({"read"});
    EXPECT_EQ(whileHeld.status, 3) << "the console holds the port";
    EXPECT_NE(whileHeld.err.find("held by another program (PID " + std::to_string(console->id())),
              std::string::npos)
        << whileHeld.err;
    console->signal(SIGTERM);
    EXPECT_EQ(console->waitExit(milliseconds(5000)), 0);
    ExpectReadWorks("the console's disconnect");
}

TEST_F(UnprivilegedTest, AReadAfterADischarge) {
    const CtlRun discharge =
        Ctl({"discharge", "--current", "1", "--cutoff", "10", "--max-time", "1", "--interval",
             "0.2", "--csv", Path("out/run.csv")},
            milliseconds(15000));
    EXPECT_EQ(discharge.status, 10) << discharge.err;
    ExpectReadWorks("a discharge");
}

TEST_F(UnprivilegedTest, ASecondProgramIsRefusedWithTheHoldersPid) {
    ExpectRefusedWhileAWatchRuns({"on"});
    ExpectReadWorks("a watch ended by Ctrl-C");
}

// A signal the program does not wait for ends it by its default action, past every
// destructor; the exclusivity must go all the same.
TEST_F(UnprivilegedTest, AReadAfterAWatchEndedBySigquit) {
    const auto watch = StartCtl({"watch", "--interval", "0.2"});
    ASSERT_TRUE(watch->line(milliseconds(5000))) << watch->err();
    watch->signal(SIGQUIT);
    EXPECT_EQ(watch->waitExit(milliseconds(5000)), std::nullopt) << "ended by the signal";
    ExpectReadWorks("a watch ended by SIGQUIT");
}

// SIGKILL leaves no time to clear the exclusivity; the device's last close must, as an
// adapter's does, and the read right after the kill must not be refused for it.
TEST_F(UnprivilegedTest, AReadAfterAWatchKilled) {
    const auto watch = StartCtl({"watch", "--interval", "0.2"});
    ASSERT_TRUE(watch->line(milliseconds(5000))) << watch->err();
    watch->signal(SIGKILL);
    EXPECT_EQ(watch->waitExit(milliseconds(5000)), std::nullopt) << "ended by the signal";
    ExpectReadWorks("a watch killed");
    const auto console = ConsoleOpen(false);
    EXPECT_EQ(console->waitExit(milliseconds(5000)), 0) << console->out() << console->err();
}

TEST_F(UnprivilegedTest, AnUnwritableOutputPathEndsWithStatusOneAndFreesThePort) {
    // The test's home, not the user's: root's own, and no one else may write in it.
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"cal", "save", Path("cal.json")}, "cal.json"},
        {{"discharge", "--current", "1", "--cutoff", "10", "--max-time", "1", "--csv",
          Path("run.csv")},
         "run.csv"},
    };
    for (const auto& [words, file] : cases) {
        SCOPED_TRACE(words.front());
        const CtlRun run = Ctl(words, milliseconds(15000));
        if (::geteuid() == 0) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find(file), std::string::npos) << "names the file: " << run.err;
            EXPECT_FALSE(std::filesystem::exists(Path(file)));
        }
        ExpectReadWorks(words.front() + " to an unwritable path");
    }
    const CtlRun state = Ctl({"read", "--json"});
    EXPECT_NE(state.out.find("\"input\":\"off\""), std::string::npos) << "left on: " << state.out;
}

// A link is followed as the user may: to a file in a directory of its own it writes, to one
// in a directory not its own it is refused before the load is asked, and the file stays.
TEST_F(UnprivilegedTest, CalSaveThroughASymbolicLinkWritesOnlyWhereTheUserMay) {
    const std::filesystem::path out = Path("out");
    std::filesystem::create_symlink(out / "real.json", out / "mine.json");
    const std::filesystem::path theirs = home.path() / "theirs.json";
    std::ofstream(theirs) << "root's\n";
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    std::filesystem::create_symlink(theirs, out / "theirs.json");
    const CtlRun mine = Ctl({"cal", "save", (out / "mine.json").string()});
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_TRUE(std::filesystem::is_symlink(out / "mine.json"));
    struct stat written {};
    ASSERT_EQ(::stat((out / "real.json").c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, ::geteuid() == 0 ? kNobody : ::geteuid());
    const std::size_t before = Requests().size();
    const CtlRun refused = Ctl({"cal", "save", (out / "theirs.json").string()});
    if (::geteuid() == 0) {
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_EQ(refused.err, "pelmora-ctl: cannot write " + (out / "theirs.json").string() +
                                   " (a link to " + theirs.string() +
                                   "): its directory: Permission denied\n");
        EXPECT_EQ(Requests().size(), before) << "refused before the load was asked";
        std::ifstream kept(theirs);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "root's\n");
    }
    ExpectReadWorks("a cal save through a link");
}

TEST_F(UnprivilegedTest, AReadWithItsStandardDescriptorsClosedThenAReadAsUsual) {
    const std::vector<std::string> asUser = runAs;
    for (const char* closed : {"<&- 2>&-", ">&-"}) {
        SCOPED_TRACE(closed);
        runAs = asUser;
        runAs.insert(runAs.end(), {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + closed});
        const CtlRun run = Ctl({"read", "--json"});
        EXPECT_EQ(run.status, closed[0] == '>' ? 1 : 0) << run.err;
        runAs = asUser;
        ExpectReadWorks(std::string("a read with ") + closed);
    }
    for (const auto& request : Requests()) EXPECT_EQ(request.bytes.size(), 8U);
}

}  // namespace
}  // namespace pelmora::ctl::test
