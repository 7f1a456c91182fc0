#include "loadsim/RegisterBank.h"

#include <algorithm>
#include <cmath>

namespace pelmora::loadsim {
namespace {

enum Holding : int {
    kMode = 1,
    kInputState = 2,
    kSetVolts = 3,
    kSetAmps = 4,
    kSetWatts = 5,
    kSetOhms = 6,
    kVoltsOffset = 8,
    kVoltsCoefficient = 9,
    kAmpsOffset = 10,
    kAmpsCoefficient = 11,
};

enum Input : int {
    kInMode = 1,
    kInInputState = 2,
    kTemperature1 = 3,
    kTemperature2 = 4,
    kVolts = 5,
    kAmps = 6,
    kWatts = 7,
    kOhms = 8,
    kCapacity = 9,
    kEnergy = 10,
    kRunningMinutes = 11,
};

// Rounds to the nearest count and saturates at both ends, since converting an out-of-range double
// to an integer is undefined. At 100 counts a watt, for example, 700 W reads as 65535.
std::uint16_t Raw(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::round(value), 0.0, 65535.0));
}

// Rounds down, so a counter shows a unit only once it is complete: 119 seconds of running give 1
// minute.
std::uint16_t Counted(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::floor(value), 0.0, 65535.0));
}

RegisterBlock DefaultHolding() {
    RegisterBlock r{};
    r[kMode] = static_cast<std::uint16_t>(RegulationMode::CC);
    r[kInputState] = 0;
    r[kSetVolts] = 100;
    r[kSetAmps] = 100;
    r[kSetWatts] = 1000;
    r[kSetOhms] = 10;
    r[kVoltsOffset] = Calibration::kZeroOffset;
    r[kVoltsCoefficient] = Calibration::kUnitCoefficient;
    r[kAmpsOffset] = Calibration::kZeroOffset;
    r[kAmpsCoefficient] = Calibration::kUnitCoefficient;
    return r;
}

}  // namespace

RegisterBank::RegisterBank(LoadModel& model, Meter& meter)
    : model(model), meter(meter), holdingRegisters(DefaultHolding()) {
    // Brings the model in line with the default registers before the first request.
    applySettings();
}

WriteStatus RegisterBank::write(int reg, std::uint16_t value) {
    // The address is judged before the value, and a refused write leaves both registers and model
    // untouched.
    if (reg <= 0 || reg == 7 || reg >= kRegisterCount) {
        return WriteStatus::IllegalAddress;
    }
    if (reg == kMode && (value < 1 || value > 4)) return WriteStatus::IllegalValue;
    if (reg == kInputState && value > 1) return WriteStatus::IllegalValue;
    holdingRegisters[reg] = value;
    applySettings();
    return WriteStatus::Done;
}

void RegisterBank::switchInputOff() {
    holdingRegisters[kInputState] = 0;
    applySettings();
}

void RegisterBank::applySettings() {
    const RegisterBlock& r = holdingRegisters;
    model.settings.mode = static_cast<RegulationMode>(r[kMode]);
    model.settings.inputOn = r[kInputState] == 1;
    // Volts are in tenths, amps and watts in hundredths, ohms in whole units. The defaults thus
    // mean 10 V, 1 A, 10 W and 10 ohms.
    model.settings.set = {r[kSetVolts] / 10.0, r[kSetAmps] / 100.0, r[kSetWatts] / 100.0,
                          static_cast<double>(r[kSetOhms])};
}

Calibration RegisterBank::calibration() const {
    const RegisterBlock& r = holdingRegisters;
    return {r[kVoltsOffset], r[kVoltsCoefficient], r[kAmpsOffset], r[kAmpsCoefficient]};
}

RegisterBlock RegisterBank::inputs() {
    // One measurement serves volts, amps, watts and ohms, so the values within a block agree with
    // each other.
    const OperatingPoint m = meter.measure(model.point(), model.settings.inputOn, calibration());
    RegisterBlock in{};
    in[kInMode] = holdingRegisters[kMode];
    in[kInInputState] = holdingRegisters[kInputState];
    in[kTemperature1] = Raw(model.celsius(0));
    in[kTemperature2] = Raw(model.celsius(1));
    in[kVolts] = Raw(m.volts * 10.0);
    in[kAmps] = Raw(m.amps * 100.0);
    in[kWatts] = Raw(m.volts * m.amps * 100.0);
    // With no current flowing the register reads 0, which avoids a division by zero.
    in[kOhms] = m.amps > 0 ? Raw(m.volts / m.amps) : 0;
    in[kCapacity] = Counted(model.capacityMah());
    in[kEnergy] = Counted(model.energyWh());
    in[kRunningMinutes] = Counted(model.runningSeconds() / 60.0);
    return in;
}

}  // namespace pelmora::loadsim
