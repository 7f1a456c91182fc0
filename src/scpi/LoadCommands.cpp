// The load's own commands: measurements, the mode, the set values and the input.

#include "master/Decimal.h"
#include "protocol/ReadingAge.h"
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

// Capacity and running time are scaled here, since their replies use another unit than the
// register; the rest keep the decimals of their display row. 1234 mAh is answered as 1.234 Ah.
std::string MeasurementText(Measurement m, std::uint16_t raw) {
    switch (m) {
        case Measurement::Capacity:
            return DecimalText(raw, kAmpHourDecimals);
        case Measurement::RunningTime:
            // The constant's 32-bit type carries the product: the largest count, 65535 minutes,
            // gives 3932100 seconds.
            return std::to_string(raw * kSecondsPerMinute);
        default:
            return DecimalText(raw, DisplayOf(m).decimals);
    }
}

enum class Source {
    Now,   // MEASure, READ: the line's one reading
    Last,  // FETCh: the last reading, if it is recent enough
};

// Answers from the stored reading without asking the load. With no reading, or one that LookOfAge
// no longer counts as live, it queues DataStale and returns nothing, so an old value is never
// passed off as a current one.
std::optional<RegisterBlock> Fetched(Call& call) {
    const auto& last = call.instrument.lastMeasurements;
    if (!last) {
        call.Fail(ScpiErrorCode::DataStale, "nothing measured yet");
        return std::nullopt;
    }
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(call.instrument.now() - last->at);
    if (LookOfAge(age) != ReadingLook::Live) {
        // The age is cut to tenths of a second: 12340 ms becomes 123, which one decimal shows as
        // 12.3.
        call.Fail(ScpiErrorCode::DataStale, "the last reading is " + DecimalText(static_cast<std::uint32_t>(age.count() / 100), 1) +
                                                " s old; MEASure reads anew");
        return std::nullopt;
    }
    return last->registers;
}

// Without a block the callers return with no reply. Fetched has queued its reason by then, so they
// add no error of their own.
std::optional<RegisterBlock> Measurements(Call& call, Source source) {
    return source == Source::Now ? call.Measurements() : Fetched(call);
}

// Quantity and source are template parameters, so that a table row can name a finished handler and
// MEASure, READ and FETCh share one body.
template <Measurement M, Source S>
void Measure(Call& call) {
    if (const auto block = Measurements(call, S)) call.Reply(MeasurementText(M, (*block)[DisplayOf(M).reg]));
}

// Sensor 1 unless 2 is asked for.
template <Source S>
void MeasureTemperature(Call& call) {
    Measurement m = Measurement::Temperature1;
    if (!call.parameters.empty()) {
        const std::string& sensor = call.parameters[0];
        // The sensor is compared as text, not as a number, so "2.0" is refused. This comes before
        // the reading, and a wrong sensor costs no exchange.
        if (sensor == "2") {
            m = Measurement::Temperature2;
        } else if (sensor != "1") {
            call.Fail(ScpiErrorCode::IllegalParameterValue, "sensor 1 or 2");
            return;
        }
    }
    if (const auto block = Measurements(call, S)) call.Reply(MeasurementText(m, (*block)[DisplayOf(m).reg]));
}

// Every quantity of one reading, in the order the manual gives.
constexpr Measurement kAll[] = {
    Measurement::Voltage,      Measurement::Current,  Measurement::Power,
    Measurement::Resistance,   Measurement::Temperature1, Measurement::Temperature2,
    Measurement::Capacity,     Measurement::Energy,   Measurement::RunningTime,
};

// The block is taken once, before the loop, so that all the values in the reply belong to the same
// moment. Calling Measure for each quantity would not state that as plainly, and would send
// separate replies.
template <Source S>
void MeasureAll(Call& call) {
    const auto block = Measurements(call, S);
    if (!block) return;
    std::string all;
    for (const Measurement m : kAll) {
        if (!all.empty()) all += ',';
        all += MeasurementText(m, (*block)[DisplayOf(m).reg]);
    }
    call.Reply(all);
}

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
    // Reached for CR, which leaves the switch by its break.
    return kOhmSuffixes;
}

int DecimalsOf(RegulationMode mode) {
    return SetValueRowOf(mode).display.decimals;
}

std::string LevelText(RegulationMode mode, std::uint32_t raw) {
    return DecimalText(raw, DecimalsOf(mode));
}

// Serves both kinds of DataOutOfRange, a value too large and one finer than a step, and so names
// the limit as well as the step, which is raw value 1.
std::string RangeText(RegulationMode mode) {
    return "the load takes 0 to " + SetValueText(mode, MaxRaw(mode)) + " in steps of " +
           SetValueText(mode, 1);
}

