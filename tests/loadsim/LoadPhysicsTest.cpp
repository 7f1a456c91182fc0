/*
 * Checks the load's electrical and thermal physics without a serial line or registers. Some tests
 * call SolveOperatingPoint with a fixed source and compare the resulting volts and amps with
 * hand-worked values. Others drive a LoadModel through time: they set its settings, call advance()
 * with a number of seconds, then read the operating point, the counters and the temperatures.
 * Simulated time moves by those advance() calls, so an hour and a half of discharge needs no
 * waiting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "loadsim/Battery.h"
#include "loadsim/LoadModel.h"
#include "loadsim/Ratings.h"

namespace pelmora::loadsim {
namespace {

// Open-circuit volts, then series ohms. Leaving out the third value keeps the default current
// limit, so in the cases below it is the load's own 50 A rating that stops this source.
const SourceState kFullBattery{12.7, 0.05};
// The third value is the current limit in amps. Asked for more than 5 A, this supply stays at 5 A
// and its voltage gives way instead.
const SourceState kSupply24V5A{24.0, 0.01, 5.0};
const SourceState kSupply60V40A{60.0, 0.01, 40.0};

// Callers name just the set values that matter to their mode; the rest keep their defaults. The
// battery is the default BatteryRating, which rests at 12.7 V behind 50 mΩ like kFullBattery.
LoadModel BatteryLoad(RegulationMode mode, SetValues set, bool inputOn) {
    LoadModel model(std::make_unique<Battery>(BatteryRating{}));
    model.settings = {mode, inputOn, set};
    return model;
}

TEST(LoadPhysics, ConstantCurrentOnTheBatterySagsByIRAndCountsCharge) {
    LoadModel model = BatteryLoad(RegulationMode::CC, {.amps = 10.0}, false);
    // Taken while the input is still off, so that the sag measured below has an unloaded voltage
    // to start from.
    const double restingVolts = model.point().volts;
    EXPECT_NEAR(restingVolts, 12.7, 1e-9);

    model.settings.inputOn = true;
    EXPECT_DOUBLE_EQ(model.point().amps, 10.0);
    EXPECT_NEAR(restingVolts - model.point().volts, 10.0 * 0.05, 1e-9);

    model.advance(60.0);
    // 10 A for 60 s is 166.7 mAh, or 2.78 mAh for each second.
    EXPECT_NEAR(model.capacityMah() / 60.0, 2.78, 0.01);
    // 12.2 V × 10 A × 60 s / 3600 is 2.03 Wh. The tolerance leaves room for the slight fall in
    // voltage during that minute.
    EXPECT_NEAR(model.energyWh(), 12.2 * 10.0 * 60.0 / 3600.0, 0.01);
    EXPECT_NEAR(model.runningSeconds(), 60.0, 1e-6);
    EXPECT_LT(model.point().volts, 12.2) << "the battery's voltage falls as it discharges";
}

TEST(LoadPhysics, InputOffDrawsNothingAndCountsNothing) {
    for (RegulationMode mode :
         {RegulationMode::CC, RegulationMode::CV, RegulationMode::CW, RegulationMode::CR}) {
        // Each of these set values would draw heavy current with the input on, zero ohms being
        // close to a short circuit, so a mode that ignored the switch would show up.
        LoadModel model =
            BatteryLoad(mode, {.volts = 1.0, .amps = 40.0, .watts = 400, .ohms = 0}, false);
        model.advance(30.0);
        EXPECT_EQ(model.point().amps, 0.0);
        EXPECT_NEAR(model.point().volts, 12.7, 1e-9);
        EXPECT_EQ(model.capacityMah(), 0.0);
        EXPECT_EQ(model.energyWh(), 0.0);
        EXPECT_EQ(model.runningSeconds(), 0.0);
    }
}

TEST(LoadPhysics, BatteryVoltageFallsUntilItIsFlat) {
    LoadModel model = BatteryLoad(RegulationMode::CC, {.amps = 20.0}, true);
    double previous = model.point().volts;
    // Runs half an hour past the point where the battery is empty, so the bounds are also checked
    // on a flat battery.
    for (int minute = 1; minute <= 90; ++minute) {
        model.advance(60.0);
        const OperatingPoint p = model.point();
        // Equal readings pass, because the voltage may stand still once nothing flows; the tiny
        // margin absorbs rounding.
        EXPECT_LE(p.volts, previous + 1e-9) << "minute " << minute;
        EXPECT_GE(p.volts, 0.0);
        EXPECT_GE(p.amps, 0.0);
        previous = p.volts;
    }
    // 20 Ah at 20 A lasts an hour; after that nothing more can be drawn.
    EXPECT_LT(model.point().amps, 0.01);
    // The charge counter has to stop with the current. 50 mAh is what 20 A draws in 9 s.
    EXPECT_NEAR(model.capacityMah(), 20000.0, 50.0);
}

struct PointCase {
    const char* name;
    RegulationMode mode;
    SetValues set;
    SourceState source;
    double volts;
    double amps;
};

TEST(LoadPhysics, SetValuesTheSourceCannotDeliverSaturate) {
    const double powerLimitedAmps = (60.0 - std::sqrt(3600.0 - 4 * 0.01 * 1000.0)) / (2 * 0.01);
    const PointCase cases[] = {
        {"CC above the current rating",
         RegulationMode::CC,
         {.amps = 60.0},
         kFullBattery,
         10.2,
         50.0},
        {"CC above the power rating",
         RegulationMode::CC,
         {.amps = 30.0},
         kSupply60V40A,
         60.0 - 0.01 * powerLimitedAmps,
         powerLimitedAmps},
        {"CC above the supply's limit", RegulationMode::CC, {.amps = 10.0}, kSupply24V5A, 0.0, 5.0},
        {"CC zero", RegulationMode::CC, {.amps = 0.0}, kFullBattery, 12.7, 0.0},
        {"CV above the source", RegulationMode::CV, {.volts = 15.0}, kFullBattery, 12.7, 0.0},
        {"CV pulling the battery down",
         RegulationMode::CV,
         {.volts = 12.0},
         kFullBattery,
         12.0,
         14.0},
        {"CV at the supply's limit", RegulationMode::CV, {.volts = 5.0}, kSupply24V5A, 5.0, 5.0},
        {"CW beyond the battery", RegulationMode::CW, {.watts = 655.35}, kFullBattery, 10.2, 50.0},
        {"CW zero", RegulationMode::CW, {.watts = 0.0}, kFullBattery, 12.7, 0.0},
        {"CR zero ohms", RegulationMode::CR, {.ohms = 0.0}, kFullBattery, 10.2, 50.0},
        {"CR 10 ohms",
         RegulationMode::CR,
         {.ohms = 10.0},
         kFullBattery,
         12.7 * 10.0 / 10.05,
         12.7 / 10.05},
        {"CR at the supply's limit", RegulationMode::CR, {.ohms = 1.0}, kSupply24V5A, 5.0, 5.0},
    };
    for (const PointCase& c : cases) {
        // Worked examples: CV at 12.0 V needs (12.7 − 12.0) / 0.05 = 14 A. CW at 655.35 W stops at
        // 50 A, where the battery sags to 12.7 − 2.5 = 10.2 V and gives 510 W.
        const OperatingPoint p = SolveOperatingPoint(c.mode, c.set, c.source);
        EXPECT_NEAR(p.volts, c.volts, 1e-6) << c.name;
        EXPECT_NEAR(p.amps, c.amps, 1e-6) << c.name;
    }
}

TEST(LoadPhysics, ConstantPowerDeliversItsSetValue) {
    // 500 W stays just under the 510 W this battery yields at 50 A, so no limit interferes.
    for (double watts : {1.0, 100.0, 500.0}) {
        const OperatingPoint p =
            SolveOperatingPoint(RegulationMode::CW, {.watts = watts}, kFullBattery);
        EXPECT_NEAR(p.volts * p.amps, watts, 1e-6);
        // The right power alone could come from a point the battery cannot reach; this ties the
        // point to the battery's own voltage line.
        EXPECT_NEAR(p.volts, 12.7 - 0.05 * p.amps, 1e-9);
    }
}

TEST(LoadPhysics, NoSetValueLeavesTheRatingsOrGoesNegative) {
    // The last two are a source with the default current limit and a dead one at 0 V, where a
    // careless division would give a NaN or an infinity.
    const SourceState sources[] = {
        kFullBattery, kSupply24V5A, kSupply60V40A, {60.0, 0.01}, {0.0, 0.05}};
    for (const SourceState& source : sources) {
        for (int mode = 1; mode <= 4; ++mode) {
            // The step of 97 samples 676 values from the 16-bit range, enough to cross the limits
            // in each mode while keeping the sweep quick.
            for (int raw = 0; raw <= 65535; raw += 97) {
                // Scales one raw number as tenths of a volt, hundredths of an amp and of a watt,
                // and whole ohms.
                const SetValues set{raw / 10.0, raw / 100.0, raw / 100.0, static_cast<double>(raw)};
                const OperatingPoint p =
                    SolveOperatingPoint(static_cast<RegulationMode>(mode), set, source);
                ASSERT_GE(p.amps, 0.0) << mode << " " << raw;
                ASSERT_LE(p.amps, std::min(kMaxAmps, source.currentLimitAmps))
                    << mode << " " << raw;
                ASSERT_GE(p.volts, 0.0) << mode << " " << raw;
                ASSERT_LE(p.volts, std::min(kMaxVolts, source.openCircuitVolts));
                ASSERT_LE(p.volts * p.amps, kMaxWatts + 1e-9) << mode << " " << raw;
            }
        }
    }
}

TEST(LoadPhysics, TemperaturesRiseWithPowerAndFallBack) {
    LoadModel model(std::make_unique<BenchSupply>(50.0, 20.0));
    model.settings = {RegulationMode::CW, true, {.watts = 500.0}};
    EXPECT_DOUBLE_EQ(model.celsius(0), Thermal::kAmbientCelsius);
    model.advance(20.0);
    EXPECT_GT(model.celsius(1), model.celsius(0)) << "the power stage heats before the sink";
    model.advance(600.0);
    EXPECT_GT(model.celsius(0), 50.0);
    EXPECT_GT(model.celsius(1), 55.0);
    EXPECT_LT(model.celsius(1), 80.0);

    model.settings.inputOn = false;
    model.advance(900.0);
    // The sink, sensor 0, is allowed to be 1 degree off after 15 minutes without power, the power
    // stage only 0.1.
    EXPECT_NEAR(model.celsius(0), Thermal::kAmbientCelsius, 1.0);
    EXPECT_NEAR(model.celsius(1), Thermal::kAmbientCelsius, 0.1);
}

}  // namespace
}  // namespace pelmora::loadsim
