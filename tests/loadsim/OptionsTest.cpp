/*
 * Checks how command-line arguments become an Options value, how BatteryOf turns those options
 * into a battery rating, and which mistakes are refused. Parsing works on a plain list of strings,
 * so no load is started. The accepted cases compare fields with the text given; the refused ones
 * expect an OptionError whose message tells the user which option to correct. Options that rule
 * each other out have to be parsed in separate calls.
 */
#include <gtest/gtest.h>

#include "loadsim/Options.h"

namespace pelmora::loadsim {
namespace {

// Takes the list by value so that tests can pass a braced list. The views point at string
// literals, which outlive the call.
Options Parse(std::vector<std::string_view> args) {
    return ParseOptions(args);
}

TEST(Options, DefaultsAreTheDemoLoad) {
    const Options o = Parse({});
    EXPECT_EQ(o.com, 3);
    // One unit at address 1, so requests to unit 1 are answered without any option.
    EXPECT_EQ(o.units, std::vector<std::uint8_t>{1});
    EXPECT_EQ(o.source, SourceKind::Battery);
    EXPECT_EQ(o.mode, RegulationMode::CC);
    EXPECT_FALSE(o.inputOn);
    EXPECT_TRUE(o.presets.empty());
    EXPECT_EQ(o.noise, 1.0);
    EXPECT_EQ(o.batteryAh, 20.0);
    EXPECT_EQ(o.speed, 1.0);
    EXPECT_EQ(o.faults.dropChance, 0.0);
    EXPECT_EQ(o.faults.delay.count(), 0);
    // An unset optional means the event never happens, which differs from a time of zero.
    EXPECT_FALSE(o.vanishSeconds);
    EXPECT_FALSE(o.seed);
    EXPECT_TRUE(o.tracePath.empty());
    EXPECT_FALSE(o.faults.rejectWritesCode);
    EXPECT_FALSE(o.faults.ignoreWrites);
    EXPECT_FALSE(o.silentAfterSeconds);
}

TEST(Options, EveryOptionLandsInItsField) {
    // The chances all differ, so a value stored in its neighbour's field fails the test. They are
    // also exact binary fractions, which lets them be compared with EXPECT_EQ.
    const std::pair<std::string_view, std::string_view> given[] = {
        {"--com", "7"},
        {"--unit", "2"},
        {"--source", "supply"},
        {"--volts", "30.5"},
        {"--amps", "4"},
        {"--mode", "cr"},
        {"--input", "on"},
        {"--set", "6=100"},
        {"--set", "2:8=32000"},
        {"--set", "4=7"},
        {"--noise", "0"},
        {"--drop", "0.25"},
        {"--corrupt", "1"},
        {"--stray", "0.5"},
        {"--stray-byte", "0.75"},
        {"--wrong-unit", "0.125"},
        {"--exception", "0.0625"},
        {"--delay", "300"},
        {"--stray-value", "255"},
        {"--stray-pause", "12"},
        {"--reject-writes", "3"},
        {"--silent-after", "1.5"},
        {"--silent-for", "2"},
        {"--speed", "250"},
        {"--vanish", "2.5"},
        {"--replug", "4:1.5"},
        {"--seed", "42"},
        {"--trace", "/tmp/t.log"},
    };
    std::vector<std::string_view> args;
    // Flattens the pairs into option, value, option, value, the order a command line has.
    for (const auto& [option, value] : given) args.insert(args.end(), {option, value});
    const Options o = Parse(args);
    EXPECT_EQ(o.com, 7);
    EXPECT_EQ(o.units, std::vector<std::uint8_t>{2});
    EXPECT_EQ(o.source, SourceKind::Supply);
    EXPECT_EQ(o.supplyVolts, 30.5);
    EXPECT_EQ(o.supplyAmps, 4.0);
    EXPECT_EQ(o.mode, RegulationMode::CR);
    EXPECT_TRUE(o.inputOn);
    // The presets keep the order in which they were given. "2:8=32000" is unit 2, register 8,
    // value 32000; without the "2:" the unit stays empty.
    EXPECT_EQ(o.presets,
              (std::vector<Preset>{{std::nullopt, 6, 100}, {2, 8, 32000}, {std::nullopt, 4, 7}}));
    EXPECT_EQ(o.noise, 0.0);
    EXPECT_EQ(o.faults.dropChance, 0.25);
    EXPECT_EQ(o.faults.corruptChance, 1.0);
    EXPECT_EQ(o.faults.strayChance, 0.5);
    EXPECT_EQ(o.faults.strayByteChance, 0.75);
    EXPECT_EQ(o.faults.wrongUnitChance, 0.125);
    EXPECT_EQ(o.faults.exceptionChance, 0.0625);
    EXPECT_EQ(o.faults.rejectWritesCode, 3);
    // A code without a unit in front leaves the unit empty, unlike "2:3", which names unit 2.
    EXPECT_FALSE(o.faults.rejectWritesUnit);
    EXPECT_FALSE(o.faults.ignoreWrites);
    EXPECT_EQ(o.silentAfterSeconds, 1.5);
    EXPECT_EQ(o.silentForSeconds, 2.0);
    // Parsed on its own because --ignore-writes is refused together with the --reject-writes used
    // above. The --com that follows would be swallowed if the flag took a value.
    EXPECT_TRUE(Parse({"--ignore-writes", "--com", "4"}).faults.ignoreWrites)
        << "a flag takes no value";
    EXPECT_EQ(o.faults.delay.count(), 300);
    EXPECT_EQ(o.faults.strayByteValue, 255);
    EXPECT_EQ(o.faults.strayBytePause, std::chrono::milliseconds(12));
    EXPECT_EQ(o.vanishSeconds, 2.5);
    // "4:1.5" is seconds plugged in, then seconds out.
    EXPECT_EQ(o.replug, (ReplugPlan{4.0, 1.5}));
    EXPECT_EQ(o.speed, 250.0);
    // Also needs its own call: --capacity describes a battery and is refused with --source supply.
    EXPECT_EQ(Parse({"--capacity", "0.05"}).batteryAh, 0.05);
    EXPECT_EQ(o.seed, 42U);
    EXPECT_EQ(o.tracePath, "/tmp/t.log");
}

TEST(Options, TheBatteryItsChemistryAndItsRcPair) {
    // With no options given the chemistry decides the number of cells and the resistance.
    const BatteryRating lead = BatteryOf(Parse({}));
    EXPECT_EQ(lead.chemistry, Chemistry::LeadAcid);
    EXPECT_EQ(lead.cells, 6);
    EXPECT_EQ(lead.resistanceOhms, 0.05) << "the battery of before: 50 mΩ, no RC pair";
    EXPECT_EQ(lead.r1Ohms, 0.0);
    const BatteryRating cell = BatteryOf(Parse({"--chemistry", "li-ion"}));
    // Changing the chemistry alone also changes the defaults that hang on it: one cell of 2.5 Ah
    // instead of six cells and 20 Ah.
    EXPECT_EQ(cell.cells, 1);
    EXPECT_EQ(cell.capacityAh, 2.5);
    EXPECT_DOUBLE_EQ(cell.resistanceOhms, 0.04);
    const BatteryRating pack =
        BatteryOf(Parse({"--chemistry", "li-ion", "--cells", "4", "--capacity", "5", "--r1",
                         "0.02", "--c1", "250", "--state-of-charge", "40"}));
    EXPECT_EQ(pack.cells, 4);
    EXPECT_EQ(pack.capacityAh, 5);
    // The cells are in series, so the default resistance grows with their number: 4 × 0.04 Ω is
    // 0.16 Ω.
    EXPECT_DOUBLE_EQ(pack.resistanceOhms, 0.16) << "40 mΩ a cell";
    EXPECT_EQ(pack.r1Ohms, 0.02);
    EXPECT_EQ(pack.c1Farads, 250);
    // The option gives the percentage still in the battery, the rating the fraction already taken
    // out: 40 % left is 0.6 drawn.
    EXPECT_DOUBLE_EQ(pack.drawnAtStart, 0.6);
    // --r0 is the resistance of the whole battery. It is not multiplied by the six default cells,
    // which would give 0.24 Ω.
    EXPECT_EQ(BatteryOf(Parse({"--r0", "0.04"})).resistanceOhms, 0.04);
}

TEST(Options, SeveralUnitsEachWithSettingsOfTheirOwn) {
    const Options o = Parse({"--units", "3,1,247", "--set", "247:4=500", "--set", "1=2"});
    // The units stay in the order given and are not sorted. 247 is the highest address Modbus
    // allows a single device.
    EXPECT_EQ(o.units, (std::vector<std::uint8_t>{3, 1, 247}));
    // A preset for one unit and one without a unit can stand side by side; the second keeps its
    // unit empty instead of being copied for each unit.
    EXPECT_EQ(o.presets, (std::vector<Preset>{{247, 4, 500}, {std::nullopt, 1, 2}}));
    const Options rejecting = Parse({"--units", "1,2", "--reject-writes", "2:3"});
    // Unit first, then the exception code: "2:3" makes unit 2 refuse writes with code 3 and leaves
    // unit 1 out of it.
    EXPECT_EQ(rejecting.faults.rejectWritesUnit, 2);
    EXPECT_EQ(rejecting.faults.rejectWritesCode, 3);
}

TEST(Options, MistakesAreRefusedWithTheOptionNamed) {
    // The text in named must occur in the error message. Mostly it is the option at fault, but
    // where options conflict it is what the user has to know: --volts without a supply asks for
    // "--source supply", and 15 lithium cells are refused with the 60 V limit.
    const struct {
        std::vector<std::string_view> args;
        const char* named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--replug", "4"}, "--replug"},
        {{"--replug", "0:1"}, "--replug"},
        {{"--replug", "1:x"}, "--replug"},
        {{"--replug", ":1"}, "--replug"},
        {{"--com"}, "--com"},
        {{"--com", "0"}, "--com"},
        {{"--com", "21"}, "--com"},
        {{"--unit", "x"}, "--unit"},
        {{"--drop", "1.5"}, "--drop"},
        {{"--corrupt", "-0.1"}, "--corrupt"},
        {{"--wrong-unit", "2"}, "--wrong-unit"},
        {{"--exception", "x"}, "--exception"},
        {{"--volts", "70", "--source", "supply"}, "--volts"},
        {{"--volts", "12"}, "--source supply"},
        {{"--mode", "cx"}, "--mode"},
        {{"--input", "yes"}, "--input"},
        {{"--set", "4"}, "--set"},
        {{"--set", "12=1"}, "--set"},
        {{"--set", "4=70000"}, "--set"},
        {{"--set", "0:4=1"}, "--set"},
        {{"--set", "2:4=1"}, "no unit 2"},
        {{"--units", "1,2", "--set", "3:4=1"}, "no unit 3"},
        {{"--units", "1,1"}, "twice"},
        {{"--units", "1,,2"}, "--units"},
        {{"--units", "1,"}, "--units"},
        {{"--units", "248"}, "--units"},
        {{"--unit", "2", "--units", "1,2"}, "exclude each other"},
        {{"--delay", "1e3"}, "--delay"},
        {{"--source", "mains"}, "--source"},
        {{"--capacity", "0"}, "--capacity"},
        {{"--capacity", "2", "--source", "supply"}, "--source battery"},
        {{"--r1", "0.1", "--source", "supply"}, "--source battery"},
        {{"--chemistry", "nimh"}, "--chemistry"},
        {{"--cells", "0"}, "--cells"},
        {{"--cells", "29"}, "--cells"},
        {{"--chemistry", "li-ion", "--cells", "15"}, "60 V"},
        {{"--state-of-charge", "101"}, "--state-of-charge"},
        {{"--r0", "-0.1"}, "--r0"},
        {{"--speed", "0"}, "--speed"},
        {{"--reject-writes", "0"}, "--reject-writes"},
        {{"--reject-writes", "256"}, "--reject-writes"},
        {{"--reject-writes", "2", "--ignore-writes"}, "exclude each other"},
        {{"--units", "1,2", "--reject-writes", "3:2"}, "no unit 3"},
        {{"--reject-writes", "1:0"}, "--reject-writes"},
        {{"--silent-for", "2"}, "--silent-after"},
        {{"--silent-after", "-1"}, "--silent-after"},
        {{"--stray-byte", "1", "--stray-value", "256"}, "--stray-value"},
        {{"--stray-pause", "5"}, "need --stray-byte"},
        {{"--stray-value", "1"}, "need --stray-byte"},
        {{"--stray-byte", "1", "--stray-pause", "1001"}, "--stray-pause"},
    };
    for (const auto& c : cases) {
        try {
            // Should throw. If it returns, the next line records a failure and the loop goes on,
            // so one run shows each mistake that was let through.
            ParseOptions(c.args);
            ADD_FAILURE() << "accepted " << c.args[0];
        } catch (const OptionError& e) {
            // Looks for a part of the message, so its wording can change as long as the option is
            // still named.
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace pelmora::loadsim
