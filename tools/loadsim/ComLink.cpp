/*
 * Publishes a device under a COM name by holding a symbolic link for the lifetime of a ComLink.
 * The constructor makes the directory, clears a dangling link and creates the new one; the
 * destructor takes it away again if it still points at the same device.
 */
#include "loadsim/ComLink.h"

#include <stdexcept>
#include <system_error>

#include "link/PortsDirectory.h"

namespace pelmora::loadsim {

namespace fs = std::filesystem;

fs::path PortsDirectory() {
    const auto directory = PortsDirectoryOfThisUser();
    if (!directory) {
        throw std::runtime_error(
            "no ports directory: neither XDG_CONFIG_HOME nor HOME nor the account names an "
            "absolute home");
    }
    return *directory;
}

ComLink::ComLink(const fs::path& directory, int number, const fs::path& device)
    : linkPath(directory / ("COM" + std::to_string(number))), device(device) {
    fs::create_directories(directory);
    // symlink_status looks at the link itself, so a dangling link is still noticed; exists below
    // follows it to the device.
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
    // The error_code overloads report a failure in ec instead of throwing from the destructor.
    if (fs::read_symlink(linkPath, ec) == device && !ec) fs::remove(linkPath, ec);
}

}  // namespace pelmora::loadsim
