/*
 * Names a process by boot id, pid and start ticks, so that a stored key can later tell whether
 * that very process still runs. A pid alone would not do, as it can be given to another process;
 * ThisProcessKey builds the key and ProcessAlive compares each part with /proc.
 */
#include "archive/ProcessIdentity.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace pelmora::ctl {

namespace {

std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Field 22 of /proc/PID/stat, none for a process that has ended (a zombie, state Z, has);
// the name in field 2 may hold spaces and parentheses.
std::string StartTicks(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return {};
    // Skips the parenthesis and the space after it, so the first word read is field 3, where the
    // loop starts counting.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3 && field == "Z") return {};
        if (i == 22) return field;
    }
    return {};
}

}  // namespace

std::string HostName() {
    // The last byte stays zero, as gethostname may leave a truncated name unterminated.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

std::string ThisProcessKey() {
    const std::string pid = std::to_string(::getpid());
    return BootId() + ":" + pid + ":" + StartTicks(pid);
}

bool ProcessAlive(const std::string& key) {
    const auto first = key.find(':');
    const auto second = key.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    // After a restart the pid and ticks may recur, so a different boot settles the answer.
    if (key.substr(0, first) != BootId()) return false;
    const std::string pid = key.substr(first + 1, second - first - 1);
    const std::string ticks = StartTicks(pid);
    return !ticks.empty() && ticks == key.substr(second + 1);
}

}  // namespace pelmora::ctl
