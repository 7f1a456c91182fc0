#pragma once

// One load on the line: its unit address, its own simulated load and source, and the
// registers over them.

#include <cstdint>
#include <memory>

#include "loadsim/LoadModel.h"
#include "loadsim/RegisterBank.h"

namespace pelmora::loadsim {

struct SimulatedUnit {
    SimulatedUnit(std::uint8_t address, std::unique_ptr<Source> source, Meter& meter)
        : address(address), model(std::move(source)), bank(model, meter) {}
    // The bank holds on to the model.
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    const std::uint8_t address;
    LoadModel model;
    RegisterBank bank;
    // How long the input has been on, for a load that switches it off by itself.
    double onSeconds = 0;
};

}  // namespace pelmora::loadsim
