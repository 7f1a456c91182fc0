/*
 * Turns the TOML text of a discharge program into a checked Program, refusing what the load could
 * not set, could not measure or would not end by. ReadProgramFile loads the bytes, ProgramFromText
 * parses them, and one Reader walks the tree, going back into Steps for the body of each repeat.
 * Values found early, such as the cutoff, the capacity and the expected resistance, stay in the
 * Reader and are used to check the steps, so the order of reading matters. Refusals are thrown as
 * CtlFailure with the usage status and the place in the file; doubts about a pulse's resolution
 * are only collected as warnings.
 */
#include "programs/ProgramFile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "master/ExitStatus.h"
#include "master/LoadRegisters.h"
#include "master/SetValues.h"
#include "programs/InternalResistance.h"
#include "programs/Quantities.h"
#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

// The bound on times read through Seconds, about 115 days; intervals and link_grace have a tighter
// one of 3600 s.
constexpr double kLongestSeconds = 1e7;
constexpr int kMostPasses = 1000000;

// The upper bound is inclusive. The lower one is exclusive unless zeroAllowed is set, which lets
// least itself in: {0, 100} refuses 0, while {1, 3600, true} takes 1.
struct Range {
    double least;
    double most;
    bool zeroAllowed = false;  // else more than 0 (least is 0 then)
};

// The raw steps a measured quantity is read in: a level finer than those is never seen.
struct Resolution {
    double perUnit;  // steps per display unit: 10 for tenths
    std::string unit;
};

// Good for one Read only: the step numbers, the warnings and the claimed cycle loop add up in its
// members and are not reset.
class Reader {
  public:
    explicit Reader(std::string path) : path(std::move(path)) {}

    // Guards and battery come before the steps because the steps are checked against them: Until
    // compares with the cutoff, a text such as "0.2C" needs the capacity, and WarnOfResolution
    // needs the expected resistance. Read later, they would leave those checks working on the
    // members' initial values.
    Program Read(const toml::table& root) {
        // [pass] is for the run's report, which checks it on its own.
        OnlyKeys(root, {"guards", "battery", "interval", "log", "step", "pass"});
        Program program;
        // The program's interval, 1 s when not given. It is handed down to the steps, each of
        // which may replace it with its own.
        const double interval =
            root.contains("interval") ? Interval(*root.get("interval")) : 1.0;
        const toml::table* guards = TableAt(root, "guards", root.source());
        program.guards = Guards(*guards);
        if (const toml::node* battery = root.get("battery")) {
            const toml::table& table = TableOf(*battery, "battery");
            OnlyKeys(table, {"capacity", "resistance"});
            if (const toml::node* capacity = table.get("capacity")) {
                // Read while capacityAh is still empty, so the capacity cannot be given in terms
                // of itself; from the next line on, quantities are parsed with it.
                program.capacityAh = Number(*capacity, "capacity", {0, 10000}, "Ah");
                capacityAh = program.capacityAh;
            }
            if (const toml::node* resistance = table.get("resistance")) {
                expectedOhms = Number(*resistance, "resistance", {0, 100}, "ohm");
            }
        }
        // The log's times are held against the program's interval, not against that of a step.
        if (const toml::node* log = root.get("log")) program.log = Log(*log, interval);
        const toml::node* steps = root.get("step");
        if (steps == nullptr) Fail(root.source(), "the program has no [[step]]");
        program.steps = Steps(*steps, "step", interval);
        // Taken over only after Steps has run, since the pulses in it are what adds warnings.
        program.warnings = warnings;
        return program;
    }

  private:
    // Throwing here is what lets callers use a pointer or an optional right after checking it,
    // without an else. The message starts with path:line:column, as in "a.toml:12:3: ...".
    [[noreturn]] void Fail(const toml::source_region& where, const std::string& what) const {
        throw CtlFailure(ExitStatus::Usage, path + ":" + std::to_string(where.begin.line) + ":" +
                                                std::to_string(where.begin.column) + ": " + what);
    }

