// The load's own commands: measurements, the mode, the set values and the input.

#include "master/Decimal.h"
#include "master/LoadRegisters.h"
#include "master/SetValues.h"
#include "scpi/CommandTable.h"
#include "scpi/HeaderPattern.h"
#include "scpi/ParameterValues.h"

namespace pelmora::ctl {

namespace {

// The capacity register counts mAh and is answered in Ah; the running time counts minutes
// and is answered in seconds: SCPI answers in base units.
constexpr int kAmpHourDecimals = 3;
constexpr std::uint32_t kSecondsPerMinute = 60;

// A raw 1500 is 1.5 Ah by capacity, and 90 minutes become 5400 seconds. The product is unsigned
// 32-bit arithmetic, which the largest register value, 65535, stays well within. Other
// measurements take the decimals of their display row.
std::string MeasurementText(Measurement m, std::uint16_t raw) {
    switch (m) {
        case Measurement::Capacity:
            return DecimalText(raw, kAmpHourDecimals);
        case Measurement::RunningTime:
            return std::to_string(raw * kSecondsPerMinute);
        default:
            return DecimalText(raw, DisplayOf(m).decimals);
    }
}

// The input registers, read now (MEASure) or as last read (FETCh).
std::optional<RegisterBlock> Measurements(Call& call, bool fresh) {
    InstrumentState& instrument = call.instrument;
    if (!fresh) {
        // The error is queued here and the empty optional returned, so the caller has nothing left
        // to report.
        if (!instrument.lastMeasurements) {
            call.Fail(ScpiErrorCode::DataStale, "nothing measured yet");
        }
        return instrument.lastMeasurements;
    }
    auto block = instrument.load.ReadBlock(RegisterKind::Input);
    if (const auto* failure = std::get_if<std::string>(&block)) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
        return std::nullopt;
    }
    // Stored only after a successful read: a failed MEASure leaves the earlier block in place for
    // FETCh. The block belongs to the shared instrument state, so one client's MEASure also
    // changes what another one fetches.
    instrument.lastMeasurements = std::get<RegisterBlock>(block);
    return instrument.lastMeasurements;
}

// Without a block there is no reply and no further error, as Measurements has already reported the
// reason.
void Answer(Call& call, Measurement m, bool fresh) {
    if (const auto block = Measurements(call, fresh)) {
        call.Reply(MeasurementText(m, (*block)[DisplayOf(m).reg]));
    }
}

// The measurement and the freshness are template arguments so that each table row gets a plain
// handler taking only the Call.
template <Measurement M, bool kFresh>
void Measure(Call& call) {
    Answer(call, M, kFresh);
}

// Sensor 1 unless 2 is asked for.
template <bool kFresh>
void MeasureTemperature(Call& call) {
    Measurement m = Measurement::Temperature1;
    if (!call.parameters.empty()) {
        const std::string& sensor = call.parameters[0];
        // The sensor is compared as text, not as a number, so "1.0" or "02" is refused.
        if (sensor == "2") {
            m = Measurement::Temperature2;
        } else if (sensor != "1") {
            call.Fail(ScpiErrorCode::IllegalParameterValue, "sensor 1 or 2");
            return;
        }
    }
    Answer(call, m, kFresh);
}

// CR leaves the switch for the return below it, which also gives every path out of the function a
// value.
UnitSuffixes SuffixesOf(RegulationMode mode) {
    switch (mode) {
        case RegulationMode::CC:
            return kAmpereSuffixes;
        case RegulationMode::CV:
            return kVoltSuffixes;
        case RegulationMode::CW:
            return kWattSuffixes;
        case RegulationMode::CR:
            break;
    }
    return kOhmSuffixes;
}

// Parsing and printing of a level both use these decimals, so a level is read back in the same
// steps in which it was set.
int DecimalsOf(RegulationMode mode) {
    return SetValueRowOf(mode).display.decimals;
}

std::string LevelText(RegulationMode mode, std::uint32_t raw) {
    return DecimalText(raw, DecimalsOf(mode));
}

// One raw step, printed as a set value, is the resolution the client is told.
std::string RangeText(RegulationMode mode) {
    return "the load takes 0 to " + SetValueText(mode, MaxRaw(mode)) + " in steps of " +
           SetValueText(mode, 1);
}

// The level in register steps: "2.5" with 2 decimals gives 250. On nullopt the error is already
// queued. parameters[0] is read unchecked, so the caller must have at least one parameter.
std::optional<std::uint32_t> RequestedLevel(Call& call, RegulationMode mode) {
    const std::string& text = call.parameters[0];
    // MIN and MAX come before the number, because StepsOf would refuse them as a data type error.
    if (const auto bound = BoundNamed(text)) {
        return *bound == Bound::Minimum ? 0 : MaxRaw(mode);
    }
    const auto steps = StepsOf(text, SuffixesOf(mode), DecimalsOf(mode));
    if (const auto* code = std::get_if<ScpiErrorCode>(&steps)) {
        // The range helps only with a value outside it; the other codes go out with their standard
        // text alone.
        call.Fail(*code, *code == ScpiErrorCode::DataOutOfRange ? RangeText(mode) : "");
        return std::nullopt;
    }
    const auto raw = std::get<std::uint64_t>(steps);
    // StepsOf limits a value to 64 bits only, so the register's own limit is applied here. It has
    // to precede the narrowing to 32 bits, which could otherwise turn a huge value into a small
    // valid one. The cast to 16 bits in SetLevel relies on this check too.
    if (raw > MaxRaw(mode)) {
        call.Fail(ScpiErrorCode::DataOutOfRange, RangeText(mode));
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(raw);
}

// Success is silent; a failure goes to the client's errors, and the caller is not told of it.
void Write(Call& call, const RegisterWrite& write) {
    if (auto failure = call.instrument.load.Write(write)) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
    }
}

template <RegulationMode M>
void SetLevel(Call& call) {
    if (const auto raw = RequestedLevel(call, M)) {
        Write(call, SetValueWrite(M, static_cast<std::uint16_t>(*raw)));
    }
}

// nullopt means that the failure has been reported, so callers just return without a reply.
std::optional<std::uint16_t> Holding(Call& call, std::uint8_t reg) {
    const auto value = call.instrument.load.ReadHolding(reg);
    if (const auto* failure = std::get_if<std::string>(&value)) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
        return std::nullopt;
    }
    return std::get<std::uint16_t>(value);
}

