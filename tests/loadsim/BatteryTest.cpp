#include <gtest/gtest.h>

#include "loadsim/Battery.h"
#include "loadsim/LoadModel.h"

namespace pelmora::loadsim {
namespace {

TEST(Battery, FlatThroughMostOfItsChargeThenAKneeThenAFall) {
    EXPECT_NEAR(RestingVolts(0.0), 12.7, 1e-9);
    EXPECT_NEAR(RestingVolts(0.5), 12.2, 0.05);
    EXPECT_EQ(RestingVolts(1.0), 0.0);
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
    battery.drain(1.0, 1800.0);
    EXPECT_NEAR(battery.drawnFraction(), 0.5, 1e-12);
    EXPECT_NEAR(battery.state().openCircuitVolts, RestingVolts(0.5), 1e-12);
    battery.drain(10.0, 3600.0);
    EXPECT_EQ(battery.drawnFraction(), 1.0) << "never more than it holds";
    EXPECT_EQ(battery.state().openCircuitVolts, 0.0);
}

// What the model delivers at constant current until the load's voltage falls to the cutoff.
HeldCharge DischargeThroughTheModel(const BatteryRating& rating, double amps, double cutoff) {
    LoadModel model(std::make_unique<Battery>(rating));
    model.settings = {RegulationMode::CC, true, {.amps = amps}};
    const double slice = rating.capacityAh * 3600.0 / amps / 20000.0;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.battery.capacityAh) + " Ah at " + std::to_string(c.amps) +
                     " A to " + std::to_string(c.cutoff) + " V");
        const HeldCharge held = HeldAboveCutoff(c.battery, c.amps, c.cutoff);
        const HeldCharge drawn = DischargeThroughTheModel(c.battery, c.amps, c.cutoff);
        EXPECT_GT(held.ampHours, 0.5 * c.battery.capacityAh);
        EXPECT_NEAR(drawn.ampHours, held.ampHours, 0.002 * held.ampHours);
        EXPECT_NEAR(drawn.wattHours, held.wattHours, 0.002 * held.wattHours);
    }
}

TEST(Battery, ACutoffAboveTheLoadedVoltageHoldsNothing) {
    const BatteryRating battery{.capacityAh = 1.0};
    EXPECT_EQ(HeldAboveCutoff(battery, 1.0, 12.7).ampHours, 0.0);
    EXPECT_EQ(HeldAboveCutoff(battery, 10.0, 12.3).wattHours, 0.0) << "12.7 V less 0.5 V";
    EXPECT_GT(HeldAboveCutoff(battery, 10.0, 12.1).ampHours, 0.0);
}

// The simulator advances the model by whatever time has passed between two requests, hours at
// a high speed: one long advance must come out as many short ones would.
TEST(Battery, OneLongAdvanceMatchesManyShortOnes) {
    const BatteryRating rating{.capacityAh = 0.05};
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
