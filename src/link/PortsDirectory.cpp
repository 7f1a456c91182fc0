#include "link/PortsDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// A relative path would name a different directory for each working directory, so that two
// programs started in different places would never meet.
bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::optional<std::string> AccountHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

}  // namespace

std::optional<fs::path> PortsDirectoryFrom(const HomeSettings& settings) {
    if (IsAbsolute(settings.configHome)) return fs::path(settings.configHome) / "pelmora" / "ports";
    for (const char* home : {settings.home, settings.accountHome}) {
        if (IsAbsolute(home)) return fs::path(home) / ".config" / "pelmora" / "ports";
    }
    return std::nullopt;
}

std::optional<fs::path> PortsDirectoryOfThisUser() {
    const char* home = std::getenv("HOME");
    // The account is asked only when the environment does not say.
    const std::optional<std::string> account = IsAbsolute(home) ? std::nullopt : AccountHome();
    return PortsDirectoryFrom(
        {std::getenv("XDG_CONFIG_HOME"), home, account ? account->c_str() : nullptr});
}

}  // namespace pelmora
