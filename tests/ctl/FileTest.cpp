// Files that pelmora-ctl writes are replaced whole or not at all: on a full file system and
// in a directory the user may not write to, the old file stays as it was, no temporary is
// left beside it, and the run says which file and why in one line with status 1.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>

#include "CtlFixture.h"

namespace pelmora::ctl::test {
namespace {

namespace fs = std::filesystem;
using loadsim::test::WaitUntil;

const std::string kOldText = "the old file, which must survive\n";

// Mounts a small tmpfs on the directory in a mount namespace of its own, copies the files of
// "<dir>.old" in, fills it up, runs the command, then notes which of the copies changed and
// what the directory holds, outside the tmpfs.
const char* const kFullFileSystem = R"(
d=$1; shift
mount -t tmpfs -o size=256k tmpfs "$d" || exit 90
cp -R "$d.old/." "$d" || exit 91
dd if=/dev/zero of="$d/fill" bs=4k 2>/dev/null
"$@"; s=$?
for f in "$d.old"/*; do [ -e "$f" ] || continue; cmp -s "$f" "$d/${f##*/}" || echo "${f##*/}" >> "$d.changed"; done
ls -A "$d" > "$d.list"
exit $s
)";

class FileTest : public CtlFixture {
  protected:
    void SetUp() override {
        full = home.path() / "full";
        fs::create_directories(full);
        fs::create_directories(home.path() / "full.old");
    }

    std::vector<std::string> InAMountNamespace() const {
        std::vector<std::string> argv{"/usr/bin/unshare"};
        if (::geteuid() != 0) argv.insert(argv.end(), {"--user", "--map-root-user"});
        argv.insert(argv.end(), {"--mount", "/bin/sh", "-c"});
        return argv;
    }

    // Why a tmpfs cannot be mounted on the directory here, or nothing when it can.
    std::optional<std::string> MountRefused() const {
        std::vector<std::string> argv = InAMountNamespace();
        argv.insert(argv.end(), {"mount -t tmpfs -o size=256k tmpfs \"$1\"", "sh", full.string()});
        ChildProcess probe(argv, {});
        if (probe.waitExit(milliseconds(10000)) == 0) return std::nullopt;
        return "needs root, or user namespaces with mounts, for a full file system: " + probe.err();
    }

    void PutOld(const std::string& name) {
        std::ofstream(home.path() / "full.old" / name, std::ios::binary) << kOldText;
    }

    // pelmora-ctl with the words on the full file system, its device given.
    CtlRun OnFullFileSystem(std::vector<std::string> words) {
        std::vector<std::string> argv = InAMountNamespace();
        argv.insert(argv.end(), {kFullFileSystem, "sh", full.string(), PELMORA_CTL});
        argv.insert(argv.end(), words.begin(), words.end());
        argv.insert(argv.end(), {"--device", device()});
        ChildProcess child(argv, {{"XDG_DATA_HOME", (home.path() / "data").string()}});
        CtlRun run;
        run.status = child.waitExit(milliseconds(30000));
        run.out = child.out();
        run.err = child.err();
        return run;
    }

