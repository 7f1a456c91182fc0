#pragma once

// Names for the registers pelmora-ctl reads and writes; their scaling is the register map's.

#include <cstddef>
#include <cstdint>

#include "protocol/RegisterMap.h"

namespace pelmora::ctl {

// The unit addresses a Modbus slave may have.
inline constexpr int kFirstUnit = 1;
inline constexpr int kLastUnit = 247;

inline constexpr int kBlockSize = 12;
inline constexpr std::uint8_t kModeRegister = 1;   // holding and input: the regulation mode
inline constexpr std::uint8_t kInputRegister = 2;  // holding and input: 1 on, 0 off
inline constexpr std::uint16_t kInputOn = 1;
inline constexpr std::uint16_t kInputOff = 0;

// The input registers 3 to 11, in the order of the register map's readouts.
enum class Measurement : std::size_t {
    Temperature1,
    Temperature2,
    Voltage,
    Current,
    Power,
    Resistance,
    Capacity,
    Energy,
    RunningTime,
};

constexpr const RegisterDisplay& DisplayOf(Measurement m) {
    return kMeasurementReadouts[static_cast<std::size_t>(m)];
}
static_assert(DisplayOf(Measurement::Temperature1).reg == 3 &&
              DisplayOf(Measurement::Voltage).reg == 5 &&
              DisplayOf(Measurement::Current).reg == 6 &&
              DisplayOf(Measurement::Capacity).reg == 9 &&
              DisplayOf(Measurement::RunningTime).reg == 11);

}  // namespace pelmora::ctl
