#pragma once

// The guard's own few exchanges on the line it inherited: Write Single Register of the input
// off, then a read-back of the input register, each within a deadline. No libmodbus: the
// guard must work on a descriptor it did not open, and its frames are two.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

// Where the guard finds what it inherits.
inline constexpr int kGuardPipeFd = 3;
inline constexpr int kGuardLineFd = 4;
inline constexpr int kGuardLockFd = 5;

struct OffAttempt {
    bool confirmed = false;
    std::string failure;  // why not, in words
    bool lineGone = false;
};

// Sends the off to the unit and reads the input register back, by the deadline. Confirmed
// only by a read-back that shows the input off.
OffAttempt SwitchOffOnce(int fd, int unit, std::chrono::steady_clock::time_point deadline);

// Read Holding Registers, first and count, by the deadline; nothing when no fitting reply came.
std::optional<std::vector<std::uint16_t>> ReadHoldingOnce(
    int fd, int unit, std::uint8_t first, std::uint8_t count,
    std::chrono::steady_clock::time_point deadline);

// A device that went away and came back at the same path: opened, locked and set up for the
// load (9600 8N1, raw). Nothing when it cannot be, or another program holds it now.
std::optional<int> ReopenLine(const std::string& device);

}  // namespace pelmora::ctl
