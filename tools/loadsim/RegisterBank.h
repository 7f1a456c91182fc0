#pragma once

// The load's twelve holding registers (its settings) and twelve input registers (what it
// measures), over the simulated load.

#include <array>
#include <cstdint>

#include "loadsim/LoadModel.h"
#include "loadsim/Meter.h"

namespace pelmora::loadsim {

inline constexpr int kRegisterCount = 12;
using RegisterBlock = std::array<std::uint16_t, kRegisterCount>;

enum class WriteStatus { Done, IllegalAddress, IllegalValue };

class RegisterBank {
  public:
    RegisterBank(LoadModel& model, Meter& meter);

    const RegisterBlock& holding() const { return holdingRegisters; }
    // A fresh reading of the meters and counters as they are now.
    RegisterBlock inputs();
    // Registers 0 and 7 hold nothing and take no write; mode and input state take only their
    // codes. A set value is kept as written: the load saturates, not the register.
    WriteStatus write(int reg, std::uint16_t value);
    // The load switches its own input off: its protection, its front key.
    void switchInputOff();

  private:
    void applySettings();
    Calibration calibration() const;

    LoadModel& model;
    Meter& meter;
    RegisterBlock holdingRegisters{};
};

}  // namespace pelmora::loadsim