// With MIN or MAX the bound, without a parameter what the load holds.
template <RegulationMode M>
void QueryLevel(Call& call) {
    // A bound is answered from the mode's own limits without a request to the load, so this form
    // works even while the link is down.
    if (!call.parameters.empty()) {
        const auto bound = BoundNamed(call.parameters[0]);
        if (!bound) {
            call.Fail(ScpiErrorCode::IllegalParameterValue, "MIN or MAX");
            return;
        }
        call.Reply(LevelText(M, *bound == Bound::Minimum ? 0 : MaxRaw(M)));
        return;
    }
    if (const auto raw = Holding(call, SetValueRowOf(M).display.reg)) {
        call.Reply(LevelText(M, *raw));
    }
}

// The mnemonic is the pattern a parameter is matched against, its short form in capitals; the
// reply is that short form.
struct FunctionName {
    std::string_view mnemonic;
    std::string_view reply;
    RegulationMode mode;
};

// SetFunction and QueryFunction both walk this table, so a mode added here can be set and read
// back alike.
constexpr FunctionName kFunctions[] = {
    {"CURRent", "CURR", RegulationMode::CC},
    {"VOLTage", "VOLT", RegulationMode::CV},
    {"POWer", "POW", RegulationMode::CW},
    {"RESistance", "RES", RegulationMode::CR},
};

// Serves FUNCtion and MODE alike. The write happens inside the loop, so the error after it is
// reached only when no name matched.
void SetFunction(Call& call) {
    for (const FunctionName& f : kFunctions) {
        if (MnemonicMatches(f.mnemonic, call.parameters[0])) {
            Write(call, ModeWrite(f.mode));
            return;
        }
    }
    call.Fail(ScpiErrorCode::IllegalParameterValue, "CURRent, VOLTage, POWer or RESistance");
}

void QueryFunction(Call& call) {
    const auto code = Holding(call, kModeRegister);
    if (!code) return;
    const auto mode = ModeOfCode(*code);
    // A code that fits no row falls out of the loop and is reported with its number instead of
    // being answered with a wrong mode.
    for (const FunctionName& f : kFunctions) {
        if (mode == f.mode) {
            call.Reply(std::string(f.reply));
            return;
        }
    }
    call.Fail(ScpiErrorCode::DeviceSpecific, "the load reports mode code " + std::to_string(*code));
}

