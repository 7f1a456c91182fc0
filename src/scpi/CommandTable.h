#pragma once

// The commands of the instrument: each header in SCPI's notation with the number of
// parameters it takes and what it does.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/Instrument.h"

namespace pelmora::ctl {

// One command being carried out for one client.
struct Call {
    const std::vector<std::string>& parameters;
    ClientState& client;
    InstrumentState& instrument;
    std::vector<std::string>& replies;

    void Reply(std::string text) { replies.push_back(std::move(text)); }
    void Fail(ScpiErrorCode code, std::string detail = "") {
        client.Report({code, std::move(detail)});
    }
};

struct CommandEntry {
    std::string_view pattern;  // "[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]"
    std::size_t minParameters;
    std::size_t maxParameters;
    void (*run)(Call&);
};

// *IDN? and the other common commands, SYSTem.
std::span<const CommandEntry> CommonCommands();
// MEASure, FETCh, FUNCtion, the set values, INPut.
std::span<const CommandEntry> LoadCommands();

}  // namespace pelmora::ctl
