// The program's COM link: made at start, gone at the end, never taken from another load.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "ChildProcess.h"

namespace pelmora::loadsim::test {
namespace {

namespace fs = std::filesystem;
const milliseconds kDeadline{5000};

// Each signal gets a fresh home and load, so a link left by one round cannot satisfy the next.
TEST(ComLink, PointsAtTheDeviceAndGoesAwayOnAStopSignal) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir home;
        LoadProcess load(home, {"--com", "7"});
        ASSERT_TRUE(load.started()) << load.process().err();
        const fs::path link = PortsDir(home) / "COM7";
        EXPECT_EQ(load.link(), link.string());
        EXPECT_EQ(fs::read_symlink(link), load.device());
        EXPECT_TRUE(fs::exists(load.device()));

        load.process().signal(sig);
        // waitExit gives nullopt for a death by signal, so equality with 0 demands that the load
        // catch the signal and end by itself.
        EXPECT_EQ(load.process().waitExit(kDeadline), 0) << "signal " << sig;
        // symlink_status looks at the link itself. A plain exists would follow it, and a leftover
        // link to a closed device would pass as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "signal " << sig;
    }
}

// Where the console looks too: a relative XDG_CONFIG_HOME is no place to look. (The relative
// one leads into the test's own directory, so that a load that took it would leave nothing
// behind.)
TEST(ComLink, WithoutAnAbsoluteXdgConfigHomeItLivesUnderHome) {
    // In the first round config stays nullopt, which removes XDG_CONFIG_HOME from the child
    // instead of setting it empty.
    for (const bool relative : {false, true}) {
        SCOPED_TRACE(relative ? "relative" : "unset");
        TempDir home;
        std::optional<std::string> config;
        if (relative) config = fs::relative(home.path() / "relative", fs::current_path()).string();
        LoadProcess load(home, {}, {{"XDG_CONFIG_HOME", config}, {"HOME", home.path().string()}});
        ASSERT_TRUE(load.started()) << load.process().err();
        EXPECT_EQ(load.link(), (home.path() / ".config/pelmora/ports/COM3").string());
        EXPECT_EQ(fs::read_symlink(load.link()), load.device());
    }
}

TEST(ComLink, ALiveLinkIsRefusedAndLeftAlone) {
    TempDir home;
    LoadProcess first(home, {});
    ASSERT_TRUE(first.started()) << first.process().err();

    LoadProcess second(home, {});
    // The first load is still running here, so its link leads to an open device. A refusal ends
    // with 1, a bad command line with 2.
    EXPECT_EQ(second.process().waitExit(kDeadline), 1);
    EXPECT_NE(second.process().err().find(first.link()), std::string::npos)
        << second.process().err();
    EXPECT_NE(second.process().err().find("live device"), std::string::npos);
    EXPECT_EQ(fs::read_symlink(first.link()), first.device());
}

TEST(ComLink, SomethingElseByThatNameIsRefused) {
    TempDir home;
    fs::create_directories(PortsDir(home));
    const fs::path taken = PortsDir(home) / "COM3";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // load starts.
    std::ofstream(taken) << "mine";
    LoadProcess load(home, {});
    EXPECT_EQ(load.process().waitExit(kDeadline), 1);
    EXPECT_FALSE(load.process().err().empty());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(taken)));
}

TEST(ComLink, ADanglingLinkIsReplaced) {
    TempDir home;
    fs::create_directories(PortsDir(home));
    const fs::path link = PortsDir(home) / "COM3";
    // The target is never created: the link exists, but following it finds nothing, which is what
    // tells it from a live one.
    fs::create_symlink(home.path() / "unplugged", link);
    LoadProcess load(home, {});
    ASSERT_TRUE(load.started()) << load.process().err();
    EXPECT_EQ(fs::read_symlink(link), load.device());
}

TEST(ComLink, ABadCommandLineEndsAtOnceWithUsage) {
    TempDir home;
    LoadProcess load(home, {"--com", "99"});
    EXPECT_EQ(load.process().waitExit(kDeadline), 2);
    EXPECT_NE(load.process().err().find("--com"), std::string::npos);
    EXPECT_NE(load.process().err().find("usage"), std::string::npos);
    // The home starts empty, so a missing ports directory shows that the arguments were refused
    // before anything was created.
    EXPECT_FALSE(fs::exists(PortsDir(home)));
}

}  // namespace
}  // namespace pelmora::loadsim::test
