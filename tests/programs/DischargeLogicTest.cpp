// The decisions of a discharge as pure code: which guard trips on which sample, what has
// been drawn by the counters and by our own integral, and the time left to the cutoff.
#include <gtest/gtest.h>

#include "programs/CutoffEstimate.h"
#include "programs/DischargeGuards.h"
#include "programs/DischargeSummary.h"
#include "programs/DischargeTally.h"

namespace pelmora::ctl {
namespace {

// Feeds hand-made samples to the guards, the tally and the cutoff estimate, with no load and no
// clock: time is a number in each sample. Small builders make the inputs, and Read gives a healthy
// reading with nothing drawn, so that a test changes just what it is about. The objects under test
// remember earlier samples, so each case starts with a new one and passes its samples in order of
// time. One tally test hands its totals on to the guards, the way limits on charge and energy get
// their figures.
GuardInput Read(double seconds, double volts, double temperature = 25, bool inputOn = true) {
    Measured m;
    m.volts = volts;
    m.amps = 1;
    m.temperature1 = temperature;
    m.temperature2 = 25;
    m.inputOn = inputOn;
    return {{seconds, m}, 0, 0};
}

// The load's second sensor, its power stage, hot while the first stays cool.
GuardInput SecondSensor(double seconds, double temperature) {
    GuardInput input = Read(seconds, 12);
    // Read has filled in the reading, so it can be dereferenced here. The first sensor stays at 25
    // °C.
    input.sample.measured->temperature2 = temperature;
    return input;
}

// The time is still given although the reading is absent, which is what the time limit and the
// link grace are tested with.
GuardInput Missed(double seconds) {
    return {{seconds, std::nullopt}, 0, 0};
}

// At 12 V and 25 °C the reading itself gives no reason to stop, so a trip in these cases comes
// from the totals.
GuardInput Drawn(double seconds, double ampHours, double wattHours) {
    GuardInput input = Read(seconds, 12);
    input.drawnAmpHours = ampHours;
    input.drawnWattHours = wattHours;
    return input;
}

// The other limits keep the defaults of GuardLimits, and a case sets the one it tests on top.
GuardLimits Cutoff(double volts, int samples = 3) {
    GuardLimits limits;
    limits.cutoffVolts = volts;
    limits.cutoffSamples = samples;
    return limits;
}

struct GuardCase {
    const char* name;
    GuardLimits limits;
    std::vector<GuardInput> samples;
    // Counts from 0: in a case of four samples, 3 means the last one.
    std::optional<std::size_t> tripsAt;  // nullopt: the run goes on through every sample
    // Compared when a guard trips, so a case that runs to its end can leave it at the default.
    Guard guard = Guard::Cutoff;
};

std::vector<GuardCase> GuardCases() {
    // The cutoff of 10 V lies well under the 12 V of the samples, so it stays out of the way while
    // another limit is tested.
    GuardLimits temperature = Cutoff(10);
    temperature.maxTemperature = 70;
    GuardLimits capacity = Cutoff(10);
    capacity.maxAmpHours = 1;
    GuardLimits energy = Cutoff(10);
    energy.maxWattHours = 12;
    GuardLimits time = Cutoff(10);
    // Time, capacity and energy trip on reaching the limit, so 3 s is enough here, while
    // temperature and cutoff have to go past theirs.
    time.maxSeconds = 3;
    GuardLimits grace = Cutoff(10);
    // Counted from the last reading: after one at 1 s, a miss at 5.9 s is 4.9 s without news and
    // passes, and one at 6 s makes 5 s and trips. Without any reading yet the count runs from 0.
    grace.linkGraceSeconds = 5;
    return {
        {"three low samples in a row",
         Cutoff(11),
         {Read(1, 12), Read(2, 10.9), Read(3, 10.9), Read(4, 10.9)},
         3},
        {"a single sag does not end a run",
         Cutoff(11),
         {Read(1, 12), Read(2, 10.5), Read(3, 12), Read(4, 12), Read(5, 12)},
         std::nullopt},
        {"a high sample starts the count again",
         Cutoff(11),
         {Read(1, 10.9), Read(2, 10.9), Read(3, 11.1), Read(4, 10.9), Read(5, 10.9), Read(6, 10.9)},
         5},
        {"a missed sample neither counts nor breaks the run",
         Cutoff(11),
         {Read(1, 10.9), Read(2, 10.9), Missed(3), Read(4, 10.9)},
         3},
        {"at the cutoff is not below it",
         Cutoff(11),
         {Read(1, 11), Read(2, 11), Read(3, 11), Read(4, 11)},
         std::nullopt},
        {"one sample when asked for one", Cutoff(11, 1), {Read(1, 12), Read(2, 10.99)}, 1},
        {"temperature above the limit, not at it",
         temperature,
         {Read(1, 12, 69), Read(2, 12, 70), Read(3, 12, 70.5)},
         2,
         Guard::Temperature},
        {"either sensor counts",
         temperature,
         {SecondSensor(1, 69), SecondSensor(2, 71)},
         1,
         Guard::Temperature},
        {"capacity reached",
         capacity,
         {Drawn(1, 0.5, 0), Drawn(2, 0.999, 0), Drawn(3, 1.0, 0)},
         2,
         Guard::Capacity},
        {"energy reached", energy, {Drawn(1, 0, 11.9), Drawn(2, 0, 12.01)}, 1, Guard::Energy},
        {"time reached, read or not", time, {Read(1, 12), Read(2, 12), Missed(3)}, 2, Guard::Time},
        {"no reading for the link grace",
         grace,
         {Read(1, 12), Missed(2), Missed(5.9), Missed(6)},
         3,
         Guard::LinkLost},
        {"the grace counts from switching on",
         grace,
         {Missed(1), Missed(4.9), Missed(5)},
         2,
         Guard::LinkLost},
        {"a reading resets the grace",
         grace,
         {Missed(4), Read(4.5, 12), Missed(9), Read(9.4, 12), Missed(14)},
         std::nullopt},
        {"the load switched its input off",
         Cutoff(10),
         {Read(1, 12), Read(2, 12.7, 25, false)},
         1,
         Guard::InputOff},
    };
}

TEST(DischargeGuards, EachGuardTripsOnItsSample) {
    for (const GuardCase& c : GuardCases()) {
        SCOPED_TRACE(c.name);
        DischargeGuards guards(c.limits);
        std::optional<std::size_t> trippedAt;
        // Stops at the first trip, so the index found is the earliest one. A guard that trips too
        // soon fails the comparison below just as one that trips late or not at all.
        for (std::size_t i = 0; i < c.samples.size() && !trippedAt; ++i) {
            const auto trips = guards.Check(c.samples[i]);
            if (trips.empty()) continue;
            trippedAt = i;
            EXPECT_EQ(trips.front().guard, c.guard) << trips.front().why;
        }
        EXPECT_EQ(trippedAt, c.tripsAt);
    }
}

TEST(DischargeGuards, EveryGuardThatTripsIsReportedTheMostUrgentFirst) {
    GuardLimits limits = Cutoff(11, 1);
    limits.maxTemperature = 60;
    limits.maxSeconds = 10;
    limits.maxAmpHours = 2;
    DischargeGuards guards(limits);
    // One sample breaks four limits at once: 61 °C over 60, 10.5 V under 11, 2 Ah of 2 and 10 s of
    // 10. The cutoff asks for a single sample, as otherwise it could not trip on the first check.
    GuardInput input = Read(10, 10.5, 61);
    input.drawnAmpHours = 2;
    const auto trips = guards.Check(input);
    ASSERT_EQ(trips.size(), 4U);
    EXPECT_EQ(trips[0].guard, Guard::Temperature);
    EXPECT_EQ(trips[1].guard, Guard::Cutoff);
    EXPECT_EQ(trips[2].guard, Guard::Capacity);
    EXPECT_EQ(trips[3].guard, Guard::Time);
    EXPECT_EQ(trips[0].why, "load temperature 61 °C above the limit of 60 °C");
    // With readings in steps of 0.1 V, the first one below 11.0 is 10.9, and that is shown for a
    // voltage under 10.95 V. The text tells the user where the cutoff really lies.
    EXPECT_EQ(trips[1].why,
              "voltage 10.5 V below the cutoff 11.0 V on 1 sample (a reading in 0.1 V steps "
              "below 11.0 V: the voltage under 10.95 V)");
    EXPECT_EQ(trips[2].why, "capacity 2000 mAh reached the limit of 2000 mAh");
    EXPECT_EQ(trips[3].why, "time 10.0 s reached the limit of 10.0 s");
}

DischargeSample Sample(double seconds, double volts, double amps, double counterMilliampHours = 0,
                       double temperature = 25) {
    Measured m;
    m.volts = volts;
    m.amps = amps;
    // Takes mAh for short test figures and stores Ah, so 150 becomes 0.150.
    m.counterAmpHours = counterMilliampHours / 1000;
    m.temperature1 = temperature;
    // Two degrees below the first sensor, so the highest temperature of a run is the figure passed
    // in.
    m.temperature2 = temperature - 2;
    return {seconds, m};
}

TEST(DischargeTally, OurIntegralHoldsTheEndsAndBridgesGaps) {
    DischargeTally tally(Counters{0.100, 5});
    tally.Add(Sample(1, 12, 1));  // the first current flowed since the input went on
    tally.Add({2, std::nullopt});
    tally.Add(Sample(3, 12, 3));    // the gap is bridged by the straight line
    tally.Finish(4, std::nullopt);  // the last current held until the input went off
    // 1 A held for the first second gives 1, the line from 1 A to 3 A over two seconds gives 4,
    // and 3 A held for the last second gives 3. That makes 8 ampere-seconds, about 2.2 mAh.
    const double ampSeconds = 1 * 1 + (1 + 3) / 2.0 * 2 + 3 * 1;
    EXPECT_NEAR(tally.Integral().ampHours, ampSeconds / 3600, 1e-12);
    EXPECT_NEAR(tally.Integral().wattHours, 12 * ampSeconds / 3600, 1e-12);
    EXPECT_NEAR(*tally.MeanVolts(), 12, 1e-9);
    // The duration runs to the time given to Finish, beyond the last sample at 3 s.
    EXPECT_EQ(tally.Seconds(), 4);
    EXPECT_EQ(tally.Points().size(), 2U) << "a missed sample is no point of the plot";
}

TEST(DischargeTally, CountersCountFromTheStartAndFromAClear) {
    // The counters did not start at zero: 0.100 Ah and 5 Wh were there before the run and must not
    // count as drawn.
    DischargeTally tally(Counters{0.100, 5});
    tally.Add(Sample(1, 12, 1, 150));
    EXPECT_NEAR(tally.CounterDrawn().ampHours, 0.050, 1e-12);
    // The final counters take over from those of the last sample: 0.160 less 0.100 is 0.060 Ah,
    // and 7 less 5 is 2 Wh.
    tally.Finish(2, Counters{0.160, 7});
    EXPECT_NEAR(tally.CounterDrawn().ampHours, 0.060, 1e-12);
    EXPECT_NEAR(tally.CounterDrawn().wattHours, 2, 1e-12);
    // A counter lower than its start value must have been cleared, so all it shows now was drawn
    // since. A plain difference would be -70.
    EXPECT_DOUBLE_EQ(CounterDifference(100, 30), 30) << "cleared when the input went on";
    EXPECT_DOUBLE_EQ(CounterDifference(100, 130), 30);
}

TEST(DischargeTally, LimitsTakeTheLargerOfBothWays) {
    DischargeTally byCounter(Counters{0, 0});
    byCounter.Add(Sample(1, 12, 1, 9));  // the counter says 9 mAh, the integral 0.28 mAh
    EXPECT_NEAR(byCounter.DrawnAmpHours(), 0.009, 1e-12);
    DischargeTally byIntegral(Counters{0, 0});
    byIntegral.Add(Sample(3600, 12, 2, 0));  // a counter that stands: 2 Ah integrated
    // 2 A held from the start for 3600 s is 2 Ah, and 12 V makes that 24 Wh, although the counter
    // still shows 0.
    EXPECT_NEAR(byIntegral.DrawnAmpHours(), 2, 1e-9);
    EXPECT_NEAR(byIntegral.DrawnWattHours(), 24, 1e-9);
}

// The load counts whole watt-hours and may say 1 Wh after 0.14: the energy follows the fine
// charge counter times the voltage, or our integral, never the coarse one.
TEST(DischargeTally, EnergyIsNeverTheLoadsWholeWattHours) {
    DischargeTally tally(Counters{0, 0});
    DischargeSample first = Sample(1, 14, 10, 2.8);
    first.measured->counterWattHours = 0;
    tally.Add(first);
    DischargeSample second = Sample(2, 14, 10, 10);
    second.measured->counterWattHours = 1;
    tally.Add(second);
    EXPECT_EQ(tally.CounterDrawn().wattHours, 1) << "the counter stays what it said";
    // 10 mAh at 14 V is 0.14 Wh. Our integral has 20 ampere-seconds, about 0.08 Wh, so the charge
    // counter gives the larger figure.
    EXPECT_NEAR(tally.DrawnWattHours(), 14 * 0.010, 1e-9);
    GuardLimits limits = Cutoff(5);
    limits.maxWattHours = 0.5;
    DischargeGuards guards(limits);
    // With 0.14 Wh drawn, the limit of 0.5 Wh is not reached. The counter's 1 Wh would have ended
    // the run here.
    EXPECT_TRUE(guards.Check({second, tally.DrawnAmpHours(), tally.DrawnWattHours()}).empty());
}

TEST(DischargeTally, VoltagesAndTemperaturesOfTheRun) {
    DischargeTally tally(Counters{0, 0});
    // Nothing has been drawn yet, so there is no charge to divide by and the mean is empty.
    EXPECT_FALSE(tally.MeanVolts());
    tally.Add(Sample(1, 12.5, 2, 0, 30));
    tally.Add(Sample(2, 12.0, 2, 0, 41));
    tally.Add(Sample(3, 11.0, 2, 0, 35));
    // Ends at the time of the last sample, so no held current is added after it.
    tally.Finish(3, std::nullopt);
    EXPECT_EQ(tally.StartVolts(), 12.5);
    EXPECT_EQ(tally.EndVolts(), 11.0);
    // Energy over charge: each second's mean voltage weighted by its charge.
    EXPECT_NEAR(*tally.MeanVolts(), (12.5 + 12.25 + 11.5) / 3, 1e-9);
    // The peak comes from the middle sample, so neither the first nor the last value would pass.
    EXPECT_EQ(tally.HighestTemperature(), 41);
    const std::string summary = SummaryText(tally, "time 3.0 s reached the limit of 3.0 s");
    EXPECT_NE(summary.find("stopped: time 3.0 s reached"), std::string::npos) << summary;
    EXPECT_NE(summary.find("duration: 0:00:03\n"), std::string::npos) << summary;
    // 2 A over 3 s is 6 ampere-seconds, or 1.67 mAh. The samples left the counter at 0, and the
    // summary shows both figures side by side.
    EXPECT_NE(summary.find("capacity: 0 mAh by the load's counter, 1.7 mAh by our integral"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("voltage: 12.5 V at the start, 12.1 V mean, 11.0 V at the end"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("highest temperature: 41 °C"), std::string::npos) << summary;
}

TEST(CutoffEstimate, AStraightLineThroughTheFall) {
    CutoffEstimate falling(11, 60);
    for (int t = 0; t < 4; ++t) falling.Add(t, 12 - 0.01 * t);
    EXPECT_FALSE(falling.SecondsLeft()) << "too few samples to tell";
    for (int t = 4; t < 10; ++t) falling.Add(t, 12 - 0.01 * t);
    ASSERT_TRUE(falling.SecondsLeft());
    // The last sample, at 9 s, is 11.91 V. The remaining 0.91 V at 0.01 V a second takes 91 s,
    // counted from that sample.
    EXPECT_NEAR(*falling.SecondsLeft(), 91, 1e-6);

    CutoffEstimate flat(11, 60), rising(11, 60), below(11, 60), windowed(11, 10);
    for (int t = 0; t < 10; ++t) {
        flat.Add(t, 12);
        rising.Add(t, 12 + 0.01 * t);
        below.Add(t, 10.9 - 0.01 * t);
    }
    // A level or rising voltage does not meet the cutoff, so there is no estimate, whereas one
    // already below it gives zero seconds.
    EXPECT_FALSE(flat.SecondsLeft());
    EXPECT_FALSE(rising.SecondsLeft());
    EXPECT_EQ(below.SecondsLeft(), 0.0);
    // A fall long ago, then a steady voltage: only the recent window counts.
    for (int t = 0; t < 20; ++t) windowed.Add(t, 13 - 0.1 * t);
    // By 39 s a window of 10 s reaches back to about 29 s, where the voltage has long stood at
    // 11.5 V. A line through all 40 samples would still slope down and promise an end.
    for (int t = 20; t < 40; ++t) windowed.Add(t, 11.5);
    EXPECT_FALSE(windowed.SecondsLeft());
}

// Samples further apart than the window: the window keeps the points a line needs rather
// than trimming to fewer and giving no estimate at all.
TEST(CutoffEstimate, SamplesSparserThanTheWindowStillGiveAnEstimate) {
    CutoffEstimate sparse(11, 10);
    // At 5 s apart, a strict window of 10 s would hold just the samples at 25, 30 and 35 s.
    for (int i = 0; i < 8; ++i) sparse.Add(5.0 * i, 12 - 0.05 * i);
    ASSERT_TRUE(sparse.SecondsLeft());
    // The fall is 0.01 V a second and the last sample, at 35 s, is 11.65 V, so 0.65 V are left and
    // take 65 s.
    EXPECT_NEAR(*sparse.SecondsLeft(), 65, 1e-6);
}

}  // namespace
}  // namespace pelmora::ctl
