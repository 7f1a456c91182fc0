#include "loadsim/UnitBus.h"

#include "loadsim/Battery.h"
#include "loadsim/RtuSlave.h"

namespace pelmora::loadsim {
namespace {

std::unique_ptr<Source> MakeSource(const Options& options) {
    if (options.source == SourceKind::Supply) {
        return std::make_unique<BenchSupply>(options.supplyVolts, options.supplyAmps);
    }
    return std::make_unique<Battery>(BatteryOf(options));
}

// Mode and input state go in first and the presets after them in their given order. A preset
// without a unit applies to every unit.
void ApplyStartState(SimulatedUnit& unit, const Options& options) {
    std::vector<Preset> writes{
        {std::nullopt, 1, static_cast<std::uint16_t>(options.mode)},
        {std::nullopt, 2, static_cast<std::uint16_t>(options.inputOn ? 1 : 0)},
    };
    writes.insert(writes.end(), options.presets.begin(), options.presets.end());
    for (const Preset& p : writes) {
        if (p.unit && *p.unit != unit.address) continue;
        if (unit.bank.write(p.reg, p.value) != WriteStatus::Done) {
            throw OptionError("--set " + std::to_string(p.reg) + "=" + std::to_string(p.value) +
                              ": the load refuses that value for that register");
        }
    }
}

}  // namespace

UnitBus::UnitBus(const Options& options, Meter& meter) : tripAfterSeconds(options.tripAfterSeconds) {
    for (std::uint8_t address : options.units) {
        units.push_back(std::make_unique<SimulatedUnit>(address, MakeSource(options), meter));
        ApplyStartState(*units.back(), options);
    }
}

// The first match wins; null means that no unit here should answer.
SimulatedUnit* UnitBus::addressedBy(std::span<const std::uint8_t> request) {
    for (const auto& unit : units) {
        if (AddressedTo(request, unit->address)) return unit.get();
    }
    return nullptr;
}

void UnitBus::advance(double seconds) {
    for (const auto& unit : units) {
        unit->model.advance(seconds);
        unit->onSeconds = unit->model.settings.inputOn ? unit->onSeconds + seconds : 0;
        if (tripAfterSeconds && unit->onSeconds >= *tripAfterSeconds) {
            unit->bank.switchInputOff();
            unit->onSeconds = 0;
        }
    }
}

}  // namespace pelmora::loadsim
