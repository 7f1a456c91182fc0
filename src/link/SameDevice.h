#pragma once

// Which device a lost one may be taken back as: the same path as it was opened by (a link
// followed to where it points now), the same USB adapter where it is one, and the same load
// behind it (the unit answers with the calibration it had at the start). One rule for the
// console's reconnection, the command line's and the off guard's. No Qt.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pelmora {

// Where the system tells about serial adapters; a test gives a tree of its own.
struct DevicePlaces {
    std::filesystem::path byId = "/dev/serial/by-id";
    std::filesystem::path sysClassTty = "/sys/class/tty";
    std::filesystem::path dev = "/dev";
};

// A USB serial adapter as it names itself, whatever ttyUSB number it has now.
struct UsbAdapter {
    std::string byId;  // its /dev/serial/by-id name; empty where udev made none
    std::string key;   // vendor:product, the serial (or the USB port path) and the interface
    bool operator==(const UsbAdapter&) const = default;
};

struct DeviceOrigin {
    std::string named;      // as the user or the port rule named it
    bool viaLink = false;   // named is a symbolic link, followed afresh on every reopen
    std::string opened;     // the device node it led to at the first open
    std::optional<UsbAdapter> adapter;
};

// Remembered at the first open. A named path that is a symbolic link is followed.
DeviceOrigin OriginOf(const std::string& named, const DevicePlaces& places = {});

// The adapter behind a device node, if it is one.
std::optional<UsbAdapter> AdapterOf(const std::string& device, const DevicePlaces& places = {});

// Where the device is to be looked for now; nothing while it is nowhere. Never a fallback:
// another path is another device.
std::optional<std::string> WhereNow(const DeviceOrigin& origin, const DevicePlaces& places = {});

// The load behind the device: its unit and calibration registers 8 to 11, which no second
// unit of the model shares by chance.
struct LoadFingerprint {
    int unit = 1;
    std::array<std::uint16_t, 4> calibration{};
    bool operator==(const LoadFingerprint&) const = default;
};
inline constexpr std::uint8_t kFirstCalibrationRegister = 8;

// "another device at /dev/pts/5; waiting for the load"
std::string AnotherDeviceText(const std::string& path);

}  // namespace pelmora
