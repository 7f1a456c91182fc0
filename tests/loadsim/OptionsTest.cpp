#include <gtest/gtest.h>

#include "loadsim/Options.h"

namespace pelmora::loadsim {
namespace {

Options Parse(std::vector<std::string_view> args) {
    return ParseOptions(args);
}

TEST(Options, DefaultsAreTheDemoLoad) {
    const Options o = Parse({});
    EXPECT_EQ(o.com, 3);
    EXPECT_EQ(o.unit, 1);
    EXPECT_EQ(o.source, SourceKind::Battery);
    EXPECT_EQ(o.mode, RegulationMode::CC);
    EXPECT_FALSE(o.inputOn);
    EXPECT_TRUE(o.presets.empty());
    EXPECT_EQ(o.noise, 1.0);
    EXPECT_EQ(o.faults.dropChance, 0.0);
    EXPECT_EQ(o.faults.delay.count(), 0);
    EXPECT_FALSE(o.vanishSeconds);
    EXPECT_FALSE(o.seed);
    EXPECT_TRUE(o.tracePath.empty());
}

TEST(Options, EveryOptionLandsInItsField) {
    const Options o = Parse(
        {"--com",    "7",           "--unit", "2",       "--source", "supply",     "--volts",
         "30.5",     "--amps",      "4",      "--mode",  "cr",       "--input",    "on",
         "--set",    "6=100",       "--set",  "8=32000", "--noise",  "0",          "--drop",
         "0.25",     "--corrupt",   "1",      "--stray", "0.5",      "--delay",    "300",
         "--vanish", "2.5",         "--seed", "42",      "--trace",  "/tmp/t.log", "--wrong-unit",
         "0.125",    "--exception", "0.0625"});
    EXPECT_EQ(o.com, 7);
    EXPECT_EQ(o.unit, 2);
    EXPECT_EQ(o.source, SourceKind::Supply);
    EXPECT_EQ(o.supplyVolts, 30.5);
    EXPECT_EQ(o.supplyAmps, 4.0);
    EXPECT_EQ(o.mode, RegulationMode::CR);
    EXPECT_TRUE(o.inputOn);
    EXPECT_EQ(o.presets, (std::vector<std::pair<int, std::uint16_t>>{{6, 100}, {8, 32000}}));
    EXPECT_EQ(o.noise, 0.0);
    EXPECT_EQ(o.faults.dropChance, 0.25);
    EXPECT_EQ(o.faults.corruptChance, 1.0);
    EXPECT_EQ(o.faults.strayChance, 0.5);
    EXPECT_EQ(o.faults.wrongUnitChance, 0.125);
    EXPECT_EQ(o.faults.exceptionChance, 0.0625);
    EXPECT_EQ(o.faults.delay.count(), 300);
    EXPECT_EQ(o.vanishSeconds, 2.5);
    EXPECT_EQ(o.seed, 42U);
    EXPECT_EQ(o.tracePath, "/tmp/t.log");
}

TEST(Options, MistakesAreRefusedWithTheOptionNamed) {
    const struct {
        std::vector<std::string_view> args;
        const char* named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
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
        {{"--delay", "1e3"}, "--delay"},
        {{"--source", "mains"}, "--source"},
    };
    for (const auto& c : cases) {
        try {
            ParseOptions(c.args);
            ADD_FAILURE() << "accepted " << c.args[0];
        } catch (const OptionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace pelmora::loadsim
