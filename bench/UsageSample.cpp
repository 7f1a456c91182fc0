#include "UsageSample.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "MonotonicClock.h"

namespace pelmora::bench {
namespace {

double Ms(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
}

// The number after "key:" in a /proc status file, or -1.
long StatusField(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
            line[key.size()] == ':') {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

ThreadUsage ReadThread(int tid) {
    const std::string dir = "/proc/self/task/" + std::to_string(tid);
    ThreadUsage t;
    t.tid = tid;
    std::ifstream comm(dir + "/comm");
    std::getline(comm, t.name);
    std::replace(t.name.begin(), t.name.end(), ' ', '_');
    // The main thread's own name is the program's; threads it starts with std::thread inherit it.
    if (tid == ::getpid()) t.name = "main";
    // The first field of schedstat is the time the thread has run, in nanoseconds.
    double runNs = 0;
    std::ifstream(dir + "/schedstat") >> runNs;
    t.cpuMs = runNs / 1e6;
    t.voluntarySwitches = StatusField(dir + "/status", "voluntary_ctxt_switches");
    t.involuntarySwitches = StatusField(dir + "/status", "nonvoluntary_ctxt_switches");
    return t;
}

std::vector<ThreadUsage> ReadThreads() {
    std::vector<ThreadUsage> threads;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return threads;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        threads.push_back(ReadThread(std::stoi(entry->d_name)));
    }
    ::closedir(dir);
    return threads;
}

}  // namespace

UsageSample SampleOwnUsage() {
    UsageSample s;
    s.atMs = NowMs();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    s.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    s.voluntarySwitches = usage.ru_nvcsw;
    s.involuntarySwitches = usage.ru_nivcsw;
    s.threads = ReadThreads();
    return s;
}

long PeakRssKb() {
    return StatusField("/proc/self/status", "VmHWM");
}

}  // namespace pelmora::bench