// DEFault is the value that draws least: no current or power, the highest voltage or
// resistance (0 V or 0 OHM would draw all the load can).
std::uint32_t BoundValue(RegulationMode mode, Bound bound) {
    switch (bound) {
        case Bound::Minimum:
            // MINimum is the lowest set value, not the gentlest load: in CV and CR it is the very
            // 0 that DEFault avoids.
            return 0;
        case Bound::Maximum:
            return MaxRaw(mode);
        case Bound::Default:
            break;
    }
    return mode == RegulationMode::CC || mode == RegulationMode::CW ? 0 : MaxRaw(mode);
}

// Turns the parameter into register steps within 0 to MaxRaw, or queues the error and returns
// nothing, in which case nothing is written. With two decimals, "2.5" and "2500mA" both give 250,
// while "2.505" is refused rather than rounded. It reads parameters[0] unchecked and relies on the
// 1, 1 of its table rows.
std::optional<std::uint32_t> RequestedLevel(Call& call, RegulationMode mode) {
    const std::string& text = call.parameters[0];
    if (const auto bound = BoundNamed(text)) return BoundValue(mode, *bound);
    const auto steps = StepsOf(text, SuffixesOf(mode), DecimalsOf(mode));
    if (const auto* code = std::get_if<ScpiErrorCode>(&steps)) {
        // StepsOf also answers DataOutOfRange for a negative value or one finer than a step, where
        // the range helps the client; its other codes go without a detail.
        call.Fail(*code, *code == ScpiErrorCode::DataOutOfRange ? RangeText(mode) : "");
        return std::nullopt;
    }
    const auto raw = std::get<std::uint64_t>(steps);
    // Compared at 64 bits, before the cast below: 4294967297 cut to 32 bits would be 1 and pass as
    // a valid level.
    if (raw > MaxRaw(mode)) {
        call.Fail(ScpiErrorCode::DataOutOfRange, RangeText(mode));
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(raw);
}

// For writes with nothing to do afterwards: a failure ends in the queue and the caller is not
// told. SetInput calls call.Write itself because it needs the outcome.
void Write(Call& call, const RegisterWrite& write) {
    if (auto failure = call.Write(write)) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
    }
}

template <RegulationMode M>
void SetLevel(Call& call) {
    if (const auto raw = RequestedLevel(call, M)) {
        // The cast to 16 bits loses nothing as long as MaxRaw fits a register in every mode;
        // RequestedLevel has already held raw to that limit.
        Write(call, SetValueWrite(M, static_cast<std::uint16_t>(*raw)));
    }
}

// Queues the failure itself, so a caller that gets nothing just returns; a second Fail there would
// put the same fault in the queue twice.
std::optional<std::uint16_t> Holding(Call& call, std::uint8_t reg) {
    const auto value = call.ReadHolding(reg);
    if (const auto* failure = std::get_if<std::string>(&value)) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
        return std::nullopt;
    }
    return std::get<std::uint16_t>(value);
}

// With MIN, MAX or DEF that value, without a parameter what the load holds.
template <RegulationMode M>
void QueryLevel(Call& call) {
    if (!call.parameters.empty()) {
        // A bound is worked out here with no register read. A number is refused, as a query sets
        // nothing.
        const auto bound = BoundNamed(call.parameters[0]);
        if (!bound) {
            call.Fail(ScpiErrorCode::IllegalParameterValue, "MIN, MAX or DEF");
            return;
        }
        call.Reply(LevelText(M, BoundValue(M, *bound)));
        return;
    }
    if (const auto raw = Holding(call, SetValueRowOf(M).display.reg)) {
        call.Reply(LevelText(M, *raw));
    }
}

// One row serves both directions: SetFunction matches the parameter against mnemonic, whose
// capitals mark the short form, and QueryFunction answers with reply, the short form alone. Keep
// the two in step, so that a client can send back what it was told.
struct FunctionName {
    std::string_view mnemonic;
    std::string_view reply;
    RegulationMode mode;
};

constexpr FunctionName kFunctions[] = {
    {"CURRent", "CURR", RegulationMode::CC},
    {"VOLTage", "VOLT", RegulationMode::CV},
    {"POWer", "POW", RegulationMode::CW},
    {"RESistance", "RES", RegulationMode::CR},
};

// Serves FUNCtion and MODE alike. The first matching row is written and ends the search, so the
// error after the loop is reached only when no name fits.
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
    // A code that matches no row is reported by its number as an error, never answered as some
    // mode.
    const auto mode = ModeOfCode(*code);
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
    // The flag follows what may be true of the load, not what was asked. A failed ON leaves it
    // true and a failed OFF leaves it as it was; only an OFF whose write came back without a
    // failure clears it. Setting it after the write would miss a switch-on that took effect but
    // was not confirmed.
    if (*on) instrument.inputOnByUs = true;
    if (auto failure = call.Write(InputWrite(*on))) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
    } else if (!*on) {
        instrument.inputOnByUs = false;
    }
}

