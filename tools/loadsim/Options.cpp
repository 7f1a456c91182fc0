/*
 * Turns the command line into an Options value, or throws OptionError with a message that names
 * what was wrong. ParseOptions walks the arguments from left to right and looks each one up among
 * the flags, which stand alone, then among the options that take the next argument as their value;
 * the entry found parses, checks and stores it. The names of options given with a value are
 * remembered, because some defaults and checks depend on whether an option was given. The
 * lithium-ion defaults and then the combination checks run after the last argument, so they hold
 * whatever order the options came in.
 */
#include "loadsim/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "loadsim/Ratings.h"

namespace pelmora::loadsim {

// The header's extern declaration gives this constant external linkage; without that include, a
// const at namespace scope would be private to this file. Ranges and defaults are spelled out by
// hand here, while the limits are enforced in Handlers() and the defaults live in Options,
// FaultOptions and ChemistryDefaults, so a change to one needs the same change in the other.
const char* const kUsage =
    "usage: pelmora-loadsim [options]\n"
    "  --com N             link the device as COM<N> in the ports directory (1-20, 3)\n"
    "  --unit N            Modbus unit address (1-247, 1)\n"
    "  --units N,N...      several units on the line, each its own load\n"
    "  --source KIND       battery or supply (battery)\n"
    "  --chemistry C       of the battery: lead-acid (2.1 V a cell full) or li-ion\n"
    "                      (4.2 V full, 2.5 V empty) (lead-acid)\n"
    "  --cells N           cells in series (1-28; lead-acid 6, li-ion 1)\n"
    "  --capacity AH       battery capacity (0.001-10000; lead-acid 20, li-ion 2.5)\n"
    "  --r0 OHM            battery's ohmic resistance, the instant drop under a current\n"
    "                      (0-10; lead-acid 0.05, li-ion 0.04 a cell)\n"
    "  --r1 OHM            resistance of its RC pair, the drop that builds up (0-10, 0)\n"
    "  --c1 F              capacitance of its RC pair: the drop builds up and relaxes\n"
    "                      with time constant R1*C1 (0-1000000, 0)\n"
    "  --state-of-charge P\n"
    "                      how full the battery is at start, percent (0-100, 100)\n"
    "  --volts V           supply voltage (0-60, 24)\n"
    "  --amps A            supply current limit (0-1000, 10)\n"
    "  --mode M            cc, cv, cw or cr at start (cc)\n"
    "  --input S           on or off at start (off)\n"
    "  --set [U:]REG=RAW   write holding register REG at start, of unit U or of every\n"
    "                      unit; may be repeated\n"
    "  --speed X           simulated time runs X times as fast (0.001-100000, 1)\n"
    "  --noise F           measurement noise, 1 usual, 0 none (1)\n"
    "  --drop P            leave out this fraction of replies (0)\n"
    "  --corrupt P         change one byte, data or CRC, of this fraction of replies (0)\n"
    "  --wrong-unit P      send this fraction of replies from another unit address (0)\n"
    "  --exception P       refuse this fraction of requests with exception 04 (0)\n"
    "  --stray P           follow this fraction of replies with stray bytes (0)\n"
    "  --stray-byte P      lead this fraction of replies with one 00 byte and a 5 ms\n"
    "                      pause, as an RS-485 adapter turning around (0)\n"
    "  --delay MS          wait this long before each reply (0)\n"
    "  --stray-value B     the byte --stray-byte sends (0-255, 0)\n"
    "  --stray-pause MS    the pause after it (0-1000, 5)\n"
    "  --reject-writes [U:]C  refuse every write, to unit U or to every unit, with\n"
    "                      exception code C (1-255)\n"
    "  --ignore-writes     leave every write unanswered and without effect\n"
    "  --echo-writes       answer every write with its echo, without effect\n"
    "  --silent-after S    stop answering S seconds after start\n"
    "  --trip-after S      switch the input off by itself S seconds after it went on\n"
    "  --silent-for S      answer again S seconds later (needs --silent-after)\n"
    "  --vanish S          close the device after S seconds and end\n"
    "  --replug AFTER:FOR  pull the device out AFTER seconds after start and after every\n"
    "                      return, and plug it back in FOR seconds later as a new\n"
    "                      pseudo-terminal under the same link; the load runs on meanwhile\n"
    "  --seed N            seed of the noise and faults (random)\n"
    "  --trace FILE        append every request and reply to FILE\n"
    "  --help              show this\n"
    "  --version           show the version\n"
    "SIGUSR1 makes the load fall silent, or answer again. SIGUSR2 pulls the device out, or\n"
    "plugs it back in (with --replug it also comes back after FOR seconds). SIGINT, SIGTERM\n"
    "or SIGHUP end it.\n";

namespace {

// Both bounds are inclusive. The option's name is passed in only for the error message, where
// std::to_string prints the bounds with six decimals, so 0.001 appears as 0.001000.
double Number(std::string_view option, std::string_view text, double low, double high) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: "5V" parses as 5 but stops before the V. from_chars
    // also accepts "inf" and "nan", and a NaN would slip through both range comparisons because
    // each is false for it, hence isfinite.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < low || value > high) {
        throw OptionError(std::string(option) + ": '" + std::string(text) +
                          "' is not a number in " + std::to_string(low) + " to " +
                          std::to_string(high));
    }
    return value;
}

