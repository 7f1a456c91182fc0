#pragma once

// Whether the user nobody may run a program of the build: not when the build lies below a
// directory only its owner may enter (a clone in /root), which root's own tests never notice.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace pelmora::test {

// Why nobody cannot run the program, or nothing when it can.
inline std::optional<std::string> NobodyCannotRun(const std::string& program) {
    constexpr uid_t kNobody = 65534;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        ::_exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "cannot try it: no child";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    return "the user nobody cannot run " + program +
           ": the build lies below a directory only its owner may enter (build outside /root)";
}

}  // namespace pelmora::test