void QueryInput(Call& call) {
    const auto state = Holding(call, kInputRegister);
    if (!state) return;
    // Only the low byte decides, while the error below shows the whole register. The reply is that
    // byte itself, so the values of kInputOn and kInputOff are also what the client reads.
    const int low = *state & 0xFF;
    if (low == kInputOn || low == kInputOff) {
        call.Reply(std::to_string(low));
        return;
    }
    call.Fail(ScpiErrorCode::DeviceSpecific, "the load reports input state " + std::to_string(*state));
}

using enum Measurement;
using enum RegulationMode;

// For handlers that never reach the load, here the FETCh rows, which read lastMeasurements. A
// handler that reads or writes a register must not carry it, since a line marked so may be
// answered while another exchange is on the wire.
constexpr Reach kNoExchange = Reach::Instrument;
constexpr auto kNow = Source::Now;
constexpr auto kLast = Source::Last;

// A row holds the header pattern with its optional parts in brackets, the fewest and the most
// parameters, the handler, and then reach and input effect where they differ from the defaults.
// Handlers index their parameters by these counts, so a row that allows 0 needs a handler that
// checks for an empty list. A new command that switches the input needs InputEffect::Sets as INPut
// and OUTPut have it, because lines are put ahead of others by what they do to the input.
constexpr CommandEntry kLoad[] = {
    {"MEASure[:SCALar]:VOLTage[:DC]?", 0, 0, Measure<Voltage, kNow>},
    {"MEASure[:SCALar]:CURRent[:DC]?", 0, 0, Measure<Current, kNow>},
    {"MEASure[:SCALar]:POWer[:DC]?", 0, 0, Measure<Power, kNow>},
    {"MEASure[:SCALar]:RESistance?", 0, 0, Measure<Resistance, kNow>},
    {"MEASure[:SCALar]:TEMPerature?", 0, 1, MeasureTemperature<kNow>},
    {"MEASure[:SCALar]:CAPacity?", 0, 0, Measure<Capacity, kNow>},
    {"MEASure[:SCALar]:ENERgy?", 0, 0, Measure<Energy, kNow>},
    {"MEASure[:SCALar]:TIME?", 0, 0, Measure<RunningTime, kNow>},
    {"MEASure[:SCALar]:ALL?", 0, 0, MeasureAll<kNow>},
    {"READ[:SCALar]:VOLTage[:DC]?", 0, 0, Measure<Voltage, kNow>},
    {"READ[:SCALar]:CURRent[:DC]?", 0, 0, Measure<Current, kNow>},
    {"READ[:SCALar]:POWer[:DC]?", 0, 0, Measure<Power, kNow>},
    {"READ[:SCALar]:RESistance?", 0, 0, Measure<Resistance, kNow>},
    {"READ[:SCALar]:TEMPerature?", 0, 1, MeasureTemperature<kNow>},
    {"READ[:SCALar]:CAPacity?", 0, 0, Measure<Capacity, kNow>},
    {"READ[:SCALar]:ENERgy?", 0, 0, Measure<Energy, kNow>},
    {"READ[:SCALar]:TIME?", 0, 0, Measure<RunningTime, kNow>},
    {"READ[:SCALar]:ALL?", 0, 0, MeasureAll<kNow>},
    {"FETCh[:SCALar]:VOLTage[:DC]?", 0, 0, Measure<Voltage, kLast>, kNoExchange},
    {"FETCh[:SCALar]:CURRent[:DC]?", 0, 0, Measure<Current, kLast>, kNoExchange},
    {"FETCh[:SCALar]:POWer[:DC]?", 0, 0, Measure<Power, kLast>, kNoExchange},
    {"FETCh[:SCALar]:RESistance?", 0, 0, Measure<Resistance, kLast>, kNoExchange},
    {"FETCh[:SCALar]:TEMPerature?", 0, 1, MeasureTemperature<kLast>, kNoExchange},
    {"FETCh[:SCALar]:CAPacity?", 0, 0, Measure<Capacity, kLast>, kNoExchange},
    {"FETCh[:SCALar]:ENERgy?", 0, 0, Measure<Energy, kLast>, kNoExchange},
    {"FETCh[:SCALar]:TIME?", 0, 0, Measure<RunningTime, kLast>, kNoExchange},
    {"FETCh[:SCALar]:ALL?", 0, 0, MeasureAll<kLast>, kNoExchange},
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
    {"INPut[:STATe]", 1, 1, SetInput, Reach::Load, InputEffect::Sets},
    {"INPut[:STATe]?", 0, 0, QueryInput},
    {"OUTPut[:STATe]", 1, 1, SetInput, Reach::Load, InputEffect::Sets},
    {"OUTPut[:STATe]?", 0, 0, QueryInput},
};

}  // namespace

// The span points into a table of static lifetime, so it stays valid for the whole run.
std::span<const CommandEntry> LoadCommands() {
    return kLoad;
}

}  // namespace pelmora::ctl
