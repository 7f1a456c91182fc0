#pragma once

// A program that switches an input on, started against the virtual load as root or as an
// ordinary user, in a process group of its own that a test kills whole; the load's plug, and
// reads of our own afterwards.

#include <sys/stat.h>

#include <QString>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ServeFixture.h"
#include "support/NobodyCanRun.h"

namespace pelmora::ctl::test {

namespace fs = std::filesystem;
using loadsim::test::WaitUntil;


// The adapter is plugged back in this long after the kill.
constexpr milliseconds kUnpluggedFor{3000};
// The input is off this soon after the device's return, by an independent read.
constexpr milliseconds kOffAfterReturn{2000};

enum class Command { Discharge, Run, Serve };

struct Case {
    Command command;
    bool unprivileged;
};

inline std::string NameOf(const Case& c) {
    const char* names[] = {"Discharge", "Run", "Serve"};
    return std::string(names[static_cast<int>(c.command)]) + (c.unprivileged ? "AsAnOrdinaryUser" : "AsIs");
}

inline void PrintTo(const Case& c, std::ostream* os) { *os << NameOf(c); }

inline bool Contains(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

inline std::size_t Occurrences(const std::string& text, const std::string& what) {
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
            if (const auto why = pelmora::test::NobodyCannotRun(PELMORA_CTL)) GTEST_SKIP() << *why;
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
        // Where the user the program runs as may write, as the record of the run must be.
        const std::string archive = (out / "archive.sqlite").string();
        switch (c.command) {
            case Command::Discharge:
                program = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--interval",
                                    "0.2", "--csv", csv, "--archive", archive});
                break;
            case Command::Run: {
                const std::string file = (out / "p.toml").string();
                std::ofstream(file) << "interval = 0.2\n[guards]\ncutoff = 5\n[[step]]\ncc = 2\n"
                                       "until = { time = 100 }\n";
                fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
                program = StartCtl({"run", file, "--csv", csv, "--archive", archive});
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
    // On stderr, or among the events of the run's files: the CSV's rows of a discharge, the
    // metadata beside a program's table.
    bool Told(const std::string& what) {
        std::string events;
        for (const char* name : {"run.csv", "run.bdf.json"}) {
            std::ifstream file(out / name);
            events.append(std::istreambuf_iterator<char>(file), {});
        }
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

}  // namespace pelmora::ctl::test
