/*
 * Checks when the simulated adapter is in or out. Time is handed in with each call, so the tests
 * step through a plan without waiting. update() applies a change that has come due and tells
 * whether it did; toggle() moves the plug at once, and nextChange() is then counted from that
 * moment.
 */
#include <gtest/gtest.h>

#include "loadsim/Plug.h"

namespace pelmora::loadsim {
namespace {

using std::chrono::seconds;
const Clock::time_point t0{seconds(100)};

TEST(Plug, APlanPullsItAfterSoLongInAndPutsItBackAfterSoLongOut) {
    Plug plug(ReplugPlan{3.0, 1.0}, t0);
    EXPECT_TRUE(plug.pluggedIn());
    EXPECT_EQ(plug.nextChange(), t0 + seconds(3));
    EXPECT_FALSE(plug.update(t0 + seconds(2)));
    EXPECT_TRUE(plug.update(t0 + seconds(3)));
    EXPECT_FALSE(plug.pluggedIn());
    EXPECT_EQ(plug.nextChange(), t0 + seconds(4));
    EXPECT_TRUE(plug.update(t0 + seconds(5)));
    EXPECT_TRUE(plug.pluggedIn());
    // Return was due at 4 s but seen at 5 s, so the next pull is at 5 + 3 = 8 s, not 7.
    EXPECT_EQ(plug.nextChange(), t0 + seconds(8)) << "the time in counts from the return seen";
}

TEST(Plug, ASignalMovesItAndThePlanCountsOnFromThere) {
    Plug plug(ReplugPlan{10.0, 2.0}, t0);
    plug.toggle(t0 + seconds(1));
    EXPECT_FALSE(plug.pluggedIn());
    EXPECT_EQ(plug.nextChange(), t0 + seconds(3)) << "back FOR seconds after the signal";
    plug.toggle(t0 + seconds(2));
    EXPECT_TRUE(plug.pluggedIn()) << "a second signal puts it back early";
    EXPECT_EQ(plug.nextChange(), t0 + seconds(12));
    // The pending return at 3 s was dropped by the second signal.
    EXPECT_FALSE(plug.update(t0 + seconds(3)));
}

TEST(Plug, WithoutAPlanOnlySignalsMoveIt) {
    Plug plug(std::nullopt, t0);
    EXPECT_FALSE(plug.nextChange());
    EXPECT_FALSE(plug.update(t0 + seconds(1000)));
    plug.toggle(t0);
    EXPECT_FALSE(plug.pluggedIn());
    EXPECT_FALSE(plug.nextChange()) << "out until the next signal";
    EXPECT_FALSE(plug.update(t0 + seconds(1000)));
    plug.toggle(t0 + seconds(1000));
    EXPECT_TRUE(plug.pluggedIn());
}

}  // namespace
}  // namespace pelmora::loadsim
