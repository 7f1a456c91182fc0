/*
 * Moves a Silence along with made-up time points handed to update(), so no test waits for real
 * time. Set times and toggle() change the same on/off state; update() answers whether that look
 * changed it, and nextChange() gives the next set time still ahead, or nothing.
 */
#include <gtest/gtest.h>

#include "loadsim/Silence.h"

namespace pelmora::loadsim {
namespace {

using std::chrono::seconds;
const Clock::time_point t0{seconds(100)};

TEST(Silence, SetTimesStartAndEndItAndAToggleHoldsUntilTheNext) {
    Silence silence(t0 + seconds(2), t0 + seconds(5));
    EXPECT_EQ(silence.nextChange(), t0 + seconds(2));
    EXPECT_FALSE(silence.update(t0 + seconds(1)));
    EXPECT_FALSE(silence.active());

    EXPECT_TRUE(silence.update(t0 + seconds(2)));
    EXPECT_TRUE(silence.active());
    EXPECT_EQ(silence.nextChange(), t0 + seconds(5));
    EXPECT_FALSE(silence.update(t0 + seconds(3))) << "no change between the set times";

    silence.toggle();
    EXPECT_FALSE(silence.active()) << "a signal in the silence ends it early";
    EXPECT_FALSE(silence.update(t0 + seconds(4)));
    EXPECT_FALSE(silence.active());
    // The end time is used up here although the state is already off, so the answer is false and
    // no set time is left to undo the toggle below.
    EXPECT_FALSE(silence.update(t0 + seconds(5)));
    EXPECT_FALSE(silence.nextChange());

    silence.toggle();
    EXPECT_FALSE(silence.update(t0 + seconds(60)));
    EXPECT_TRUE(silence.active()) << "a toggle after the set times holds";
}

TEST(Silence, WithoutAnEndItLastsAndWithoutTimesOnlyATogglesMovesIt) {
    Silence endless(t0, std::nullopt);
    EXPECT_TRUE(endless.update(t0 + seconds(1)));
    EXPECT_FALSE(endless.update(t0 + seconds(1000)));
    EXPECT_TRUE(endless.active());

    Silence none(std::nullopt, std::nullopt);
    EXPECT_FALSE(none.nextChange());
    EXPECT_FALSE(none.update(t0 + seconds(1000)));
    EXPECT_FALSE(none.active());
    none.toggle();
    EXPECT_TRUE(none.active());
}

TEST(Silence, ALateLookAtBothTimesEndsAnswering) {
    Silence silence(t0 + seconds(1), t0 + seconds(2));
    // Start and end both pass in this one call: off before, off after, hence no change to report.
    EXPECT_FALSE(silence.update(t0 + seconds(3))) << "silent and back within one look";
    EXPECT_FALSE(silence.active());
    EXPECT_FALSE(silence.nextChange());
}

}  // namespace
}  // namespace pelmora::loadsim