void SetInput(Call& call) {
    const auto on = BooleanOf(call.parameters[0]);
    if (!on) {
        call.Fail(ScpiErrorCode::IllegalParameterValue, "ON, OFF, 1 or 0");
        return;
    }
    InstrumentState& instrument = call.instrument;
    // The flag goes up before the write so that it is already set if the write fails halfway.
    if (*on) instrument.inputOnByUs = true;
    // The load is called directly rather than through the Write helper, since the flag depends on
    // whether the write succeeded. A failed OFF leaves the flag as it was, because the input may
    // still be on.
    if (auto failure = instrument.load.Write(InputWrite(*on))) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
    } else if (!*on) {
        instrument.inputOnByUs = false;
    }
}

void QueryInput(Call& call) {
    const auto state = Holding(call, kInputRegister);
    if (!state) return;
    // Only the low byte carries the state compared here: 0x0301 is taken as 1. The error below
    // gives the whole register, so the high byte is not lost from the message.
    const int low = *state & 0xFF;
    if (low == kInputOn || low == kInputOff) {
        call.Reply(std::to_string(low));
        return;
    }
    call.Fail(ScpiErrorCode::DeviceSpecific, "the load reports input state " + std::to_string(*state));
}

using enum Measurement;
using enum RegulationMode;

// A command and its query are separate rows, told apart by the '?'. Handlers in rows marked 1, 1
// read parameters[0] without a check, while those marked 0, 1 test for it first, so a row's counts
// and its handler must be changed together.
constexpr CommandEntry kLoad[] = {
    {"MEASure[:SCALar]:VOLTage[:DC]?", 0, 0, Measure<Voltage, true>},
    {"MEASure[:SCALar]:CURRent[:DC]?", 0, 0, Measure<Current, true>},
    {"MEASure[:SCALar]:POWer[:DC]?", 0, 0, Measure<Power, true>},
    {"MEASure[:SCALar]:RESistance?", 0, 0, Measure<Resistance, true>},
    {"MEASure[:SCALar]:TEMPerature?", 0, 1, MeasureTemperature<true>},
    {"MEASure[:SCALar]:CAPacity?", 0, 0, Measure<Capacity, true>},
    {"MEASure[:SCALar]:ENERgy?", 0, 0, Measure<Energy, true>},
    {"MEASure[:SCALar]:TIME?", 0, 0, Measure<RunningTime, true>},
    {"FETCh[:SCALar]:VOLTage[:DC]?", 0, 0, Measure<Voltage, false>},
    {"FETCh[:SCALar]:CURRent[:DC]?", 0, 0, Measure<Current, false>},
    {"FETCh[:SCALar]:POWer[:DC]?", 0, 0, Measure<Power, false>},
    {"FETCh[:SCALar]:RESistance?", 0, 0, Measure<Resistance, false>},
    {"FETCh[:SCALar]:TEMPerature?", 0, 1, MeasureTemperature<false>},
    {"FETCh[:SCALar]:CAPacity?", 0, 0, Measure<Capacity, false>},
    {"FETCh[:SCALar]:ENERgy?", 0, 0, Measure<Energy, false>},
    {"FETCh[:SCALar]:TIME?", 0, 0, Measure<RunningTime, false>},
    {"[SOURce:]FUNCtion", 1, 1, SetFunction},
    {"[SOURce:]FUNCtion?", 0, 0, QueryFunction},
    {"[SOURce:]MODE", 1, 1, SetFunction},
    {"[SOURce:]MODE?", 0, 0, QueryFunction},
    {"[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]", 1, 1, SetLevel<CC>},
    {"[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]?", 0, 1, QueryLevel<CC>},
    {"[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]", 1, 1, SetLevel<CV>},
    {"[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]?", 0, 1, QueryLevel<CV>},
    {"[SOURce:]POWer[:LEVel][:IMMediate][:AMPLitude]", 1, 1, SetLevel<CW>},
    {"[SOURce:]POWer[:LEVel][:IMMediate][:AMPLitude]?", 0, 1, QueryLevel<CW>},
    {"[SOURce:]RESistance[:LEVel][:IMMediate][:AMPLitude]", 1, 1, SetLevel<CR>},
    {"[SOURce:]RESistance[:LEVel][:IMMediate][:AMPLitude]?", 0, 1, QueryLevel<CR>},
    {"INPut[:STATe]", 1, 1, SetInput},
    {"INPut[:STATe]?", 0, 0, QueryInput},
};

}  // namespace

// The span points at an array that lives as long as the program, so callers may keep it.
std::span<const CommandEntry> LoadCommands() {
    return kLoad;
}

}  // namespace pelmora::ctl
