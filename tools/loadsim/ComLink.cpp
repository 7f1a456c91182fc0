#include "loadsim/ComLink.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace pelmora::loadsim {

namespace fs = std::filesystem;

fs::path PortsDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config != nullptr && *config != '\0') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            throw std::runtime_error("neither XDG_CONFIG_HOME nor HOME is set");
        }
        base = fs::path(home) / ".config";
    }
    return base / "pelmora" / "ports";
}

ComLink::ComLink(const fs::path& directory, int number, const fs::path& device)
    : linkPath(directory / ("COM" + std::to_string(number))), device(device) {
    fs::create_directories(directory);
    const fs::file_status status = fs::symlink_status(linkPath);
    if (fs::is_symlink(status)) {
        if (fs::exists(linkPath)) {
            throw std::runtime_error(linkPath.string() + " already links to the live device " +
                                     fs::read_symlink(linkPath).string() +
                                     "; is another virtual load running?");
        }
        fs::remove(linkPath);
    } else if (fs::exists(status)) {
        throw std::runtime_error(linkPath.string() + " exists and is not a link; not replacing it");
    }
    fs::create_symlink(device, linkPath);
}

ComLink::~ComLink() {
    std::error_code ec;
    if (fs::read_symlink(linkPath, ec) == device && !ec) fs::remove(linkPath, ec);
}

}  // namespace pelmora::loadsim
