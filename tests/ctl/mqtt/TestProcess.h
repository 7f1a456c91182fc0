#pragma once

// Programs a test starts that talk to files, not to the test: a broker with its log, a tool
// that makes certificates. Each dies with the test (PR_SET_PDEATHSIG) and is reaped however
// the test ends.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace pelmora::ctl::test {

using loadsim::test::TempDir;
using loadsim::test::WaitUntil;
using std::chrono::milliseconds;

// A started program with stdout and stderr in one file.
class Spawned {
  public:
    Spawned(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    void signal(int sig) const;
    // The exit status, or nullopt when it runs past the deadline or died by a signal.
    std::optional<int> waitExit(milliseconds timeout);
    bool running();

  private:
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};

// Runs a program to its end (killed at the deadline): its exit status.
std::optional<int> RunTool(const std::vector<std::string>& argv,
                           const std::filesystem::path& outputFile, milliseconds timeout);

std::string ReadFile(const std::filesystem::path& path);

}  // namespace pelmora::ctl::test