// Parses decimal digits into 64 bits first and narrows last, so a value too large for T is refused
// and not wrapped: 300 for a byte with high 247 fails here, where a direct cast would have made it
// 44. This holds only while the caller's high fits in T. A minus sign is refused too, since the
// parsed type is unsigned.
template <typename T>
T Whole(std::string_view option, std::string_view text, std::uint64_t low, std::uint64_t high) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw OptionError(std::string(option) + ": '" + std::string(text) +
                          "' is not a whole number in " + std::to_string(low) + " to " +
                          std::to_string(high));
    }
    return static_cast<T>(value);
}

// A fraction, not a percentage: 0.05 means one in twenty, and 5 is refused.
double Chance(std::string_view option, std::string_view text) {
    return Number(option, text, 0.0, 1.0);
}

// The match is exact and case-sensitive, so "CC" is refused. The map's keys are views of string
// literals and stay valid for the life of the program.
RegulationMode Mode(std::string_view text) {
    static const std::map<std::string_view, RegulationMode> modes{
        {"cc", RegulationMode::CC},
        {"cv", RegulationMode::CV},
        {"cw", RegulationMode::CW},
        {"cr", RegulationMode::CR},
    };
    const auto it = modes.find(text);
    if (it == modes.end()) {
        throw OptionError("--mode: '" + std::string(text) + "' is not cc, cv, cw or cr");
    }
    return it->second;
}

bool OnOff(std::string_view text) {
    if (text == "on") return true;
    if (text == "off") return false;
    throw OptionError("--input: '" + std::string(text) + "' is not on or off");
}

Chemistry ChemistryNamed(std::string_view text) {
    if (text == "lead-acid") return Chemistry::LeadAcid;
    if (text == "li-ion") return Chemistry::LithiumIon;
    throw OptionError("--chemistry: '" + std::string(text) + "' is not lead-acid or li-ion");
}

SourceKind Kind(std::string_view text) {
    if (text == "battery") return SourceKind::Battery;
    if (text == "supply") return SourceKind::Supply;
    throw OptionError("--source: '" + std::string(text) + "' is not battery or supply");
}

// 1 to 247 is the range of individual Modbus slave addresses; 0 is the broadcast address, which no
// single unit may have.
std::uint8_t UnitAddress(std::string_view option, std::string_view text) {
    return Whole<std::uint8_t>(option, text, 1, 247);
}

// Never returns an empty list: an empty text, or an empty item as in "1,,2" or "1,", reaches
// UnitAddress as an empty string and is refused there.
std::vector<std::uint8_t> UnitList(std::string_view text) {
    std::vector<std::uint8_t> units;
    for (std::size_t at = 0;;) {
        // Without a further comma, find returns npos and min turns it into the end of the text,
        // which marks the last item. For "1,12" the first pass takes [0,1) and moves to 2, the
        // second takes [2,4) and returns.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::uint8_t unit = UnitAddress("--units", text.substr(at, comma - at));
        // Each unit is a load of its own, so a repeated address would put two loads behind one
        // address.
        if (std::find(units.begin(), units.end(), unit) != units.end()) {
            throw OptionError("--units: unit " + std::to_string(unit) + " is named twice");
        }
        units.push_back(unit);
        if (comma == text.size()) return units;
        at = comma + 1;
    }
}

