#pragma once

// Programs the tests start: the virtual load and mbpoll, each in its own temporary directory,
// killed and reaped however a test ends, and dying with the test.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::loadsim::test {

using std::chrono::milliseconds;

// A fresh directory, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return dir; }

  private:
    std::filesystem::path dir;
};

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Output so far, stdout and stderr apart; reads what has arrived within the wait.
    void collect(milliseconds wait);
    const std::string& out() const { return stdoutText; }
    const std::string& err() const { return stderrText; }
    // The next complete line of stdout, waiting up to timeout.
    std::optional<std::string> line(milliseconds timeout);

    void signal(int sig) const;
    // The exit status, or nullopt when it is still running at the deadline (or died by a signal).
    std::optional<int> waitExit(milliseconds timeout);
    pid_t id() const { return pid; }

  private:
    struct Stream {
        int fd;
        std::string* text;
        bool* open;
    };

    pid_t pid = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    bool stdoutOpen = true;
    bool stderrOpen = true;
    bool reaped = false;
    std::string stdoutText;
    std::string stderrText;
    std::size_t linesTaken = 0;
};

// Runs a program to its end (killed at the deadline); its exit status and all its output.
struct ProgramResult {
    std::optional<int> status;
    std::string output;
};
ProgramResult RunProgram(const std::vector<std::string>& argv, milliseconds timeout);

// The load with the arguments after its path, its ports directory inside home.
class LoadProcess {
  public:
    LoadProcess(const TempDir& home, const std::vector<std::string>& args, EnvChanges env = {});
    // The two lines the load prints: the device, then the link.
    bool started(milliseconds timeout = milliseconds(5000));
    const std::string& device() const { return devicePath; }
    const std::string& link() const { return linkPath; }
    ChildProcess& process() { return child; }

  private:
    ChildProcess child;
    std::string devicePath;
    std::string linkPath;
};

std::filesystem::path PortsDir(const TempDir& home);

// Polls cond until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& cond, milliseconds timeout);

}  // namespace pelmora::loadsim::test
