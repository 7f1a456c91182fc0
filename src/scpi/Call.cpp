/*
 * Stands between the instrument's commands and the load: an exchange first runs the
 * betweenExchanges hook, then goes to the load, and what comes back updates state the commands
 * share. LineContext carries the first read failure and the one measurement block through a line,
 * while InstrumentState keeps the input's state and the last measurements beyond it.
 */
#include "master/LoadRegisters.h"
#include "scpi/CommandTable.h"

namespace pelmora::ctl {

namespace {

// The hook runs once per exchange of the outermost line: a line it carries out does not
// call it again.
void BeforeExchange(InstrumentState& state) {
    if (!state.betweenExchanges || state.inInterlude) return;
    state.inInterlude = true;
    // The destructor lowers the flag even when the hook throws; left raised, it would keep the
    // hook from running again.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{state.inInterlude};
    state.betweenExchanges();
}

}  // namespace

std::optional<bool> InputStateOf(std::uint16_t value) {
    // The high byte is ignored: 0x0100 + kInputOn still reads as on.
    const int low = value & 0xFF;
    if (low == kInputOn) return true;
    if (low == kInputOff) return false;
    return std::nullopt;
}

std::variant<RegisterBlock, std::string> Call::ReadBlock(RegisterKind kind) {
    if (line.readFailure) return *line.readFailure;
    BeforeExchange(instrument);
    auto block = instrument.load.ReadBlock(kind);
    if (const auto* failure = std::get_if<std::string>(&block)) {
        line.readFailure = *failure;
    } else {
        // Both blocks hold the input's state.
        instrument.inputOn = InputStateOf(std::get<RegisterBlock>(block)[kInputRegister]);
    }
    return block;
}

std::variant<std::uint16_t, std::string> Call::ReadHolding(std::uint8_t reg) {
    if (line.readFailure) return *line.readFailure;
    BeforeExchange(instrument);
    auto value = instrument.load.ReadHolding(reg);
    if (const auto* failure = std::get_if<std::string>(&value)) {
        line.readFailure = *failure;
    } else if (reg == kInputRegister) {
        instrument.inputOn = InputStateOf(std::get<std::uint16_t>(value));
    }
    return value;
}

std::optional<std::string> Call::Write(const RegisterWrite& write) {
    // readFailure is not looked at here, so a write is still sent after a failed read in the same
    // line.
    BeforeExchange(instrument);
    auto failure = instrument.load.Write(write);
    if (write.reg == kInputRegister) {
        // After a failed write the load may or may not have taken the value, so the state becomes
        // unknown instead of keeping the old one.
        instrument.inputOn = failure ? std::nullopt : InputStateOf(write.value);
    }
    return failure;
}

std::optional<RegisterBlock> Call::Measurements() {
    if (line.reading) return line.reading;
    const auto block = ReadBlock(RegisterKind::Input);
    if (const auto* failure = std::get_if<std::string>(&block)) {
        // The reading stays empty, so a later measurement of the line comes here again and queues
        // its own error, without a further exchange.
        Fail(ScpiErrorCode::DeviceSpecific, *failure);
        return std::nullopt;
    }
    line.reading = std::get<RegisterBlock>(block);
    instrument.lastMeasurements = TimedBlock{*line.reading, instrument.now()};
    return line.reading;
}

}  // namespace pelmora::ctl