// "2:4=100" gives unit 2, register 4, value 100; "4=100" leaves the unit empty, which stands for
// every unit. Whether a named unit is on the line can't be judged yet, because --units may still
// follow; CheckCombinations does that.
Preset PresetOf(std::string_view text) {
    Preset preset;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        preset.unit = UnitAddress("--set", text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) {
        throw OptionError("--set: '" + std::string(text) + "' is not REG=RAW");
    }
    // Both numbers are decimal only: in "0x10" parsing stops at the x and the text is refused.
    preset.reg = Whole<int>("--set", text.substr(0, eq), 0, 11);
    preset.value = Whole<std::uint16_t>("--set", text.substr(eq + 1), 0, 65535);
    return preset;
}

// AFTER:FOR, both in seconds.
ReplugPlan ReplugPlanOf(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw OptionError("--replug: '" + std::string(text) + "' is not AFTER:FOR");
    }
    // Neither time may be zero. Braced initialisers are evaluated in order, so when both parts are
    // bad the message is about AFTER. A second colon, as in "30:5:1", fails in the FOR part
    // because the number ends before it.
    return {Number("--replug", text.substr(0, colon), 0.001, 1e6),
            Number("--replug", text.substr(colon + 1), 0.001, 1e6)};
}

// [U:]CODE: the writes of unit U only, or of every unit.
void RejectWrites(FaultOptions& faults, std::string_view text) {
    // "7:2" refuses the writes of unit 7 with code 2; a plain "2" leaves the unit as it was, empty
    // unless set before, and so applies to every unit.
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        faults.rejectWritesUnit = UnitAddress("--reject-writes", text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    faults.rejectWritesCode = Whole<std::uint8_t>("--reject-writes", text, 1, 255);
}

using Handler = std::function<void(Options&, std::string_view)>;

// Options that take a value. The table is built on the first call and shared afterwards. Each key
// is repeated inside its handler because the parsers put the name in their messages, so the two
// must be kept the same. When an option is repeated the last value wins, except for --set, which
// appends, so that several registers can be preset in the order given.
const std::map<std::string_view, Handler>& Handlers() {
    static const std::map<std::string_view, Handler> handlers{
        {"--com", [](Options& o, auto v) { o.com = Whole<int>("--com", v, 1, 20); }},
        {"--unit", [](Options& o, auto v) { o.units = {UnitAddress("--unit", v)}; }},
        {"--units", [](Options& o, auto v) { o.units = UnitList(v); }},
        {"--source", [](Options& o, auto v) { o.source = Kind(v); }},
        {"--volts",
         [](Options& o, auto v) { o.supplyVolts = Number("--volts", v, 0.0, kMaxVolts); }},
        {"--amps", [](Options& o, auto v) { o.supplyAmps = Number("--amps", v, 0.0, 1000.0); }},
        {"--capacity",
         [](Options& o, auto v) { o.batteryAh = Number("--capacity", v, 0.001, 10000.0); }},
        {"--chemistry", [](Options& o, auto v) { o.chemistry = ChemistryNamed(v); }},
        {"--cells", [](Options& o, auto v) { o.cells = Whole<int>("--cells", v, 1, 28); }},
        {"--r0", [](Options& o, auto v) { o.r0Ohms = Number("--r0", v, 0.0, 10.0); }},
        {"--r1", [](Options& o, auto v) { o.r1Ohms = Number("--r1", v, 0.0, 10.0); }},
        {"--c1", [](Options& o, auto v) { o.c1Farads = Number("--c1", v, 0.0, 1e6); }},
        {"--state-of-charge",
         [](Options& o, auto v) {
             // In percent, unlike the chances of the fault options, which are fractions from 0 to
             // 1; BatteryOf converts it.
             o.stateOfChargePercent = Number("--state-of-charge", v, 0.0, 100.0);
         }},
        {"--speed", [](Options& o, auto v) { o.speed = Number("--speed", v, 0.001, 100000.0); }},
        {"--mode", [](Options& o, auto v) { o.mode = Mode(v); }},
        {"--input", [](Options& o, auto v) { o.inputOn = OnOff(v); }},
        {"--set", [](Options& o, auto v) { o.presets.push_back(PresetOf(v)); }},
        {"--noise", [](Options& o, auto v) { o.noise = Number("--noise", v, 0.0, 100.0); }},
        {"--drop", [](Options& o, auto v) { o.faults.dropChance = Chance("--drop", v); }},
        {"--corrupt", [](Options& o, auto v) { o.faults.corruptChance = Chance("--corrupt", v); }},
        {"--wrong-unit",
         [](Options& o, auto v) { o.faults.wrongUnitChance = Chance("--wrong-unit", v); }},
        {"--exception",
         [](Options& o, auto v) { o.faults.exceptionChance = Chance("--exception", v); }},
        {"--stray", [](Options& o, auto v) { o.faults.strayChance = Chance("--stray", v); }},
        {"--stray-byte",
         [](Options& o, auto v) { o.faults.strayByteChance = Chance("--stray-byte", v); }},
        {"--delay",
         [](Options& o, auto v) {
             o.faults.delay = std::chrono::milliseconds(Whole<int>("--delay", v, 0, 60000));
         }},
        {"--stray-value",
         [](Options& o, auto v) {
             o.faults.strayByteValue = Whole<std::uint8_t>("--stray-value", v, 0, 255);
         }},
        {"--stray-pause",
         [](Options& o, auto v) {
             // Given in whole milliseconds and stored in microseconds; chrono converts without
             // loss, so 5 becomes 5000.
             o.faults.strayBytePause =
                 std::chrono::milliseconds(Whole<int>("--stray-pause", v, 0, 1000));
         }},
        {"--reject-writes", [](Options& o, auto v) { RejectWrites(o.faults, v); }},
        {"--silent-after",
         [](Options& o, auto v) { o.silentAfterSeconds = Number("--silent-after", v, 0.0, 1e6); }},
        {"--trip-after",
         [](Options& o, auto v) { o.tripAfterSeconds = Number("--trip-after", v, 0.0, 1e6); }},
        {"--silent-for",
         [](Options& o, auto v) { o.silentForSeconds = Number("--silent-for", v, 0.0, 1e6); }},
        {"--vanish", [](Options& o, auto v) { o.vanishSeconds = Number("--vanish", v, 0.0, 1e6); }},
        {"--replug", [](Options& o, auto v) { o.replug = ReplugPlanOf(v); }},
        {"--seed",
         [](Options& o, auto v) { o.seed = Whole<std::uint64_t>("--seed", v, 0, UINT64_MAX); }},
        {"--trace", [](Options& o, auto v) { o.tracePath = std::string(v); }},
    };
    return handlers;
}

using Flag = std::function<void(Options&)>;

// Options that stand alone. They are kept apart from Handlers() so that ParseOptions knows not to
// consume the argument after them; "-h" is the one short form.
const std::map<std::string_view, Flag>& Flags() {
    static const std::map<std::string_view, Flag> flags{
        {"--help", [](Options& o) { o.help = true; }},
        {"-h", [](Options& o) { o.help = true; }},
        {"--version", [](Options& o) { o.version = true; }},
        {"--ignore-writes", [](Options& o) { o.faults.ignoreWrites = true; }},
        {"--echo-writes", [](Options& o) { o.faults.echoWrites = true; }},
    };
    return flags;
}

// Checks what no handler can see by itself, on the finished options. It looks at given where a
// default would hide the answer: supplyVolts is 24 whether or not --volts was used. The set
// compares names by their characters, so the literals here match the views taken from the command
// line.
void CheckCombinations(const Options& options, const std::set<std::string_view>& given) {
    if ((given.count("--volts") || given.count("--amps")) && options.source != SourceKind::Supply) {
        throw OptionError("--volts and --amps need --source supply");
    }
    for (const char* option :
         {"--capacity", "--chemistry", "--cells", "--r0", "--r1", "--c1", "--state-of-charge"}) {
        if (given.count(option) && options.source != SourceKind::Battery) {
            throw OptionError(std::string(option) + " needs --source battery");
        }
    }
    // Judged by the full battery even if --state-of-charge starts it lower. With the cell voltages
    // in the usage text, 14 li-ion cells make 58.8 V and pass, while 15 make 63 V and are refused;
    // 28 lead-acid cells also make 58.8 V.
    if (options.source == SourceKind::Battery && RestingVolts(BatteryOf(options), 0) > kMaxVolts) {
        throw OptionError("--cells: " + std::to_string(options.cells) +
                          " cells are more than the load's 60 V when full");
    }
    // Both write options.units, so without this check the later one would silently replace the
    // earlier.
    if (given.count("--unit") && given.count("--units")) {
        throw OptionError("--unit and --units exclude each other");
    }
    // A preset without a unit goes to every unit and needs no check. If neither --unit nor --units
    // was given, the list holds the default unit 1.
    for (const Preset& p : options.presets) {
        if (p.unit &&
            std::find(options.units.begin(), options.units.end(), *p.unit) == options.units.end()) {
            throw OptionError("--set: there is no unit " + std::to_string(*p.unit) +
                              " on the line");
        }
    }
    const auto rejecting = options.faults.rejectWritesUnit;
    if (rejecting &&
        std::find(options.units.begin(), options.units.end(), *rejecting) == options.units.end()) {
        throw OptionError("--reject-writes: there is no unit " + std::to_string(*rejecting) +
                          " on the line");
    }
    if ((given.count("--stray-value") || given.count("--stray-pause")) &&
        !given.count("--stray-byte")) {
        throw OptionError("--stray-value and --stray-pause need --stray-byte");
    }
    if (options.silentForSeconds && !options.silentAfterSeconds) {
        throw OptionError("--silent-for needs --silent-after");
    }
    // Counted from the stored faults and not from given, because --ignore-writes and --echo-writes
    // are flags and never enter that set.
    const int writeFaults = (options.faults.rejectWritesCode ? 1 : 0) +
                            (options.faults.ignoreWrites ? 1 : 0) +
                            (options.faults.echoWrites ? 1 : 0);
    if (writeFaults > 1) {
        throw OptionError("--reject-writes, --ignore-writes and --echo-writes exclude each other");
    }
}

// A lithium-ion battery is one cell of 2.5 Ah unless told otherwise.
void ChemistryDefaults(Options& options, const std::set<std::string_view>& given) {
    // The lead-acid defaults are the member initialisers in Options, so that chemistry needs
    // nothing more.
    if (options.chemistry != Chemistry::LithiumIon) return;
    if (!given.count("--cells")) options.cells = 1;
    if (!given.count("--capacity")) options.batteryAh = 2.5;
    // Must come after the cell count is settled, because the resistance grows with it: four cells
    // give 0.16 ohm, the default single cell 0.04.
    if (!given.count("--r0")) options.r0Ohms = 0.04 * options.cells;
}

}  // namespace

