/*
 * Ties a device to the USB adapter behind it, so that it can be found again under another tty
 * name. The first open records the name, the resolved node and, through sysfs, the adapter's key
 * and by-id link. A later search uses that record alone: the adapter if there was one, else the
 * link, else the plain path. Filesystem lookups report errors through error codes and end as an
 * empty result.
 */
#include "link/SameDevice.h"

#include <fstream>
#include <system_error>

namespace pelmora {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> Resolved(const fs::path& path) {
    std::error_code error;
    fs::path target = fs::canonical(path, error);
    if (error) return std::nullopt;
    return target;
}

// A file that cannot be opened gives an empty line, the same as an empty file.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB device above a tty's interface: the first directory up that has an idVendor.
std::optional<UsbAdapter> AdapterOfTty(const std::string& ttyName, const DevicePlaces& places) {
    const auto interface = Resolved(places.sysClassTty / ttyName / "device");
    if (!interface) return std::nullopt;
    std::error_code error;
    // The root has no relative path, which ends the climb; its parent is itself, so the loop would
    // otherwise never stop.
    for (fs::path dir = interface->parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", error)) continue;
        const std::string serial = FirstLine(dir / "serial");
        // The interface's own part of its name tells the ports of one adapter apart.
        const std::string name = interface->filename().string();
        const auto colon = name.rfind(':');
        const std::string port = colon == std::string::npos ? name : name.substr(colon);
        // Without a serial the directory's name takes its place, which binds the key to the USB
        // socket. Vendor 1234, product 5678, directory 1-2 and interface 1-2:1.0 give
        // "1234:5678/at 1-2/:1.0".
        return UsbAdapter{"", FirstLine(dir / "idVendor") + ":" + FirstLine(dir / "idProduct") +
                                  "/" + (serial.empty() ? "at " + dir.filename().string() : serial) +
                                  "/" + port};
    }
    return std::nullopt;
}

// The device must already be resolved, because it is compared with each link's canonical target.
std::string ByIdNameOf(const fs::path& device, const DevicePlaces& places) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(places.byId, error)) {
        if (Resolved(entry.path()) == device) return entry.path().string();
    }
    return "";
}

std::optional<std::string> TtyOfAdapter(const UsbAdapter& adapter, const DevicePlaces& places) {
    if (!adapter.byId.empty()) {
        // A by-id link that no longer resolves is not the end: the scan below still compares keys.
        if (const auto device = Resolved(adapter.byId)) return device->string();
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(places.sysClassTty, error)) {
        const std::string name = entry.path().filename().string();
        const auto found = AdapterOfTty(name, places);
        if (found && found->key == adapter.key) return (places.dev / name).string();
    }
    return std::nullopt;
}

}  // namespace

std::optional<UsbAdapter> AdapterOf(const std::string& device, const DevicePlaces& places) {
    const fs::path node(device);
    auto adapter = AdapterOfTty(node.filename().string(), places);
    if (adapter) adapter->byId = ByIdNameOf(node, places);
    return adapter;
}

DeviceOrigin OriginOf(const std::string& named, const DevicePlaces& places) {
    DeviceOrigin origin;
    origin.named = named;
    std::error_code error;
    origin.viaLink = fs::is_symlink(named, error);
    const auto resolved = Resolved(named);
    // A name that does not resolve is kept as given.
    origin.opened = resolved ? resolved->string() : named;
    origin.adapter = AdapterOf(origin.opened, places);
    return origin;
}

std::optional<std::string> WhereNow(const DeviceOrigin& origin, const DevicePlaces& places) {
    // The adapter outranks the link: once one is known, a link moved to other hardware is not
    // followed.
    if (origin.adapter) return TtyOfAdapter(*origin.adapter, places);
    if (!origin.viaLink) return origin.opened;
    const auto target = Resolved(origin.named);
    if (!target) return std::nullopt;
    return target->string();
}

std::string AnotherDeviceText(const std::string& path) {
    return "another device at " + path + "; waiting for the load";
}

}  // namespace pelmora