    std::string Text(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    std::string Changed() const { return Text(full.string() + ".changed"); }
    // What the full directory held at the end: the copies and the filler, nothing else.
    std::string Listing() const { return Text(full.string() + ".list"); }

    fs::path full;
};

TEST_F(FileTest, CalSaveOntoAFullFileSystemLeavesTheOldFileAsItWas) {
    if (const auto refusal = MountRefused()) GTEST_SKIP() << *refusal;
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    PutOld("cal.json");
    const std::string file = (full / "cal.json").string();
    const CtlRun run = OnFullFileSystem({"cal", "save", file});
    ASSERT_NE(run.status, 90) << "cannot mount a tmpfs here: " << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "pelmora-ctl: cannot write " + file + ": write: No space left on device\n");
    EXPECT_TRUE(run.out.empty()) << "nothing claims it was saved: " << run.out;
    EXPECT_EQ(Changed(), "");
    EXPECT_EQ(Listing(), "cal.json\nfill\n") << "a temporary was left behind";
}

TEST_F(FileTest, APlotOntoAFullFileSystemFailsInOneLineAfterTheInputIsOff) {
    if (const auto refusal = MountRefused()) GTEST_SKIP() << *refusal;
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    PutOld("run.png");
    const std::string plot = (full / "run.png").string();
    // To its cutoff, a discharge done: the plot's failure is the run's only one.
    const CtlRun run = OnFullFileSystem({"discharge", "--current", "1", "--cutoff", "13",
                                         "--cutoff-samples", "2", "--interval", "0.2", "--plot",
                                         plot});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "pelmora-ctl: cannot write " + plot + ": write: No space left on device\n")
        << "one line, and no word of libpng";
    EXPECT_EQ(run.out.rfind("stopped: voltage ", 0), 0U) << run.out;
    EXPECT_EQ(Changed(), "");
    EXPECT_EQ(Listing(), "fill\nrun.png\n");
    const auto requests = Requests();
    const auto lastWrite = std::find_if(requests.rbegin(), requests.rend(),
                                        [](const auto& f) { return f.bytes[1] == 0x06; });
    ASSERT_NE(lastWrite, requests.rend());
    EXPECT_EQ(lastWrite->bytes, WriteRequest(2, 0)) << "the input is off";
}

TEST_F(FileTest, ACsvThatStopsGrowingEndsTheRunWithTheInputOff) {
    if (const auto refusal = MountRefused()) GTEST_SKIP() << *refusal;
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string csv = (full / "run.csv").string();
    const CtlRun run = OnFullFileSystem(
        {"discharge", "--current", "1", "--cutoff", "5", "--interval", "0.2", "--csv", csv});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.rfind("pelmora-ctl: cannot write " + csv + ": No space left on device", 0),
              0U)
        << run.err;
    EXPECT_NE(run.err.find("; the input is off\n"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const auto requests = Requests();
    ASSERT_GE(requests.size(), 2U);
    EXPECT_EQ(requests[requests.size() - 3].bytes, WriteRequest(2, 0))
        << "an error while sampling ends the run by the off";
    EXPECT_EQ(requests[requests.size() - 2].bytes, ReadHoldingRequest(2, 1)) << "read back";
}

// A directory the user may not write to, though the old file in it would take a write: a
// file written in place could be left half-written, so nothing is written at all.
TEST_F(FileTest, AnOrdinaryUserCannotReplaceAFileInADirectoryNotItsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another user";
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const fs::path locked = home.path() / "locked";
    fs::create_directories(locked);
    const fs::path file = locked / "cal.json";
    std::ofstream(file, std::ios::binary) << kOldText;
    fs::permissions(file, fs::perms::all);
    fs::permissions(home.path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(device(), fs::perms::others_read | fs::perms::others_write,
                    fs::perm_options::add);
    ChildProcess child({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        PELMORA_CTL, "cal", "save", file.string(), "--device", device()},
                       {});
    EXPECT_EQ(child.waitExit(milliseconds(10000)), 1) << child.err();
    EXPECT_EQ(child.err(), "pelmora-ctl: cannot write " + file.string() +
                               ": its directory: Permission denied\n");
    EXPECT_EQ(Text(file), kOldText);
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
    EXPECT_TRUE(Requests().empty()) << "refused before the load was asked";
}

// A link at the name is the user's way of saying where the file lives: the file it leads to
// is replaced whole, with its permissions, and the links stay links.
TEST_F(FileTest, CalSaveOverASymbolicLinkReplacesTheFileItLeadsTo) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const fs::path real = home.path() / "real";
    fs::create_directories(real);
    std::ofstream(real / "cal.json", std::ios::binary) << kOldText;
    fs::permissions(real / "cal.json",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/cal.json", home.path() / "cal.json");
    fs::create_symlink(home.path() / "cal.json", home.path() / "chain.json");
    fs::create_symlink("real/new.json", home.path() / "dangling.json");
    for (const char* name : {"chain.json", "dangling.json"}) {
        SCOPED_TRACE(name);
        const CtlRun run = Ctl({"cal", "save", Path(name)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(home.path() / name));
    }
    EXPECT_TRUE(fs::is_symlink(home.path() / "cal.json"));
    EXPECT_NE(Text(real / "cal.json").find("\"registers\""), std::string::npos);
    EXPECT_EQ(fs::status(real / "cal.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_NE(Text(real / "new.json").find("\"registers\""), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(real), fs::directory_iterator()), 2)
        << "a temporary was left behind";

    fs::create_symlink("loop-b", home.path() / "loop-a");
    fs::create_symlink("loop-a", home.path() / "loop-b");
    const std::size_t before = Requests().size();
    const CtlRun loop = Ctl({"cal", "save", Path("loop-a")});
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.err, "pelmora-ctl: cannot write " + Path("loop-a") +
                            ": its symbolic link: Too many levels of symbolic links\n");
    EXPECT_EQ(Requests().size(), before) << "refused before the load was asked";
}

// In a directory where anyone may make a link (sticky and open to all, as /tmp), a link
// another user made is not followed: it could lead to any file of ours. One of our own is.
TEST_F(FileTest, ALinkAnotherUserPlantedInADirectoryOpenToAllIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link owned by another user";
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const fs::path shared = home.path() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path victim = home.path() / "victim.txt";
    std::ofstream(victim, std::ios::binary) << kOldText;
    const fs::path link = shared / "cal.json";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    const CtlRun planted = Ctl({"cal", "save", link.string()});
    EXPECT_EQ(planted.status, 1);
    EXPECT_EQ(planted.err, "pelmora-ctl: cannot write " + link.string() +
                               ": its symbolic link: made by another user in a directory open to "
                               "all: not followed\n");
    EXPECT_EQ(Text(victim), kOldText);
    EXPECT_TRUE(Requests().empty()) << "refused before the load was asked";
    ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
    const CtlRun ours = Ctl({"cal", "save", link.string()});
    EXPECT_EQ(ours.status, 0) << ours.err;
    EXPECT_NE(Text(victim).find("\"registers\""), std::string::npos);
}

// The leak check of a sanitizer build cannot work under ptrace; the other checks still do.
std::string LeaksUnchecked() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return (given != nullptr ? std::string(given) + ":" : std::string()) + "detect_leaks=0";
}

