/*
 * Checks a battery model alone and as the source inside a load model. The resting voltage curve is
 * tested for shape, and the closed calculations of held charge and two-current resistance are
 * compared with what the stepped model delivers. The load model owns its battery and keeps charge
 * drawn and energy between advances, so tests build a discharge from successive calls and read the
 * totals at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "loadsim/Battery.h"
#include "loadsim/LoadModel.h"

namespace pelmora::loadsim {
namespace {

TEST(Battery, FlatThroughMostOfItsChargeThenAKneeThenAFall) {
    EXPECT_NEAR(RestingVolts(0.0), 12.7, 1e-9);
    EXPECT_NEAR(RestingVolts(0.5), 12.2, 0.05);
    EXPECT_EQ(RestingVolts(1.0), 0.0);
    // The bounds describe the shape: the flat middle spans 0.7 of the charge and may lose 0.5 V at
    // most, the knee must lose at least 0.6 V within 0.08, and the last stretch at least 2.5 V
    // within 0.015.
    const struct {
        const char* name;
        double from;
        double to;
        double leastDrop;
        double mostDrop;
    } spans[] = {
        {"flat middle", 0.1, 0.8, 0.2, 0.5},
        {"knee", 0.9, 0.98, 0.6, 1.2},
        {"empty", 0.98, 0.995, 2.5, 4.0},
    };
    for (const auto& s : spans) {
        const double drop = RestingVolts(s.from) - RestingVolts(s.to);
        EXPECT_GE(drop, s.leastDrop) << s.name;
        EXPECT_LE(drop, s.mostDrop) << s.name;
    }
    double previous = RestingVolts(0.0);
    for (int i = 1; i <= 10000; ++i) {
        const double v = RestingVolts(i / 10000.0);
        // The voltage must not rise as charge is drawn; the 1e-12 only leaves room for rounding.
        ASSERT_LT(v, previous + 1e-12) << i;
        ASSERT_GE(v, 0.0) << i;
        previous = v;
    }
}

TEST(Battery, CurrentMakesItSagByItsResistance) {
    Battery battery({.capacityAh = 1.0, .resistanceOhms = 0.05});
    const SourceState s = battery.state();
    EXPECT_NEAR(s.openCircuitVolts, 12.7, 1e-9);
    EXPECT_EQ(s.resistanceOhms, 0.05);
    // 1 A for 1800 s is 0.5 Ah, half of the 1 Ah capacity.
    battery.drain(1.0, 1800.0);
    EXPECT_NEAR(battery.drawnFraction(), 0.5, 1e-12);
    EXPECT_NEAR(battery.state().openCircuitVolts, RestingVolts(0.5), 1e-12);
    // This asks for 10 Ah when only 0.5 Ah is left, so the drawn fraction has to stop at 1.
    battery.drain(10.0, 3600.0);
    EXPECT_EQ(battery.drawnFraction(), 1.0) << "never more than it holds";
    EXPECT_EQ(battery.state().openCircuitVolts, 0.0);
}

// What the model delivers at constant current until the load's voltage falls to the cutoff.
HeldCharge DischargeThroughTheModel(const BatteryRating& rating, double amps, double cutoff) {
    LoadModel model(std::make_unique<Battery>(rating));
    model.settings = {RegulationMode::CC, true, {.amps = amps}};
    // One slice is 1/20000 of the time to draw the full capacity: 20 Ah at 10 A lasts 7200 s,
    // giving 0.36 s. The discharge overshoots the cutoff by less than one slice.
    const double slice = rating.capacityAh * 3600.0 / amps / 20000.0;
    // The capacity condition ends the loop even if the voltage never falls to the cutoff.
    while (model.point().volts > cutoff && model.capacityMah() < rating.capacityAh * 1000.0) {
        model.advance(slice);
    }
    return {model.capacityMah() / 1000.0, model.energyWh()};
}

TEST(Battery, WhatItHoldsAboveACutoffIsWhatTheLoadDrawsDownToIt) {
    const struct {
        BatteryRating battery;
        double amps;
        double cutoff;
    } cases[] = {
        {{.capacityAh = 0.05}, 1.0, 11.0},
        {{.capacityAh = 20.0}, 10.0, 10.5},
        {{.capacityAh = 2.0}, 40.0, 10.0},
        {{.capacityAh = 5.0, .resistanceOhms = 0.2}, 2.0, 11.8},
        {{.capacityAh = 2.0, .resistanceOhms = 0.04, .r1Ohms = 0.02, .c1Farads = 250}, 10.0, 10.5},
        {{.capacityAh = 2.5, .resistanceOhms = 0.16, .chemistry = Chemistry::LithiumIon,
          .cells = 4, .r1Ohms = 0.08, .c1Farads = 60},
         0.5, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.battery.capacityAh) + " Ah at " + std::to_string(c.amps) +
                     " A to " + std::to_string(c.cutoff) + " V");
        const HeldCharge held = HeldAboveCutoff(c.battery, c.amps, c.cutoff);
        const HeldCharge drawn = DischargeThroughTheModel(c.battery, c.amps, c.cutoff);
        // Keeps the comparisons below from passing merely because both sides are near zero.
        EXPECT_GT(held.ampHours, 0.5 * c.battery.capacityAh);
        EXPECT_NEAR(drawn.ampHours, held.ampHours, 0.002 * held.ampHours);
        EXPECT_NEAR(drawn.wattHours, held.wattHours, 0.002 * held.wattHours);
    }
}

TEST(Battery, ACutoffAboveTheLoadedVoltageHoldsNothing) {
    const BatteryRating battery{.capacityAh = 1.0};
    // At rest a full battery shows exactly 12.7 V, so with current flowing it is already below
    // this cutoff.
    EXPECT_EQ(HeldAboveCutoff(battery, 1.0, 12.7).ampHours, 0.0);
    EXPECT_EQ(HeldAboveCutoff(battery, 10.0, 12.3).wattHours, 0.0) << "12.7 V less 0.5 V";
    // 10 A leaves 12.2 V at the start, just above this cutoff, so some charge can be drawn.
    EXPECT_GT(HeldAboveCutoff(battery, 10.0, 12.1).ampHours, 0.0);
}

// The simulator advances the model by whatever time has passed between two requests, hours at
// a high speed: one long advance must come out as many short ones would.
TEST(Battery, OneLongAdvanceMatchesManyShortOnes) {
    const BatteryRating rating{.capacityAh = 0.05};
    // 0.05 Ah at 1 A lasts 180 s, so the first time ends within the discharge and the second runs
    // far past empty.
    for (const double seconds : {150.0, 400.0}) {
        SCOPED_TRACE(seconds);
        LoadModel once(std::make_unique<Battery>(rating));
        LoadModel often(std::make_unique<Battery>(rating));
        for (LoadModel* m : {&once, &often})
            m->settings = {RegulationMode::CC, true, {.amps = 1.0}};
        once.advance(seconds);
        for (int i = 0; i < 10000; ++i) often.advance(seconds / 10000);
        EXPECT_NEAR(once.capacityMah(), often.capacityMah(), 0.001 * often.capacityMah());
        EXPECT_NEAR(once.energyWh(), often.energyWh(), 0.001 * often.energyWh());
        EXPECT_NEAR(once.point().volts, often.point().volts, 0.01);
        EXPECT_LE(once.capacityMah(), 50.0 + 1e-9) << "never more than the battery held";
    }
}

}  // namespace
}  // namespace pelmora::loadsim

namespace pelmora::loadsim {
namespace {

// The large capacity keeps the resting voltage nearly still during the tests: 10 A for 65 s draws
// about 0.18 Ah, under 1% of 20 Ah. What moves the terminal voltage is then mostly the
// resistances.
constexpr BatteryRating kWithRc{.capacityAh = 20.0,
                                 .resistanceOhms = 0.04,
                                 .r1Ohms = 0.02,
                                 .c1Farads = 250.0,  // 5 s
                                 .drawnAtStart = 0.5};

// The terminal voltage of the model at a current, after a time at it.
double VoltsAfter(LoadModel& model, double amps, double seconds) {
    // Only the settings are replaced; charge and the state of the R1C1 pair carry over, so
    // successive calls form one continuous load profile.
    model.settings = {RegulationMode::CC, true, {.amps = amps}};
    model.advance(seconds);
    return model.point().volts;
}

TEST(BatteryWithRc, AStepDropsAtOnceByR0ThenRelaxesWithR1C1) {
    LoadModel model(std::make_unique<Battery>(kWithRc));
    const double rest = model.point().volts;
    EXPECT_NEAR(rest, RestingVolts(kWithRc, 0.5), 1e-9);
    // In a microsecond the 5 s pair has hardly charged, so the drop is 10 A times 0.04 ohm, or 0.4
    // V.
    const double instant = VoltsAfter(model, 10, 1e-6);
    EXPECT_NEAR(rest - instant, 10 * 0.04, 1e-3) << "only R0 at first";
    // Brings the total time at 10 A to one time constant. R1 then shows 1 - 1/e of its 0.02 ohm,
    // so the drop is about 0.526 V.
    const double tau = VoltsAfter(model, 10, 5 - 1e-6);
    EXPECT_NEAR(rest - tau, 10 * (0.04 + 0.02 * (1 - std::exp(-1.0))), 2e-3);
    // The resting voltage at the charge drawn so far, starting from half. Comparing with the first
    // value instead would count the slow discharge as resistance.
    const auto resting = [&] { return RestingVolts(kWithRc, model.capacityMah() / 1000 / 20 + 0.5); };
    // 65 s in total is 13 time constants, so R1 counts in full and the drop is 0.6 V.
    const double settled = VoltsAfter(model, 10, 60);
    EXPECT_NEAR(resting() - settled, 10 * 0.06, 1e-3);
    model.settings.inputOn = false;
    model.advance(5);
    // With no current the R0 drop vanishes at once, while the 0.2 V across R1 decays for one time
    // constant to about 0.074 V.
    EXPECT_NEAR(resting() - model.point().volts, 10 * 0.02 * std::exp(-1.0), 1e-3)
        << "relaxes with the input off";
}

// What the model itself shows for i1 over t1 then i2 over t2, against the pure function.
TEST(BatteryWithRc, TheTwoCurrentResistanceIsWhatTheModelShows) {
    const struct {
        double i1, t1, i2, t2;
    } cases[] = {{4, 10, 20, 1}, {0, 4, 40, 1}, {2, 30, 10, 5}, {1, 1, 50, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.i1) + " A for " + std::to_string(c.t1) + " s, " +
                     std::to_string(c.i2) + " A for " + std::to_string(c.t2) + " s");
        LoadModel model(std::make_unique<Battery>(kWithRc));
        const double v1 = VoltsAfter(model, c.i1, c.t1);
        const double v2 = VoltsAfter(model, c.i2, c.t2);
        const double expected = TwoCurrentOhms(kWithRc, c.i1, c.t1, c.i2, c.t2);
        // A short second step sees all of R0 but only part of R1, so the result lies between 0.04
        // and 0.06 ohm. For 4 A over 10 s then 20 A over 1 s, the resistances alone give about
        // 0.0437.
        EXPECT_GT(expected, 0.04);
        EXPECT_LT(expected, 0.06);
        EXPECT_NEAR((v1 - v2) / (c.i2 - c.i1), expected, 0.002 * expected);
    }
}

TEST(LithiumIon, FullAt4V2AndEmptyAt2V5LikeA18650) {
    const BatteryRating cell{.capacityAh = 2.5, .chemistry = Chemistry::LithiumIon, .cells = 1};
    EXPECT_NEAR(RestingVolts(cell, 0), 4.2, 1e-9);
    EXPECT_NEAR(RestingVolts(cell, 0.5), 3.7, 0.05);
    EXPECT_GT(RestingVolts(cell, 0.9), 3.3);
    const HeldCharge held = HeldAboveCutoff(cell, 0.5, 2.5);
    EXPECT_GT(held.ampHours, 0.98 * 2.5);
    EXPECT_LT(held.ampHours, 2.5);
    // Energy divided by charge is the mean voltage over the discharge.
    EXPECT_NEAR(held.wattHours / held.ampHours, 3.6, 0.15) << "the nominal voltage";
    const BatteryRating pack{.capacityAh = 2.5, .chemistry = Chemistry::LithiumIon, .cells = 4};
    // Cells in series add their voltages, while the capacity stays that of one cell.
    EXPECT_NEAR(RestingVolts(pack, 0.3), 4 * RestingVolts(cell, 0.3), 1e-9);
}

}  // namespace
}  // namespace pelmora::loadsim
