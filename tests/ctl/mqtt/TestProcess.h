#pragma once

// Programs a test starts: each dies with the test (PR_SET_PDEATHSIG) and is reaped however the
// test ends.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl::test {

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

// Polls cond until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& cond, milliseconds timeout);

std::string ReadFile(const std::filesystem::path& path);

}  // namespace pelmora::ctl::test