// The new bytes reach the disk before the name leads to them, and the rename reaches it with
// the directory: a power cut leaves the old file or the new one, never an empty one.
TEST_F(FileTest, TheNewFileIsOnTheDiskBeforeItIsRenamedOverTheOld) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string file = Path("cal.json");
    std::ofstream(file, std::ios::binary) << kOldText;
    const std::string log = Path("strace.log");
    ChildProcess child({"/usr/bin/strace", "-f", "-y", "-qq", "-o", log, "-e",
                        "trace=fsync,fdatasync,rename,renameat,renameat2", PELMORA_CTL, "cal",
                        "save", file, "--device", device()},
                       {{"ASAN_OPTIONS", LeaksUnchecked()}});
    ASSERT_EQ(child.waitExit(milliseconds(20000)), 0) << child.err();
    std::vector<std::string> calls;
    for (const std::string& line : Lines(Text(log))) {
        if (line.find("fsync(") != std::string::npos &&
            line.find(".cal.json.tmp-") != std::string::npos) {
            calls.push_back("fsync temporary");
        } else if (line.find("rename") != std::string::npos &&
                   line.find(".cal.json.tmp-") != std::string::npos) {
            calls.push_back("rename");
        } else if (line.find("fsync(") != std::string::npos &&
                   line.find("<" + home.path().string() + ">") != std::string::npos) {
            calls.push_back("fsync directory");
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"fsync temporary", "rename", "fsync directory"}))
        << Text(log);
}

}  // namespace
}  // namespace pelmora::ctl::test
