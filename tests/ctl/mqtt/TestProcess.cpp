/*
 * Starts a program as a child process with its output going to a file, and follows it until it has
 * been reaped. The constructor forks and executes, running() polls without blocking and records
 * the exit, and waitExit() repeats that poll up to a deadline. The destructor kills and reaps
 * whatever is left, which is how RunTool ends a tool that overruns.
 */
#include "TestProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pelmora::ctl::test {
Spawned::Spawned(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    // Only this descriptor closes on exec; the copies dup2 makes below stay open for the program.
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot open " + outputFile.string());
    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would come, so the child checks
        // for itself.
        if (getppid() != parent) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execv(argp[0], argp.data());
        _exit(127);
    }
    ::close(out);
}

Spawned::~Spawned() {
    if (!reaped) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void Spawned::signal(int sig) const {
    // Once reaped, the pid may belong to another process.
    if (!reaped) ::kill(pid, sig);
}

bool Spawned::running() {
    if (reaped) return false;
    if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    return !reaped;
}

std::optional<int> Spawned::waitExit(milliseconds timeout) {
    if (!WaitUntil([&] { return !running(); }, timeout)) return std::nullopt;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<int> RunTool(const std::vector<std::string>& argv,
                           const std::filesystem::path& outputFile, milliseconds timeout) {
    Spawned tool(argv, outputFile);
    return tool.waitExit(timeout);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace pelmora::ctl::test
