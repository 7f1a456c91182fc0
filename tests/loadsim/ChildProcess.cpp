/*
 * Runs programs as child processes for the tests and gathers their output through non-blocking
 * pipes. No thread reads in the background: line and waitExit call collect while they wait, and
 * collect appends what has arrived to the stored text. A child that fills a pipe therefore stalls
 * until one of them runs. Destroying the object kills a child that has not been reaped.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pelmora::loadsim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Named variables are left out of the copy first and then added back if they have a value, so none
// appears twice and a change without a value removes the variable.
std::vector<std::string> ChangedEnvironment(const EnvChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (changes.find(name) == changes.end()) env.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

// The pointers refer into the given strings, which must outlive them and stay unchanged. execve
// needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Appends what can be read from fd now; false once it is at its end.
bool Drain(int fd, std::string& into) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        // EAGAIN means the pipe is empty for now but still open for writing; a read of 0 bytes
        // marks its end.
        return n < 0 && errno == EAGAIN;
    }
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "loadsim-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    // Passing an error code keeps remove_all from throwing out of the destructor on a failed
    // removal.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env) {
    // Everything that allocates is prepared before the fork, so the child needs only system calls
    // before execve.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = ChangedEnvironment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    int out[2];
    int err[2];
    // Close-on-exec removes the child's original pipe ends at execve; the copies made by dup2 lack
    // the flag and stay open as its output.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A crashed or timed-out test must not leave its child holding CTest's pipes open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);  // the test died before the line above
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(argp[0], argp.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and buffer flushes that the
        // child copied from the test process.
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // With the write ends closed in the parent, the pipes can reach their end once no other
    // process holds them.
    stdoutFd = out[0];
    stderrFd = err[0];
    fcntl(stdoutFd, F_SETFL, O_NONBLOCK);
    fcntl(stderrFd, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    // After reaping, the system may give the pid to another process, so it must not be signalled
    // any more.
    if (!reaped) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ::close(stdoutFd);
    ::close(stderrFd);
}

void ChildProcess::collect(milliseconds wait) {
    std::array<Stream, 2> streams{
        {{stdoutFd, &stdoutText, &stdoutOpen}, {stderrFd, &stderrText, &stderrOpen}}};
    std::vector<pollfd> fds;
    for (const Stream& s : streams) {
        if (*s.open) fds.push_back({s.fd, POLLIN, 0});
    }
    if (fds.empty()) {
        // With both streams at their end there is nothing to poll; sleeping keeps the callers'
        // loops from spinning.
        std::this_thread::sleep_for(wait);
        return;
    }
    poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    for (const Stream& s : streams) {
        if (*s.open) *s.open = Drain(s.fd, *s.text);
    }
}

std::optional<std::string> ChildProcess::line(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::size_t start = 0;
        // Skips the lines already returned, since the text is kept whole. With "a\nb\n" and one
        // line taken, start is 2, end is 3 and the result is "b".
        for (std::size_t i = 0; i < linesTaken; ++i) start = stdoutText.find('\n', start) + 1;
        const std::size_t end = stdoutText.find('\n', start);
        if (end != std::string::npos) {
            ++linesTaken;
            return stdoutText.substr(start, end - start);
        }
        // Tested after the search, so a complete line already stored is returned even with no time
        // left.
        if (Clock::now() >= deadline) return std::nullopt;
        collect(milliseconds(20));
    }
}

void ChildProcess::signal(int sig) const {
    ::kill(pid, sig);
}

std::optional<int> ChildProcess::waitExit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (!reaped) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            break;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        // Reading while waiting keeps a child with much output from blocking on a full pipe and
        // never exiting.
        collect(milliseconds(10));
    }
    // Picks up what the child wrote between the last read and its exit.
    collect(milliseconds(0));
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

ProgramResult RunProgram(const std::vector<std::string>& argv, milliseconds timeout) {
    ChildProcess child(argv, {});
    ProgramResult result;
    // On a timeout the status stays empty, and the child is killed when this function returns.
    result.status = child.waitExit(timeout);
    result.output = child.out() + child.err();
    return result;
}

LoadProcess::LoadProcess(const TempDir& home, const std::vector<std::string>& args, EnvChanges env)
    : child(
          [&] {
              std::vector<std::string> argv{PELMORA_LOADSIM};
              argv.insert(argv.end(), args.begin(), args.end());
              return argv;
          }(),
          [&] {
              // try_emplace leaves a value set by the caller alone; otherwise the configuration
              // goes under the temporary home.
              env.try_emplace("XDG_CONFIG_HOME", (home.path() / "config").string());
              return env;
          }()) {}

bool LoadProcess::started(milliseconds timeout) {
    // The load's first two output lines are read as device path, then link path. The timeout
    // applies to each line separately, so this can take twice as long.
    const auto device = child.line(timeout);
    const auto link = child.line(timeout);
    if (!device || !link) return false;
    devicePath = *device;
    linkPath = *link;
    return true;
}

std::filesystem::path PortsDir(const TempDir& home) {
    return home.path() / "config" / "pelmora" / "ports";
}

bool WaitUntil(const std::function<bool()>& cond, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tried before the deadline is looked at, so it is checked at least once even
    // with a zero timeout.
    while (!cond()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

}  // namespace pelmora::loadsim::test