    // Refuses a misspelt key rather than passing over it: without this, "max_tme" in [guards]
    // would leave the run with no time limit and no word about it. A new key must be added to the
    // list of its table as well as read.
    void OnlyKeys(const toml::table& table, std::initializer_list<std::string_view> known) const {
        for (auto&& [key, value] : table) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                std::string list;
                for (const std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
                Fail(key.source(), "unknown key '" + std::string(key.str()) + "' (known here: " +
                                       list + ")");
            }
        }
    }

    // The reference points into the parsed tree, which ProgramFromText keeps until Read has
    // returned.
    const toml::table& TableOf(const toml::node& node, std::string_view key) const {
        const toml::table* table = node.as_table();
        if (table == nullptr) Fail(node.source(), std::string(key) + " must be a table");
        return *table;
    }

    // The result is not null, since a missing table throws. The caller gives the place to report
    // because a missing key has none of its own.
    const toml::table* TableAt(const toml::table& parent, std::string_view key,
                               const toml::source_region& where) const {
        const toml::node* node = parent.get(key);
        if (node == nullptr) Fail(where, "[" + std::string(key) + "] is missing");
        return &TableOf(*node, key);
    }

    // A number in the unit, or a text with a unit of its kind ("500 mA", "10 min", "0.2C").
    double Number(const toml::node& node, std::string_view key, const Range& range,
                  const std::string& unit) const {
        // Empty for a unit that KindOf does not list, such as °C; a text is then refused and only
        // a bare number will do.
        const std::optional<QuantityKind> kind = KindOf(unit);
        std::optional<double> value = node.value<double>();
        if (node.is_string() && kind) {
            const QuantityValue q = ParseQuantity(*node.value<std::string>(), *kind, capacityAh);
            if (!q.value) Fail(node.source(), std::string(key) + ": " + q.why);
            // A text's value goes on to the same range check as a number, already in the unit that
            // the messages name.
            value = q.value;
        } else if (!node.is_number() || !value || !std::isfinite(*value)) {
            // TOML can write inf and nan as numbers. A nan would get past the range check below,
            // as both of its comparisons would be false.
            Fail(node.source(), std::string(key) + " must be a number of " + unit +
                                    (kind ? ", or a text with its unit: " + UnitsOf(*kind) : ""));
        }
        const bool low = range.zeroAllowed ? *value < range.least : *value <= range.least;
        if (low || *value > range.most) {
            const std::string bounds =
                range.zeroAllowed ? ShortText(range.least) + " to " + ShortText(range.most)
                                  : "more than " + ShortText(range.least) + ", at most " +
                                        ShortText(range.most);
            Fail(node.source(), std::string(key) + " " + ShortText(*value) + " " + unit +
                                    " is outside the range: " + bounds + " " + unit);
        }
        return *value;
    }

    // A level measured in steps: one finer than them is refused.
    double Level(const toml::node& node, std::string_view key, const Range& range,
                 const Resolution& steps) const {
        const double value = Number(node, key, range, steps.unit);
        // With 10 steps per volt, 12.3 V is 123 steps and passes, while 12.34 V is 123.4 and is
        // refused. The small tolerance is for decimals such as 12.3 that have no exact binary
        // form.
        const double raw = value * steps.perUnit;
        if (std::abs(raw - std::round(raw)) > 1e-6) {
            Fail(node.source(), std::string(key) + " " + ShortText(value) + " " + steps.unit +
                                    " is finer than the load measures it: steps of " +
                                    ShortText(1 / steps.perUnit) + " " + steps.unit);
        }
        return value;
    }

    // Gives the raw value for the load's register. The largest value allowed is MaxRaw in display
    // units, so a value that passes stays within the raw limit when it is scaled back.
    std::uint16_t SetValue(const toml::node& node, std::string_view key, RegulationMode mode,
                           bool zeroAllowed) const {
        const ModeSetValue& m = SetValueOf(mode);
        const double divisor = SetValueRowOf(mode).display.divisor;
        const double most = MaxRaw(mode) / divisor;
        const double value = Level(node, key, {0, most, zeroAllowed},
                                   {divisor, std::string(m.unit)});
        // Level has made sure that the product is within a millionth of a whole number, so
        // rounding only removes the binary error. A plain cast would cut 149.9999999 down to 149.
        return static_cast<std::uint16_t>(std::lround(value * divisor));
    }

    // Zero is refused here, so a time that was given is more than 0 for the code that uses it.
    double Seconds(const toml::node& node, std::string_view key) const {
        return Number(node, key, {0, kLongestSeconds}, "s");
    }

    void AtLeastAnInterval(const toml::node& node, std::string_view key, double seconds,
                           double interval) const {
        // Equal is enough: 1 s at an interval of 1 s passes, 0.5 s does not.
        if (seconds < interval) {
            Fail(node.source(), std::string(key) + " " + ShortText(seconds) +
                                    " s is shorter than the sample interval of " +
                                    ShortText(interval) + " s: no sample would see it");
        }
    }

    LogRule Log(const toml::node& node, double interval) const {
        const toml::table& table = TableOf(node, "log");
        OnlyKeys(table, {"every", "voltage", "charge"});
        LogRule log;
        if (const toml::node* n = table.get("every")) {
            log.seconds = Seconds(*n, "every");
            AtLeastAnInterval(*n, "every", *log.seconds, interval);
        }
        if (const toml::node* n = table.get("voltage")) {
            log.volts = Level(*n, "voltage", {0, kRatedVolts}, {10, "V"});
        }
        if (const toml::node* n = table.get("charge")) {
            // Steps of 1 mAh: 0.5 Ah is 500 of them and passes, 0.0005 Ah is half of one and does
            // not.
            log.ampHours = Level(*n, "charge", {0, 10000}, kChargeSteps);
        }
        // An empty log table is refused, though leaving the table out altogether is fine.
        if (!log.Any()) Fail(node.source(), "log names nothing to log by: every, voltage or charge");
        return log;
    }

    // A key or its old name, not both.
    const toml::node* OneOf(const toml::table& table, std::string_view key,
                            std::string_view old) const {
        // The callers go on to name the new key in their messages even when the value stood under
        // the old one.
        const toml::node* now = table.get(key);
        const toml::node* before = table.get(old);
        if (now && before) {
            Fail(before->source(), std::string(old) + " is the old name of " + std::string(key) +
                                       ": give one of them");
        }
        return now ? now : before;
    }

    double Interval(const toml::node& node) const {
        const double seconds = Number(node, "interval", {0, 3600}, "s");
        // A second lower bound, above the one in the range, so that the message can say why a
        // positive interval is still too short.
        if (seconds < kShortestSampleSeconds) {
            Fail(node.source(), "interval " + ShortText(seconds) +
                                    " s is shorter than a reading takes (about 90 ms): at least " +
                                    ShortText(kShortestSampleSeconds) + " s");
        }
        return seconds;
    }

    // Only the cutoff is required; a guard that is not named keeps what GuardLimits starts with.
    GuardLimits Guards(const toml::table& table) {
        OnlyKeys(table, {"cutoff", "cutoff_samples", "max_load_temperature", "max_temperature",
                         "max_time", "max_charge", "max_energy", "link_grace"});
        GuardLimits limits;
        const toml::node* cutoff = table.get("cutoff");
        if (cutoff == nullptr) {
            Fail(table.source(), "[guards] needs a cutoff: the lowest voltage the battery may reach");
        }
        limits.cutoffVolts = Level(*cutoff, "cutoff", {0, kRatedVolts}, {10, "V"});
        // Kept for Until, which refuses a voltage_below that this guard would forestall.
        cutoffVolts = limits.cutoffVolts;
        if (const toml::node* n = table.get("cutoff_samples")) {
            const auto samples = n->value<std::int64_t>();
            // The type is asked for as well as the value, because toml++ also converts a float
            // with a whole value: 5.0 is refused, 5 is taken.
            if (!n->is_integer() || !samples || *samples < 1 || *samples > 1000) {
                Fail(n->source(), "cutoff_samples must be a whole number from 1 to 1000");
            }
            limits.cutoffSamples = static_cast<int>(*samples);
        }
        // The load's own sensors, whose old key stays for the files that use it.
        if (const toml::node* n = OneOf(table, "max_load_temperature", "max_temperature")) {
            // One step per degree, so 45 is taken and 45.5 refused.
            limits.maxTemperature = Level(*n, "max_load_temperature", {0, 150}, {1, "°C"});
        }
        if (const toml::node* n = table.get("max_time")) limits.maxSeconds = Seconds(*n, "max_time");
        if (const toml::node* n = table.get("max_charge")) {
            limits.maxAmpHours = Level(*n, "max_charge", {0, 10000}, kChargeSteps);
        }
        if (const toml::node* n = table.get("max_energy")) {
            // Energy has no step check, unlike charge: any finite value within the range is taken.
            limits.maxWattHours = Number(*n, "max_energy", {0, 1e6}, "Wh");
        }
        if (const toml::node* n = table.get("link_grace")) {
            // The flag makes the lower bound inclusive, so a grace of exactly 1 s is allowed.
            limits.linkGraceSeconds = Number(*n, "link_grace", {1, 3600, true}, "s");
        }
        return limits;
    }

    // The step's conditions; a time shorter than its sample interval would end it unsampled,
    // a voltage_below at or under the cutoff could never end it before the guard.
    EndConditions Until(const toml::node& node, double interval) const {
        const toml::table& table = TableOf(node, "until");
        OnlyKeys(table, {"voltage_below", "voltage_above", "current_below", "charge", "energy",
                         "time", "load_temperature_above", "temperature_above", "voltage_drop",
                         "voltage_rate_below"});
        EndConditions until;
        const Resolution volts{10, "V"};
        if (const toml::node* n = table.get("voltage_below")) {
            until.voltageBelow = Level(*n, "voltage_below", {0, kRatedVolts}, volts);
            // With a cutoff of 10 V, a voltage_below of 10 is refused and 10.1 is taken. The check
            // relies on Guards having run, as cutoffVolts is 0 before that.
            if (*until.voltageBelow <= cutoffVolts) {
                Fail(n->source(), "voltage_below " + ShortText(*until.voltageBelow) +
                                      " V cannot be reached: the cutoff guard ends the program "
                                      "at " + ShortText(cutoffVolts) + " V first");
            }
        }
        if (const toml::node* n = table.get("voltage_above")) {
            until.voltageAbove = Level(*n, "voltage_above", {0, kRatedVolts}, volts);
        }
        if (const toml::node* n = table.get("current_below")) {
            until.currentBelow = Level(*n, "current_below", {0, kRatedAmps}, {100, "A"});
        }
        if (const toml::node* n = table.get("charge")) {
            until.ampHours = Level(*n, "charge", {0, 10000}, kChargeSteps);
        }
        if (const toml::node* n = table.get("energy")) {
            until.wattHours = Number(*n, "energy", {0, 1e6}, "Wh");
        }
        if (const toml::node* n = table.get("time")) {
            until.seconds = Seconds(*n, "time");
            // The interval here is the one in force for this step, which may differ from the
            // program's.
            AtLeastAnInterval(*n, "time", *until.seconds, interval);
        }
        if (const toml::node* n = OneOf(table, "load_temperature_above", "temperature_above")) {
            until.temperatureAbove = Level(*n, "load_temperature_above", {0, 150}, {1, "°C"});
        }
        if (const toml::node* n = table.get("voltage_drop")) {
            until.voltageDrop = Level(*n, "voltage_drop", {0, kRatedVolts}, volts);
        }
        if (const toml::node* n = table.get("voltage_rate_below")) {
            until.voltageRateBelow = Number(*n, "voltage_rate_below", {0, 10}, "V/s");
        }
        // An empty until would otherwise count as an end given while ending nothing.
        if (!until.Any()) Fail(node.source(), "until names no condition");
        return until;
    }

    // Serves the top level and the body of each repeat; key only words the message. Steps in a
    // body draw their numbers from the same counter as those outside it.
    std::vector<Step> Steps(const toml::node& node, std::string_view key, double interval) {
        const toml::array* array = node.as_array();
        // toml++ answers false for an empty array too, so a list without steps is refused here,
        // and as_table below has a table for each element.
        if (array == nullptr || !array->is_array_of_tables()) {
            Fail(node.source(), std::string(key) + " must be an array of tables, [[" +
                                    std::string(key) + "]]");
        }
        std::vector<Step> steps;
        for (const toml::node& element : *array) {
            steps.push_back(OneStep(*element.as_table(), interval));
        }
        return steps;
    }

    // Finds the one key that says what the step is, then lets that kind decide which other keys
    // may stand beside it and whether it needs an until. A repeat takes its own way out, before
    // the numbering.
    Step OneStep(const toml::table& table, double interval) {
        static constexpr std::string_view kKinds[] = {"cc",  "cv", "cw",     "cr",
                                                      "rest", "ir", "repeat", "profile"};
        Step step;
        step.place = {static_cast<int>(table.source().begin.line),
                      static_cast<int>(table.source().begin.column)};
        const toml::node* kind = nullptr;
        std::string_view kindName;
        // Goes on after the first match so that a second kind in the same table is caught.
        // kindName points at the static names, so it stays valid after the loop.
        for (const std::string_view k : kKinds) {
            const toml::node* n = table.get(k);
            if (n == nullptr) continue;
            if (kind != nullptr) {
                Fail(n->source(), "a step is one of cc, cv, cw, cr, rest, ir, profile or repeat; "
                                  "this one has both " + std::string(kindName) + " and " +
                                      std::string(k));
            }
            kind = n;
            kindName = k;
        }
        if (kind == nullptr) {
            Fail(table.source(), "a step needs one of cc, cv, cw, cr, rest, ir, profile or repeat");
        }
        // A step's own interval wins over the one handed down. For a repeat it is also what its
        // body inherits: a loop with interval = 5 samples its steps every 5 s unless they say
        // otherwise.
        step.intervalSeconds =
            table.contains("interval") ? Interval(*table.get("interval")) : interval;
        const toml::node* until = table.get("until");
        if (kindName == "repeat") {
            OnlyKeys(table, {"repeat", "until", "interval", "step", "cycle"});
            // The body is read before the loop's own cycle key, so when an inner and an outer loop
            // both claim the cycles, the outer one is reported.
            step.what = Repeat(table, *kind, until, step.intervalSeconds);
            if (const toml::node* cycle = table.get("cycle")) {
                if (!cycle->is_boolean()) Fail(cycle->source(), "cycle must be true or false");
                if (*cycle->value<bool>() && cycleLoop) {
                    Fail(cycle->source(), "only one loop counts the cycles: another has cycle = "
                                          "true already");
                }
                // A cycle = false claims nothing, so any number of loops may say it.
                cycleLoop = cycleLoop || *cycle->value<bool>();
                std::get<RepeatStep>(step.what).cycle = *cycle->value<bool>();
            }
            if (until) step.until = Until(*until, step.intervalSeconds);
            // Must follow the reading of until, since it looks at the conditions stored in the
            // step.
            CheckLoopEnds(step, *kind);
            return step;
        }
        // Counted from 1 in the order of the file, with repeats left out: cc, a repeat of cw and
        // rest, then cv are numbered 1, 2, 3 and 4.
        step.index = ++numbered;
        if (kindName == "rest") {
            OnlyKeys(table, {"rest", "interval", "until"});
            step.what = RestStep{};
            // A rest may also end sooner, as when its voltage has settled.
            if (until != nullptr) {
                // Replaces the whole set of conditions, so it has to come before the rest's own
                // time is stored in it; the other way round, that time would be lost.
                step.until = Until(*until, step.intervalSeconds);
                if (step.until.seconds) {
                    Fail(until->source(), "a rest's time is its own: rest = S, not until.time");
                }
            }
            step.until.seconds = Seconds(*kind, "rest");
            AtLeastAnInterval(*kind, "rest", *step.until.seconds, step.intervalSeconds);
        } else if (kindName == "profile") {
            OnlyKeys(table, {"profile", "until", "interval"});
            ProfileStep profile = Profile(*kind);
            if (until != nullptr) step.until = Until(*until, step.intervalSeconds);
            // A profile played once ends with its last line and needs no until. This looks at
            // profile.repeat before the profile is moved into the step.
            if (profile.repeat && !step.until.Any()) {
                Fail(kind->source(), "a profile repeated without an end: give it until = { ... }");
            }
            step.what = std::move(profile);
        } else if (kindName == "ir") {
            OnlyKeys(table, {"ir", "interval"});
            // A pulse takes no until: the key is not in its list and is refused as unknown.
            step.what = Pulse(*kind, step.intervalSeconds);
        } else {
            OnlyKeys(table, {kindName, "until", "interval"});
            // Only cc, cv, cw and cr are left at this point, and each is taken to be a mode's
            // name.
            const RegulationMode mode = *ModeNamed(kindName);
            // Zero is not allowed as a set value: a step that draws nothing is written as a rest.
            step.what = LoadStep{mode, SetValue(*kind, kindName, mode, false)};
            if (until == nullptr) {
                Fail(table.source(), "the " + std::string(kindName) +
                                         " step has no end: give it until = { ... }");
            }
            step.until = Until(*until, step.intervalSeconds);
            if (step.until.currentBelow && mode == RegulationMode::CC) {
                Fail(until->source(), "a cc step holds its current: current_below cannot end it");
            }
        }
        return step;
    }

    // Reads a step between two currents, i1 then i2, with a time for each. i1 may be 0, for a
    // pulse that starts from no load; i2 may not.
    PulseStep Pulse(const toml::node& node, double interval) {
        const toml::table& table = TableOf(node, "ir");
        OnlyKeys(table, {"i1", "i2", "t1", "t2"});
        PulseStep pulse;
        const toml::node* i1 = table.get("i1");
        const toml::node* i2 = table.get("i2");
        if (i1 == nullptr || i2 == nullptr) Fail(node.source(), "ir needs both i1 and i2, in A");
        pulse.i1Raw = SetValue(*i1, "i1", RegulationMode::CC, true);
        pulse.i2Raw = SetValue(*i2, "i2", RegulationMode::CC, false);
        // Compared as raw values, so two currents that pass differ by at least one step of the
        // load and WarnOfResolution gets a step above 0.
        if (pulse.i2Raw <= pulse.i1Raw) Fail(i2->source(), "i2 must be more than i1");
        WarnOfResolution(pulse, *i2);
        // Each part needs a reading of its own.
        if (const toml::node* t1 = table.get("t1")) {
            pulse.t1 = Seconds(*t1, "t1");
            AtLeastAnInterval(*t1, "t1", pulse.t1, interval);
        }
        if (const toml::node* t2 = table.get("t2")) {
            pulse.t2 = Seconds(*t2, "t2");
            AtLeastAnInterval(*t2, "t2", pulse.t2, interval);
        }
        // Times that were given have been checked above, each at its own place. This catches the
        // preset t1 and t2 when a long interval outlasts them; they have no place in the file, so
        // the ir table is named.
        if (pulse.t1 < interval || pulse.t2 < interval) {
            Fail(node.source(), "ir's parts (t1 " + ShortText(pulse.t1) + " s, t2 " +
                                    ShortText(pulse.t2) + " s) must each last a sample interval "
                                    "of " + ShortText(interval) + " s at least");
        }
        return pulse;
    }

    ProfileStep Profile(const toml::node& node) const {
        const toml::table& table = TableOf(node, "profile");
        OnlyKeys(table, {"file", "of", "repeat"});
        ProfileStep profile;
        const toml::node* file = table.get("file");
        if (file == nullptr || !file->is_string()) {
            Fail(node.source(), "profile needs its file = \"NAME.csv\" of lines time,value");
        }
        profile.file = *file->value<std::string>();
        if (const toml::node* of = table.get("of")) {
            const auto what = of->value<std::string>();
            if (!what || (*what != "current" && *what != "power")) {
                Fail(of->source(), "of is \"current\" (A, mode cc) or \"power\" (W, mode cw)");
            }
            // Without "of", the mode stays what ProfileStep starts with.
            profile.mode = *what == "power" ? RegulationMode::CW : RegulationMode::CC;
        }
        if (const toml::node* repeat = table.get("repeat")) {
            if (!repeat->is_boolean()) Fail(repeat->source(), "repeat must be true or false");
            profile.repeat = *repeat->value<bool>();
        }
        // The mode has to be settled by now: it decides the limit and the step size that the lines
        // are checked against.
        profile.points = ProfilePoints(profile.file, profile.mode, file->source());
        return profile;
    }

    // The file beside the program: a line per change, time,value; a first line of names may
    // stand above them.
    std::vector<ProfilePoint> ProfilePoints(const std::string& name, RegulationMode mode,
                                            const toml::source_region& where) const {
        // Taken relative to the program's directory, not the working one; an absolute name
        // replaces the directory altogether.
        const std::filesystem::path file =
            std::filesystem::path(path).parent_path() / std::filesystem::path(name);
        std::ifstream in(file);
        if (!in) Fail(where, "cannot read the profile " + file.string() + ": " + std::strerror(errno));
        const ModeSetValue& m = SetValueOf(mode);
        const double divisor = SetValueRowOf(mode).display.divisor;
        const double most = MaxRaw(mode) / divisor;
        std::vector<ProfilePoint> points;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            // Lines that end in CR LF keep the CR after getline, and it would spoil the number
            // behind the comma.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            // Names the profile's own line, where Fail would name the program's. The code after
            // its calls uses the optionals unchecked and counts on it to throw.
            const auto at = [&](const std::string& what) {
                throw CtlFailure(ExitStatus::Usage,
                                 file.string() + ":" + std::to_string(number) + ": " + what);
            };
            const std::size_t comma = line.find(',');
            const auto seconds = comma == std::string::npos ? std::nullopt
                                                             : PlainNumber(line.substr(0, comma));
            const auto value =
                comma == std::string::npos ? std::nullopt : PlainNumber(line.substr(comma + 1));
            if (!seconds || !value) {
                // Only the very first line may be something other than numbers. Blank lines are
                // counted as well, so a line of names below a blank one is refused.
                if (number == 1 && points.empty()) continue;
                at("a line is time,value: seconds and " + std::string(m.unit));
            }
            // Times 0, 5, 10 pass; 0, 5, 5 do not, since two values would hold at the same moment.
            // Starting at 0 leaves no stretch without a value.
            if (points.empty() ? *seconds != 0 : *seconds <= points.back().seconds) {
                at(points.empty() ? "the first time is 0" : "the times must rise");
            }
            const double raw = *value * divisor;
            // The same test of whole steps as in Level, except that 0 is allowed here, so a
            // profile can have pauses.
            if (*value < 0 || *value > most || std::abs(raw - std::round(raw)) > 1e-6) {
                at(ShortText(*value) + " " + std::string(m.unit) + " is outside 0 to " +
                   ShortText(most) + " " + std::string(m.unit) + " or finer than its steps");
            }
            points.push_back({*seconds, static_cast<std::uint16_t>(std::lround(raw))});
        }
        if (points.size() < 2) {
            Fail(where, "the profile " + file.string() +
                            " needs two lines at least: the last one's time ends it");
        }
        return points;
    }

    // Leaves times empty for repeat = true, which CheckLoopEnds takes as the sign of a loop
    // without a count. A count may come with an until as well; true must.
    RepeatStep Repeat(const toml::table& table, const toml::node& count, const toml::node* until,
                      double interval) {
        RepeatStep repeat;
        if (count.is_integer()) {
            const std::int64_t n = *count.value<std::int64_t>();
            // Checked while still 64 bits wide, so a huge count is refused before it is narrowed
            // to int.
            if (n < 1 || n > kMostPasses) {
                Fail(count.source(), "repeat must be from 1 to " + std::to_string(kMostPasses) +
                                         " passes, or true to repeat until its condition");
            }
            repeat.times = static_cast<int>(n);
        } else if (!count.is_boolean() || !*count.value<bool>()) {
            Fail(count.source(), "repeat must be a number of passes, or true to repeat until "
                                 "its condition");
        } else if (until == nullptr) {
            Fail(count.source(), "a loop that cannot end: repeat = true needs until = { ... }");
        }
        const toml::node* body = table.get("step");
        if (body == nullptr) Fail(table.source(), "the repeat has no steps: give it [[step.step]]");
        // Goes back through Steps, so repeats can be nested.
        repeat.body = Steps(*body, "step.step", interval);
        return repeat;
    }

    // Without a count a loop ends only by its own conditions, so one of them must be bound to
    // come: its time, or what its body draws.
    void CheckLoopEnds(const Step& step, const toml::node& count) const {
        const auto& repeat = std::get<RepeatStep>(step.what);
        if (repeat.times) return;
        const EndConditions& u = step.until;
        const bool draws = std::any_of(repeat.body.begin(), repeat.body.end(), [](const Step& s) {
            return !std::holds_alternative<RestStep>(s.what);
        });
        // Charge, energy and a falling voltage count only if the body draws: a loop of rests with
        // until = { charge = 1 } is refused, the same loop with a time passes. The other
        // conditions may never be met, so they do not count on their own.
        if (u.seconds || (draws && (u.voltageBelow || u.ampHours || u.wattHours))) return;
        Fail(count.source(),
             draws ? "a loop that cannot end: repeat = true ends only by its time, "
                     "voltage_below, charge or energy"
                   : "a loop that cannot end: its steps only rest, so only its time can end it");
    }

    // A pulse whose current step, at the resistance the user expects, moves the voltage by
    // fewer of its steps than can tell the resistance from its uncertainty.
    void WarnOfResolution(const PulseStep& pulse, const toml::node& i2) {
        constexpr int kFewestSteps = 5;
        if (!expectedOhms) return;
        const double divisor = SetValueRowOf(RegulationMode::CC).display.divisor;
        const double step = (pulse.i2Raw - pulse.i1Raw) / divisor;
        // With 0.05 ohm expected and a step from 1 A to 5 A, the voltage moves by 4 × 0.05 = 0.2
        // V. At a resolution of 0.1 V that is two steps, fewer than five, so the warning is given
        // and names 0.5 / 0.05 = 10 A.
        const double volts = step * *expectedOhms;
        if (volts >= kFewestSteps * kVoltsResolution) return;
        // The expected resistance is more than 0, as its range refuses 0, so the division holds.
        // The message rounds the result up to a tenth, so that the current it names is not too
        // small: 16.67 A becomes 16.7 A.
        const double needed = kFewestSteps * kVoltsResolution / *expectedOhms;
        warnings.push_back(path + ":" + std::to_string(i2.source().begin.line) + ":" +
                           std::to_string(i2.source().begin.column) + ": warning: at " +
                           MilliohmsText(*expectedOhms) + " the step of " + ShortText(step) +
                           " A moves the voltage by " + FixedText(volts * 1000, 0) +
                           " mV, fewer than " + std::to_string(kFewestSteps) +
                           " of its 0.1 V steps: the resistance may be below resolution; a step "
                           "of " + FixedText(std::ceil(needed * 10) / 10, 1) +
                           " A or more would measure it");
    }

    // Matches the unit's exact spelling. A unit missing here still works in Number, but only for
    // bare numbers.
    static std::optional<QuantityKind> KindOf(std::string_view unit) {
        static constexpr std::pair<std::string_view, QuantityKind> kKinds[] = {
            {"s", QuantityKind::Time},     {"A", QuantityKind::Current},
            {"V", QuantityKind::Voltage},  {"W", QuantityKind::Power},
            {"Ω", QuantityKind::Resistance}, {"ohm", QuantityKind::Resistance},
            {"Ah", QuantityKind::Charge},  {"Wh", QuantityKind::Energy},
            {"V/s", QuantityKind::VoltageRate}};
        for (const auto& [name, kind] : kKinds) {
            if (name == unit) return kind;
        }
        return std::nullopt;
    }

    // Used in the messages and to find the profiles that lie beside the program.
    std::string path;
    int numbered = 0;
    std::optional<double> capacityAh;
    double cutoffVolts = 0;
    // The load counts the charge in whole mAh.
    static inline const Resolution kChargeSteps{1000, "Ah"};
    std::optional<double> expectedOhms;
    std::vector<std::string> warnings;
    // One flag for the whole program, nested loops included.
    bool cycleLoop = false;
};

}  // namespace

// The path is not opened here, but it still matters: it stands in the messages, and profiles are
// looked for in its directory.
Program ProgramFromText(std::string_view text, const std::string& path) {
    toml::table root;
    try {
        root = toml::parse(text, std::string_view(path));
    } catch (const toml::parse_error& e) {
        // Brings the parser's own error into the same form and status as Fail, so callers have one
        // kind of failure to handle.
        throw CtlFailure(ExitStatus::Usage, path + ":" + std::to_string(e.source().begin.line) +
                                                ":" + std::to_string(e.source().begin.column) +
                                                ": " + std::string(e.description()));
    }
    Program program = Reader(path).Read(root);
    // The text is kept exactly as it was given, comments and layout included.
    program.text = std::string(text);
    return program;
}

Program ReadProgramFile(const std::string& path) {
    // Opened as binary so that the text kept in the Program is the file's bytes without any
    // translation of line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CtlFailure(ExitStatus::Usage, "cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream text;
    // An empty file gives an empty text, which parses, and is then refused for its missing
    // [guards].
    text << in.rdbuf();
    return ProgramFromText(text.str(), path);
}

}  // namespace pelmora::ctl
