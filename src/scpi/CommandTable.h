#pragma once

// The commands of the instrument: each header in SCPI's notation with the number of
// parameters it takes and what it does.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/Instrument.h"

namespace pelmora::ctl {

// What the commands of one line share: one reading of the input registers for all its
// measurements, and the failure of a read, so that the line's later queries fail with it
// at once instead of each waiting for a load that did not answer.
struct LineContext {
    std::string_view client;
    std::optional<RegisterBlock> reading;
    std::optional<std::string> readFailure;
};

// One command being carried out for one client. Every exchange with the load goes through
// ReadBlock, ReadHolding and Write.
struct Call {
    const std::vector<std::string>& parameters;
    InstrumentState& instrument;
    LineContext& line;
    std::vector<std::string>& replies;

    void Reply(std::string text) { replies.push_back(std::move(text)); }
    void Fail(ScpiErrorCode code, std::string detail = "") {
        instrument.Report({code, std::move(detail)}, line.client);
    }
    std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind kind);
    std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg);
    std::optional<std::string> Write(const RegisterWrite& write);
    // The line's one reading of the input registers, read now by its first measurement;
    // nullopt with a -300 queued when it cannot be had.
    std::optional<RegisterBlock> Measurements();
};

// The input's state in the low byte of its register; nullopt for a code that is neither.
std::optional<bool> InputStateOf(std::uint16_t value);

// How carrying a command out touches the load.
enum class Reach {
    Load,        // it asks the load
    Instrument,  // it needs no exchange
};

// What a command does to the input, for the priority of an off.
enum class InputEffect {
    None,
    Resets,  // *RST: off
    Sets,    // ON or OFF as its parameter says
};

struct CommandEntry {
    std::string_view pattern;  // "[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]"
    std::size_t minParameters;
    std::size_t maxParameters;
    void (*run)(Call&);
    Reach reach = Reach::Load;
    InputEffect input = InputEffect::None;
};

// *IDN? and the other common commands, SYSTem, STATus.
std::span<const CommandEntry> CommonCommands();
// MEASure, READ, FETCh, FUNCtion, the set values, INPut.
std::span<const CommandEntry> LoadCommands();

}  // namespace pelmora::ctl