// Also used by CheckCombinations, so the battery that is checked is the one described to the
// caller. The charge is turned round into the fraction already drawn: 80 percent full gives 0.2.
BatteryRating BatteryOf(const Options& options) {
    return {.capacityAh = options.batteryAh,
            .resistanceOhms = options.r0Ohms,
            .chemistry = options.chemistry,
            .cells = options.cells,
            .r1Ohms = options.r1Ohms,
            .c1Farads = options.c1Farads,
            .drawnAtStart = 1.0 - options.stateOfChargePercent / 100.0};
}

// args must not include the program's name, which would be refused as an unknown option. The views
// in given point into args and are dropped on return.
Options ParseOptions(std::span<const std::string_view> args) {
    Options options;
    std::set<std::string_view> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (const auto flag = Flags().find(arg); flag != Flags().end()) {
            // A flag only sets its field and parsing goes on, so --help next to a bad option still
            // ends in an OptionError.
            flag->second(options);
            continue;
        }
        const auto it = Handlers().find(arg);
        if (it == Handlers().end()) throw OptionError("unknown option '" + std::string(arg) + "'");
        if (i + 1 >= args.size()) throw OptionError(std::string(arg) + " needs a value");
        // The next argument is taken as the value whatever it looks like: "--trace --help" names a
        // trace file "--help". The increment here, on top of the loop's own, steps past it.
        it->second(options, args[++i]);
        given.insert(arg);
    }
    // Defaults first, so that the voltage check sees the final number of cells.
    ChemistryDefaults(options, given);
    CheckCombinations(options, given);
    return options;
}

}  // namespace pelmora::loadsim
